/*
 * Clears expired day folders out of the masters folder and expired files out of plain working
 * folders, and measures or reveals folders. A caller reads the settings into a context, then
 * passes it to a sweep, which cleans the path, asks refusal() and checks the companion roots
 * before it lists or deletes. A sweep that is turned away reports the reason in the skipped field
 * of its Outcome; otherwise the Outcome counts only what was really removed. No state is kept
 * between calls.
 */
#include "Jobs/RetentionSweeps.h"

#include "Common/QuilPrintToFileSets.h"
#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"
#include "Common/UploadSettings.h"
#include "Uploads/UploadsController.h"
#include "Uploads/SweepGuard.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/Workspace.h>
#include <QuilVideoCore/NamingError.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace quil {

namespace {

const QString kDsStore = QStringLiteral(".DS_Store");

bool isDsStore(const QString &path)
{
    return QFileInfo(path).fileName() == kDsStore;
}

// One level of a folder; a listing that fails is empty. Links are never
// entered, so a link inside the masters folder cannot lead a sweep elsewhere.
QStringList entryNames(const QString &folder, QDir::Filters filters)
{
    return QDir(folder).entryList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks);
}

bool removeTree(const QString &path)
{
    // remove_all removes a symbolic link itself, never what it points to.
    std::error_code error;
    // The error_code overload reports disk errors through its argument instead of throwing. A path
    // that is already gone is no error, so it returns true here.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    return !error;
}

} // namespace

WorkingFolderSweep::Context RetentionSweeps::context(Kept kept)
{
    // workingFolders is not filled here, so refusal() sees only its initial value unless the
    // caller sets it before the sweep.
    WorkingFolderSweep::Context context;
    context.cutoffMinutes = AppPrefs::workingDayCutoffMinutes();
    context.companionRoots = QuilPrintToFileSets::mainImagesFolderRoots();
    context.keptFolders << AppPrefs::appSupportFolder();
    // The masters folder is listed only for sweeps of other folders; a sweep of the masters
    // themselves would otherwise find its own target among the kept ones.
    if (kept == Kept::AppDataAndMasters)
        context.keptFolders << AppPrefs::folderURL(QLatin1String(AppPrefs::kOriginalVideosFolderKey));
    return context;
}

QStringList RetentionSweeps::foldersBesideRecording()
{
    const UserDefaults &defaults = StandardDefaults::shared();
    return {UploadsController::folderPath(QString::fromLatin1(UploadSettings::kForUploadFolderKey), defaults),
            UploadsController::folderPath(QString::fromLatin1(UploadSettings::kDoneFolderKey), defaults)};
}

QStringList RetentionSweeps::foldersBesideDoneUpload(const QString &recordingFolder)
{
    return {UploadsController::folderPath(QString::fromLatin1(UploadSettings::kForUploadFolderKey), StandardDefaults::shared()),
            recordingFolder, AppPrefs::appSubfolder(QLatin1String(AppPrefs::kTrimmedFolderName), AppPrefs::Create::No)};
}

std::optional<QString> RetentionSweeps::refusal(const QString &folder, const WorkingFolderSweep::Context &context)
{
    // The result goes straight into Outcome::skipped, so nullopt is the only answer that lets a
    // sweep go on.
    if (auto reason = SweepGuard::refusal(folder, context.keptFolders, context.workingFolders))
        return QStringLiteral("refused: ") + *reason;
    return std::nullopt;
}

RetentionSweeps::Outcome RetentionSweeps::sweepCustomerMovies(const QString &mastersFolder, const QString &format, int daysToKeep,
                                                              QSet<QString> protectedDayNames,
                                                              const QSet<QString> &namesWaitingForUpload, const QDateTime &now,
                                                              const WorkingFolderSweep::Context &context)
{
    if (daysToKeep < 1)
        return {0, 0, kOff};
    // cleanPath drops a trailing slash and folds ".." by text alone, so the guards and the paths
    // joined below work on the same spelling.
    const auto masters = QDir::cleanPath(mastersFolder);
    if (auto reason = refusal(masters, context))
        return {0, 0, reason};
    if (QuilPrintToFileSets::overlapsAnyRoot(masters, context.companionRoots))
        return {0, 0, kCompanionFolder};

    const auto candidates = entryNames(masters, QDir::Dirs);
    if (!namesWaitingForUpload.isEmpty()) {
        // A day folder still holding a file that waits for upload stays, whatever its age.
        QSet<QString> waiting;
        // Both sides of the comparison go through nameKey, so waiting names and names on disk are
        // matched by key, not by raw spelling.
        for (const auto &name : namesWaitingForUpload)
            waiting.insert(FileSystem::nameKey(name));
        // This has to run before the expired names are picked, since protection works by leaving a
        // name out of that list. The set was passed by value, so the additions stay within this
        // call.
        for (const auto &candidate : candidates) {
            const auto inside = entryNames(masters + u'/' + candidate, QDir::AllEntries);
            if (std::any_of(inside.cbegin(), inside.cend(), [&](const QString &name) { return waiting.contains(FileSystem::nameKey(name)); }))
                protectedDayNames.insert(candidate);
        }
    }

    Outcome outcome;
    const auto expired = expiredDayFolderNames(candidates, format, now, daysToKeep, protectedDayNames, context.cutoffMinutes);
    for (const auto &name : expired) {
        const auto folder = masters + u'/' + name;
        if (QuilPrintToFileSets::isInsideAnyRoot(folder, context.companionRoots))
            continue;
        // Sizes are added up before the removal because nothing is left to measure afterwards.
        // They enter the outcome only when the whole tree went without an error.
        qint64 bytes = 0;
        for (const auto &item : WorkingFolderSweep::listItems(folder))
            bytes += item.size;
        if (removeTree(folder)) {
            ++outcome.deleted;
            outcome.bytes += bytes;
        }
    }
    return outcome;
}

