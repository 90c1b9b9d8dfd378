/*
 * A spin box that steps by one through an integer range and shows the text a caller's function
 * returns for the value, with typing switched off so that text is never parsed back.
 */
#include "QuilPlatform/SettingsStepper.h"

#include <QLineEdit>

namespace quil {

SettingsStepper::SettingsStepper(int minimum, int maximum, Describe describe, QWidget *parent)
    : QSpinBox(parent)
    , m_describe(std::move(describe))
{
    setRange(minimum, maximum);
    setSingleStep(1);
    lineEdit()->setReadOnly(true);
}

QString SettingsStepper::textFromValue(int value) const
{
    return m_describe(value);
}

int SettingsStepper::valueFromText(const QString &) const
{
    return value(); // the text is never typed
}

QValidator::State SettingsStepper::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

} // namespace quil
