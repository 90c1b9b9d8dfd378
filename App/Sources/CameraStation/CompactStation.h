#pragma once

#include "CameraStation/StationSizeClass.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace quil {

class UserDefaults;

// The size classes of the Camera Station window and the window chrome that
// goes with each: the rules that classify a window by its size, the moves
// between the sizes with the full frame remembered across runs, and the dress
// of a compact or mini window (no window-manager frame, our own title strip
// faded away, tool bars hidden). A window's "frame" here is its geometry on
// screen as Qt gives it (top-left origin, without the window manager's
// decorations, which compact and mini windows do not wear). Process-wide
// values only, no instances; main thread.
class CompactStation {
public:
    CompactStation() = delete;

    // The smallest size the full layout is shown at.
    static constexpr QSize kFullMinimumSize{460, 516};
    // The size a window grows to at least, and from which a smaller class becomes full.
    static constexpr QSize kFullSize{480, 536};
    static constexpr QSize kCompactSize{360, 203};
    static constexpr QSize kMiniSize{420, 72};
    // The height that separates compact from mini; each side is 10 points away from it.
    static constexpr qreal kCompactHeightBoundary = 114.0;
    static constexpr const char *kLastFullFrameKey = "uiCameraLastFullWindowFrame";
    // A window property: whether its menu bar should show at full size (the
    // application's menu bar setting). The compact chrome hides the menu bar
    // and the full chrome shows it again as this says.
    static constexpr const char *kMenuBarWantedProperty = "quilMenuBarWanted";

    // The class the Camera Station window is in; full until a window was measured.
    static StationSizeClass currentSizeClass();
    static void setCurrentSizeClass(StationSizeClass sizeClass);

    // The class of a window frame of `size`, now in `current`. Near a boundary a
    // window keeps its class: full stays full down to 460 × 516 but a smaller
    // class needs 480 × 536; mini is narrower than 250 (270 once mini), and
    // compact at least 104 high (124 once mini). Pure.
    static StationSizeClass sizeClass(QSizeF size, StationSizeClass current);
    // Whether the mini strip stacks the picture and the controls (rather than
    // side by side) for a window of `size` and a picture of `aspect` (width over
    // height), `stacked` being the arrangement now. Pure.
    static bool miniStacked(QSizeF size, qreal aspect, bool stacked);

    // The Camera Station window: the one set here while it lives, else the
    // application's first top-level window named "main…".
    static QWidget *stationWindow();
    static void setWindow(QWidget *window);
    // Whether `window` wears the compact chrome (the title-row drag leaves it alone).
    static bool isCompactWindow(const QWidget *window);

    // Dresses `window` for `sizeClass` and logs the chrome line.
    static void applyChrome(StationSizeClass sizeClass, QWidget *window);
    // The chrome line ("Station chrome: …") of `window` with `label` as the class.
    static void logChrome(QWidget *window, const QString &label);
    static QString chromeDescription(const QWidget *window, const QString &label);
    // Our own title strip of `window`: the row holding its close X. None without one.
    static QWidget *titleStrip(const QWidget *window);

    enum class Animation { Animated, Immediate };
    // Grows a compact or mini station window back to full: to the saved full
    // frame when it is usable, else in place from its top-left corner, fitted
    // into the visible area. False (and nothing logged) when there is no window,
    // it is large enough already or it is full screen.
    static bool growToFull(const QString &reason, Animation animation = Animation::Animated,
                           UserDefaults *defaults = nullptr);
    // Resize to the compact frame or the mini strip, keeping the left and top
    // edges; a full window's frame is saved first.
    static void shrinkToCompact(QWidget *window, UserDefaults *defaults = nullptr);
    static void shrinkToMini(QWidget *window, UserDefaults *defaults = nullptr);
    // Whether a grow or shrink of `window` is still moving it.
    static bool isResizing(const QWidget *window);
    // Stores the frame of `window` while the current class is full.
    static void saveFullFrame(QWidget *window, UserDefaults *defaults = nullptr);

    // The frame growing back to full ends with: `saved` when it is at least the
    // full size and meets one of `screens` (visible frames), else `frame` grown
    // from its top-left corner; then fitted into `visible`. Pure.
    static QRect grownFrame(const QRect &frame, const std::optional<QRect> &saved, const QList<QRect> &screens,
                            const QRect &visible);
    // `frame` resized to `size`, keeping its left and top edges. Pure.
    static QRect shrunkFrame(const QRect &frame, QSize size);

    // Before another station or the picker replaces the Camera Station: a compact
    // or mini window grows first, and `then` runs once the new frame is in place.
    static void growToFullBeforeLeaving(const QString &destination, std::function<void()> then);

private:
    static void shrink(QWidget *window, QSize size, UserDefaults *defaults);
};

} // namespace quil
