#include "QuilPlatform/SettingsBinding.h"

#include "QuilPlatform/UserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>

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

} // namespace quil
