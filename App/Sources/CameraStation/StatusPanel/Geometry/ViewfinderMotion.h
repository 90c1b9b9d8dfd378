#pragma once

#include "Common/ViewfinderPosition.h"
#include "Common/ViewfinderShowStyle.h"

#include <QPointF>
#include <QSizeF>

#include <chrono>

namespace quil {

// How the Video Status panel's viewfinder follows its two settings (shown,
// position) without jumping: from the view's state and the settings, the one
// step to run next. The view runs the step's animation, adopts `next`, and asks
// again when the step ends, so it converges on the latest settings one step at
// a time. Pure; any thread.
class ViewfinderMotion {
public:
    ViewfinderMotion() = delete;

    struct State {
        bool slotOpen = false; // the card has room for the viewfinder
        ViewfinderPosition layoutPosition = ViewfinderPosition::below;
        bool tucked = true;    // the picture is hidden (and, sliding, pushed behind the status card)
        bool sliding = false;  // the last tuck used the slide motion
        bool busy = false;     // a step is running; requests wait for its end
        bool operator==(const State &) const = default;
    };
    struct Settings {
        bool shown = false;
        ViewfinderPosition position = ViewfinderPosition::below;
        ViewfinderShowStyle showStyle = ViewfinderShowStyle::slide;
    };
    enum class Animation { Animated, Immediate };
    enum class Kind {
        Wait,      // a step is running: nothing now
        Adopt,     // take the settings at once, without animation
        Nothing,   // already in line (only `next` may record the side)
        OpenSlot,  // open the slot at `next.layoutPosition` (picture tucked), then settle
        CloseSlot, // close the slot, then settle
        Tuck,      // hide the picture
        Untuck,    // reveal the picture
        Cross,     // move the picture to the opposite side, dimming the status card on the way
    };
    enum class Curve { None, EaseIn, EaseOut, EaseInOut };
    struct Step {
        Kind kind = Kind::Nothing;
        State next;                              // the state once the step has run
        std::chrono::milliseconds duration{0};   // of its animation or pause
        Curve curve = Curve::None;
        bool operator==(const Step &) const = default;
    };

    static constexpr std::chrono::milliseconds kSettle{50};
    static constexpr std::chrono::milliseconds kCrossFadeBack{150};
    static constexpr std::chrono::milliseconds kCrossHold{100};

    static Step next(const State &state, const Settings &settings, Animation animation);

    static ViewfinderPosition opposite(ViewfinderPosition position);
    static bool sameAxis(ViewfinderPosition a, ViewfinderPosition b);

    // Drawing values of a state: the picture's opacity, its offset behind the
    // status card (card coordinates), the backing's reveal (0 to 1) and the
    // opacity of the backing's extension around the picture.
    static qreal pictureOpacity(const State &state);
    static QPointF tuckOffset(const State &state, QSizeF slotSize);
    static qreal reveal(const State &state);
    static qreal extensionOpacity(const State &state);
};

} // namespace quil
