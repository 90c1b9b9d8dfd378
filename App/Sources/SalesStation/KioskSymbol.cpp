/*
 * Loads a named SVG as a square image, optionally faded or recoloured. tintedSymbol() starts from
 * kioskSymbol() at full opacity, and both return a null image when loading fails.
 */
#include "SalesStation/KioskSymbol.h"

#include "Common/AppResources.h"

#include <QImageReader>
#include <QPainter>

namespace quil {

QImage kioskSymbol(const QString &name, int size, double opacity)
{
    const auto path = AppResources::path(name, QStringLiteral("svg"), QStringLiteral("Symbols"));
    if (!path)
        return {};
    QImageReader reader(*path);
    // Set before read(), so the SVG is drawn at this size and not scaled afterwards.
    reader.setScaledSize({size, size});
    const QImage image = reader.read();
    if (image.isNull() || opacity >= 1.0)
        return image;
    QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(opacity);
    painter.drawImage(0, 0, image);
    return faded;
}

QImage tintedSymbol(const QString &name, int size, const QColor &colour)
{
    QImage image = kioskSymbol(name, size);
    if (image.isNull())
        return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The symbols are white on clear: keep their shape, take the colour.
    QPainter painter(&image);
    // SourceIn multiplies the new colour by the alpha already there, so half-clear edge pixels
    // stay half-clear.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

} // namespace quil
