#pragma once

#include <QuilPlatform/SettingsStepper.h>

namespace quil {

// A stepper over a number of days from 0 that reads as words: `zeroText` at 0,
// else the number, `unit` and an "s" unless the number is 1 ("today only",
// "1 more day", "2 more days"). Main thread.
class DayStepper : public SettingsStepper {
    Q_OBJECT
public:
    DayStepper(int maximum, const QString &zeroText, const QString &unit, QWidget *parent = nullptr);

    static QString dayText(int days, const QString &zeroText, const QString &unit);
};

} // namespace quil
