#pragma once

#include <QSpinBox>

#include <functional>

namespace quil {

// A stepper over whole numbers whose value reads as the text `describe` gives
// for it ("today only", "3 more days"); only the arrows and keys change it,
// the text is not typed. Bind it with SettingsBinding like any spin box.
// Main thread.
class SettingsStepper : public QSpinBox {
    Q_OBJECT
public:
    using Describe = std::function<QString(int value)>;

    SettingsStepper(int minimum, int maximum, Describe describe, QWidget *parent = nullptr);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;

private:
    Describe m_describe;
};

} // namespace quil
