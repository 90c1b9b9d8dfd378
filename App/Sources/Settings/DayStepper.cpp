/*
 * Fixes the stepper's lower end at 0 and hands it `dayText`, bound to copies of both texts, for
 * wording each value.
 */
#include "Settings/DayStepper.h"

namespace quil {

DayStepper::DayStepper(int maximum, const QString &zeroText, const QString &unit, QWidget *parent)
    : SettingsStepper(0, maximum, [zeroText, unit](int days) { return dayText(days, zeroText, unit); }, parent)
{
}

QString DayStepper::dayText(int days, const QString &zeroText, const QString &unit)
{
    if (days == 0)
        return zeroText;
    // The unit brings its own leading space: " more day" with 2 gives "2 more days".
    return QString::number(days) + unit + (days == 1 ? QString() : QStringLiteral("s"));
}

} // namespace quil
