/*
 * Works out where the corner ✕ sits and when it shows, keeping no state: the caller stores the
 * returned lastInside and passes it to the next decide(). Rectangles are in screen coordinates,
 * except the picture's.
 */
#include "CameraStation/Compact/CornerCloseRules.h"

namespace quil {

QPoint CornerCloseRules::panelOrigin(const QRect &frame)
{
    const int half = kPanelSide / 2;
    return {frame.left() + kCornerOffset - half, frame.top() + kCornerOffset - half};
}

QRect CornerCloseRules::panelFrame(const QRect &frame)
{
    return {panelOrigin(frame), QSize(kPanelSide, kPanelSide)};
}

QRect CornerCloseRules::crossArea(const QRect &panelFrame)
{
    return panelFrame.adjusted(kCrossInset, kCrossInset, -kCrossInset, -kCrossInset);
}

QRect CornerCloseRules::hotArea(const QRect &frame, QPoint contentOrigin, const std::optional<QRect> &pictureInWindow)
{
    if (!pictureInWindow || pictureInWindow->width() <= 0 || pictureInWindow->height() <= 0)
        return frame;
    // With the content at (100, 50), a picture at (10, 20) lands at (110, 70).
    return pictureInWindow->translated(contentOrigin);
}

CornerCloseRules::Decision CornerCloseRules::decide(bool mayShow, bool inHotArea, bool overCross, Clock::SteadyTime now,
                                                    std::optional<Clock::SteadyTime> lastInside)
{
    if (!mayShow)
        return {false, false, lastInside};
    if (inHotArea || overCross)
        return {true, overCross, now};
    // With no earlier time inside, nothing lingers; at exactly kLinger the ✕ goes.
    const bool lingering = lastInside && now - *lastInside < kLinger;
    return {lingering, false, lastInside};
}

} // namespace quil
