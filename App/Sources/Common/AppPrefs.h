#pragma once

#include "Common/StandardDefaults.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

namespace quil {

class UserDefaults;

// The one reading rule (key, type, default, clamping) of each setting that
// several places read, and the application's folders. No state: every reader
// reads the settings when called. A malformed or hostile value never fails a
// reader; it gives the default, and a refused folder path is logged under
// "prefs". Readers may be called on any thread that owns `defaults` (the
// standard defaults live on the main thread); the folder helpers, the folder
// size and the migration block on the disk and may run on any thread.
class AppPrefs {
public:
    enum class Appearance { system, light, dark };

    static QList<Appearance> allAppearances();
    static QString rawValue(Appearance appearance);
    // Exactly "system", "light" or "dark"; nothing for any other text.
    static std::optional<Appearance> appearanceFromRaw(const QString &raw);

    // The station folder keys with their own defaults.
    static constexpr auto kOriginalVideosFolderKey = "prefOriginalVideosFolder";
    static constexpr auto kToBeBurnedFolderKey = "prefToBeBurnedFolder";
    static constexpr auto kForWebUploadFolderKey = "prefForWebUploadFolder";
    static constexpr auto kMasterDvdFolderKey = "prefMasterDvdFolderFolder";

    // Names of the application's folder and its subfolders.
    static constexpr auto kAppFolderName = "QuilVideo";
    static constexpr auto kRecordingFolderName = "Recording";
    static constexpr auto kTrimmedFolderName = "Trimmed";

    // Whether the station speaks with the companion (CameraStationSettings::interfaceWithQuil).
    static bool interfaceWithQuil(const UserDefaults &defaults = StandardDefaults::shared());
    // "prefDailyDateFormat", trimmed; "yyyyMMdd" when missing, empty or not
    // usable in a folder name (a separator or control character).
    static QString dailyDateFormat(const UserDefaults &defaults = StandardDefaults::shared());
    // "prefWorkingDayCutoffMinutes": an integer clamped to 0 ... 1439; 120 otherwise.
    static int workingDayCutoffMinutes(const UserDefaults &defaults = StandardDefaults::shared());
    // The time of day `minutes` after midnight (clamped to a day) in the
    // locale's short time format.
    static QString workingDayStartText(int minutes);
    // "prefAppearance": exactly "light" or "dark"; system otherwise.
    static Appearance appearance(const UserDefaults &defaults = StandardDefaults::shared());
    // Sets the application's palette from appearance(): the desktop's for
    // system, a light or a dark one otherwise. Main thread, with a QApplication.
    static void applyAppearance(const UserDefaults &defaults = StandardDefaults::shared());
    // "prefOutputMovieSize" as "<width>x<height>" (either case of x): two finite
    // numbers above 0 and no larger than kMaxOutputDimension; nothing otherwise.
    static std::optional<QSizeF> outputMovieSize(const UserDefaults &defaults = StandardDefaults::shared());
    static constexpr double kMaxOutputDimension = 16384;

    // How many working days the sweeps keep working files and customer
    // movies, as CameraStationSettings reads them.
    static int keepWorkingFilesDays(const UserDefaults &defaults = StandardDefaults::shared());
    static int keepCustomerMovieDays(const UserDefaults &defaults = StandardDefaults::shared());

    // The default path of a folder key; the original's "/Users/Shared" is
    // StandardPaths::sharedFolder().
    static QString defaultFolderPath(const QString &key);
    // The folder a key names: the stored text (a leading "~" is the home
    // folder), else the key's default. The folder is not created. A stored path
    // that cannot be a working folder (empty, relative, "/" or the home folder
    // itself) is refused with a log line, and the default is answered.
    static QString folderURL(const QString &key, const UserDefaults &defaults = StandardDefaults::shared());

    // The application support folder "QuilVideo", created when missing (a
    // failure is ignored: writers meet it).
    static QString appSupportFolder();
    enum class Create { No, Yes };
    // `name` is one of the application's own folder names (kRecordingFolderName,
    // kTrimmedFolderName); anything but one path component throws PlatformError.
    static QString appSubfolder(const QString &name, Create create = Create::Yes);

    // Bytes allocated on disk by everything below the application support
    // folder, hidden files included; symbolic links are not followed and a
    // file's allocated blocks count, not its length. 0 when it cannot be
    // walked. Blocks; a model awaits appFolderSizeInBackground() instead.
    static qint64 appFolderSize();
    static QCoro::Task<qint64> appFolderSizeInBackground();
    // The same walk over any folder.
    static qint64 allocatedSize(const QString &folder);

    // Brings the working files of older versions into the current layout; acts
    // only on what still exists, so it runs at every start. Never replaces an
    // item: a name already taken stays where it was and is counted as left.
    // Blocks on the disk.
    static void migrateLegacyFolders();

    // `value` with every occurrence of oldPath + "/" in its strings replaced
    // by newPath + "/", through objects and arrays; keys are not changed.
    static QJsonValue rewritingPaths(const QJsonValue &value, const QString &oldPath, const QString &newPath);
};

} // namespace quil
