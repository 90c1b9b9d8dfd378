/*
 * Works out the Video Status window's frame from its card, and converts that frame to and from its
 * saved text. A fit picks a top-left corner, clamps it to a screen's visible area and aligns it to
 * device pixels. Fits build on each other: the status frame reported by one is the reference for
 * the next, and a missing reference marks the first fit. Frames are measured downwards from the
 * top, while the saved text measures upwards from the primary screen's bottom.
 */
#include "CameraStation/StatusPanel/Geometry/VideoStatusPanelFit.h"

#include <QRect>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

qreal validFactor(qreal backingFactor)
{
    // Zero, negative and NaN factors become 1, which keeps the divisions by the factor defined.
    return backingFactor > 0 ? backingFactor : 1;
}

bool hasArea(QSizeF size)
{
    return size.width() > 0 && size.height() > 0;
}

QString wholePart(qreal value)
{
    return QString::number(qint64(std::trunc(value)));
}

} // namespace

QSizeF VideoStatusPanelFit::pixelCeiled(QSizeF size, qreal backingFactor)
{
    // Sizes round up so the card is not cut off: 100.2 at factor 2 is 200.4 pixels, taken as 201,
    // which gives 100.5.
    const qreal b = validFactor(backingFactor);
    return QSizeF(std::ceil(size.width() * b) / b, std::ceil(size.height() * b) / b);
}

QPointF VideoStatusPanelFit::pixelAligned(QPointF point, qreal backingFactor)
{
    const qreal b = validFactor(backingFactor);
    return QPointF(std::round(point.x() * b) / b, std::round(point.y() * b) / b);
}

// For a window wider than the screen, with visible 0 to 800, width 1000 and x 50, min gives -200
// and max brings it back to 0, so the left edge stays in view.
QPointF VideoStatusPanelFit::clampedTopLeft(QPointF topLeft, QSizeF size, const QRectF &visible)
{
    // max over min: the left and top edges win over the right and bottom ones.
    const qreal x = std::max(visible.left(), std::min(topLeft.x(), visible.right() - size.width()));
    const qreal y = std::max(visible.top(), std::min(topLeft.y(), visible.bottom() - size.height()));
    return QPointF(x, y);
}

VideoStatusPanelFit::Result VideoStatusPanelFit::fit(const Input &in)
{
    Result result;
    if (!hasArea(in.cardSize) || !hasArea(in.statusFrame.size()))
        return result;
    result.firstFit = !in.fittedStatusFrame.has_value();
    // The first fit goes ahead even during a live resize or a hold, since there is no reference
    // yet.
    if (!result.firstFit && in.liveResizing)
        return result; // the window follows the mouse
    if (!result.firstFit && in.holdFrame) {
        result.outcome = Result::Outcome::Held;
        // The current status frame becomes the reference, so the next fit does not make up for
        // shifts that happened during the hold.
        result.fittedStatusFrame = in.statusFrame;
        return result;
    }
    const QSizeF size = pixelCeiled(in.cardSize, in.backingFactor);
    const QRectF &frame = in.frame;
    QPointF topLeft;
    if (result.firstFit) {
        // Where it was left, else keeping the window's bottom-left corner where it is.
        topLeft = in.savedTopLeft ? *in.savedTopLeft : QPointF(frame.left(), frame.bottom() - size.height());
        result.fittedStatusFrame = in.statusFrame;
    } else if (in.pinTopLeft) {
        topLeft = frame.topLeft();
        result.fittedStatusFrame = in.statusFrame;
    } else {
        // The status card keeps its place on screen while the card changes around it;
        // moves under a point do not count and do not accumulate.
        const QRectF &fitted = *in.fittedStatusFrame;
        if (std::abs(in.statusFrame.x() - fitted.x()) < 1 && std::abs(in.statusFrame.y() - fitted.y()) < 1) {
            topLeft = frame.topLeft();
            // The old reference stays, so small shifts are measured from one point: after 0.6 and
            // another 0.6 the same way, the second fit sees 1.2 and corrects it.
            result.fittedStatusFrame = fitted;
        } else {
            // If the status card moved from y 20 to y 220 inside the window, the window goes up by
            // 200 and the card stays put on screen.
            topLeft = frame.topLeft() + (fitted.topLeft() - in.statusFrame.topLeft());
            result.fittedStatusFrame = in.statusFrame;
        }
    }
    // The screen is chosen by the centre of the new placement, before clamping, and the first
    // match wins. With no match and no fallback the position is not clamped.
    const QPointF centre = QRectF(topLeft, size).center();
    std::optional<QRectF> visible = in.fallbackVisible;
    for (const Screen &screen : in.screens) {
        if (screen.frame.contains(centre)) {
            visible = screen.visible;
            break;
        }
    }
    if (visible)
        topLeft = clampedTopLeft(topLeft, size, *visible);
    // Aligned after clamping, because a clamped edge can fall between device pixels.
    topLeft = pixelAligned(topLeft, in.backingFactor);
    result.outcome = Result::Outcome::Fitted;
    result.target = QRectF(topLeft, size);
    // Differences under one point do not count as a move, though the target is still filled in.
    result.moves = std::abs(topLeft.x() - frame.x()) >= 1 || std::abs(topLeft.y() - frame.y()) >= 1 ||
                   std::abs(size.width() - frame.width()) >= 1 || std::abs(size.height() - frame.height()) >= 1;
    return result;
}

