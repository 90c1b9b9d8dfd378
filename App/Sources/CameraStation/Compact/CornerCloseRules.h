#pragma once

#include <QPoint>
#include <QRect>

#include <QuilPlatform/Clock.h>

#include <chrono>
#include <optional>

namespace quil {

// Where the mini window's corner ✕ sits and when it shows, as pure functions
// of rectangles, the pointer and time. Rectangles are Qt screen coordinates
// (top-left origin, y down); a window's frame is its outer rectangle. Any thread.
class CornerCloseRules {
public:
    CornerCloseRules() = delete;

    static constexpr int kPanelSide = 28;
    static constexpr int kCircleSide = 22;
    // The panel's centre lies this far right of and below the window's top-left corner.
    static constexpr int kCornerOffset = 4;
    // The ✕ counts as under the pointer this far inside the panel's edges.
    static constexpr int kCrossInset = 3;
    static constexpr std::chrono::milliseconds kLinger{300};
    static constexpr std::chrono::milliseconds kCheckInterval{100};
    static constexpr std::chrono::milliseconds kFadeIn{150};
    static constexpr std::chrono::milliseconds kFadeOut{200};

    // The panel's top-left corner for a window of `frame`: the circle overhangs the corner.
    static QPoint panelOrigin(const QRect &frame);
    // The panel's whole rectangle for a window of `frame`.
    static QRect panelFrame(const QRect &frame);
    // Where the pointer counts as over the ✕ of a panel of `panelFrame`.
    static QRect crossArea(const QRect &panelFrame);
    // The area whose hover shows the ✕: the picture, placed from the window's
    // content origin (where its widgets' coordinates start), when one with a
    // size was reported; else the whole frame.
    static QRect hotArea(const QRect &frame, QPoint contentOrigin, const std::optional<QRect> &pictureInWindow);

    struct Decision {
        bool show = false;
        // The pointer is over the ✕ of a shown panel.
        bool hovering = false;
        // The last moment the pointer was in the hot area or over the ✕; none before the first.
        std::optional<Clock::SteadyTime> lastInside;

        friend bool operator==(const Decision &, const Decision &) = default;
    };
    // One hover check. Only a window that may show its ✕ (visible, not
    // minimised, not full screen) shows it: while the pointer is in the hot
    // area or over the ✕, and for a short linger after it left.
    static Decision decide(bool mayShow, bool inHotArea, bool overCross, Clock::SteadyTime now,
                           std::optional<Clock::SteadyTime> lastInside);
};

} // namespace quil
