#include "Shell/MenuBarPanel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QFont scaledFont(const QFont &base, double factor, bool bold = false)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

} // namespace

MenuBarPanel::MenuBarPanel(const QString &title, int width, QWidget *parent)
    : QWidget(parent)
    , m_title(new QLabel(title, this))
    , m_titleNote(new QLabel(this))
    , m_subtitle(new QLabel(this))
    , m_footnote(new QLabel(this))
    , m_contentSlot(new QVBoxLayout)
    , m_actions(new QHBoxLayout)
{
    setObjectName(QStringLiteral("menuBarPanel"));
    setFixedWidth(width);

    m_title->setObjectName(QStringLiteral("menuBarPanelTitle"));
    m_title->setFont(scaledFont(font(), 1.0, true));
    m_titleNote->setObjectName(QStringLiteral("menuBarPanelTitleNote"));
    m_titleNote->setFont(scaledFont(font(), 0.8));
    m_titleNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_titleNote, tertiaryColor(palette()));
    m_titleNote->hide();
    m_subtitle->setObjectName(QStringLiteral("menuBarPanelSubtitle"));
    m_subtitle->setFont(scaledFont(font(), 0.85));
    m_subtitle->hide();
    m_footnote->setObjectName(QStringLiteral("menuBarPanelFootnote"));
    m_footnote->setFont(scaledFont(font(), 0.8));
    m_footnote->setAlignment(Qt::AlignHCenter);
    m_footnote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColor(m_footnote, tertiaryColor(palette()));
    m_footnote->hide();

    auto *header = new QHBoxLayout;
    header->addWidget(m_title, 0, Qt::AlignBaseline);
    header->addWidget(m_titleNote, 1, Qt::AlignBaseline);
    header->addSpacing(6);
    header->addStretch();
    header->addWidget(m_subtitle, 0, Qt::AlignBaseline);

    m_actions->setSpacing(8);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(divider(this));
    layout->addLayout(m_contentSlot);
    layout->addWidget(divider(this));
    layout->addLayout(m_actions);
    layout->addWidget(m_footnote);
}

void MenuBarPanel::setSubtitle(const std::optional<QString> &subtitle, const std::optional<QColor> &tint)
{
    m_subtitle->setVisible(subtitle.has_value());
    m_subtitle->setText(subtitle.value_or(QString()));
    setTextColor(m_subtitle, tint.value_or(secondaryColor(palette())));
}

void MenuBarPanel::setSubtitleHelp(const QString &help)
{
    m_subtitle->setToolTip(help);
}

void MenuBarPanel::setTitleNote(const std::optional<QString> &note)
{
    m_titleNoteText = note.value_or(QString());
    m_titleNote->setVisible(note.has_value());
    elideNotes();
}

void MenuBarPanel::setFootnote(const std::optional<QString> &footnote)
{
    m_footnoteText = footnote.value_or(QString());
    m_footnote->setVisible(footnote.has_value());
    m_footnote->setToolTip(m_footnoteText);
    elideNotes();
}

void MenuBarPanel::setContent(QWidget *content)
{
    content->setParent(this);
    m_contentSlot->addWidget(content);
}

QColor MenuBarPanel::secondaryColor(const QPalette &palette)
{
    return palette.color(QPalette::PlaceholderText);
}

QColor MenuBarPanel::tertiaryColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::PlaceholderText);
    color.setAlphaF(0.7);
    return color;
}

void MenuBarPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideNotes();
}

void MenuBarPanel::elideNotes()
{
    // One line each, never wrapped: the footnote loses its middle, the title note its end.
    const int inner = width() - 28;
    m_footnote->setText(m_footnote->fontMetrics().elidedText(m_footnoteText, Qt::ElideMiddle, inner));
    const int noteRoom = std::max(0, inner - m_title->sizeHint().width() - m_subtitle->sizeHint().width() - 12);
    m_titleNote->setText(m_titleNote->fontMetrics().elidedText(m_titleNoteText, Qt::ElideRight, noteRoom));
}

} // namespace quil
