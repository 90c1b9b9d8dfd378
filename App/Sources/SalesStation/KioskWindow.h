#pragma once

class QWidget;

namespace quil {

class UserDefaults;

// Gives a station window that the Sales Station kiosk left screen-sized or
// frameless its saved frame and frame back, and forgets the saved values.
// Nothing when no pre-kiosk frame was saved and the window looks normal.
void restoreWindowLeftKioskSized(QWidget *window, UserDefaults &defaults);

} // namespace quil
