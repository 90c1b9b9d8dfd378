#include "QuilPlatform/SettingsBinding.h"

#include "QuilPlatform/UserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <memory>

namespace quil {

namespace {

// Shows the stored value now and after every write of `key`, wherever it is made.
template<typename Refresh>
void follow(QObject *control, UserDefaults &defaults, const QString &key, Refresh refresh)
{
    refresh();
    QObject::connect(&defaults, &UserDefaults::changed, control, [refresh, key](const QString &changed) {
        if (changed == key)
            refresh();
    });
}

template<typename Check>
void bindCheckable(Check *control, UserDefaults &defaults, const SettingKey<bool> &setting)
{
    follow(control, defaults, setting.key(), [control, &defaults, setting] {
        const bool value = setting.read(defaults);
        if (control->isChecked() != value)
            control->setChecked(value);
    });
    QObject::connect(control, &Check::toggled, &defaults, [&defaults, setting](bool checked) {
        if (setting.read(defaults) != checked)
            defaults.set(setting.key(), checked);
    });
}

} // namespace

void SettingsBinding::bind(QCheckBox *box, UserDefaults &defaults, const SettingKey<bool> &setting)
{
    bindCheckable(box, defaults, setting);
}

void SettingsBinding::bind(QAction *action, UserDefaults &defaults, const SettingKey<bool> &setting)
{
    action->setCheckable(true);
    bindCheckable(action, defaults, setting);
}

void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const SettingKey<int> &setting)
{
    follow(box, defaults, setting.key(), [box, &defaults, setting] {
        const int index = box->findData(setting.read(defaults));
        if (box->currentIndex() != index)
            box->setCurrentIndex(index);
    });
    QObject::connect(box, &QComboBox::activated, &defaults, [box, &defaults, setting](int index) {
        const QVariant data = box->itemData(index);
        if (data.isValid() && setting.read(defaults) != data.toInt())
            defaults.set(setting.key(), qlonglong(data.toInt()));
    });
}

void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const SettingKey<QString> &setting)
{
    follow(box, defaults, setting.key(), [box, &defaults, setting] {
        const int index = box->findData(setting.read(defaults));
        if (box->currentIndex() != index)
            box->setCurrentIndex(index);
    });
    QObject::connect(box, &QComboBox::activated, &defaults, [box, &defaults, setting](int index) {
        const QVariant data = box->itemData(index);
        if (data.isValid() && setting.read(defaults) != data.toString())
            defaults.set(setting.key(), data.toString());
    });
}

void SettingsBinding::bind(QLineEdit *field, UserDefaults &defaults, const SettingKey<QString> &setting)
{
    follow(field, defaults, setting.key(), [field, &defaults, setting] {
        const QString value = setting.read(defaults);
        if (field->text() != value)
            field->setText(value);
    });
    QObject::connect(field, &QLineEdit::textEdited, &defaults, [&defaults, setting](const QString &text) {
        if (setting.read(defaults) != text)
            defaults.set(setting.key(), text);
    });
}

void SettingsBinding::bind(QDoubleSpinBox *box, UserDefaults &defaults, const SettingKey<double> &setting)
{
    // Set by the store, not by the user: such a change is not written back.
    auto refreshing = std::make_shared<bool>(false);
    follow(box, defaults, setting.key(), [box, &defaults, setting, refreshing] {
        const double value = setting.read(defaults);
        if (box->value() != value) {
            *refreshing = true;
            box->setValue(value);
            *refreshing = false;
        }
    });
    QObject::connect(box, &QDoubleSpinBox::valueChanged, &defaults, [&defaults, setting, refreshing](double value) {
        if (!*refreshing && setting.read(defaults) != value)
            defaults.set(setting.key(), value);
    });
}

void SettingsBinding::bind(QSpinBox *box, UserDefaults &defaults, const SettingKey<int> &setting)
{
    auto refreshing = std::make_shared<bool>(false);
    follow(box, defaults, setting.key(), [box, &defaults, setting, refreshing] {
        const int value = setting.read(defaults);
        if (box->value() != value) {
            *refreshing = true;
            box->setValue(std::clamp(value, box->minimum(), box->maximum()));
            *refreshing = false;
        }
    });
    QObject::connect(box, &QSpinBox::valueChanged, &defaults, [&defaults, setting, refreshing](int value) {
        if (!*refreshing && setting.read(defaults) != value)
            defaults.set(setting.key(), qlonglong(value));
    });
}

