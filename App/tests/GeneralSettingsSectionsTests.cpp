/*
 * Checks that the general settings widgets and the stored preferences stay in step, and that
 * merely showing them changes neither the store nor the application's look. Each test opens
 * UserDefaults on a domain of its own and builds the widgets over it, then writes a key and reads
 * the widgets, or operates a widget and reads its effect. Effects outside the store are observed
 * through the application palette, the log viewer, the opened URLs and the captured log. The
 * palette and the log folder are not private to a test, so tests that use them first put them in a
 * known state.
 */
#include "Settings/DockIconRows.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/LogViewerSheet.h"

#include "Common/GeneralSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/OpenedUrls.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilUIKit/LoginItemToggle.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// A random UUID makes each domain new and empty, so no value carries over between tests or runs.
// The checks on the whole persistentDomain() depend on this.
QString freshDomain()
{
    return QStringLiteral("test.GeneralSettings.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// An invalid QVariant means that nothing is stored: the key is removed so the default applies,
// which differs from storing false.
void store(UserDefaults &defaults, const QString &key, const QVariant &value)
{
    if (value.isValid())
        defaults.set(key, value);
    else
        defaults.remove(key);
}

// "Show in Dock" reads as on while the menus are hidden, is disabled then, and
// its caption follows the menu-bar choice; stored values change nothing of it
// but what they say.
TEST(DockIconRows, TheDockToggleFollowsTheMenuBarChoice)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    DockIconRows rows(defaults);
    EXPECT_TRUE(defaults.persistentDomain().isEmpty()) << "showing the rows stores nothing";
    // An unset menu-bar choice counts as hidden and an unset Dock choice as on. The toggle is
    // enabled only while the menus show. With {true, false} it reads off and the windows leave the
    // task bar; with {false, false} it reads on and they stay, although false is stored.
    const struct {
        QVariant menuBar;
        QVariant dock;
        bool checked;
        bool enabled;
        bool inTaskbar;
    } cases[] = {
        {QVariant(), QVariant(), true, false, true},
        {true, QVariant(), true, true, true},
        {true, false, false, true, false},
        {false, false, true, false, true},
        {QVariant(), false, true, false, true},
        {true, true, true, true, true},
    };
    // One rows object serves all cases, so each step also checks that existing widgets follow a
    // store change from whatever state the case before left.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menuBar.toString().toStdString() + " / " + c.dock.toString().toStdString());
        store(defaults, GeneralSettings::showMenuBar.key(), c.menuBar);
        store(defaults, GeneralSettings::showDockIcon.key(), c.dock);
        EXPECT_EQ(rows.dockToggle()->isChecked(), c.checked);
        EXPECT_EQ(rows.dockToggle()->isEnabled(), c.enabled);
        EXPECT_EQ(GeneralSettings::showsInTaskbar(defaults), c.inTaskbar);
        EXPECT_EQ(rows.dockCaptionLabel()->text(), DockIconRows::dockCaption(c.enabled));
    }
}

TEST(DockIconRows, SwitchingTheDockToggleWritesOnlyItsKey)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    // Needed before the click: with the menus hidden the toggle is disabled, and click() on a
    // disabled button does nothing. With no Dock choice stored the toggle starts on, so one click
    // stores false.
    defaults.set(GeneralSettings::showMenuBar.key(), true);
    DockIconRows rows(defaults);
    rows.dockToggle()->click();
    EXPECT_EQ(defaults.persistentDomain(), (QVariantMap{{GeneralSettings::showMenuBar.key(), true},
                                                        {GeneralSettings::showDockIcon.key(), false}}));
    EXPECT_FALSE(GeneralSettings::showsInTaskbar(defaults));
    EXPECT_EQ(rows.dockCaptionLabel()->text(),
              QStringLiteral("Off: QuilVideo lives in the tray only (film icon) — its windows leave the task bar and "
                             "the window switcher; Open, Settings and Quit are in the tray icon's menu."));

    // Hiding the menus again keeps the stored choice but puts the windows back in the task bar.
    defaults.set(GeneralSettings::showMenuBar.key(), false);
    EXPECT_TRUE(rows.dockToggle()->isChecked());
    EXPECT_FALSE(rows.dockToggle()->isEnabled());
    // The toggle now shows on while the store says false, so setting its displayed state must not
    // write back to the key.
    EXPECT_EQ(defaults.value(GeneralSettings::showDockIcon.key()), QVariant(false));
    EXPECT_TRUE(GeneralSettings::showsInTaskbar(defaults));
}

