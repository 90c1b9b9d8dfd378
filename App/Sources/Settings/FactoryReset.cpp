/*
 * Saves the settings twice, empties them, and finds such saved files again. The caller must run
 * writeBackups before emptySettings, as the backups are read from the live settings. The two files
 * of one reset share a prefix and a time stamp and differ in their ending, and the lookups at the
 * end rely on that naming.
 */
#include "Settings/FactoryReset.h"

#include "Settings/SettingsFile.h"
#include "Settings/SettingsFileFormat.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/UserDefaults.h>

#include <QDir>

#include <algorithm>

#include <cerrno>

namespace quil {

namespace {

const QString kPrefix = QStringLiteral("before-reset-");
const QString kAllKeysSuffix = QStringLiteral("-all-keys.plist");

} // namespace

FactoryReset::Backups FactoryReset::writeBackups(const UserDefaults &defaults, const QString &importsFolder,
                                                 const QDateTime &now, const QList<SettingsFileDevice> &cameras,
                                                 const QList<SettingsFileDevice> &microphones)
{
    // mkpath reports only success or failure, so the error code comes from errno, with EACCES
    // standing in when that is zero.
    if (!QDir().mkpath(importsFolder))
        throw PlatformError::fromErrno(errno ? errno : EACCES, QStringLiteral("create ") + importsFolder);
    const QString stamp = SettingsFileFormat::dateText(now, QStringLiteral("yyyy-MM-dd_HH.mm.ss"));
    Backups backups;
    backups.settingsFile = importsFolder + QLatin1Char('/') + kPrefix + stamp + QStringLiteral(".plist");
    backups.allKeysFile = importsFolder + QLatin1Char('/') + kPrefix + stamp + kAllKeysSuffix;

    // The stored key count is taken from this filtered map, the same one that goes into the
    // all-keys file.
    const QVariantMap domain = SettingsFileFormat::withoutSecrets(defaults.persistentDomain());
    backups.storedKeyCount = int(domain.size());
    backups.settingsCount =
        SettingsFileFormat::write(SettingsFile::currentSettingsDocument(defaults, cameras, microphones, now),
                                  backups.settingsFile, SettingsFileFormat::Access::OwnerOnly);
    SettingsFileFormat::writeValue(domain, backups.allKeysFile, SettingsFileFormat::Access::OwnerOnly);

    Log::shared().info("prefs", QStringLiteral("Reset to Factory Settings: %1 stored keys → backup %2 (%3 settings), "
                                               "all keys %4. Files and folders untouched. Relaunching.")
                                    .arg(QString::number(backups.storedKeyCount), backups.settingsFile,
                                         QString::number(backups.settingsCount), backups.allKeysFile));
    return backups;
}

// A failed write is logged and not passed on, so the caller gets no sign of it and can go on to
// the relaunch.
void FactoryReset::emptySettings(UserDefaults &defaults)
{
    defaults.setPersistentDomain({});
    try {
        defaults.sync();
    } catch (const PlatformError &error) {
        // The relaunch step removes the file all the same.
        Log::shared().info("prefs", QStringLiteral("Reset to Factory Settings: couldn't write the emptied settings: ") +
                                        error.description());
    }
}

QString FactoryReset::removeSettingsStep()
{
    // The quotes keep a path with spaces in one piece, and "--" stops a leading dash from being
    // read as an option.
    return QStringLiteral("rm -f -- \"$1\" 2>/dev/null");
}

QStringList FactoryReset::removeSettingsArguments(const UserDefaults &defaults)
{
    return {defaults.filePath()};
}

// Turns "before-reset-S.plist" into "before-reset-S-all-keys.plist": the 6 characters of ".plist"
// come off first. The file's existence is not checked.
QString FactoryReset::allKeysBackupFor(const QString &settingsBackup)
{
    QString path = settingsBackup;
    if (path.endsWith(QStringLiteral(".plist")))
        path.chop(6);
    return path + kAllKeysSuffix;
}

std::optional<QString> FactoryReset::latestResetBackup(const QString &importsFolder)
{
    QStringList names = QDir(importsFolder).entryList(QDir::Files | QDir::Hidden);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) {
                                   // The all-keys files also end in ".plist", so they need a test
                                   // of their own to stay out.
                                   return !name.startsWith(kPrefix) || !name.endsWith(QStringLiteral(".plist")) ||
                                          name.endsWith(kAllKeysSuffix);
                               }),
                names.end());
    if (names.isEmpty())
        return std::nullopt;
    // The stamp runs from year to second with fixed widths, so the greatest name in text order is
    // also the latest in time.
    return importsFolder + QLatin1Char('/') + *std::max_element(names.cbegin(), names.cend());
}

} // namespace quil
