/*
 * Works out where a photo tile's parts go inside a slot and paints them. geometry() does the
 * arithmetic and paint() draws from its result without moving anything. The Plain style is drawn
 * here as a gray rounded tile with a fitted or filling picture and an optional accent ring, while
 * other styles are handed to a PhotoFrame. Both methods build that frame from the same arguments,
 * and these must stay equal or the picture and its mat will disagree.
 */
#include "QuilUIKit/PhotoGridCell.h"

#include "QuilUIKit/PhotoFrame.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

constexpr double kRingWidth = 3;
constexpr double kFitRingRadius = 4;

QColor secondaryColor()
{
    QColor color = QApplication::palette().color(QPalette::WindowText);
    color.setAlphaF(0.55f);
    return color;
}

QColor accentColor()
{
    return QApplication::palette().color(QPalette::Highlight);
}

// QPainter centres a stroke on its path, so the path moves in by half the ring width to keep the
// whole ring within rect. With a width of 3 and a radius of 4, the path is inset by 1.5 and gets
// radius 2.5; radii below 1.5 become square corners.
void strokeInside(QPainter &painter, const QRectF &rect, double radius, const QColor &color)
{
    const double h = kRingWidth / 2;
    painter.setPen(QPen(color, kRingWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(h, h, -h, -h), std::max(0.0, radius - h), std::max(0.0, radius - h));
}

} // namespace

// Scales to touch two sides and centres the rest: a 400x200 image in a 100x100 area at the origin
// becomes 100x50 at (0, 25). Empty input gives a zero-sized rect at the centre, which paint() also
// reads as having no ring.
QRectF PhotoGridCell::fitted(const QSizeF &image, const QRectF &area)
{
    if (image.isEmpty() || area.isEmpty())
        return {area.center(), QSizeF(0, 0)};
    const QSizeF size = image.scaled(area.size(), Qt::KeepAspectRatio);
    return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height()};
}

// Covers the area and overflows it evenly: 400x200 in a 100x100 area at the origin becomes 200x100
// at (-50, 0). The caller has to clip the excess.
QRectF PhotoGridCell::filled(const QSizeF &image, const QRectF &area)
{
    if (image.isEmpty() || area.isEmpty())
        return area;
    const QSizeF size = image.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    return {area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(), size.height()};
}

PhotoGridCell::Geometry PhotoGridCell::geometry(const QRectF &slot) const
{
    Geometry g;
    // A missing, zero, negative or NaN ratio falls back to a square cell.
    const double ratio = aspectRatio.value_or(1.0) > 0 ? aspectRatio.value_or(1.0) : 1.0;
    g.cell = fitted(QSizeF(ratio, 1), slot);
    g.placeholder = thumbnail.isNull();
    if (style == PhotoGridCellStyle::Plain) {
        if (g.placeholder) {
            g.picture = g.cell;
        } else if (contentMode == ContentMode::Fill) {
            g.picture = filled(thumbnail.size(), g.cell);
            if (selected) {
                g.ring = g.cell;
                g.ringRadius = cornerRadius;
            }
        } else {
            // Padding larger than half the cell turns this rect negative, which fitted() treats as
            // empty, so no picture is shown.
            const QRectF area = g.cell.adjusted(imagePadding, imagePadding, -imagePadding, -imagePadding);
            g.picture = fitted(thumbnail.size(), area);
            if (selected) {
                g.ring = g.picture;
                g.ringRadius = kFitRingRadius;
            }
        }
        return g;
    }
    // The dereference relies on forCellStyle giving a frame for every style except Plain, which
    // has returned by now.
    const PhotoFrame frame = *PhotoFrame::forCellStyle(style, std::max(imagePadding, 4.0), cornerRadius, selected);
    const QRectF area = frame.contentRect(g.cell);
    // Framed cells always show the whole picture; a placeholder takes all the space.
    g.picture = g.placeholder ? area : fitted(thumbnail.size(), area);
    g.mat = frame.matRect(g.picture);
    g.ring = g.mat; // drawn clear when not selected
    g.ringRadius = frame.cornerRadius;
    return g;
}

// Everything is a fraction of size, so the symbol scales as one. A size of 28 gives a box 28 wide
// and 22.4 high with a pen of 2; the pen never drops below 1.
void PhotoGridCell::paintPlaceholder(QPainter &painter, const QRectF &area, const QColor &color, double size)
{
    // A small picture frame with a sun and a hill, standing in for the "photo" symbol.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(area.center().x() - size / 2, area.center().y() - size * 0.4, size, size * 0.8);
    painter.setPen(QPen(color, std::max(1.0, size / 14)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, size / 8, size / 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(box.left() + box.width() * 0.3, box.top() + box.height() * 0.32), size / 12, size / 12);
    QPainterPath hill;
    hill.moveTo(box.left() + box.width() * 0.15, box.bottom() - box.height() * 0.15);
    hill.lineTo(box.left() + box.width() * 0.45, box.top() + box.height() * 0.45);
    hill.lineTo(box.left() + box.width() * 0.62, box.top() + box.height() * 0.62);
    hill.lineTo(box.left() + box.width() * 0.72, box.top() + box.height() * 0.52);
    hill.lineTo(box.right() - box.width() * 0.15, box.bottom() - box.height() * 0.15);
    hill.closeSubpath();
    painter.drawPath(hill);
    painter.restore();
}

void PhotoGridCell::paint(QPainter &painter, const QRectF &slot) const
{
    const Geometry g = geometry(slot);
    painter.save();
    if (style == PhotoGridCellStyle::Plain) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(128, 128, 128, qRound(0.15 * 255)));
        painter.drawRoundedRect(g.cell, cornerRadius, cornerRadius);
        // Everything, the overlay included, stays inside the rounded tile. A fitted
        // picture clear of the corners needs no clip, and a clip costs every frame.
        const double corner = cornerRadius * (1 - M_SQRT1_2);
        // An equal inset of radius * (1 - 1/sqrt(2)) puts a square corner right on the arc. For
        // radius 10 that is about 2.93, so in a 100x100 cell a fitted picture is clipped only when
        // both its sides exceed about 94.14.
        const bool reachesCorners = g.picture.width() > g.cell.width() - 2 * corner
            && g.picture.height() > g.cell.height() - 2 * corner;
        if (overlay || (!g.placeholder && (contentMode == ContentMode::Fill || reachesCorners))) {
            QPainterPath tile;
            tile.addRoundedRect(g.cell, cornerRadius, cornerRadius);
            // Intersecting keeps a clip the caller has already set, and it lasts until the restore
            // at the end of this branch.
            painter.setClipPath(tile, Qt::IntersectClip);
        }
        if (g.placeholder) {
            paintPlaceholder(painter, g.cell, secondaryColor());
        } else {
            painter.drawImage(g.picture, thumbnail);
            if (!g.ring.isEmpty())
                strokeInside(painter, g.ring, g.ringRadius, accentColor());
        }
        if (overlay)
            overlay(painter, g.cell);
        painter.restore();
        return;
    }
    PhotoFrame frame = *PhotoFrame::forCellStyle(style, std::max(imagePadding, 4.0), cornerRadius, selected);
    frame.paint(painter, g.picture, [&] {
        if (g.placeholder)
            paintPlaceholder(painter, g.picture, secondaryColor());
        else
            painter.drawImage(g.picture, thumbnail);
    });
    // No tile clip is set on this path, unlike in the Plain style.
    if (overlay)
        overlay(painter, g.cell);
    painter.restore();
}

} // namespace quil
