/*
 * Draws a button as a link by taking over its paint events. An event filter on the button turns
 * pointer and enabled changes into a hover target, the animation moves m_hover towards it, and
 * each animation step asks for a repaint in the colour for that amount. Tinted icons are cached
 * between paints; a font or palette change empties the cache, since the icon's side follows the
 * font height and is not part of the cache key.
 */
#include "Settings/HeaderLinkButtonStyle.h"

#include <QuilPlatform/SystemImage.h>

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace quil {

namespace {

constexpr int kIconGap = 3;

// The icon is as tall as a line of text. Both the tinting and the drawing use this side, so the
// pixmap fits its target without scaling.
int iconSide(const QAbstractButton &button)
{
    return button.fontMetrics().height();
}

} // namespace

HeaderLinkButtonStyle *HeaderLinkButtonStyle::apply(QAbstractButton *button)
{
    // Meant for one call per button: the constructor scales the current font by 0.85, so a 20 pt
    // font becomes 17 pt and a second call would make it 14.45 pt.
    return new HeaderLinkButtonStyle(button);
}

HeaderLinkButtonStyle::HeaderLinkButtonStyle(QAbstractButton *button)
    : QObject(button)
    , m_button(button)
    , m_fade(this)
{
    QFont caption = button->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    button->setFont(caption);
    button->setAttribute(Qt::WA_Hover);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_fade.setDuration(120);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toReal();
        m_button->update();
    });
    button->installEventFilter(this);
}

QColor HeaderLinkButtonStyle::foreground(const QPalette &palette, bool enabled, qreal hover)
{
    // Both colours come from the Active group, so the link looks the same in a window without
    // focus.
    const QColor secondary = palette.color(QPalette::Active, QPalette::PlaceholderText);
    if (!enabled) {
        QColor tertiary = secondary;
        tertiary.setAlphaF(secondary.alphaF() * 0.5);
        return tertiary;
    }
    const QColor tint = palette.color(QPalette::Active, QPalette::Highlight);
    // Linear in each channel, alpha included: from 0.2 to 0.6 at hover 0.25 gives 0.3.
    const auto mix = [hover](float from, float to) { return from + (to - from) * float(hover); };
    return QColor::fromRgbF(mix(secondary.redF(), tint.redF()), mix(secondary.greenF(), tint.greenF()),
                            mix(secondary.blueF(), tint.blueF()), mix(secondary.alphaF(), tint.alphaF()));
}

void HeaderLinkButtonStyle::setHovering(bool hovering)
{
    // Enter and HoverEnter can both arrive for one move of the pointer; the second must not
    // restart the fade.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_fade.stop();
    // Starting from the current amount avoids a jump: a pointer that leaves at 0.4 fades from 0.4
    // to 0.
    m_fade.setStartValue(m_hover);
    m_fade.setEndValue(hovering ? 1.0 : 0.0);
    m_fade.start();
}

bool HeaderLinkButtonStyle::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_button)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        // A disabled button does not light up.
        if (m_button->isEnabled())
            setHovering(true);
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        setHovering(false);
        break;
    case QEvent::EnabledChange:
        if (!m_button->isEnabled())
            setHovering(false);
        break;
    case QEvent::FontChange:
    case QEvent::PaletteChange:
        m_icons.clear();
        break;
    case QEvent::Paint:
        paint();
        // Returning true keeps the button's own painting from running over the link.
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

const QPixmap &HeaderLinkButtonStyle::tintedIcon(const QColor &color)
{
    const qreal ratio = m_button->devicePixelRatioF();
    const QString key = color.name(QColor::HexArgb) + u'@' + QString::number(ratio);
    auto found = m_icons.find(key);
    if (found != m_icons.end())
        return *found;
    // Only a change of screen scale or of colours brings new keys once every
    // step was drawn: start afresh rather than grow.
    if (m_icons.size() >= kMaxTintedIcons)
        m_icons.clear();
    // The reference points into the hash and holds only until the next insert or clear, so the
    // caller draws with it at once.
    return *m_icons.insert(key, SystemImage::tinted(m_button->icon(), iconSide(*m_button), color, ratio));
}

void HeaderLinkButtonStyle::paint()
{
    QPainter painter(m_button);
    painter.setOpacity(opacity(m_button->isDown()));
    // Rounded to twelfths to limit the colours: 0.3 becomes 4/12. That makes 13 hover colours and
    // one disabled colour per palette and scale, and the cache has room for two such sets.
    const qreal step = std::round(m_hover * kFadeSteps) / kFadeSteps;
    const QColor color = foreground(m_button->palette(), m_button->isEnabled(), step);
    QRect area = m_button->contentsRect();
    if (!m_button->icon().isNull()) {
        const QPixmap &icon = tintedIcon(color);
        const int side = iconSide(*m_button);
        painter.drawPixmap(QRect(area.left(), area.center().y() - side / 2, side, side), icon);
        area.setLeft(area.left() + side + kIconGap);
    }
    painter.setPen(color);
    painter.setFont(m_button->font());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_button->text());
}

} // namespace quil
