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

} // namespace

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
