/*
 * Decides the viewfinder's next step from its current state and the wanted settings, and derives
 * drawing values from the same state. The tests run in a fixed order: busy, an immediate request,
 * a closed slot, a picture on show and last a tucked picture. Going from below to left therefore
 * takes three calls: Tuck (220 ms), OpenSlot at the new side (50 ms) and Untuck (320 ms).
 */
#include "CameraStation/StatusPanel/Geometry/ViewfinderMotion.h"

namespace quil {

using namespace std::chrono_literals;

bool ViewfinderMotion::sameAxis(ViewfinderPosition a, ViewfinderPosition b)
{
    const auto vertical = [](ViewfinderPosition p) { return p == ViewfinderPosition::above || p == ViewfinderPosition::below; };
    return vertical(a) == vertical(b);
}

ViewfinderPosition ViewfinderMotion::opposite(ViewfinderPosition position)
{
    switch (position) {
    case ViewfinderPosition::above:
        return ViewfinderPosition::below;
    case ViewfinderPosition::below:
        return ViewfinderPosition::above;
    case ViewfinderPosition::left:
        return ViewfinderPosition::right;
    case ViewfinderPosition::right:
        break;
    }
    return ViewfinderPosition::left;
}

ViewfinderMotion::Step ViewfinderMotion::next(const State &state, const Settings &settings, Animation animation)
{
    Step step;
    step.next = state;
    State &next = step.next;
    const bool slide = settings.showStyle == ViewfinderShowStyle::slide;
    const auto pause = [&](Kind kind) {
        step.kind = kind;
        step.duration = kSettle;
    };
    const auto animate = [&](Kind kind, std::chrono::milliseconds duration, Curve curve) {
        step.kind = kind;
        step.duration = duration;
        step.curve = curve;
    };
    // Comes before the immediate case, so even that waits for the running step.
    if (state.busy) {
        step.kind = Kind::Wait;
        return step;
    }
    if (animation == Animation::Immediate) {
        step.kind = Kind::Adopt;
        next = State{settings.shown, settings.position, !settings.shown, false, false};
        return step;
    }
    if (!state.slotOpen) {
        // Recorded even while hidden, so the slot later opens on the latest side without a turn.
        next.layoutPosition = settings.position;
        if (!settings.shown)
            return step;
        // The picture stays hidden while the card grows; the call after the pause untucks it.
        next.tucked = true;
        next.sliding = slide;
        next.slotOpen = true;
        pause(Kind::OpenSlot);
        return step;
    }
    if (!state.tucked) {
        if (!settings.shown) {
            next.sliding = slide;
            next.tucked = true;
            animate(Kind::Tuck, 250ms, Curve::EaseIn);
        } else if (settings.position == state.layoutPosition) {
            // in line
        } else if (sameAxis(settings.position, state.layoutPosition)) {
            // The card keeps its size, so the panel stays still while the two change places.
            next.layoutPosition = settings.position;
            animate(Kind::Cross, 450ms, Curve::EaseInOut);
        } else {
            // A change of axis slides whatever the show style.
            next.sliding = true;
            next.tucked = true;
            animate(Kind::Tuck, 220ms, Curve::EaseIn);
        }
        return step;
    }
    if (!settings.shown) {
        next.sliding = false;
        next.slotOpen = false;
        pause(Kind::CloseSlot);
    } else if (settings.position == state.layoutPosition) {
        next.tucked = false;
        next.sliding = false;
        // Chosen by state.sliding, since next.sliding has just been cleared.
        animate(Kind::Untuck, state.sliding ? 320ms : 350ms, Curve::EaseOut);
    } else {
        // The picture is hidden here, so the slot can change sides without it being seen to jump.
        next.layoutPosition = settings.position;
        pause(Kind::OpenSlot);
    }
    return step;
}

qreal ViewfinderMotion::pictureOpacity(const State &state)
{
    return state.tucked ? 0 : 1;
}

QPointF ViewfinderMotion::tuckOffset(const State &state, QSizeF slotSize)
{
    if (!(state.tucked && state.sliding))
        return QPointF();
    // Pushed its own size plus 8 points towards the status card, behind it.
    const qreal across = slotSize.width() + 8;
    const qreal down = slotSize.height() + 8;
    // A 238 × 134 slot on the right is pushed by (-246, 0).
    switch (state.layoutPosition) {
    case ViewfinderPosition::above:
        return QPointF(0, down);
    case ViewfinderPosition::below:
        return QPointF(0, -down);
    case ViewfinderPosition::left:
        return QPointF(across, 0);
    case ViewfinderPosition::right:
        break;
    }
    return QPointF(-across, 0);
}

qreal ViewfinderMotion::reveal(const State &state)
{
    return state.sliding && state.tucked ? 0 : 1;
}

// Together with reveal this splits the hiding of a tucked picture: a slide takes reveal to 0 and
// leaves this at 1, while a tuck without sliding does the reverse.
qreal ViewfinderMotion::extensionOpacity(const State &state)
{
    return !state.sliding && state.tucked ? 0 : 1;
}

} // namespace quil
