#pragma once

#include <QWidget>

namespace quil {

class UserDefaults;

// The Sales Station's own settings: behaviour, kiosk, customer display,
// purchase delivery and its folders, each control bound to its key with the
// station's factory value. Every change is stored at once; the readers pick it
// up at their next use. Bound to `defaults`; main thread.
class SalesSettingsSections : public QWidget {
    Q_OBJECT
public:
    explicit SalesSettingsSections(UserDefaults &defaults, QWidget *parent = nullptr);
};

} // namespace quil
