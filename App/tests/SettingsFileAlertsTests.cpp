/*
 * Provokes the two troubles a settings file can have, a save that fails and a file that cannot be
 * parsed, and checks the message box and the log line for each. The alerts object watches a store
 * handed to it, so both tests prepare the file's path first, then open the store, then create the
 * alerts.
 */
#include "Shell/SettingsFileAlerts.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <memory>

using namespace quil;
using namespace quil::test;

namespace {

const QString kDomain = QStringLiteral("org.quil.SettingsFileAlertsTests");

// Asks a short-lived store for the path, so the tests need not know where the platform keeps its
// settings.
QString settingsPath()
{
    return UserDefaults(kDomain).filePath();
}

} // namespace

TEST(SettingsFileAlerts, ASaveThatFailsIsLoggedAndShownOncePerProblem)
{
    const QString path = settingsPath();
    // A folder where the settings file should be: no save can replace it.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    // The capture starts before the store is opened, so that no line logged from then on is
    // missed.
    LogCapture log;
    UserDefaults defaults(kDomain);
    SettingsFileAlerts alerts(defaults);
    defaults.set(QStringLiteral("a"), 1);
    ASSERT_TRUE(waitFor([&] { return alerts.currentAlert() != nullptr; }));
    EXPECT_EQ(alerts.currentAlert()->windowTitle(), SettingsFileAlerts::saveFailedTitle());
    EXPECT_TRUE(alerts.currentAlert()->text().startsWith(QStringLiteral("QuilVideo could not save its settings: ")))
        << alerts.currentAlert()->text().toStdString();
    const auto saveLines = [&] { return log.messages(QStringLiteral("prefs")).filter(QStringLiteral("Settings could not be saved: ")); };
    ASSERT_TRUE(waitFor([&] { return saveLines().size() == 1; }));

    // The same problem again is logged, not shown again.
    alerts.currentAlert()->close();
    ASSERT_TRUE(waitFor([&] { return alerts.currentAlert() == nullptr; }));
    // A different value from the first, so that there is a change to save.
    defaults.set(QStringLiteral("a"), 2);
    // The second log line shows that this failure has been reported; checked any earlier, the
    // missing alert would prove nothing.
    ASSERT_TRUE(waitFor([&] { return saveLines().size() == 2; }));
    EXPECT_EQ(alerts.currentAlert(), nullptr);
    QDir(path).removeRecursively();
}

TEST(SettingsFileAlerts, ADamagedSettingsFileKeptAsideIsToldOnce)
{
    const QString path = settingsPath();
    {
        // The inner scope closes the file, which writes out its buffer, before the store below
        // reads it.
        QFile file(path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?><plist><dict><key>broken");
    }
    LogCapture log;
    UserDefaults defaults(kDomain);
    // The name is known as soon as the store is open, before the alerts exist: they have to pick
    // up damage found earlier, not only wait for news of it.
    const QString keptAs = defaults.unreadableFileKeptAs();
    ASSERT_FALSE(keptAs.isEmpty());
    SettingsFileAlerts alerts(defaults);
    ASSERT_TRUE(waitFor([&] { return alerts.currentAlert() != nullptr; }));
    EXPECT_EQ(alerts.currentAlert()->windowTitle(), SettingsFileAlerts::damagedTitle());
    EXPECT_TRUE(alerts.currentAlert()->text().contains(QFileInfo(keptAs).fileName()));
    EXPECT_TRUE(log.messages(QStringLiteral("prefs")).contains(QStringLiteral("The settings file could not be read: kept aside as ") +
                                                               keptAs + QStringLiteral("; starting with the default settings")));
    EXPECT_TRUE(QFileInfo::exists(keptAs));
    QFile::remove(keptAs);
}
