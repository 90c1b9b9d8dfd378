/*
 * Checks that the autostart entry on disk, the status read from it and the two widgets that act on
 * it stay in step. The fixture tests share one real file, the entry at
 * LoginItem::mainApp().path(), so each has to start from an empty folder. A test changes that file
 * by clicking a widget, calling registerItem() or writing bytes itself, then compares the status,
 * the child widgets found by object name and the lines passed to the log callback. Entries with a
 * foreign Exec line cover the refused calls.
 */
#include <QuilUIKit/LoginItem.h>
#include <QuilUIKit/LoginItemPanel.h>
#include <QuilUIKit/LoginItemToggle.h>

#include <QuilTestSupport/OpenedUrls.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quil;

namespace {

using Status = LoginItem::Status;

// The real autostart folder of the test's private home, emptied around each test.
class LoginItemTest : public testing::Test {
protected:
    // The folder is cleared beforehand too, because a run that was cut short never reaches
    // TearDown and would leave its entry behind.
    void SetUp() override { QDir(LoginItem::mainApp().folder()).removeRecursively(); }
    void TearDown() override { QDir(LoginItem::mainApp().folder()).removeRecursively(); }

    // Replaces the whole entry, creating the folder first. ASSERT_TRUE needs a void function and
    // leaves just this helper on failure, so the calling test carries on. The file closes when it
    // goes out of scope, so the bytes are on disk before the caller reads them.
    static void writeEntry(const QByteArray &data)
    {
        // SetUp removed the folder, and opening a file for writing does not create missing
        // parents.
        QDir().mkpath(LoginItem::mainApp().folder());
        QFile file(LoginItem::mainApp().path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    static QByteArray entry()
    {
        QFile file(LoginItem::mainApp().path());
        // A missing entry and an empty one both come back as an empty array; tests that care about
        // the difference ask QFileInfo::exists.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST(LoginItem, NamesAndExplainsEachStatus)
{
    // The status is held as a plain int so that the table can include 7, which has no name of its
    // own: it must print as "unknown (7)" and have no explanation.
    struct Case {
        int raw;
        const char *name;
        bool explained;
    };
    const Case cases[] = {
        {0, ".notRegistered", true}, {1, ".enabled", true}, {2, ".requiresApproval", true},
        {3, ".notFound", true},      {7, "unknown (7)", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(LoginItem::statusName(static_cast<Status>(c.raw)), QString::fromUtf8(c.name));
        EXPECT_EQ(LoginItem::statusExplanation(static_cast<Status>(c.raw)).has_value(), c.explained);
    }
    EXPECT_EQ(LoginItem::statusExplanation(Status::Enabled), QStringLiteral("Will launch at login."));
}

TEST_F(LoginItemTest, TheToggleRegistersAndUnregistersTheEntry)
{
    QStringList log;
    // The callback holds log by reference, so log is declared first and outlives the toggle.
    LoginItemToggle toggle(QStringLiteral("Launch at Login"), [&](const QString &line) { log << line; });
    auto *box = toggle.findChild<QCheckBox *>(QStringLiteral("launchAtLogin"));
    EXPECT_EQ(box->text(), QStringLiteral("Launch at Login"));
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_TRUE(QFileInfo::exists(LoginItem::mainApp().path()));
    EXPECT_EQ(LoginItem::status(), Status::Enabled);
    EXPECT_TRUE(box->isChecked());

    box->click();
    EXPECT_FALSE(QFileInfo::exists(LoginItem::mainApp().path()));
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(log, (QStringList{"Login item registered.", "Login item unregistered."}));
}

TEST_F(LoginItemTest, SwitchedOffByTheUserReadsOffAndPointsToTheSettings)
{
    LoginItem::registerItem();
    // entry() is read in full before writeEntry truncates the file, so this keeps what
    // registerItem() wrote and adds one key at the end.
    writeEntry(entry() + "Hidden=true\n");
    LoginItemToggle toggle(QStringLiteral("Launch at Login"));
    // isVisible() is false for any child of a hidden window, so the hint can be checked only once
    // the toggle is shown.
    toggle.show();
    auto *box = toggle.findChild<QCheckBox *>(QStringLiteral("launchAtLogin"));
    EXPECT_EQ(toggle.status(), Status::RequiresApproval);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(toggle.findChild<QWidget *>(QStringLiteral("loginItemApprovalHint"))->isVisible());

    // Only the user can turn it back on: the switch shows what the desktop reports.
    box->click();
    // A click checks the box by itself, so finding it unchecked shows that the toggle set it back
    // from the status.
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(toggle.status(), Status::RequiresApproval);

    test::OpenedUrls opened;
    toggle.findChild<QPushButton *>(QStringLiteral("openLoginItems"))->click();
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(LoginItem::mainApp().folder())});
}

TEST_F(LoginItemTest, AFailedRegisterShowsAndLogsTheErrorUntilASuccess)
{
    const QByteArray foreign("[Desktop Entry]\nExec=/usr/bin/someone-else\n");
    writeEntry(foreign);
    QStringList log;
    LoginItemToggle toggle(QStringLiteral("Launch at Login"), [&](const QString &line) { log << line; });
    toggle.show();
    auto *box = toggle.findChild<QCheckBox *>(QStringLiteral("launchAtLogin"));
    auto *error = toggle.findChild<QLabel *>(QStringLiteral("loginItemError"));

    box->click();
    // The refused call must leave the other program's entry byte for byte as it was.
    EXPECT_EQ(entry(), foreign);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(toggle.status(), Status::NotFound);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains(QStringLiteral("left unchanged")));
    // Stops the test here if nothing was logged, since log[0] is read next.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("Login item register failed: PlatformError(Autostart")));

    // With the foreign file gone the same click succeeds, which must also hide the label and clear
    // the stored error text.
    QFile::remove(LoginItem::mainApp().path());
    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(error->isVisible());
    EXPECT_TRUE(toggle.errorText().isEmpty());
}

TEST_F(LoginItemTest, ThePanelRunsEachCallAndReportsItsOutcome)
{
    QStringList log;
    LoginItemPanel panel([&](const QString &line) { log << line; });
    panel.show();
    auto *registerButton = panel.findChild<QPushButton *>(QStringLiteral("loginItemRegister"));
    auto *unregisterButton = panel.findChild<QPushButton *>(QStringLiteral("loginItemUnregister"));
    auto *name = panel.findChild<QLabel *>(QStringLiteral("loginItemStatusName"));
    EXPECT_EQ(name->text(), QStringLiteral(".notRegistered"));
    // The buttons follow the status: not registered offers register alone, and enabled withdraws
    // it again further down.
    EXPECT_TRUE(registerButton->isEnabled());
    EXPECT_FALSE(unregisterButton->isEnabled());
    // The test runs from its build folder, not from an installed package.
    EXPECT_TRUE(panel.findChild<QLabel *>(QStringLiteral("loginItemNotInstalledNotice")));

    registerButton->click();
    EXPECT_EQ(panel.status(), Status::Enabled);
    EXPECT_EQ(name->text(), QStringLiteral(".enabled"));
    EXPECT_EQ(panel.lastAction(), QStringLiteral("register() returned without throwing."));
    EXPECT_FALSE(panel.lastError());
    EXPECT_FALSE(registerButton->isEnabled());

    // Someone else's entry: both calls stay offered, and a refused one is reported.
    writeEntry("[Desktop Entry]\nExec=/usr/bin/someone-else\n");
    // The entry was changed behind the panel's back, so the test has it read the status again
    // before checking.
    panel.findChild<QPushButton *>(QStringLiteral("loginItemRefresh"))->click();
    EXPECT_EQ(panel.status(), Status::NotFound);
    EXPECT_TRUE(registerButton->isEnabled());
    EXPECT_TRUE(unregisterButton->isEnabled());
    unregisterButton->click();
    ASSERT_TRUE(panel.lastError());
    EXPECT_TRUE(panel.lastError()->startsWith(QStringLiteral("unregister() failed: ")));
    // The message from the earlier register() is gone: a failure replaces the last action rather
    // than standing beside it.
    EXPECT_FALSE(panel.lastAction());
    EXPECT_TRUE(panel.findChild<QLabel *>(QStringLiteral("loginItemLastError"))->isVisible());
    // One line for register and one for the refused unregister; the refresh in between logs
    // nothing.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("Login item register succeeded."));
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Login item unregister failed: PlatformError(Autostart")));
}
