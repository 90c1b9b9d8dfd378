#pragma once

#include "Settings/SettingsFileDevice.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

class UserDefaults;

// Returning every setting to its factory value: two backups of the settings
// go into the Imports folder first (a settings file that can be imported back,
// and every stored key as it was), then the settings domain is emptied. No
// other file or folder is touched. The quit question and the relaunch are the
// shell's (resetToFactoryAndRelaunch). Main thread.
class FactoryReset {
public:
    struct Backups {
        QString settingsFile;
        QString allKeysFile;
        int settingsCount = 0;
        int storedKeyCount = 0;
    };

    // Writes both backups (readable by this user only) and logs the reset
    // under "prefs"; changes no setting. Throws PlatformError when the Imports
    // folder or a backup can't be written.
    static Backups writeBackups(const UserDefaults &defaults, const QString &importsFolder, const QDateTime &now,
                                const QList<SettingsFileDevice> &cameras, const QList<SettingsFileDevice> &microphones);
    // Empties the settings domain and writes it out at once.
    static void emptySettings(UserDefaults &defaults);
    // The shell step that removes the settings file once the old process has
    // ended, so nothing written on the way out survives the reset. The file's
    // path travels as the step's "$1" (removeSettingsArguments), never in the script.
    static QString removeSettingsStep();
    static QStringList removeSettingsArguments(const UserDefaults &defaults);

    // The newest settings backup of a reset in `importsFolder`; nothing when
    // there is none. Does not make the folder.
    static std::optional<QString> latestResetBackup(const QString &importsFolder);
    // The all-keys backup written beside the settings backup at `settingsBackup`.
    static QString allKeysBackupFor(const QString &settingsBackup);
};

} // namespace quil
