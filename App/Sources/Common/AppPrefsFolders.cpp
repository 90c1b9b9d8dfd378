// The folder half of AppPrefs: the application's folders, their size and the
// migration of older layouts.
#include "Common/AppPrefs.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/StandardPaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <system_error>

#include <fts.h>
#include <sys/stat.h>

namespace quil {

namespace {

constexpr auto kLogCategory = "jobs";
constexpr auto kOldWorkingFolder = "WorkingFolderForCamera";
constexpr auto kOldJobsFolder = "RecordingJobs";
constexpr auto kCurrentCacheFolder = "ChapterCacheForAVFoundation";
// A job record is a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kLargestJobRecord = 16 * 1024 * 1024;

void logMigration(const QString &text)
{
    Log::shared().info(kLogCategory, QStringLiteral("Folder migration: ") + text);
}

// lstat: a symbolic link is an item of its own, never what it points to.
std::optional<struct stat> linkStatus(const QString &path)
{
    struct stat status = {};
    // Any failure reads as "nothing there", a denied path as much as a missing one.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

bool isRealFolder(const QString &path)
{
    const auto status = linkStatus(path);
    return status && S_ISDIR(status->st_mode);
}

// The names directly inside a real folder (a symbolic link to a folder is not
// listed: the migration must not move or rewrite what lies elsewhere).
std::optional<QStringList> listNames(const QString &folder)
{
    if (!isRealFolder(folder))
        return std::nullopt;
    QDir dir(folder);
    // An unreadable folder must not pass for an empty one: entryList would give an empty list for
    // both, and moveOldWorkingFiles takes an empty list as leave to remove the folder.
    if (!dir.isReadable())
        return std::nullopt;
    // Hidden adds dot files and System adds broken links and special files, so an empty list means
    // that the folder holds nothing at all.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// An absent folder is the normal case once a migration has run, so it returns without a log line.
void removeOldCache(const QString &appFolder, const QString &name)
{
    const auto path = appFolder + u'/' + name;
    if (!linkStatus(path))
        return;
    // remove_all removes a symbolic link itself, never what it points to.
    std::error_code error;
    // The error_code overload reports a failed deletion through `error` instead of throwing, so
    // the rest of the migration still runs.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        logMigration(QStringLiteral("Could not delete old cache folder %1: %2")
                         .arg(name, QString::fromLocal8Bit(error.message().c_str())));
        return;
    }
    logMigration(QStringLiteral("Deleted old cache folder %1 (now %2, made when the AVFoundation engine runs)")
                     .arg(name, QLatin1String(kCurrentCacheFolder)));
}

// Renames the old folder's top-level items one by one; a subfolder moves whole with its contents.
// An item that can't move stays where it is, and a later run tries it again. Once the old folder
// is gone, a run ends at the first check.
void moveOldWorkingFiles(const QString &appFolder, const QString &recording)
{
    const auto oldFolder = appFolder + u'/' + QLatin1String(kOldWorkingFolder);
    const auto names = listNames(oldFolder);
    if (!names)
        return;
    int moved = 0;
    int left = 0;
    for (const auto &name : *names) {
        const auto target = recording + u'/' + name;
        // linkStatus doesn't follow links, so even a dangling link under the target name counts as
        // taken.
        if (linkStatus(target)) {
            ++left;
            continue;
        }
        try {
            // Refuse: an item that appears under the name meanwhile is never replaced.
            FileSystem::rename(oldFolder + u'/' + name, target, FileSystem::Overwrite::Refuse);
            ++moved;
        } catch (const PlatformError &error) {
            logMigration(QStringLiteral("Could not move %1 to %2: %3")
                             .arg(name, QLatin1String(AppPrefs::kRecordingFolderName), error.description()));
            ++left;
        }
    }
    // The folder is listed afresh because files may have arrived during the loop. rmdir itself
    // refuses a folder that isn't empty, so an item added after this listing survives too.
    if (const auto rest = listNames(oldFolder); rest && rest->isEmpty())
        QDir().rmdir(oldFolder);
    auto line = QStringLiteral("Moved %1 item(s) from %2 to %3")
                    .arg(moved)
                    .arg(QLatin1String(kOldWorkingFolder), QLatin1String(AppPrefs::kRecordingFolderName));
    if (left > 0)
        line += QStringLiteral(", %1 left (name already taken)").arg(left);
    logMigration(line);
}

// Points the paths inside stored job records at the new recording folder. The record files
// themselves stay in the old jobs folder, and a record that can't be read or parsed is skipped
// untouched.
void rewriteOldJobRecords(const QString &appFolder, const QString &recording)
{
    const auto jobsFolder = appFolder + u'/' + QLatin1String(kOldJobsFolder);
    const auto oldPath = appFolder + u'/' + QLatin1String(kOldWorkingFolder);
    for (const auto &name : listNames(jobsFolder).value_or(QStringList())) {
        if (!name.endsWith(u".json"))
            continue;
        const auto path = jobsFolder + u'/' + name;
        const auto status = linkStatus(path);
        // The type is checked before opening because opening a named pipe for reading could block.
        // A symbolic link fails the check as well, so no file elsewhere is rewritten. A record of
        // exactly 16777216 bytes still passes.
        if (!status || !S_ISREG(status->st_mode) || status->st_size > kLargestJobRecord)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QJsonParseError parseError;
        const auto document = QJsonDocument::fromJson(file.readAll(), &parseError);
        file.close();
        if (parseError.error != QJsonParseError::NoError)
            continue;
        // The top level is wrapped as a plain value so that rewritingPaths can treat it like any
        // nested one; the same kind of document is rebuilt from the result below.
        const QJsonValue original = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        const auto rewritten = AppPrefs::rewritingPaths(original, oldPath, recording);
        // A record that needs no change is left as it is on disk.
        if (rewritten == original)
            continue;
        const auto output = rewritten.isArray() ? QJsonDocument(rewritten.toArray()) : QJsonDocument(rewritten.toObject());
        try {
            FileSystem::writeAtomically(path, output.toJson(QJsonDocument::Compact));
        } catch (const PlatformError &error) {
            // Left unchanged; the next start tries again.
            logMigration(QStringLiteral("Could not rewrite job record %1: %2").arg(name, error.description()));
        }
    }
}

} // namespace

// Creates the folder on every call, which does nothing when it exists. The path is returned even
// if creation fails, so the failure shows up at the first use of the folder.
QString AppPrefs::appSupportFolder()
{
    const auto folder = StandardPaths::applicationSupport() + u'/' + QLatin1String(kAppFolderName);
    QDir().mkpath(folder);
    return folder;
}

// Create::No leaves the subfolder unmade, but the application's own folder is still created on the
// way.
QString AppPrefs::appSubfolder(const QString &name, Create create)
{
    // Names are the application's own constants; childPath keeps a slip inside.
    const auto folder = FileSystem::childPath(appSupportFolder(), name);
    if (create == Create::Yes)
        QDir().mkpath(folder);
    return folder;
}

qint64 AppPrefs::appFolderSize()
{
    return allocatedSize(appSupportFolder());
}

QCoro::Task<qint64> AppPrefs::appFolderSizeInBackground()
{
    // The size needs a walk of the whole tree, so it runs off the calling thread. The lambda
    // captures nothing, so no object has to outlive the walk.
    co_return co_await runInBackground([] { return appFolderSize(); });
}

// Adds up the disk space of regular files at any depth; folders and links add nothing. A folder
// that can't be opened for walking gives 0.
qint64 AppPrefs::allocatedSize(const QString &folder)
{
    // fts_open takes a null-terminated array of mutable strings, hence the named copy of the
    // encoded path.
    auto encoded = QFile::encodeName(folder);
    char *roots[] = {encoded.data(), nullptr};
    // FTS_PHYSICAL: symbolic links are reported as links and never followed.
    FTS *walk = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!walk)
        return 0;
    qint64 total = 0;
    while (FTSENT *entry = ::fts_read(walk)) {
        if (entry->fts_info == FTS_F)
            total += qint64(entry->fts_statp->st_blocks) * 512;
    }
    ::fts_close(walk);
    return total;
}

