#pragma once

#include <QuilUIKit/PhotoGridCellStyle.h>

#include <QColor>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace quil {

// A mat or print frame drawn around any picture: border, margins (a deeper
// one at the bottom for a print), a rounded mat, a shadow and a selection
// line along the inside of the mat's edge. A plain value; paint() on the main
// thread or wherever the painter lives.
struct PhotoFrame {
    QColor borderColor = Qt::black;
    double borderWidth = 0;
    QColor matColor = Qt::white;
    bool shadow = true;
    bool selected = false;
    QColor selectionColor;        // invalid: the palette's accent
    double margin = 4;
    double extraBottomMargin = 0;
    double cornerRadius = 0;
    double shadowRadius = 4;
    double shadowOffset = 2;
    double selectionLineWidth = 3;

    static PhotoFrame polaroid(double margin, bool shadow, bool selected);
    static PhotoFrame matted(double margin, double cornerRadius, bool shadow, bool selected);
    static PhotoFrame bordered(const QColor &border, double borderWidth, double margin, bool shadow, bool selected);
    // The frame a grid cell of `style` gets; none for the plain style.
    static std::optional<PhotoFrame> forCellStyle(PhotoGridCellStyle style, double margin, double cornerRadius,
                                                  bool selected);

    // The space left for the picture inside `outer`, and the mat around a picture.
    QRectF contentRect(const QRectF &outer) const;
    QRectF matRect(const QRectF &content) const;

    // Paints the frame around `content`; `paintContent` draws the picture in it.
    void paint(QPainter &painter, const QRectF &content, const std::function<void()> &paintContent) const;
};

} // namespace quil
