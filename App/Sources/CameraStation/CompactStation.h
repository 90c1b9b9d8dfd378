#pragma once

#include "CameraStation/StationSizeClass.h"

#include <QSize>
#include <QString>

#include <functional>

class QWidget;

namespace quil {

// The compact and mini layouts' shared state and window operations. Main thread only.
class CompactStation {
public:
    // The class the Camera Station window is in; full until a window was measured.
    static StationSizeClass currentSizeClass();
    static void setCurrentSizeClass(StationSizeClass sizeClass);

    // The smallest size the full layout is shown at.
    static constexpr QSize kFullMinimumSize{460, 516};

    // The Camera Station's window, when one is shown.
    static QWidget *stationWindow();

    // Grows a compact or mini window back to the full layout; false when it had nothing to grow.
    static bool growToFull(const QString &reason);

    // Before another station or the picker replaces the Camera Station: a compact
    // or mini window grows first, and `then` runs once the new frame is in place.
    static void growToFullBeforeLeaving(const QString &destination, std::function<void()> then);
};

} // namespace quil
