/*
 * Checks that controls and stored settings stay in step. Binding shows the stored value, or the
 * default without storing it; a user's edit is written to UserDefaults, and a change there
 * refreshes the controls bound to that key. Edits are imitated by click, trigger, setValue or by
 * emitting the signal a user action would raise, because setters such as QLineEdit::setText do not
 * raise textEdited. Each test works in a domain of its own.
 */
#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/SettingsStepper.h>
#include <QuilPlatform/UserDefaults.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// A random name for each call, so no test finds values stored by another test or an earlier run.
QString freshDomain()
{
    return QStringLiteral("test.binding.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(SettingsBinding, CheckBoxAndMenuItemShowTheDefaultThenFollowBothWays)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    QCheckBox box;
    QAction item(QStringLiteral("Video Status"));
    SettingsBinding::bind(&box, defaults, QStringLiteral("prefFlag"), true);
    SettingsBinding::bind(&item, defaults, QStringLiteral("prefFlag"), true);
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(item.isChecked());
    EXPECT_FALSE(defaults.value(QStringLiteral("prefFlag")).isValid()) << "showing the default stores nothing";

    // The click turns the box from true to false. The value is written to the store, and the menu
    // item changes because the store did.
    box.click();
    EXPECT_EQ(defaults.value(QStringLiteral("prefFlag")), QVariant(false));
    EXPECT_FALSE(item.isChecked()) << "a write made elsewhere reaches every bound control";

    // QAction::trigger toggles only a checkable action, and nothing here makes the item checkable,
    // so the binding has to do it.
    item.trigger();
    EXPECT_TRUE(defaults.boolValue(QStringLiteral("prefFlag")));
    EXPECT_TRUE(box.isChecked());
}

TEST(SettingsBinding, ComboBoxSelectsTheStoredNumberAndNoneForAnUnknownOne)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("prefMode"), 2);
    QComboBox box;
    box.addItem(QStringLiteral("One"), 1);
    box.addItem(QStringLiteral("Two"), 2);
    SettingsBinding::bind(&box, defaults, QStringLiteral("prefMode"), 1);
    // The stored number is matched with the item's data, not its row: 2 is the data of row 1.
    EXPECT_EQ(box.currentIndex(), 1);
    defaults.set(QStringLiteral("prefMode"), 7);
    EXPECT_EQ(box.currentIndex(), -1);
    // QComboBox raises activated for a user's choice and not for setCurrentIndex. The row comes
    // from the signal, as the current index is still -1 here, and its data, 1, is what gets
    // stored.
    Q_EMIT box.activated(0);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("prefMode")), 1);
}

TEST(SettingsBinding, TextNumberAndTextChoiceControlsShowTheDefaultThenFollowBothWays)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    QLineEdit field;
    QDoubleSpinBox seconds;
    seconds.setRange(0, 60);
    QSpinBox days;
    days.setRange(0, 30);
    QComboBox position;
    // The second argument is the item's data, which is what the binding stores; the first is only
    // the label.
    position.addItem(QStringLiteral("Above"), QStringLiteral("Above"));
    position.addItem(QStringLiteral("Below"), QStringLiteral("Below"));
    SettingsBinding::bind(&field, defaults, QStringLiteral("prefText"), QStringLiteral("System Ready…"));
    SettingsBinding::bind(&seconds, defaults, QStringLiteral("prefSeconds"), 29.97);
    SettingsBinding::bind(&days, defaults, QStringLiteral("prefDays"), 7);
    SettingsBinding::bind(&position, defaults, QStringLiteral("prefPosition"), QStringLiteral("Below"));
    EXPECT_EQ(field.text(), QStringLiteral("System Ready…"));
    EXPECT_DOUBLE_EQ(seconds.value(), 29.97);
    EXPECT_EQ(days.value(), 7);
    EXPECT_EQ(position.currentIndex(), 1);
    EXPECT_TRUE(defaults.dictionaryRepresentation().isEmpty()) << "showing the defaults stores nothing";

    // The field is emptied while the signal carries Ready, so the stored text shows that the
    // signal's argument is what gets written.
    field.setText(QString());
    Q_EMIT field.textEdited(QStringLiteral("Ready"));
    seconds.setValue(2.5);
    days.setValue(3);
    Q_EMIT position.activated(0);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefText")), QStringLiteral("Ready"));
    EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("prefSeconds")), 2.5);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("prefDays")), 3);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("prefPosition")), QStringLiteral("Above"));

    // Writes made elsewhere; a value beyond the box's range shows clamped and is not written back.
    defaults.set(QStringLiteral("prefText"), QStringLiteral("Hello"));
    // The box goes from 3 to its maximum of 30, which is a change of its own value. That change
    // must not be taken for an edit, or the stored 90 would be overwritten just by showing it.
    defaults.set(QStringLiteral("prefDays"), 90);
    defaults.set(QStringLiteral("prefPosition"), QStringLiteral("Sideways"));
    EXPECT_EQ(field.text(), QStringLiteral("Hello"));
    EXPECT_EQ(days.value(), 30);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("prefDays")), 90);
    EXPECT_EQ(position.currentIndex(), -1);
}

