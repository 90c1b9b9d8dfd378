/*
 * Keeps settings controls and stored values in step, in both directions. Each public bind picks a
 * reader for its key, with the default built in, and passes it to a shared helper for its kind of
 * control. The helper shows the stored value through follow, which repeats on every change of that
 * key, and writes user edits back. Both directions compare before they act, which stops a write
 * and the refresh it causes from chasing each other.
 */
#include "QuilPlatform/SettingsBinding.h"

#include "QuilPlatform/UserDefaults.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace quil {

namespace {

// Shows the stored value now and after every write of `key`, wherever it is made.
template<typename Refresh>
void follow(QObject *control, UserDefaults &defaults, const QString &key, Refresh refresh)
{
    // Runs during the bind call, so whatever refresh looks at, such as a combo box's items, must
    // be in place by then.
    refresh();
    // The control is the connection's context, so the refreshes end when it is destroyed.
    QObject::connect(&defaults, &UserDefaults::changed, control, [refresh, key](const QString &changed) {
        if (changed == key)
            refresh();
    });
}

template<typename Check, typename Read>
void bindCheckable(Check *control, UserDefaults &defaults, const QString &key, Read read)
{
    follow(control, defaults, key, [control, &defaults, read] {
        const bool value = read(defaults);
        if (control->isChecked() != value)
            control->setChecked(value);
    });
    // toggled also fires for the setChecked above; the value read then equals the new state, so
    // nothing is written back.
    QObject::connect(control, &Check::toggled, &defaults, [&defaults, key, read](bool checked) {
        if (read(defaults) != checked)
            defaults.set(key, checked);
    });
}

// Numbers go in as qlonglong, texts as QString, whatever the reader's own type.
template<typename T>
QVariant storable(const T &value)
{
    // An int of 5 is stored as qlonglong 5, so the int keys and the qlonglong overloads write the
    // same type.
    if constexpr (std::is_integral_v<T>)
        return qlonglong(value);
    else
        return QVariant::fromValue(value);
}

template<typename Read>
void bindCombo(QComboBox *box, UserDefaults &defaults, const QString &key, Read read)
{
    using T = std::invoke_result_t<Read, const UserDefaults &>;
    follow(box, defaults, key, [box, &defaults, read] {
        // A stored value that matches no item gives -1, which leaves the box with no selection;
        // the store keeps its value.
        const int index = box->findData(read(defaults));
        if (box->currentIndex() != index)
            box->setCurrentIndex(index);
    });
    // activated fires only for a choice made by the user, so filling the box or refreshing it
    // never writes.
    QObject::connect(box, &QComboBox::activated, &defaults, [box, &defaults, key, read](int index) {
        const QVariant data = box->itemData(index);
        // Items without data are passed over, as they have no value to store.
        if (data.isValid() && read(defaults) != data.value<T>())
            defaults.set(key, storable(data.value<T>()));
    });
}

template<typename Read>
void bindField(QLineEdit *field, UserDefaults &defaults, const QString &key, Read read)
{
    follow(field, defaults, key, [field, &defaults, read] {
        const QString value = read(defaults);
        // Setting equal text would still move the cursor to the end, which would disturb typing in
        // the middle, as each edit is stored and comes back here.
        if (field->text() != value)
            field->setText(value);
    });
    // textEdited is not sent for setText, so only the user's typing is stored.
    QObject::connect(field, &QLineEdit::textEdited, &defaults, [&defaults, key, read](const QString &text) {
        if (read(defaults) != text)
            defaults.set(key, text);
    });
}

// A value the store sets, not the user, is not written back; a stored value
// outside the box's range shows clamped.
template<typename Box, typename Read>
void bindSpin(Box *box, UserDefaults &defaults, const QString &key, Read read)
{
    using T = std::invoke_result_t<Read, const UserDefaults &>;
    using Shown = decltype(box->value());
    // Shared by the two lambdas below, which both outlive this call; a plain local would be gone
    // and a copied bool would not be seen by the other.
    auto refreshing = std::make_shared<bool>(false);
    follow(box, defaults, key, [box, &defaults, read, refreshing] {
        const T value = read(defaults);
        if (box->value() != value) {
            *refreshing = true;
            // Clamped in the stored type before narrowing to the box's: 5000000000 in a box up to
            // 100 shows 100, where casting first would cut it to an unrelated int.
            if constexpr (std::is_integral_v<T>)
                box->setValue(Shown(std::clamp<T>(value, box->minimum(), box->maximum())));
            else
                box->setValue(value);
            *refreshing = false;
        }
    });
    QObject::connect(box, &Box::valueChanged, &defaults, [&defaults, key, read, refreshing](Shown value) {
        // The comparison alone would not do here: with 500 stored and a maximum of 100, the box
        // reports 100, which differs, and only the flag keeps 500 in the store.
        if (!*refreshing && read(defaults) != value)
            defaults.set(key, storable(value));
    });
}

template<typename T, typename Read>
void fillAndBind(QComboBox *box, UserDefaults &defaults, const QString &key, const QList<std::pair<T, QString>> &choices,
                 Read read)
{
    // Old items are dropped, so binding again does not double the list. The new ones must be in
    // before bindCombo, whose first refresh searches them.
    box->clear();
    for (const auto &[value, label] : choices)
        box->addItem(label, QVariant::fromValue(value));
    bindCombo(box, defaults, key, read);
}

QString localeNumber(double value)
{
    return QLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

// Turns a setting into the read function the helpers take. The setting is captured by value, so
// the caller's object need not outlive the binding.
template<typename T>
auto reader(const SettingKey<T> &setting)
{
    return [setting](const UserDefaults &defaults) { return setting.read(defaults); };
}

} // namespace

void SettingsBinding::bind(QCheckBox *box, UserDefaults &defaults, const SettingKey<bool> &setting)
{
    bindCheckable(box, defaults, setting.key(), reader(setting));
}

void SettingsBinding::bind(QAction *action, UserDefaults &defaults, const SettingKey<bool> &setting)
{
    // Needed first: setChecked has no effect on an action that is not checkable, so the initial
    // value would be lost. A check box is checkable from the start.
    action->setCheckable(true);
    bindCheckable(action, defaults, setting.key(), reader(setting));
}

// The caller fills the box before this, with the values as item data; bindPicker does both.
void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const SettingKey<int> &setting)
{
    bindCombo(box, defaults, setting.key(), reader(setting));
}