QRectF VideoStatusPanelFit::finishedResizeFrame(const QRectF &frame, QSizeF cardSize, qreal backingFactor,
                                                const std::optional<QRectF> &visible)
{
    // The corner stays where the resize left it, apart from clamping and alignment; the status
    // card's position plays no part.
    const QSizeF size = pixelCeiled(cardSize, backingFactor);
    QPointF topLeft = frame.topLeft();
    if (visible)
        topLeft = clampedTopLeft(topLeft, size, *visible);
    return QRectF(pixelAligned(topLeft, backingFactor), size);
}

std::optional<QPointF> VideoStatusPanelFit::savedTopLeft(const QString &text, const QRect &primaryScreen)
{
    QList<qreal> numbers;
    for (const QString &piece : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qreal value = piece.toDouble(&ok);
        if (ok && std::isfinite(value))
            numbers.append(value);
    }
    // Only the first four numbers are used, as x, y, width and height; those of the screen that
    // follow are ignored.
    if (numbers.size() < 4)
        return std::nullopt;
    // The top edge, y + height, measured up from the primary screen's bottom.
    const qreal bottom = primaryScreen.y() + primaryScreen.height();
    // With a primary screen at 0,0 of height 1000, "100 200 300 400" gives the top-left 100,400,
    // as 1000 - (200 + 400) is 400.
    return QPointF(primaryScreen.x() + numbers[0], bottom - (numbers[1] + numbers[3]));
}

QString VideoStatusPanelFit::savedFrameText(const QRectF &frame, const QRect &primaryScreen, const QRect &screen)
{
    const qreal bottom = primaryScreen.y() + primaryScreen.height();
    const auto upFromBottom = [&](const QRectF &rect) {
        // The inverse of savedTopLeft: a frame at 100,400 of 300 by 400 on that screen is written
        // as 100 200 300 400.
        return QList<qreal>{rect.x() - primaryScreen.x(), bottom - (rect.y() + rect.height()), rect.width(),
                            rect.height()};
    };
    QStringList numbers;
    // QString::number keeps six significant digits by default, so 12345.67 is saved as 12345.7.
    for (qreal value : upFromBottom(frame) + upFromBottom(QRectF(screen)))
        numbers.append(QString::number(value));
    return numbers.join(QLatin1Char(' '));
}

QRectF VideoStatusPanelFit::controlFrameInCard(const QRectF &inner, const QRectF &statusFrame, qreal statusScale)
{
    if (!(inner.width() > 0 && inner.height() > 0))
        return QRectF();
    // Both offset and size are scaled, then moved to the status card's origin: 10,20 of 30 by 40
    // at scale 0.5 in a card at 100,0 becomes 105,10 of 15 by 20.
    return QRectF(statusFrame.x() + inner.x() * statusScale, statusFrame.y() + inner.y() * statusScale,
                  inner.width() * statusScale, inner.height() * statusScale);
}

QString VideoStatusPanelFit::placementLine(QPointF topLeft, const std::optional<QPointF> &saved)
{
    return QStringLiteral("Video Status placed at ") + wholePart(topLeft.x()) + QLatin1Char(',') + wholePart(topLeft.y()) +
           QStringLiteral(" (top-left), saved top-left ") +
           (saved ? wholePart(saved->x()) + QLatin1Char(',') + wholePart(saved->y()) : QStringLiteral("none"));
}

} // namespace quil
