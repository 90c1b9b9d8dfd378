#pragma once

#include <QRect>
#include <QRectF>
#include <QString>

#include <optional>

namespace quil {

// A window frame stored as text the way the original application stored it, so
// that settings carried over from it keep working: "{{x, y}, {w, h}}" with the
// origin at the bottom left of the primary screen and y growing upwards. The
// conversion to and from Qt's top-left screen coordinates happens here and
// nowhere else. Pure functions; any thread.
class SavedFrameText {
public:
    SavedFrameText() = delete;

    // "{{100, 200}, {480, 536}}": whole numbers without a fraction, others in
    // their shortest exact form.
    static QString format(const QRectF &bottomLeftFrame);
    // The rectangle of a text in that form (spaces around the numbers and
    // braces allowed); nothing for any other text or a number that is not finite.
    static std::optional<QRectF> parse(const QString &text);

    // Between the bottom-left space and Qt's screen coordinates, given the
    // primary screen's geometry in Qt's coordinates.
    static QRectF toTopLeft(const QRectF &bottomLeftFrame, const QRect &primaryScreen);
    static QRectF toBottomLeft(const QRectF &topLeftFrame, const QRect &primaryScreen);

    // A frame in Qt's coordinates as stored text, and back (rounded to whole pixels).
    static QString fromScreenFrame(const QRect &frame, const QRect &primaryScreen);
    static std::optional<QRect> toScreenFrame(const QString &text, const QRect &primaryScreen);
};

} // namespace quil