void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const SettingKey<QString> &setting)
{
    bindCombo(box, defaults, setting.key(), reader(setting));
}

void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const SettingKey<double> &setting)
{
    bindCombo(box, defaults, setting.key(), reader(setting));
}

void SettingsBinding::bindPicker(QComboBox *box, UserDefaults &defaults, const SettingKey<QString> &setting,
                                 const Choices<QString> &choices)
{
    fillAndBind(box, defaults, setting.key(), choices, reader(setting));
}

void SettingsBinding::bindPicker(QComboBox *box, UserDefaults &defaults, const SettingKey<int> &setting,
                                 const Choices<int> &choices)
{
    fillAndBind(box, defaults, setting.key(), choices, reader(setting));
}

void SettingsBinding::bindPicker(QComboBox *box, UserDefaults &defaults, const SettingKey<double> &setting,
                                 const Choices<double> &choices)
{
    fillAndBind(box, defaults, setting.key(), choices, reader(setting));
}

// Binds a free text field to a number in the user's locale. Each edit that parses is stored at
// once, and one that does not leaves the last good number in place until editing ends.
void SettingsBinding::bindNumber(QLineEdit *field, UserDefaults &defaults, const SettingKey<double> &setting)
{
    const QString key = setting.key();
    // Text being typed that already means the stored number is left as typed ("2.50").
    follow(field, defaults, key, [field, &defaults, setting] {
        const double value = setting.read(defaults);
        bool ok = false;
        const double shown = QLocale().toDouble(field->text(), &ok);
        // With 2.5 stored, a field reading "2.50" is kept, while an empty or unreadable one is
        // replaced by the stored number.
        if (!ok || shown != value)
            field->setText(localeNumber(value));
    });
    QObject::connect(field, &QLineEdit::textEdited, &defaults, [&defaults, key, setting](const QString &text) {
        bool ok = false;
        const double value = QLocale().toDouble(text, &ok);
        // Half-typed text such as "-" does not parse and is not stored, so the store never holds a
        // value the user did not finish.
        if (ok && setting.read(defaults) != value)
            defaults.set(key, value);
    });
    // On Enter or loss of focus, text that is no number gives way to the stored one. This
    // connection is tied to the field alone, so defaults has to outlive the field.
    QObject::connect(field, &QLineEdit::editingFinished, field, [field, &defaults, setting] {
        bool ok = false;
        QLocale().toDouble(field->text(), &ok);
        if (!ok)
            field->setText(localeNumber(setting.read(defaults)));
    });
}

