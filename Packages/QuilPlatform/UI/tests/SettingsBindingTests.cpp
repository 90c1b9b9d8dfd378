#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;

namespace {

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

    box.click();
    EXPECT_EQ(defaults.value(QStringLiteral("prefFlag")), QVariant(false));
    EXPECT_FALSE(item.isChecked()) << "a write made elsewhere reaches every bound control";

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
    EXPECT_EQ(box.currentIndex(), 1);
    defaults.set(QStringLiteral("prefMode"), 7);
    EXPECT_EQ(box.currentIndex(), -1);
    Q_EMIT box.activated(0);
    EXPECT_EQ(defaults.integerValue(QStringLiteral("prefMode")), 1);
}
