#include "QuilUIKit/PhotoDetailPreview.h"

#include "QuilUIKit/PhotoGridCell.h"

#include <QPainter>

namespace quil {

PhotoDetailPreview::PhotoDetailPreview(const QImage &thumbnail, QWidget *parent)
    : QWidget(parent)
    , m_thumbnail(thumbnail)
{
    setObjectName(QStringLiteral("photoDetailPreview"));
    setAttribute(Qt::WA_TranslucentBackground);
}

QRectF PhotoDetailPreview::pictureRect() const
{
    if (m_thumbnail.isNull())
        return PhotoGridCell::fitted(QSizeF(4, 3), QRectF(rect()));
    // The print's border and shadow stay inside the widget.
    const double room = kBorder + kShadowRoom;
    return PhotoGridCell::fitted(m_thumbnail.size(), QRectF(rect()).adjusted(room, room - 6, -room, -room));
}

void PhotoDetailPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF picture = pictureRect();
    if (m_thumbnail.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 128, 128, qRound(0.15 * 255)));
        painter.drawRoundedRect(picture, 12, 12);
        QColor symbol = palette().color(QPalette::WindowText);
        symbol.setAlphaF(0.55f);
        PhotoGridCell::paintPlaceholder(painter, picture, symbol, 48);
        return;
    }
    const QRectF print = picture.adjusted(-kBorder, -kBorder, kBorder, kBorder);
    painter.setPen(Qt::NoPen);
    const int layers = 6;
    for (int i = layers; i >= 1; --i) {
        const double grow = 12.0 * i / layers;
        painter.setBrush(QColor(0, 0, 0, qRound(0.35 * 255 / layers)));
        painter.drawRoundedRect(print.translated(0, 6).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), grow / 2,
                                grow / 2);
    }
    painter.setBrush(Qt::white);
    painter.drawRect(print);
    painter.drawImage(picture, m_thumbnail);
}

} // namespace quil
