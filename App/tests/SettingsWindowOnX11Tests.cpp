// Every settings page in a real window under Xvfb with openbox
// (run-on-x11.sh); skipped on any other platform. With QUIL_SETTINGS_SHOTS
// naming a folder, each page is also saved there as settings-<page>.png.
#include "Settings/SettingsSection.h"
#include "Settings/SettingsView.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

QString freshDomain()
{
    return QStringLiteral("test.settingsx11.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void saveShot(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUIL_SETTINGS_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QDir(folder).filePath(QStringLiteral("settings-%1.png").arg(name)));
}

} // namespace

TEST(SettingsWindowOnX11, EveryPageOpensAndFollowsAChangeMadeInAnotherWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11";
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("prefStartupMode"), 1);
    SettingsView first(defaults);
    SettingsView second(defaults);
    for (SettingsView *view : {&first, &second}) {
        view->resize(1280, 720);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    saveShot(first, QStringLiteral("camera-station"));
    // The same key changed in one window is shown by the other at once.
    auto *pattern = first.findChild<QLineEdit *>(QStringLiteral("prefDailyDateFormat"));
    auto *otherPattern = second.findChild<QLineEdit *>(QStringLiteral("prefDailyDateFormat"));
    ASSERT_TRUE(pattern && otherPattern);
    pattern->setText(QStringLiteral("yyyy-MM-dd"));
    Q_EMIT pattern->textEdited(pattern->text());
    EXPECT_EQ(otherPattern->text(), QStringLiteral("yyyy-MM-dd"));
    const QList<SettingsSection *> sections = first.findChildren<SettingsSection *>();
    ASSERT_FALSE(sections.isEmpty());
    sections.first()->toggle();
    EXPECT_FALSE(second.findChild<SettingsSection *>(sections.first()->objectName())->isExpanded());
    sections.first()->toggle();

    // Choosing the Sales Station turns both windows into the tabbed pages.
    defaults.set(QStringLiteral("prefStartupMode"), 2);
    ASSERT_TRUE(waitFor([&] { return first.shownMode() == 2 && second.shownMode() == 2; }));
    auto *tabs = first.findChild<QTabWidget *>(QStringLiteral("settingsTabs"));
    ASSERT_TRUE(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        saveShot(first, tabs->tabText(i).toLower());
        EXPECT_TRUE(tabs->currentWidget()->isVisible());
    }
}