void AppPrefs::migrateLegacyFolders()
{
    const auto appFolder = appSupportFolder();
    // The recording folder has to exist before the moves, since they rename items into it.
    const auto recording = appSubfolder(QLatin1String(kRecordingFolderName), Create::Yes);
    for (const auto *name : {"ChapterCacheAVF", "ChapterCache"})
        removeOldCache(appFolder, QLatin1String(name));
    moveOldWorkingFiles(appFolder, recording);
    rewriteOldJobRecords(appFolder, recording);
}

// Returns a copy with the replacement made in every string value at any depth; object keys,
// numbers and booleans stay as they are. The slash after the path guards against longer names:
// with "/a/Old" becoming "/a/New", "/a/Old/x.mov" turns into "/a/New/x.mov" while "/a/Old2/x.mov"
// is untouched.
QJsonValue AppPrefs::rewritingPaths(const QJsonValue &value, const QString &oldPath, const QString &newPath)
{
    // An empty old path would match every slash in every string.
    if (oldPath.isEmpty())
        return value;
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().replace(oldPath + u'/', newPath + u'/');
    case QJsonValue::Object: {
        auto object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            *it = rewritingPaths(*it, oldPath, newPath);
        return object;
    }
    case QJsonValue::Array: {
        QJsonArray array;
        for (const auto &element : value.toArray())
            array.append(rewritingPaths(element, oldPath, newPath));
        return array;
    }
    default:
        return value;
    }
}

} // namespace quil