TEST(DockIconRows, TheMenuBarCaptionPromisesNothingTheAppDoesNotDo)
{
    // Only two fragments are checked, so the rest of the caption can be reworded freely.
    const QString caption = DockIconRows::menuBarCaption();
    EXPECT_FALSE(caption.contains(QStringLiteral("come back when you switch")));
    EXPECT_TRUE(caption.contains(QStringLiteral("until you tick this again")));
}

// The look is applied when it changes, never merely because the section shows
// (at start the shell applies the stored look itself).
TEST(GeneralSettingsSections, TheAppearanceIsAppliedOnAChangeOnly)
{
    const QPalette before = QApplication::palette();
    QPalette marked = before;
    // This colour is a marker: as long as it is the window colour, no look has been applied over
    // it.
    marked.setColor(QPalette::Window, QColor(1, 2, 3));
    QApplication::setPalette(marked);
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("prefAppearance"), QStringLiteral("dark"));
    {
        GeneralSettingsSections general(defaults);
        general.show();
        // Runs whatever show() may have queued, so a late palette change would be seen by the next
        // check.
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(1, 2, 3)) << "not applied on show";

        auto *picker = general.findChild<QComboBox *>(QStringLiteral("prefAppearance"));
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->currentData().toString(), QStringLiteral("dark"));
        // Written to the store rather than chosen in the picker, so the section has to be
        // listening to the store for the look to change.
        defaults.set(QStringLiteral("prefAppearance"), QStringLiteral("light"));
        EXPECT_NE(QApplication::palette().color(QPalette::Window), QColor(1, 2, 3)) << "applied on a change";
    }
    // The palette belongs to the whole application, so it is put back for later tests, after the
    // section has been destroyed at the end of the block.
    QApplication::setPalette(before);
}

TEST(GeneralSettingsSections, ViewLogOpensTheViewerAgainAfterItIsClosed)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    GeneralSettingsSections general(defaults);
    general.show();
    auto *view = general.findChild<QPushButton *>(QStringLiteral("viewLog"));
    ASSERT_TRUE(view);
    // The second round shows that the button still works once the first sheet has been deleted.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        view->click();
        // QPointer turns null when the sheet is deleted, which gives the wait below something to
        // watch; a plain pointer would not change.
        QPointer<LogViewerSheet> sheet = general.findChild<LogViewerSheet *>();
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_GE(sheet->width(), 720);
        EXPECT_GE(sheet->height(), 480);
        sheet->close();
        ASSERT_TRUE(waitFor([&] { return sheet.isNull(); })) << "closing the sheet lets it go";
    }
}

TEST(GeneralSettingsSections, RevealLogFolderMakesTheFolderAndShowsIt)
{
    const QString folder = Log::logsFolder(QStringLiteral("Quil"));
    // Removed first, so that the folder can exist afterwards only because the click made it.
    QDir(folder).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(folder));
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    GeneralSettingsSections general(defaults);
    OpenedUrls opened; // no file manager on the test bus: the folder around it opens
    auto *reveal = general.findChild<QPushButton *>(QStringLiteral("revealLogFolder"));
    ASSERT_TRUE(reveal);
    reveal->click();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The folder must exist as soon as click() returns, but the URL may be opened later, so it is
    // waited for.
    ASSERT_TRUE(waitFor([&] { return opened.urls.size() == 1; }));
    const QString shown = opened.urls.value(0).toLocalFile();
    EXPECT_TRUE(shown == folder || shown == QFileInfo(folder).absolutePath()) << shown.toStdString();
}

TEST(GeneralSettingsSections, TheLoginItemReportsUnderLoginItem)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    GeneralSettingsSections general(defaults);
    auto *login = general.findChild<LoginItemToggle *>();
    ASSERT_TRUE(login);
    // Capture starts after the section is built, so only the two switches below are recorded. The
    // list must match exactly, in order and without repeats, and ending on false leaves the login
    // item unregistered.
    LogCapture log;
    login->setLaunchAtLogin(true);
    login->setLaunchAtLogin(false);
    EXPECT_EQ(log.messages(QStringLiteral("loginItem")),
              (QStringList{QStringLiteral("Login item registered."), QStringLiteral("Login item unregistered.")}));
    EXPECT_TRUE(defaults.persistentDomain().isEmpty()) << "no setting is written";
}

} // namespace
