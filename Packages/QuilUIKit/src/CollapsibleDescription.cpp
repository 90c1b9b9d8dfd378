/*
 * Shows a text either in full, word-wrapped, or as one elided line beside a chevron, and switches
 * between the two on each click. flip() changes m_expanded, from which the painting, the shown
 * text and the height all follow at once. Only the chevron takes time: m_turn feeds m_degrees, and
 * each step repaints.
 */
#include "QuilUIKit/CollapsibleDescription.h"

#include "DisclosureChevron.h"

#include <QuilPlatform/ReduceMotion.h>

#include <QFontMetricsF>
#include <QPainter>

namespace quil {

CollapsibleDescription::CollapsibleDescription(const QString &text, bool expanded, QWidget *parent)
    : QAbstractButton(parent)
    , m_expanded(expanded)
    , m_degrees(expanded ? 90 : 0)
{
    setObjectName(QStringLiteral("collapsibleDescription"));
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(text);
    setAccessibleDescription(expanded ? tr("Collapses the description") : tr("Shows the full description"));
    m_turn.setDuration(200);
    m_turn.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_degrees = value.toDouble();
        update();
    });
    // A click, and the accessible press action, flip it.
    connect(this, &QAbstractButton::clicked, this, &CollapsibleDescription::flip);
}

// Runs for mouse clicks and for the accessible press alike. With reduced motion, or while not on
// screen, the chevron jumps to its end angle.
void CollapsibleDescription::flip()
{
    m_expanded = !m_expanded;
    setAccessibleDescription(m_expanded ? tr("Collapses the description") : tr("Shows the full description"));
    const double target = m_expanded ? 90 : 0;
    m_turn.stop();
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        m_degrees = target;
    } else {
        // Starts from the angle now drawn, so a click halfway through a turn reverses it without a
        // jump: at 40 degrees while opening, it runs from 40 back to 0.
        m_turn.setStartValue(m_degrees);
        m_turn.setEndValue(target);
        m_turn.start();
    }
    // The height depends on m_expanded, so the layout has to ask for the size again.
    updateGeometry();
    update();
    Q_EMIT expandedChanged(m_expanded);
}

QRectF CollapsibleDescription::textRect() const
{
    const double left = kChevronWidth + kSpacing;
    return QRectF(left, 0, std::max(0.0, width() - left), height());
}

QString CollapsibleDescription::shownText() const
{
    if (m_expanded)
        return text();
    const QString firstLine = text().section(QLatin1Char('\n'), 0, 0);
    // The added ellipsis tells that lines are hidden even when the first one fits: "One\nTwo"
    // shows as "One …".
    const QString line = firstLine == text() ? text() : firstLine + QStringLiteral(" …");
    return QFontMetricsF(font()).elidedText(line, Qt::ElideRight, textRect().width());
}

int CollapsibleDescription::heightForWidth(int width) const
{
    const QFontMetricsF metrics(font());
    if (!m_expanded)
        return int(std::ceil(metrics.height()));
    // Kept at 1 or more so that a very narrow widget still gives the wrapping a usable width. The
    // height of 1e6 below stands for no limit.
    const double textWidth = std::max(1.0, width - kChevronWidth - kSpacing);
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, text());
    // An empty text still takes one line, which leaves room for the chevron.
    return int(std::ceil(std::max(bounds.height(), metrics.height())));
}

QSize CollapsibleDescription::sizeHint() const
{
    const int w = std::max(width(), 200);
    return {w, heightForWidth(w)};
}

QSize CollapsibleDescription::minimumSizeHint() const
{
    return {int(kChevronWidth + kSpacing + 20), int(std::ceil(QFontMetricsF(font()).height()))};
}

void CollapsibleDescription::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor color = palette().color(QPalette::WindowText);
    const QFontMetricsF metrics(font());
    QColor chevron = color;
    chevron.setAlphaF(0.7f * chevron.alphaF());
    DisclosureChevron::paint(painter, QRectF(0, 0, kChevronWidth, metrics.height()), m_degrees, chevron, 1.6);
    painter.setPen(color);
    painter.setFont(font());
    if (m_expanded)
        painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
    else
        painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownText());
}

} // namespace quil