QStringList RetentionSweeps::expiredDayFolderNames(const QStringList &names, const QString &format, const QDateTime &now,
                                                   int daysToKeep, const QSet<QString> &protectedNames, int cutoffMinutes)
{
    // Tested here as well as in sweepCustomerMovies, because this function can be called on its
    // own.
    if (daysToKeep < 1)
        return {};
    const QDateTime threshold = WorkingFolderSweep::workingDayStart(now, cutoffMinutes, daysToKeep);
    QStringList expired;
    for (const auto &name : names) {
        if (protectedNames.contains(name))
            continue;
        std::optional<QDate> day;
        try {
            // A name that gives no date is left alone, so folders an operator made by hand under
            // other names survive.
            day = QuilVideoNaming::dayFolderDate(name, format);
        } catch (const NamingError &) {
            // A pattern the formatter refuses names no folder.
            return {};
        }
        // The comparison is strict: a day whose midnight equals the threshold is kept.
        if (day && day->startOfDay() < threshold)
            expired.append(name);
    }
    return expired;
}

RetentionSweeps::Outcome RetentionSweeps::sweepFolder(const QString &folder, const Picker &pickExpired,
                                                      const WorkingFolderSweep::Context &context)
{
    const auto cleaned = QDir::cleanPath(folder);
    if (auto reason = refusal(cleaned, context))
        return {0, 0, reason};
    if (QuilPrintToFileSets::overlapsAnyRoot(cleaned, context.companionRoots))
        return {0, 0, kCompanionFolder};
    // The closing slash keeps a sibling with a longer name out: for "/v/done" the prefix is
    // "/v/done/", which "/v/done2/a.mov" does not match. The picker is supplied by the caller, so
    // its paths are tested again before deletion.
    const auto prefix = cleaned + u'/';
    Outcome outcome;
    for (const auto &item : pickExpired(WorkingFolderSweep::listItems(cleaned))) {
        if (!item.path.startsWith(prefix) || QuilPrintToFileSets::isInsideAnyRoot(item.path, context.companionRoots))
            continue;
        // unlink takes a file or a link but not a folder, and a file it cannot remove is passed
        // over uncounted while the sweep continues.
        if (::unlink(QFile::encodeName(item.path).constData()) != 0)
            continue;
        // Two movies of 100 bytes and a ".DS_Store" of 6 give 206 bytes but 2 deleted.
        outcome.bytes += item.size;
        if (!isDsStore(item.path))
            ++outcome.deleted;
    }
    // Runs after the deletions so that subfolders they emptied can go too.
    WorkingFolderSweep::removeEmptySubfolders(cleaned, context.companionRoots);
    return outcome;
}

RetentionSweeps::Outcome RetentionSweeps::emptyFolderNow(const QString &folder, const WorkingFolderSweep::Context &context)
{
    // The picker hands back every item whatever its age; the refusal, companion and prefix checks
    // of sweepFolder still apply.
    return sweepFolder(folder, [](const QList<WorkingFolderSweep::Item> &items) { return items; }, context);
}

RetentionSweeps::Measure RetentionSweeps::measureFolder(const QString &folder)
{
    Measure measure;
    for (const auto &item : WorkingFolderSweep::listItems(folder)) {
        if (isDsStore(item.path))
            continue;
        ++measure.files;
        measure.bytes += item.size;
    }
    return measure;
}

QString todayDayFolderURL(const UserDefaults &defaults, const QDateTime &now)
{
    const auto masters = AppPrefs::folderURL(QLatin1String(AppPrefs::kOriginalVideosFolderKey), defaults);
    // Moving the clock back by the cut-off puts the hours after midnight into the day before. With
    // a cut-off of 240 minutes, 02:30 on 10 May becomes 22:30 on 9 May and yields the folder of 9
    // May; 04:00 yields that of 10 May.
    const auto workingDay = now.addSecs(-qint64(AppPrefs::workingDayCutoffMinutes(defaults)) * 60);
    // dailyDateFormat answers only patterns the formatter reads and whose names stay one folder.
    return masters + u'/' + QuilVideoNaming::dayFolderName(workingDay, AppPrefs::dailyDateFormat(defaults), 0);
}

void revealInFinder(const QString &path, bool create)
{
    if (create) {
        try {
            FileSystem::createFolder(path);
        } catch (const PlatformError &) {
            // Shown all the same; the file manager says what is there.
        }
        Workspace::revealFiles({path});
        return;
    }
    const QFileInfo info(path);
    // absolutePath() is the folder that contains the path, so a missing "/m/day" shows "/m". It
    // goes up one level only.
    Workspace::revealFiles({info.exists() ? path : info.absolutePath()});
}

} // namespace quil
