/*
 * Builds a section as a vertical stack, an optional header row over a content widget, and folds it
 * by changing the content's visibility. An optional expansion state steers the rest: without a
 * value there is no chevron, clicks do nothing and the section stays open. Header clicks come
 * through an event filter to toggle(), the owner's writes through setExpanded(), and both store
 * the new state, run apply() to bring the widgets in line with it, then emit expandedChanged.
 */
#include "Shell/MenuBarPanelSection.h"

#include "Shell/MenuBarPanel.h"
#include "Shell/SymbolView.h"

#include <QuilPlatform/ReduceMotion.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quil {

MenuBarPanelSection::MenuBarPanelSection(const std::optional<QString> &title, QWidget *content,
                                         std::optional<bool> expanded, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_expanded(expanded)
    , m_content(content)
{
    setObjectName(QStringLiteral("menuBarPanelSection"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    if (title) {
        m_header = new QWidget(this);
        m_header->setObjectName(QStringLiteral("menuBarPanelSectionHeader"));
        auto *row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        if (m_expanded) {
            m_chevron = new SymbolView(QStringLiteral("chevron.right"), kChevronSide, QPalette::PlaceholderText, m_header);
            m_chevron->setObjectName(QStringLiteral("menuBarPanelSectionChevron"));
            m_chevron->setFixedWidth(kChevronBox);
            m_chevron->setRotation(chevronDegrees(*m_expanded));
            row->addWidget(m_chevron, 0, Qt::AlignVCenter);
        }
        m_title = new QLabel(title->toUpper(), m_header);
        m_title->setObjectName(QStringLiteral("menuBarPanelSectionTitle"));
        QFont font = m_title->font();
        // The size follows the label's own font: 10 points become 8.
        font.setPointSizeF(font.pointSizeF() * 0.8);
        font.setWeight(QFont::DemiBold);
        m_title->setFont(font);
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, MenuBarPanel::secondaryColor(palette));
        m_title->setPalette(palette);
        row->addWidget(m_title, 0, Qt::AlignVCenter);
        row->addSpacing(8);
        row->addStretch();
        if (trailing) {
            trailing->setParent(m_header);
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        }
        if (m_expanded) {
            // A button to assistive technology, saying which way it stands.
            m_header->setAccessibleName(*title);
            m_header->setCursor(Qt::PointingHandCursor);
        }
        m_header->setAccessibleDescription(accessibleValue(m_expanded));
        // A plain QWidget has no clicked signal, so the section watches the header's mouse events
        // itself.
        m_header->installEventFilter(this);
        layout->addWidget(m_header);
    } else if (trailing) {
        // Without a header there is no row for it. The section still adopts it, so that it is
        // deleted along with the section, and hides it, as a child outside the layout would lie
        // over the content.
        trailing->setParent(this);
        trailing->hide();
    }
    content->setParent(this);
    layout->addWidget(content);
    content->setVisible(isExpanded());

    m_turn.setDuration(kTurnMs);
    m_turn.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_chevron)
            m_chevron->setRotation(value.toReal());
    });
}

QString MenuBarPanelSection::accessibleValue(std::optional<bool> expanded)
{
    if (!expanded)
        return {};
    return *expanded ? QStringLiteral("expanded") : QStringLiteral("collapsed");
}

void MenuBarPanelSection::setExpanded(bool expanded)
{
    // An equal value returns before the signal, so an owner that answers expandedChanged by
    // writing the same state back does not start a loop.
    if (!m_expanded || *m_expanded == expanded)
        return;
    m_expanded = expanded;
    apply(false);
    Q_EMIT expandedChanged(expanded);
}

void MenuBarPanelSection::toggle()
{
    if (!m_expanded)
        return;
    m_expanded = !*m_expanded;
    // A section that is not on screen jumps to its new angle, as nobody would see the turn.
    apply(!ReduceMotion::shared().isOn() && isVisible());
    Q_EMIT expandedChanged(*m_expanded);
}

void MenuBarPanelSection::apply(bool animated)
{
    m_content->setVisible(isExpanded());
    if (m_header)
        m_header->setAccessibleDescription(accessibleValue(m_expanded));
    if (!m_chevron)
        return;
    const qreal target = chevronDegrees(isExpanded());
    // Stopping first keeps a running turn from overwriting an angle set at once below. An animated
    // turn starts from the present angle: a click at 40 degrees on the way to 90 turns back from
    // 40 to 0, without a jump.
    m_turn.stop();
    if (!animated) {
        m_chevron->setRotation(target);
        return;
    }
    m_turn.setStartValue(m_chevron->rotation());
    m_turn.setEndValue(target);
    m_turn.start();
}

bool MenuBarPanelSection::eventFilter(QObject *watched, QEvent *event)
{
    // One click anywhere on the header, as a tap.
    if (watched == m_header && m_expanded && event->type() == QEvent::MouseButtonPress)
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    // Toggling waits for the release and checks its position, so a press dragged off the header
    // before letting go changes nothing.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint()) && m_expanded) {
            toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quil
