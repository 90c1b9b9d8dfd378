/*
 * Runs the factory reset as a chain in which each step depends on the one before: quit question,
 * backups, emptying the settings, relaunch. A refusal or a failed backup ends the chain before
 * anything is erased.
 */
#include "Shell/FactoryResetRelaunch.h"

#include "Settings/FactoryReset.h"
#include "Settings/SettingsFile.h"
#include "Settings/SettingsImportStore.h"
#include "Shell/QuitConfirmations.h"
#include "Shell/RelaunchAfterQuit.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/UserDefaults.h>

#include <QDateTime>
#include <QPointer>

namespace quil {

void resetToFactoryAndRelaunch(UserDefaults &defaults, std::function<void(const QString &failure)> failed,
                               const PendingWorkSource &pending)
{
    // The answer may arrive after the caller has returned, so the store is watched and a vanished
    // one counts as a refusal.
    QPointer<UserDefaults> store(&defaults);
    confirmQuit(pending, [store, failed = std::move(failed)](TerminateReply reply) {
        if (reply != TerminateReply::Now || !store) {
            Log::shared().info("prefs", QStringLiteral("Reset to Factory Settings: kept running — nothing was reset"));
            return;
        }
        // The backups come before emptySettings() because they read the settings it clears.
        // `failed` may be empty, and it is not called when the user keeps running.
        try {
            FactoryReset::writeBackups(*store, SettingsImportStore::standardImportsFolder(), QDateTime::currentDateTime(),
                                       SettingsFile::connectedCameras(), SettingsFile::connectedMicrophones());
        } catch (const PlatformError &error) {
            Log::shared().info("prefs", QStringLiteral("Reset to Factory Settings failed: ") + error.description());
            if (failed)
                failed(error.description());
            return;
        }
        FactoryReset::emptySettings(*store);
        // The question was answered above: the relaunch must not ask it again.
        const QStringList arguments = FactoryReset::removeSettingsArguments(*store);
        // The arguments are captured by reference, so the function has to run before this callback
        // returns.
        runPastTheQuitGuard([&arguments] { relaunchAfterQuit(FactoryReset::removeSettingsStep(), arguments); });
    });
}

} // namespace quil
