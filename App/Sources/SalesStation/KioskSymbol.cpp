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

} // namespace quil
