#include "AlertAnswer.h"

#include "Settings/FactoryReset.h"
#include "Settings/SettingsImportStore.h"
#include "Shell/FactoryResetRelaunch.h"

#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QuilPlatform/UserDefaults.h>

#include <gtest/gtest.h>

using namespace quil;

namespace {

TEST(FactoryResetRelaunch, KeepRunningAtTheQuitQuestionResetsNothing)
{
    UserDefaults defaults(QStringLiteral("test.FactoryResetRelaunch"), UserDefaults::Access::ReadWrite,
                          {QStringLiteral("QuilVideoAppTests")});
    const QVariantMap stored{{QStringLiteral("prefStartupMode"), qlonglong(1)}};
    defaults.setPersistentDomain(stored);
    test::LogCapture log;
    test::AlertAnswer alert(QStringLiteral("Keep Running"));
    bool failed = false;
    resetToFactoryAndRelaunch(defaults, [&](const QString &) { failed = true; }, [] { return PendingWork{true, 0}; });
    ASSERT_TRUE(test::waitFor([&] {
        return log.messages(QStringLiteral("prefs")).contains(
            QStringLiteral("Reset to Factory Settings: kept running — nothing was reset"));
    }));
    EXPECT_TRUE(alert.answered);
    EXPECT_FALSE(failed);
    EXPECT_EQ(defaults.persistentDomain(), stored);
    EXPECT_EQ(FactoryReset::latestResetBackup(SettingsImportStore::standardImportsFolder()), std::nullopt);
}

} // namespace
