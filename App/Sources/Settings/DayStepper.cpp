#include "Settings/DayStepper.h"

#include <QLineEdit>

namespace quil {

DayStepper::DayStepper(int maximum, QString zeroText, QString unit, QWidget *parent)
    : QSpinBox(parent)
    , m_zeroText(std::move(zeroText))
    , m_unit(std::move(unit))
{
    setRange(0, maximum);
    setSingleStep(1);
    // Only the arrows change it: the words are not typed.
    lineEdit()->setReadOnly(true);
}

QString DayStepper::dayText(int days, const QString &zeroText, const QString &unit)
{
    if (days == 0)
        return zeroText;
    return QString::number(days) + unit + (days == 1 ? QString() : QStringLiteral("s"));
}

QString DayStepper::textFromValue(int value) const
{
    return dayText(value, m_zeroText, m_unit);
}

int DayStepper::valueFromText(const QString &text) const
{
    return text == m_zeroText ? 0 : text.section(QLatin1Char(' '), 0, 0).toInt();
}

QValidator::State DayStepper::validate(QString &, int &) const
{
    return QValidator::Acceptable;
}

} // namespace quil
