#pragma once

#include <QSpinBox>

namespace quil {

// A stepper over a number of days that reads as words: `zeroText` at 0, else
// the number, `unit` and an "s" unless the number is 1 ("today only",
// "1 more day", "2 more days"). Main thread.
class DayStepper : public QSpinBox {
    Q_OBJECT
public:
    DayStepper(int maximum, QString zeroText, QString unit, QWidget *parent = nullptr);

    static QString dayText(int days, const QString &zeroText, const QString &unit);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    QString m_zeroText;
    QString m_unit;
};

} // namespace quil
