#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QDialog;

namespace quil {

// Where a window-modal sheet sits: centred over its window, and kept there
// while the window moves or resizes. A sheet opened as its window appears
// would otherwise stay where the window was before the window manager
// placed it. Main thread.
class SheetPlacement {
public:
    SheetPlacement() = delete;

    // The top-left corner of a sheet frame of `sheet` centred over
    // `windowFrame`, kept inside `available` (the screen's usable area) where
    // it fits; a sheet larger than that area starts at its top-left. Pure.
    static QPoint centredOver(QRect windowFrame, QSize sheet, QRect available);

    // Centres `sheet` over its parent's window whenever that window moves or
    // resizes while the sheet shows. The watch ends with the sheet.
    static void followWindow(QDialog *sheet);
};

} // namespace quil
