/*
 * Shows the check's fallback notice as an icon beside centred text. The constructor connects to
 * problemChanged and then calls update() once itself, since a problem found earlier sends no new
 * signal.
 */
#include "Common/EncoderMissingLine.h"

#include "Common/EncoderCheck.h"

#include <QuilPlatform/SystemImage.h>

#include <QHBoxLayout>
#include <QLabel>

namespace quil {

EncoderMissingLine::EncoderMissingLine(EncoderCheck &check, QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("encoderMissingLine"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addWidget(m_icon);
    layout->addWidget(m_text);
    layout->addStretch();
    const int iconSize = fontMetrics().height();
    m_icon->setPixmap(SystemImage::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(iconSize, iconSize));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    // Paths or other text with markup characters appear as written.
    m_text->setTextFormat(Qt::PlainText);
    auto font = m_text->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    // Set before the height limit below, which is measured from this same font.
    m_text->setFont(font);
    // At most two lines of caption text.
    m_text->setMaximumHeight(QFontMetrics(font).lineSpacing() * 2);
    m_text->setStyleSheet(QStringLiteral("color: #ff8c00;"));
    // Either object's end breaks the connection, so the captured pointer is not used after the
    // check is gone.
    connect(&check, &EncoderCheck::problemChanged, this, [this, source = &check] { update(*source); });
    update(check);
}

QString EncoderMissingLine::text() const
{
    return m_text->text();
}

// The tooltip carries the full message behind the short notice. Without a parent, a problem
// updates the text but does not show the widget; losing the problem hides it in either case.
void EncoderMissingLine::update(EncoderCheck &check)
{
    const auto problem = check.problem();
    m_text->setText(problem ? problem->fallbackNotice() : QString());
    setToolTip(problem ? problem->message() : QString());
    // A window of its own is its owner's to show; a line in a layout follows the problem.
    if (parentWidget() || !problem)
        setVisible(problem.has_value());
}

} // namespace quil
