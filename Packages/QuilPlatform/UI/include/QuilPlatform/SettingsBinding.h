#pragma once

#include "QuilPlatform/SettingKey.h"

#include <QList>
#include <QString>

#include <functional>
#include <utility>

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
    // A picker's entries in the order shown: the value each stores and its label.
    template<typename T>
    using Choices = QList<std::pair<T, QString>>;

    // Fills the picker with `choices` and binds it; a stored value no entry has selects none.
    static void bindPicker(QComboBox *box, UserDefaults &defaults, const SettingKey<QString> &setting,
                           const Choices<QString> &choices);
    static void bindPicker(QComboBox *box, UserDefaults &defaults, const SettingKey<int> &setting,
                           const Choices<int> &choices);
    static void bindPicker(QComboBox *box, UserDefaults &defaults, const SettingKey<double> &setting,
                           const Choices<double> &choices);
    // A decimal number shown and read in the user's locale; text that is no
    // number is not stored and gives way to the stored value when editing ends.
    static void bindNumber(QLineEdit *field, UserDefaults &defaults, const SettingKey<double> &setting);
    // Runs `handler` after each change of `key`, made anywhere, while `context`
    // lives; never for the value found when the view is built.
    static void onChange(QObject *context, UserDefaults &defaults, const QString &key, std::function<void()> handler);

    static void bind(QCheckBox *box, UserDefaults &defaults, const SettingKey<bool> &setting);
    static void bind(QAction *action, UserDefaults &defaults, const SettingKey<bool> &setting);
    // Each item's data is the number or text it stands for; a value no item has selects none.
    static void bind(QComboBox *box, UserDefaults &defaults, const SettingKey<int> &setting);
    static void bind(QComboBox *box, UserDefaults &defaults, const SettingKey<QString> &setting);
    static void bind(QComboBox *box, UserDefaults &defaults, const SettingKey<double> &setting);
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
