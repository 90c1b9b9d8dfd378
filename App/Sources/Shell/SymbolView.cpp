/*
 * Paints a named symbol in a palette colour, turned by the current angle. The tinted pixmap is
 * fetched on each paint and not cached, so a palette or screen scale change needs no invalidation
 * here.
 */
#include "Shell/SymbolView.h"

#include "Common/AppResources.h"

#include <QuilPlatform/SystemImage.h>

#include <QPainter>

namespace quil {

SymbolView::SymbolView(const QString &symbolName, int side, QPalette::ColorRole role, QWidget *parent)
    : QWidget(parent)
    , m_symbolName(symbolName)
    , m_side(side)
    , m_role(role)
{
    setFixedSize(side, side);
    // Mouse events go to the widget underneath, so a symbol laid over a button does not block its
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setRotation(qreal degrees)
{
    if (qFuzzyCompare(m_rotation, degrees))
        return;
    m_rotation = degrees;
    update();
}

QSize SymbolView::sizeHint() const
{
    return {m_side, m_side};
}

QPixmap SymbolView::tinted(const QString &symbolName, int side, const QColor &tint, qreal devicePixelRatio)
{
    QIcon source = SystemImage::icon(symbolName);
    // Our own symbols where the icon theme has none (the cart).
    if (const auto own = source.isNull() ? AppResources::path(symbolName, QStringLiteral("svg"), QStringLiteral("Symbols"))
                                         : std::nullopt)
        source = QIcon(*own);
    return SystemImage::tinted(source, side, tint, devicePixelRatio);
}

void SymbolView::paintEvent(QPaintEvent *)
{
    const QPixmap symbol = tinted(m_symbolName, m_side, palette().color(m_role), devicePixelRatioF());
    if (symbol.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The origin moves to the centre before the rotation, so the symbol turns in place. With a
    // side of 16 it is then drawn from (-8, -8).
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_rotation);
    painter.drawPixmap(QPointF(-m_side / 2.0, -m_side / 2.0), symbol);
}

} // namespace quil
