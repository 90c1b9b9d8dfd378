#pragma once

#include <QuilUIKit/PhotoGridCellStyle.h>

#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace quil {

// One cell of the photo grid: the thumbnail (or a placeholder symbol while
// there is none) in one of the three cell styles, with a selection ring. A
// plain value the grid fills per item and paints; it keeps no state, so one
// cell value serves any number of items.
struct PhotoGridCell {
    enum class ContentMode { Fit, Fill };

    // Where the parts of a cell go inside the slot the grid gives it.
    struct Geometry {
        QRectF cell;     // aspect-sized and centred in the slot
        QRectF picture;  // the drawn thumbnail; for a placeholder, its symbol's area
        QRectF mat;      // framed styles: the mat around the picture
        QRectF ring;     // the selection ring; empty when none is drawn
        double ringRadius = 0;
        bool placeholder = false;
    };

    QImage thumbnail;            // null: the placeholder
    double cornerRadius = 8;
    std::optional<double> aspectRatio; // width / height; absent: square
    ContentMode contentMode = ContentMode::Fit; // plain style only
    double imagePadding = 0;     // plain fit: the inset; framed: the mat margin (at least 4)
    PhotoGridCellStyle style = PhotoGridCellStyle::Plain;
    bool selected = false;
    std::function<void(QPainter &, const QRectF &cell)> overlay;

    Geometry geometry(const QRectF &slot) const;
    void paint(QPainter &painter, const QRectF &slot) const;

    // The "photo" placeholder symbol, drawn in `color` centred in `area`.
    static void paintPlaceholder(QPainter &painter, const QRectF &area, const QColor &color, double size = 22);
    // `image` scaled to fit (or fill) `area`, keeping its aspect, centred.
    static QRectF fitted(const QSizeF &image, const QRectF &area);
    static QRectF filled(const QSizeF &image, const QRectF &area);
};

} // namespace quil