namespace {

// The reader a SettingKey<double> is given. The fallback is a const reference even for a double,
// giving the same form of signature as readText.
double readNumber(const UserDefaults &d, const QString &key, const double &fallback)
{
    return d.doubleValue(key, fallback);
}

QString readText(const UserDefaults &d, const QString &key, const QString &fallback)
{
    return d.stringValue(key, fallback);
}

} // namespace

TEST(SettingsBinding, TwoViewsOfOneKeyFollowEachOtherAndHandlersRunOnlyOnAChange)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("prefMerge"), QStringLiteral("script"));
    // The key carries its name, default and reader together, so both pickers below read the
    // setting in the same way.
    const SettingKey<QString> merge("prefMerge", QStringLiteral("auto"), readText);
    const SettingsBinding::Choices<QString> choices{{QStringLiteral("auto"), QStringLiteral("Automatic")},
                                                    {QStringLiteral("script"), QStringLiteral("Script")}};
    QComboBox first;
    QComboBox second;
    int handled = 0;
    SettingsBinding::bindPicker(&first, defaults, merge, choices);
    SettingsBinding::bindPicker(&second, defaults, merge, choices);
    SettingsBinding::onChange(&first, defaults, merge.key(), [&handled] { ++handled; });
    EXPECT_EQ(second.count(), 2);
    EXPECT_EQ(second.itemText(0), QStringLiteral("Automatic"));
    EXPECT_EQ(first.currentIndex(), 1);
    EXPECT_EQ(handled, 0) << "building a view runs no handler";

    // One choice in the first picker moves the stored value from script to auto. The second picker
    // follows through the store, and the handler runs once although two controls show the key.
    Q_EMIT first.activated(0);
    EXPECT_EQ(defaults.stringValue(merge.key()), QStringLiteral("auto"));
    EXPECT_EQ(second.currentIndex(), 0);
    EXPECT_EQ(handled, 1);
    defaults.set(QStringLiteral("prefOther"), 1);
    EXPECT_EQ(handled, 1) << "another key's change is not this handler's";
}

TEST(SettingsBinding, NumberFieldShowsAndReadsTheUserLocale)
{
    struct Case {
        const char *locale;
        double stored;
        const char *shown;
        const char *typed;
        double written;
    };
    const Case cases[] = {
        {"en_US", 29.97, "29.97", "2.5", 2.5},
        {"de_DE", 29.97, "29,97", "2,5", 2.5},
        {"fr_FR", 0, "0", "12", 12},
    };
    // A default-constructed QLocale takes the current default, so this keeps it for the restore at
    // the end.
    const QLocale saved;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        // Set before the field is bound, as the first text shown already has to use this locale's
        // decimal sign.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
        defaults.set(QStringLiteral("prefSeconds"), c.stored);
        const SettingKey<double> seconds("prefSeconds", 0.0, readNumber);
        QLineEdit field;
        SettingsBinding::bindNumber(&field, defaults, seconds);
        EXPECT_EQ(field.text(), QString::fromUtf8(c.shown));
        field.setText(QString::fromUtf8(c.typed));
        // In de_DE the typed 2,5 has to be stored as the number 2.5; reading it by the rules of
        // en_US would not give that.
        Q_EMIT field.textEdited(field.text());
        EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("prefSeconds")), c.written);

        // Text that is no number is not stored and gives way when editing ends.
        field.setText(QStringLiteral("abc"));
        Q_EMIT field.textEdited(field.text());
        // The end of editing puts the stored number back into the field: for de_DE, abc gives way
        // to 2,5 while the store still holds 2.5.
        Q_EMIT field.editingFinished();
        EXPECT_DOUBLE_EQ(defaults.doubleValue(QStringLiteral("prefSeconds")), c.written);
        EXPECT_EQ(field.text(), QString::fromUtf8(c.typed));
    }
    // The default locale belongs to the whole process. The loop uses only EXPECT checks, so a
    // failure does not skip this restore.
    QLocale::setDefault(saved);
}

TEST(SettingsStepper, ReadsAsItsTextAndStaysInRange)
{
    // The function turns a value into the text shown, so 0 reads as never and 2 as 2 d.
    SettingsStepper stepper(0, 3, [](int v) { return v == 0 ? QStringLiteral("never") : QString::number(v) + QStringLiteral(" d"); });
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    SettingsBinding::bind(&stepper, defaults, QStringLiteral("prefDays"), 2);
    EXPECT_EQ(stepper.text(), QStringLiteral("2 d"));
    // Three steps from 2 with a minimum of 0: 1, then 0, and the third has no further to go.
    stepper.stepDown();
    stepper.stepDown();
    stepper.stepDown();
    EXPECT_EQ(stepper.text(), QStringLiteral("never"));
    EXPECT_EQ(defaults.integerValue(QStringLiteral("prefDays")), 0);
}
