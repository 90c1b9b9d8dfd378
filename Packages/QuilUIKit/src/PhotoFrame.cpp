/*
 * Paints a photo's surroundings in layers: soft shadow, mat, the caller's content, then border and
 * selection ring. The static factories only fill in a value object, and forCellStyle picks one by
 * style. A caller gets the content area from contentRect and hands it to paint, which works back
 * to the mat with matRect.
 */
#include "QuilUIKit/PhotoFrame.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

namespace quil {

PhotoFrame PhotoFrame::polaroid(double margin, bool shadow, bool selected)
{
    PhotoFrame frame;
    frame.margin = margin;
    // Comes on top of the normal margin: with margin 10 the strip below the photo is 10 + 25 = 35
    // high.
    frame.extraBottomMargin = 2.5 * margin;
    frame.cornerRadius = 0;
    frame.shadow = shadow;
    frame.selected = selected;
    return frame;
}

PhotoFrame PhotoFrame::matted(double margin, double cornerRadius, bool shadow, bool selected)
{
    PhotoFrame frame;
    frame.margin = margin;
    frame.cornerRadius = cornerRadius;
    frame.shadow = shadow;
    frame.selected = selected;
    return frame;
}

PhotoFrame PhotoFrame::bordered(const QColor &border, double borderWidth, double margin, bool shadow, bool selected)
{
    PhotoFrame frame;
    frame.borderColor = border;
    frame.borderWidth = borderWidth;
    frame.margin = margin;
    frame.shadow = shadow;
    frame.selected = selected;
    frame.shadowRadius = 12;
    frame.shadowOffset = 6;
    return frame;
}

std::optional<PhotoFrame> PhotoFrame::forCellStyle(PhotoGridCellStyle style, double margin, double cornerRadius,
                                                   bool selected)
{
    switch (style) {
    case PhotoGridCellStyle::Plain:
        // No frame at all, so the caller has to handle the empty optional.
        return std::nullopt;
    case PhotoGridCellStyle::Matted:
        return matted(margin, cornerRadius, true, selected);
    case PhotoGridCellStyle::Polaroid:
        return polaroid(margin, true, selected);
    }
    return std::nullopt;
}

QRectF PhotoFrame::contentRect(const QRectF &outer) const
{
    return outer.adjusted(margin, margin, -margin, -(margin + extraBottomMargin));
}

// Exact inverse of contentRect; change both together, or the mat no longer fills the outer
// rectangle.
QRectF PhotoFrame::matRect(const QRectF &content) const
{
    return content.adjusted(-margin, -margin, margin, margin + extraBottomMargin);
}

void PhotoFrame::paint(QPainter &painter, const QRectF &content, const std::function<void()> &paintContent) const
{
    const QRectF mat = matRect(content);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (shadow && shadowRadius > 0) {
        // Black at 0.35 spread over the radius: a few widening layers of a fraction each.
        painter.setPen(Qt::NoPen);
        const int layers = 4;
        // Largest first: radius 12 gives grow 12, 9, 6, 3, each reaching half of that past the
        // mat, so the overlap darkens inwards.
        for (int i = layers; i >= 1; --i) {
            const double grow = shadowRadius * i / layers;
            painter.setBrush(QColor(0, 0, 0, qRound(0.35 * 255 / layers)));
            const QRectF layer = mat.translated(0, shadowOffset).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2);
            painter.drawRoundedRect(layer, cornerRadius + grow / 2, cornerRadius + grow / 2);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(matColor);
    painter.drawRoundedRect(mat, cornerRadius, cornerRadius);
    // Restored before the callback so that content starts from the caller's painter state, not the
    // mat's brush.
    painter.restore();

    paintContent();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (borderWidth > 0) {
        painter.setPen(QPen(borderColor, borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen straddles its path, so insetting by half the width keeps the whole stroke inside
        // the content.
        const double h = borderWidth / 2;
        painter.drawRect(content.adjusted(h, h, -h, -h));
    }
    if (selected) {
        const QColor color = selectionColor.isValid() ? selectionColor
                                                      : QApplication::palette().color(QPalette::Highlight);
        const double h = selectionLineWidth / 2;
        painter.setPen(QPen(color, selectionLineWidth));
        painter.setBrush(Qt::NoBrush);
        // The smaller radius makes the stroke's outer edge follow the mat's corner; the clamp
        // covers square mats.
        painter.drawRoundedRect(mat.adjusted(h, h, -h, -h), std::max(0.0, cornerRadius - h),
                                std::max(0.0, cornerRadius - h));
    }
    painter.restore();
}

} // namespace quil