void SettingsBinding::bind(QCheckBox *box, UserDefaults &defaults, const QString &key, bool defaultValue)
{
    const auto refresh = [box, &defaults, key, defaultValue] {
        const bool value = defaults.boolValue(key, defaultValue);
        if (box->isChecked() != value)
            box->setChecked(value);
    };
    refresh();
    QObject::connect(&defaults, &UserDefaults::changed, box, [refresh, key](const QString &changed) {
        if (changed == key)
            refresh();
    });
    QObject::connect(box, &QCheckBox::toggled, &defaults, [&defaults, key, defaultValue](bool checked) {
        if (defaults.boolValue(key, defaultValue) != checked)
            defaults.set(key, checked);
    });
}

void SettingsBinding::bind(QAction *action, UserDefaults &defaults, const QString &key, bool defaultValue)
{
    action->setCheckable(true);
    const auto refresh = [action, &defaults, key, defaultValue] {
        const bool value = defaults.boolValue(key, defaultValue);
        if (action->isChecked() != value)
            action->setChecked(value);
    };
    refresh();
    QObject::connect(&defaults, &UserDefaults::changed, action, [refresh, key](const QString &changed) {
        if (changed == key)
            refresh();
    });
    QObject::connect(action, &QAction::toggled, &defaults, [&defaults, key, defaultValue](bool checked) {
        if (defaults.boolValue(key, defaultValue) != checked)
            defaults.set(key, checked);
    });
}

void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const QString &key, qlonglong defaultValue)
{
    const auto refresh = [box, &defaults, key, defaultValue] {
        const int index = box->findData(defaults.integerValue(key, defaultValue));
        if (box->currentIndex() != index)
            box->setCurrentIndex(index);
    };
    refresh();
    QObject::connect(&defaults, &UserDefaults::changed, box, [refresh, key](const QString &changed) {
        if (changed == key)
            refresh();
    });
    QObject::connect(box, &QComboBox::activated, &defaults, [box, &defaults, key, defaultValue](int index) {
        const QVariant data = box->itemData(index);
        if (data.isValid() && defaults.integerValue(key, defaultValue) != data.toLongLong())
            defaults.set(key, data.toLongLong());
    });
}

void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const QString &key, const QString &defaultValue)
{
    follow(box, defaults, key, [box, &defaults, key, defaultValue] {
        const int index = box->findData(defaults.stringValue(key, defaultValue));
        if (box->currentIndex() != index)
            box->setCurrentIndex(index);
    });
    QObject::connect(box, &QComboBox::activated, &defaults, [box, &defaults, key, defaultValue](int index) {
        const QVariant data = box->itemData(index);
        if (data.isValid() && defaults.stringValue(key, defaultValue) != data.toString())
            defaults.set(key, data.toString());
    });
}

void SettingsBinding::bind(QLineEdit *field, UserDefaults &defaults, const QString &key, const QString &defaultValue)
{
    follow(field, defaults, key, [field, &defaults, key, defaultValue] {
        const QString value = defaults.stringValue(key, defaultValue);
        if (field->text() != value)
            field->setText(value);
    });
    QObject::connect(field, &QLineEdit::textEdited, &defaults, [&defaults, key, defaultValue](const QString &text) {
        if (defaults.stringValue(key, defaultValue) != text)
            defaults.set(key, text);
    });
}

void SettingsBinding::bind(QDoubleSpinBox *box, UserDefaults &defaults, const QString &key, double defaultValue)
{
    // Set by the store, not by the user: such a change is not written back.
    auto refreshing = std::make_shared<bool>(false);
    follow(box, defaults, key, [box, &defaults, key, defaultValue, refreshing] {
        const double value = defaults.doubleValue(key, defaultValue);
        if (box->value() != value) {
            *refreshing = true;
            box->setValue(value);
            *refreshing = false;
        }
    });
    QObject::connect(box, &QDoubleSpinBox::valueChanged, &defaults, [&defaults, key, defaultValue, refreshing](double value) {
        if (!*refreshing && defaults.doubleValue(key, defaultValue) != value)
            defaults.set(key, value);
    });
}

void SettingsBinding::bind(QSpinBox *box, UserDefaults &defaults, const QString &key, qlonglong defaultValue)
{
    auto refreshing = std::make_shared<bool>(false);
    follow(box, defaults, key, [box, &defaults, key, defaultValue, refreshing] {
        const qlonglong value = defaults.integerValue(key, defaultValue);
        if (box->value() != value) {
            *refreshing = true;
            box->setValue(int(std::clamp<qlonglong>(value, box->minimum(), box->maximum())));
            *refreshing = false;
        }
    });
    QObject::connect(box, &QSpinBox::valueChanged, &defaults, [&defaults, key, defaultValue, refreshing](int value) {
        if (!*refreshing && defaults.integerValue(key, defaultValue) != value)
            defaults.set(key, qlonglong(value));
    });
}

} // namespace quil
