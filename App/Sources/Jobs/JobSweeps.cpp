/*
 * Deletes old files in three sweeps, run one after another: expired working files, then old
 * customer day folders, then finished uploads. Each sweep reads settings and clock on the calling
 * thread (the first two also what queued jobs still need), hands copies to a background task, and
 * logs the outcome when it resumes. The launch run then starts a loop that wakes about hourly or
 * sooner and repeats the sweeps once the working day's name changes. A cancelled token means the
 * owner may be gone, so it is checked before members are used again after a wait.
 */
#include "Jobs/JobSweeps.h"

#include "Jobs/RetentionSweeps.h"
#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"
#include "Uploads/UploadsController.h"
#include "Uploads/WorkingFolderSweep.h"
#include "Common/UploadSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace quil {

namespace {

using namespace std::chrono_literals;

const QString kForUploadKey = QString::fromLatin1(UploadSettings::kForUploadFolderKey);
const QString kDoneFolderKey = QString::fromLatin1(UploadSettings::kDoneFolderKey);

// Decimal megabytes with one digit: 2340000 bytes gives "2.3", and 40000 bytes gives "0.0", so a
// small deletion can log as nothing freed.
QString megabytes(qint64 bytes)
{
    return QString::asprintf("%.1f", double(bytes) / 1000000.0);
}

// Adds the job's raw and feature files as cleaned absolute or relative paths, the form used for
// every protected path, so two spellings of one file make one entry. An empty or remote URL is not
// a local file and is passed over; otherwise an empty path would land in the set.
void addJobFiles(QSet<QString> &paths, const RecordingJob &job)
{
    for (const QUrl &url : {job.rawURL, job.featureURL}) {
        if (url.isLocalFile())
            paths.insert(QDir::cleanPath(url.toLocalFile()));
    }
}

// The composing script works in a hidden ".lumeWard.*" folder beside its
// output, and removes it when it ends. One last changed before `startedAt`
// belongs to a composition of an earlier run: a script is killed with the
// application that ran it (its whole process group goes), so no one uses the
// folder any more. Answers how many such folders went.
int removeDeadScriptWorkFolders(const QString &folder, const QDateTime &startedAt)
{
    int removed = 0;
    const QDir dir(folder);
    // Names starting with a dot are listed only with the Hidden flag. Links are left out, so a
    // link with a matching name is never taken for a work folder.
    const QStringList names = dir.entryList({QStringLiteral(".lumeWard.*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QFileInfo info(dir.filePath(name));
        if (info.lastModified() >= startedAt)
            continue; // a composition of this run, still writing there
        // False when something inside could not be removed. Such a folder is not counted and is
        // tried again at the next sweep.
        if (QDir(info.filePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

// Sums field by field, so a counter added to the outcome must be added here too or it is lost from
// the logged totals.
WorkingFolderSweep::Outcome adding(WorkingFolderSweep::Outcome total, const WorkingFolderSweep::Outcome &more)
{
    total.deleted += more.deleted;
    total.bytes += more.bytes;
    total.kept += more.kept;
    total.failed += more.failed;
    total.foldersRemoved += more.foldersRemoved;
    return total;
}

} // namespace

JobSweeps::JobSweeps(Setup setup) : m_setup(std::move(setup))
{
}

// A cancelled run returns normally rather than throwing, so the token must be looked at here
// before the rollover loop is started on a member.
QCoro::Task<> JobSweeps::sweepAfterStart(CancelToken token)
{
    co_await runSweeps(QStringLiteral("launch"), token);
    if (!token.isCancelled())
        startRolloverTask();
}

QCoro::Task<> JobSweeps::runSweeps(QString reason, CancelToken token)
{
    // One after another, never together.
    co_await workingFolderSweep(reason);
    // The next sweep reads the setup again, which may no longer exist once the token is cancelled.
    if (token.isCancelled())
        co_return;
    co_await customerMoviesSweep(reason);
    if (token.isCancelled())
        co_return;
    co_await doneUploadSweep(reason);
}

// Clears the store folder, the trimmed folder and the chapter cache of expired files. Files of
// recordings and of jobs in processing, waiting or failed are collected first and passed along as
// protected.
QCoro::Task<> JobSweeps::workingFolderSweep(QString reason)
{
    const JobsInHand inHand = m_setup.jobsInHand();
    QSet<QString> protectedPaths;
    for (const auto &path : inHand.recordingPaths)
        protectedPaths.insert(QDir::cleanPath(path));
    if (inHand.snapshot.processing)
        addJobFiles(protectedPaths, *inHand.snapshot.processing);
    for (const RecordingJob &job : inHand.snapshot.waiting)
        addJobFiles(protectedPaths, job);
    // A failed job is tried again: its trimmed cut must still be there.
    for (const RecordingJob &job : inHand.snapshot.failed)
        addJobFiles(protectedPaths, job);

    // Trimmed takes pile up like raw ones; the same rule clears both working folders.
    const QStringList folders{m_setup.storeFolder, AppPrefs::appSubfolder(QLatin1String(AppPrefs::kTrimmedFolderName))};
    const int days = AppPrefs::keepWorkingFilesDays();
    auto context = RetentionSweeps::context(RetentionSweeps::Kept::AppDataAndMasters);
    context.workingFolders = RetentionSweeps::foldersBesideRecording();
    const QDateTime now = m_setup.clock().now();
    const QString head = QStringLiteral("Working folder sweep (%1, keep %2 day(s))").arg(reason).arg(days);
    // All folders are checked before anything is deleted: one refusal ends the whole sweep,
    // including the work folders and the chapter cache.
    for (const auto &folder : folders) {
        if (const auto refusal = RetentionSweeps::refusal(folder, context)) {
            // Both texts go in with a single call, so a percent sign followed by a digit in the
            // refusal is not taken for a placeholder.
            Log::shared().info("camera", QStringLiteral("Working folder sweep (%1): skipped — %2").arg(reason, *refusal));
            co_return;
        }
    }

    // A composition killed part-way leaves its temporaries in the chapter
    // cache; only the next built-in composition would clear them otherwise.
    const std::optional<QString> cache = m_setup.chapterCacheFolder;
    // The age limit for the cache: a younger temporary may belong to a composition still running.
    const QDateTime leftoversBefore = now.addSecs(-std::chrono::seconds(FileSystem::kTemporaryLifetime).count());
    // Nothing of this object is touched after the await: the manager may go meanwhile.
    auto sweeping = [folders, protectedPaths, now, days, context, cache, leftoversBefore, store = m_setup.storeFolder,
                     startedAt = m_startedAt] {
        // Only the store folder is searched for these, and the start time decides, not the number
        // of days to keep.
        const int workFolders = removeDeadScriptWorkFolders(store, startedAt);
        WorkingFolderSweep::Outcome total;
        for (const auto &folder : folders)
            total = adding(total, WorkingFolderSweep::sweep(folder, protectedPaths, now, days, context));
        // The cache is optional and may not have been made yet; then the totals cover the two
        // working folders alone.
        if (cache && QFileInfo(*cache).isDir()) {
            const auto leftover = [](const QString &name) {
                return FileSystem::isTemporaryName(name) || name.startsWith(QLatin1String("feature-"));
            };
            total = adding(total, WorkingFolderSweep::sweepLeftovers({*cache}, leftover, leftoversBefore));
        }
        return std::pair(total, workFolders);
    };
    const auto [outcome, workFolders] = co_await runInBackground(std::move(sweeping));

    // The arguments fill only this literal, before the head is put in front of it. The protected
    // figure counts the paths collected above, not files found on disk, so a job can add two.
    QString line = head + QStringLiteral(": deleted %1 file(s), %2 MB freed, kept %3, %4 protected")
                              .arg(outcome.deleted)
                              .arg(megabytes(outcome.bytes))
                              .arg(outcome.kept)
                              .arg(protectedPaths.size());
    if (outcome.failed > 0)
        line += QStringLiteral(", %1 could not be deleted").arg(outcome.failed);
    if (outcome.foldersRemoved > 0)
        line += QStringLiteral(", %1 empty folder(s) removed").arg(outcome.foldersRemoved);
    if (workFolders > 0)
        line += QStringLiteral(", %1 work folder(s) of killed compositions removed").arg(workFolders);
    Log::shared().info("camera", line);
}

// Deletes day folders older than the setting from the masters folder, sparing days that a queued
// job belongs to and passing along the names of files still waiting for upload.
QCoro::Task<> JobSweeps::customerMoviesSweep(QString reason)
{
    const int days = AppPrefs::keepCustomerMovieDays();
    const QString masters = AppPrefs::folderURL(QLatin1String(AppPrefs::kOriginalVideosFolderKey));
    const QString mastersKey = QDir::cleanPath(masters);
    QSet<QString> protectedDays;
    // A day is protected by folder name alone, so only jobs saving under the present masters
    // folder count. A job queued under a different root would otherwise shield a day of the same
    // name here. Both roots are cleaned first, so a trailing slash makes no difference.
    const auto protectJob = [&](const RecordingJob &job) {
        if (QDir::cleanPath(job.mastersRootPath) == mastersKey)
            protectedDays.insert(job.dayFolderName);
    };
    const VideoJobQueue::Snapshot &snapshot = m_setup.jobsInHand().snapshot;
    if (snapshot.processing)
        protectJob(*snapshot.processing);
    for (const RecordingJob &job : snapshot.waiting)
        protectJob(job);
    for (const RecordingJob &job : snapshot.failed)
        protectJob(job);
    const QString forUpload = UploadsController::folderPath(kForUploadKey, StandardDefaults::shared());
    const QString format = AppPrefs::dailyDateFormat();
    // The masters folder is itself swept here, so unlike in the other two sweeps the context is
    // asked for the app data alone.
    const auto context = RetentionSweeps::context(RetentionSweeps::Kept::AppData);
    const QDateTime now = m_setup.clock().now();

    auto sweeping = [masters, format, days, protectedDays, forUpload, now, context] {
        // Bare file names, without folders, listed in the background because reading the folder
        // may be slow.
        QSet<QString> waiting;
        for (const auto &item : WorkingFolderSweep::listItems(forUpload))
            waiting.insert(QFileInfo(item.path).fileName());
        return RetentionSweeps::sweepCustomerMovies(masters, format, days, protectedDays, waiting, now, context);
    };
    const RetentionSweeps::Outcome outcome = co_await runInBackground(std::move(sweeping));

    if (outcome.skipped) {
        Log::shared().info("camera", QStringLiteral("Customer Movies sweep (%1): skipped — %2").arg(reason, *outcome.skipped));
        co_return;
    }
    Log::shared().info("camera", QStringLiteral("Customer Movies sweep (%1, older than %2 day(s)): deleted %3 day folder(s), "
                                                "%4 MB freed, %5 day(s) protected by queued jobs")
                                     .arg(reason)
                                     .arg(days)
                                     .arg(outcome.deleted)
                                     .arg(megabytes(outcome.bytes))
                                     .arg(protectedDays.size()));
}

QCoro::Task<> JobSweeps::doneUploadSweep(QString reason)
{
    const int days = UploadsController::deleteDoneAfterDays(StandardDefaults::shared());
    const QString folder = UploadsController::folderPath(kDoneFolderKey, StandardDefaults::shared());
    auto context = RetentionSweeps::context(RetentionSweeps::Kept::AppDataAndMasters);
    context.workingFolders = RetentionSweeps::foldersBesideDoneUpload(m_setup.storeFolder);
    const QDateTime now = m_setup.clock().now();

    auto sweeping = [folder, days, now, context] {
        // A setting below 1 turns the sweep off; the outcome carries a reason and is logged as
        // skipped.
        if (days < 1)
            return RetentionSweeps::Outcome{0, 0, RetentionSweeps::kOff};
        // The setting counts today as one of the days kept.
        const auto pick = [now, days, cutoff = context.cutoffMinutes](const QList<WorkingFolderSweep::Item> &items) {
            // With a setting of 3, 2 is passed: today and the two days before it stay. A setting
            // of 1 passes 0.
            return WorkingFolderSweep::expiredItems(items, {}, now, days - 1, cutoff);
        };
        return RetentionSweeps::sweepFolder(folder, pick, context);
    };
    const RetentionSweeps::Outcome outcome = co_await runInBackground(std::move(sweeping));

    if (outcome.skipped) {
        Log::shared().info("upload", QStringLiteral("doneUpload sweep (%1): skipped — %2").arg(reason, *outcome.skipped));
        co_return;
    }
    Log::shared().info("upload", QStringLiteral("doneUpload sweep (%1, keep %2 day(s)): deleted %3 file(s), %4 MB freed")
                                     .arg(reason)
                                     .arg(days)
                                     .arg(outcome.deleted)
                                     .arg(megabytes(outcome.bytes)));
    // The station's list is reloaded only when files went, since it would otherwise be unchanged
    // by this sweep.
    if (outcome.deleted > 0)
        UploadsController::shared().station().reloadDoneList(true);
}

// Starts the loop at most once, however often the launch sweep runs. The loop gets the token of
// its own task, not the one given to the launch sweep.
void JobSweeps::startRolloverTask()
{
    if (m_rolloverStarted)
        return;
    m_rolloverStarted = true;
    m_rolloverTask.start([this](CancelToken token) { return runRollover(std::move(token)); });
}

// Answers how long to sleep before looking at the day again, from 6 to 3605 seconds. The cap of an
// hour lets the loop notice a changed clock or cutoff; the 5 extra seconds make it wake after the
// turn, not just before.
std::chrono::seconds JobSweeps::rolloverSleep(const QDateTime &now, int cutoffMinutes)
{
    // The coming turn of the day. With a cutoff of 240 minutes and a day starting at midnight on
    // the 10th, it is 04:00 on the 11th. At 01:00 that night the wait is 10800 seconds, capped to
    // 3605; at 03:59:50 it is 10, giving 15.
    const QDateTime next = WorkingFolderSweep::workingDayStart(now, cutoffMinutes).addSecs(qint64(cutoffMinutes) * 60 + 86400);
    // Zero or negative when the turn is due or past; the short fixed sleep then keeps the loop
    // from spinning.
    const qint64 wait = now.secsTo(next);
    if (wait <= 1)
        return 6s;
    return std::chrono::seconds(std::min<qint64>(wait, 3600) + 5);
}

// Shifts the time back by the cutoff before naming the day: with 240 minutes, 03:00 on the 11th
// counts as 23:00 on the 10th, and the name changes at 04:00.
QString JobSweeps::workingDayName() const
{
    const QDateTime now = m_setup.clock().now();
    return QuilVideoNaming::dayFolderName(now.addSecs(-qint64(AppPrefs::workingDayCutoffMinutes()) * 60),
                                          AppPrefs::dailyDateFormat(), 0);
}

QCoro::Task<> JobSweeps::runRollover(CancelToken token)
{
    const QString rollover = QStringLiteral("working-day rollover");
    // The launch sweeps have just covered the present day, so the loop starts from its name and
    // waits for the next.
    QString last = workingDayName();
    while (!token.isCancelled()) {
        // Clock and cutoff are read afresh each round, so a changed setting takes effect after at
        // most one sleep.
        const auto wait = rolloverSleep(m_setup.clock().now(), AppPrefs::workingDayCutoffMinutes());
        try {
            co_await m_setup.clock().sleep(wait, token);
        } catch (const CancellationError &) {
            co_return; // the manager is going
        }
        const QString name = workingDayName();
        if (name == last)
            continue;
        co_await runSweeps(rollover, token);
        // Keeps the name read before the sweeps. Should the day turn while they run, the next
        // round still sees a difference and sweeps again.
        last = name;
    }
}

} // namespace quil