// Unlike follow, this does not call the handler at once; it runs only for later changes of the
// key, until context is destroyed.
void SettingsBinding::onChange(QObject *context, UserDefaults &defaults, const QString &key, std::function<void()> handler)
{
    QObject::connect(&defaults, &UserDefaults::changed, context, [key, handler = std::move(handler)](const QString &changed) {
        if (changed == key)
            handler();
    });
}

void SettingsBinding::bind(QLineEdit *field, UserDefaults &defaults, const SettingKey<QString> &setting)
{
    bindField(field, defaults, setting.key(), reader(setting));
}

void SettingsBinding::bind(QDoubleSpinBox *box, UserDefaults &defaults, const SettingKey<double> &setting)
{
    bindSpin(box, defaults, setting.key(), reader(setting));
}

void SettingsBinding::bind(QSpinBox *box, UserDefaults &defaults, const SettingKey<int> &setting)
{
    bindSpin(box, defaults, setting.key(), reader(setting));
}

// The overloads from here on take a bare key and a default in place of a SettingKey. The reader
// carries the default, so an unset key shows it without anything being written.
void SettingsBinding::bind(QCheckBox *box, UserDefaults &defaults, const QString &key, bool defaultValue)
{
    bindCheckable(box, defaults, key,
                  [key, defaultValue](const UserDefaults &d) { return d.boolValue(key, defaultValue); });
}

void SettingsBinding::bind(QAction *action, UserDefaults &defaults, const QString &key, bool defaultValue)
{
    action->setCheckable(true);
    bindCheckable(action, defaults, key,
                  [key, defaultValue](const UserDefaults &d) { return d.boolValue(key, defaultValue); });
}

void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const QString &key, qlonglong defaultValue)
{
    bindCombo(box, defaults, key,
              [key, defaultValue](const UserDefaults &d) { return d.integerValue(key, defaultValue); });
}

void SettingsBinding::bind(QComboBox *box, UserDefaults &defaults, const QString &key, const QString &defaultValue)
{
    bindCombo(box, defaults, key,
              [key, defaultValue](const UserDefaults &d) { return d.stringValue(key, defaultValue); });
}

void SettingsBinding::bind(QLineEdit *field, UserDefaults &defaults, const QString &key, const QString &defaultValue)
{
    bindField(field, defaults, key,
              [key, defaultValue](const UserDefaults &d) { return d.stringValue(key, defaultValue); });
}

void SettingsBinding::bind(QDoubleSpinBox *box, UserDefaults &defaults, const QString &key, double defaultValue)
{
    bindSpin(box, defaults, key,
             [key, defaultValue](const UserDefaults &d) { return d.doubleValue(key, defaultValue); });
}

// The store is read as qlonglong while the box holds an int, which is the case the clamp in
// bindSpin covers.
void SettingsBinding::bind(QSpinBox *box, UserDefaults &defaults, const QString &key, qlonglong defaultValue)
{
    bindSpin(box, defaults, key,
             [key, defaultValue](const UserDefaults &d) { return d.integerValue(key, defaultValue); });
}

} // namespace quil
