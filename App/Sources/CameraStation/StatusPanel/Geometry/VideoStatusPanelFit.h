#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quil {

// The Video Status panel's frame rules as pure functions, in Qt's screen
// coordinates (top-left origin, y down): the window is always exactly as large
// as the card its view draws, in whole device pixels, and stays inside a
// screen's visible area. Card coordinates are the card's own, top-left origin.
// Any thread.
class VideoStatusPanelFit {
public:
    VideoStatusPanelFit() = delete;

    struct Screen {
        QRectF frame;
        QRectF visible;
    };

    // What one fit starts from.
    struct Input {
        QSizeF cardSize;
        QRectF statusFrame;                      // where the status card lies in the card
        std::optional<QRectF> fittedStatusFrame; // the status frame of the last fit; none before the first
        std::optional<QPointF> savedTopLeft;     // where the panel was left last time
        bool pinTopLeft = false;
        bool holdFrame = false;
        bool liveResizing = false;
        QRectF frame;             // the panel's frame now
        qreal backingFactor = 1;  // device pixels per point
        QList<Screen> screens;    // in the desktop's order
        std::optional<QRectF> fallbackVisible; // the panel's own screen, else the primary one
    };

    struct Result {
        enum class Outcome {
            Skipped, // nothing to fit yet, or the operator is resizing: nothing changes
            Held,    // an animation holds the frame: only the status frame is recorded
            Fitted,
        };
        Outcome outcome = Outcome::Skipped;
        bool firstFit = false;
        std::optional<QRectF> fittedStatusFrame; // the value to record, when one is recorded
        QRectF target;                           // the fitted frame
        bool moves = false;                      // whether the window must be set to `target`
    };

    static Result fit(const Input &input);

    // The frame ending an operator resize: the card size in whole device pixels,
    // the top-left corner kept, clamped into `visible` (when there is a screen)
    // and aligned to device pixels.
    static QRectF finishedResizeFrame(const QRectF &frame, QSizeF cardSize, qreal backingFactor,
                                      const std::optional<QRectF> &visible);

    // `size` rounded up to whole device pixels, never smaller than it.
    static QSizeF pixelCeiled(QSizeF size, qreal backingFactor);
    // `point` on the nearest device pixel, halves away from zero.
    static QPointF pixelAligned(QPointF point, qreal backingFactor);
    // The top-left corner of a frame of `size` placed at `topLeft`, moved into
    // `visible`; too wide, it sits at the left edge, too tall at the top edge.
    static QPointF clampedTopLeft(QPointF topLeft, QSizeF size, const QRectF &visible);

    // The top-left corner of a frame saved as "x y width height …" (bottom-left
    // origin on the primary screen, the remaining numbers ignored), in Qt's
    // coordinates; none with fewer than four numbers.
    static std::optional<QPointF> savedTopLeft(const QString &text, const QRect &primaryScreen);

    // The text `savedTopLeft` reads back: the frame's "x y width height" with the
    // y axis up from the primary screen's bottom, then its screen's frame likewise.
    static QString savedFrameText(const QRectF &frame, const QRect &primaryScreen, const QRect &screen);

    // A control's rectangle in the status card's own unscaled coordinates, in card coordinates.
    static QRectF controlFrameInCard(const QRectF &inner, const QRectF &statusFrame, qreal statusScale);

    // "Video Status placed at X,Y (top-left), saved top-left X,Y" (or "… none").
    static QString placementLine(QPointF topLeft, const std::optional<QPointF> &savedTopLeft);
};

} // namespace quil
