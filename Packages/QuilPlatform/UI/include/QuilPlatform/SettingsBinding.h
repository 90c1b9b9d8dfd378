#pragma once

#include "QuilPlatform/SettingKey.h"

#include <QString>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace quil {

class UserDefaults;

// Binds a control to one settings key both ways: the control shows the stored
// value (or the default) and follows later writes made anywhere; a change made
// in the control is stored at once. The binding lives as long as the control;
// `defaults` must outlive it. Main thread.
//
// Given a SettingKey, the control shows what the key's reading rule makes of
// the stored value, so it shows what the code that reads the key acts on;
// given a bare key, the store's own typed getters read it.
class SettingsBinding {
public:
    static void bind(QCheckBox *box, UserDefaults &defaults, const SettingKey<bool> &setting);
    static void bind(QAction *action, UserDefaults &defaults, const SettingKey<bool> &setting);
    // Each item's data is the number or text it stands for; a value no item has selects none.
    static void bind(QComboBox *box, UserDefaults &defaults, const SettingKey<int> &setting);
    static void bind(QComboBox *box, UserDefaults &defaults, const SettingKey<QString> &setting);
    static void bind(QLineEdit *field, UserDefaults &defaults, const SettingKey<QString> &setting);
    static void bind(QDoubleSpinBox *box, UserDefaults &defaults, const SettingKey<double> &setting);
    static void bind(QSpinBox *box, UserDefaults &defaults, const SettingKey<int> &setting);

    static void bind(QCheckBox *box, UserDefaults &defaults, const QString &key, bool defaultValue);
    // A checkable menu item.
    static void bind(QAction *action, UserDefaults &defaults, const QString &key, bool defaultValue);
    // Each item's data is the integer it stands for; a stored value no item has selects none.
    static void bind(QComboBox *box, UserDefaults &defaults, const QString &key, qlonglong defaultValue);
    // Each item's data is the text it stands for; a stored text no item has selects none.
    static void bind(QComboBox *box, UserDefaults &defaults, const QString &key, const QString &defaultValue);
    // The text is stored as it is typed.
    static void bind(QLineEdit *field, UserDefaults &defaults, const QString &key, const QString &defaultValue);
    // A stored value outside the box's range shows clamped; only a change made in the box is written.
    static void bind(QDoubleSpinBox *box, UserDefaults &defaults, const QString &key, double defaultValue);
    static void bind(QSpinBox *box, UserDefaults &defaults, const QString &key, qlonglong defaultValue);
};

} // namespace quil
