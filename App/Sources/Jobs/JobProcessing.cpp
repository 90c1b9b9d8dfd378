/*
 * Takes a recorded job from its working movie to a saved master with a thumbnail and an upload
 * copy. processJob leads: runPipeline composes into the working folder, saveMaster stages, records
 * and places the result, then the working files go and JobUploads makes its copy. Slow file work
 * runs in the background on copied values, and the coroutines test the cancel token before they
 * carry on. The order of steps lets a stopped job be run again: the master's name is recorded
 * before the file appears under it, and a master found there is not composed again.
 */
#include "Jobs/JobProcessing.h"

#include "Jobs/JobUploads.h"

#include "Common/PipelineProvider.h"
#include "Jobs/StationBus.h"
#include "Common/PlayButtonOverlay.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilVideoCore/DailyFolderManager.h>
#include <QuilVideoCore/QuilVideoNaming.h>
#include <QuilVideoPipelineKit/AVFoundationPipeline.h>
#include <QuilVideoPipelineKit/PipelineError.h>
#include <QuilVideoPipelineKit/PipelineRequest.h>
#include <QuilVideoPipelineKit/ScriptPipeline.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QCoreApplication>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <atomic>

#include <cmath>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

// Stands in for a missing customer ID, in file names as well as in messages.
const QString kNoID = QStringLiteral("NoID");
const QString kThumbnailSuffix = QStringLiteral(".jpg");

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString fileName(const QUrl &url)
{
    return fileName(url.toLocalFile());
}

// False for an empty path and for a folder, so a true answer means a regular file, or a link to
// one.
bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// The outcome is dropped: callers want the name free and do not mind if nothing was there.
void removeQuietly(const QString &path)
{
    QFile::remove(path);
}

// "12.3s": seconds with one decimal, ties to even.
QString elapsedText(std::chrono::nanoseconds elapsed)
{
    // 12.25 s gives 122.5 tenths, which rounds to the even 122 and reads "12.2s".
    const double tenths = std::nearbyint(std::chrono::duration<double>(elapsed).count() * 10.0);
    return QString::number(tenths / 10.0, 'f', 1) + QLatin1Char('s');
}

} // namespace

JobProcessing::JobProcessing(Setup setup, Reports reports, JobUploads &uploads, QObject *lifetime)
    : m_setup(std::move(setup)), m_reports(std::move(reports)), m_uploads(uploads), m_lifetime(lifetime)
{
}

// The hook is optional; without one a checkpoint does nothing. The step names mark the points
// between which a run can be stopped.
void JobProcessing::checkpoint(const char *step) const
{
    if (m_setup.checkpoint)
        m_setup.checkpoint(step);
}

// Each call gives a new name, because eight hex digits of a fresh UUID go into it: "take.mov" may
// become "processed_1a2b3c4d_take.mov". composedLeftovers relies on exactly this shape, so the two
// must change together.
QString JobProcessing::composedOutputPath(const RecordingJob &job) const
{
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(8);
    return m_setup.workingFolder() + QStringLiteral("/processed_") + run + QLatin1Char('_') + fileName(job.featureURL);
}

// Lists the composed files of this job's feature movie that lie in the working folder, whichever
// run wrote them. Nothing is deleted here.
QList<QUrl> JobProcessing::composedLeftovers(const RecordingJob &job) const
{
    const QString name = fileName(job.featureURL);
    QList<QUrl> found;
    // An empty name would match files that belong to no job, such as a bare "processed_".
    if (name.isEmpty())
        return found;
    // "processed_<name>" as older versions wrote it, "processed_<run>_<name>" now; each with its thumbnail.
    const QDir folder(m_setup.workingFolder());
    for (const QString &entry : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (!entry.startsWith(QLatin1String("processed_")))
            continue;
        // The thumbnail suffix comes off first, so a movie and its picture pass the same test.
        const QString movie = entry.endsWith(kThumbnailSuffix) ? entry.chopped(kThumbnailSuffix.size()) : entry;
        const QString rest = movie.mid(int(qstrlen("processed_")));
        // The 9 is the eight run digits and the underscore. For "take.mov" the rest
        // "1a2b3c4d_take.mov" has 17 characters, 9 + 8, and matches; "1a2b3c4d_my_take.mov" ends
        // alike but has 20, so another job's file is left alone.
        const bool ours = rest == name || (rest.size() == 9 + name.size() && rest.at(8) == QLatin1Char('_') && rest.endsWith(name));
        if (ours)
            found << QUrl::fromLocalFile(folder.filePath(entry));
    }
    return found;
}

// Makes a new engine for each composition. It throws when a script is wanted but none is found,
// which processJob reports as a failed job.
std::shared_ptr<const RecordingPipeline> JobProcessing::pipelineFor(const RecordingJob &job)
{
    if (job.scriptPath) {
        // The script to run comes from the setup at this moment; the job's own path only decides
        // that a script is wanted and names it in the error.
        const auto script = m_setup.scriptURL ? m_setup.scriptURL() : std::nullopt;
        if (!script)
            throw PipelineError::scriptNotFound(QUrl::fromLocalFile(*job.scriptPath));
        return std::make_shared<ScriptPipeline>(QUrl::fromLocalFile(*script), PipelineProvider::extraSearchPath());
    }
    std::optional<QUrl> cache;
    // The closing slash makes the URL a folder, so names resolved against it land inside and do
    // not replace its last part.
    if (m_setup.chapterCacheFolder)
        cache = QUrl::fromLocalFile(*m_setup.chapterCacheFolder + QLatin1Char('/'));
    auto pipeline = std::make_shared<AVFoundationPipeline>(cache, m_setup.clock());
    // The engine reports from a worker thread, often; only a new whole percent
    // crosses to the main thread, and only while these jobs still exist.
    auto lastPercent = std::make_shared<std::atomic<int>>(-1);
    pipeline->onProgress = [alive = m_lifetime, report = m_reports.composedPercent, id = job.id,
                            lastPercent](double fraction) {
        // 0.456 and 0.459 both become 45, so the second is dropped. The start value of -1 lets the
        // first 0 through, and the clamp keeps odd fractions within 0 to 100.
        const int percent = std::clamp(int(fraction * 100.0), 0, 100);
        if (lastPercent->exchange(percent) == percent)
            return;
        QMetaObject::invokeMethod(qApp, [alive, report, id, percent] {
            if (alive && report)
                report(id, percent);
        }, Qt::QueuedConnection);
    };
    return pipeline;
}

// --- processJob ---------------------------------------------------------------

QCoro::Task<bool> JobProcessing::processJob(RecordingJob job)
{
    // The answer is true only once the master is saved and its upload copy has not failed. Failure
    // and cancellation both give false, but only a failure is reported through m_reports.failed.
    Log &log = Log::shared();
    // Copied into the coroutine's frame, so the test after a wait needs no member of this object.
    const CancelToken alive = m_setup.alive;
    log.info("jobs", QStringLiteral("Processing ") + job.logLabel() + QStringLiteral(" [") + fileName(job.featureURL) +
                         QStringLiteral("] with ") + job.pipelineDescription);

    QUrl master;
    // Stays empty when the master was already saved; workingFilesOf then searches for leftovers
    // because no exact names are known.
    std::optional<PipelineResult> result;
    // A recorded path alone is not enough: a run may have stopped after recording the name and
    // before placing the file. Then the job is composed again, and saveMaster tries to take the
    // same name.
    if (job.savedMasterPath && fileExists(*job.savedMasterPath)) {
        // Saved by an earlier run: never composed or saved twice.
        master = QUrl::fromLocalFile(*job.savedMasterPath);
        log.info("jobs", job.logLabel() + QStringLiteral(" master already saved [") + fileName(master) +
                             QStringLiteral("] — finishing upload copy / clean-up"));
        // A run stopped between placing the master and its thumbnail left the thumbnail staged.
        QCoro::Task<bool> placing = placeLeftoverThumbnail(master.toLocalFile());
        const bool placed = co_await std::move(placing);
        if (alive.isCancelled())
            co_return false;
        // Without a leftover thumbnail nothing new has appeared, so nothing is announced.
        if (placed)
            announceSavedMaster(master, true);
    } else {
        // C++ allows no co_await inside a catch handler, so the handler only sets this flag and
        // the waiting report follows after it.
        bool failed = false;
        try {
            QCoro::Task<PipelineResult> composing = runPipeline(job, QUrl::fromLocalFile(composedOutputPath(job)));
            result = co_await std::move(composing);
            if (alive.isCancelled())
                co_return false;
            checkpoint("composed");
            QCoro::Task<QUrl> saving = saveMaster(*result, job);
            master = co_await std::move(saving);
        } catch (...) {
            // An error that comes with cancellation is the stop itself, not a failed job, and goes
            // unreported.
            if (alive.isCancelled())
                co_return false;
            reportFailure(job, PipelineError::describe(std::current_exception()));
            failed = true;
        }
        if (failed) {
            QCoro::Task<> noting = m_reports.failed(job);
            co_await std::move(noting);
            co_return false;
        }
        // saveMaster returns an empty URL when cancelled, so this test must come before master is
        // used.
        if (alive.isCancelled())
            co_return false;
    }

    // Only now, with the master in place, may its sources go. The upload copy below is made from
    // the master and does not need them.
    if (job.removeWorkingFiles)
        deleteWorkingFiles(workingFilesOf(job, result), master);
    m_reports.masterSaved(master);

    QCoro::Task<JobUploads::UploadCopyAnswer> copying = m_uploads.uploadCopy(master, job);
    const JobUploads::UploadCopyAnswer copy = co_await std::move(copying);
    if (alive.isCancelled())
        co_return false;
    QString line = QStringLiteral("Saved: ") + fileName(master);
    if (copy.problem)
        line += QStringLiteral(" — UPLOAD COPY FAILED: ") + *copy.problem;
    m_reports.resultText(line);
    // A problem alone only changes the line shown, and the job still counts as done; failed is
    // what keeps it for another try.
    if (copy.failed) {
        // Not done: the ticket holds the saved master, so another try only copies.
        Log::shared().error("jobs", job.logLabel() + QStringLiteral(" kept: its upload copy failed; tried again"));
        QCoro::Task<> noting = m_reports.failed(job);
        co_await std::move(noting);
        co_return false;
    }
    checkpoint("done");
    // Saving, copying and announcing a job free what its take and files took;
    // handed back now, an idle station does not grow with every take.
    QCoro::Task<> trimming = runInBackground([] { ::malloc_trim(0); });
    co_await std::move(trimming);
    co_return true;
}

QList<QUrl> JobProcessing::workingFilesOf(const RecordingJob &job, const std::optional<PipelineResult> &result) const
{
    // These are candidates only. deleteWorkingFiles decides by place and existence which of them
    // really go, so a raw movie outside the working folders may be listed here.
    QList<QUrl> candidates{job.rawURL, job.featureURL};
    if (result) {
        // This run knows its own output names, so the folder need not be searched.
        candidates << result->outputURL;
        if (result->thumbnailURL)
            candidates << *result->thumbnailURL;
    } else {
        // A master saved by an earlier run: what that run's composition left.
        candidates << composedLeftovers(job);
    }
    return candidates;
}

// Tells the failure twice: to the result text with the customer, and to the log with the movie's
// file name as well.
void JobProcessing::reportFailure(const RecordingJob &job, const QString &error)
{
    const QString customer = job.customerID.value_or(kNoID);
    m_reports.resultText(QStringLiteral("Processing failed (") + customer + QStringLiteral("): ") + error);
    Log::shared().error("camera", QStringLiteral("Processing failed [") + fileName(job.featureURL) + QStringLiteral("] for [") +
                                      customer + QStringLiteral("]: ") + error);
}

// Deletes a candidate only if it is a regular file below the working folder or the trimmed folder,
// and is not the movie to keep. A failed deletion is logged and does not stop the others.
void JobProcessing::deleteWorkingFiles(const QList<QUrl> &candidates, const QUrl &keep)
{
    Log &log = Log::shared();
    // The slash at the end keeps "/work" from matching "/workshop/a.mov".
    QStringList prefixes{QDir::cleanPath(m_setup.workingFolder()) + QLatin1Char('/')};
    if (m_setup.trimmedFolder) {
        QDir().mkpath(*m_setup.trimmedFolder);
        prefixes << QDir::cleanPath(*m_setup.trimmedFolder) + QLatin1Char('/');
    }
    const QString kept = QDir::cleanPath(keep.toLocalFile());
    QSet<QString> seen;
    for (const QUrl &candidate : candidates) {
        if (!candidate.isLocalFile())
            continue;
        // Cleaned before the prefix test: "/work/../other/a.mov" becomes "/other/a.mov" and so
        // counts as outside "/work/".
        const QString path = QDir::cleanPath(candidate.toLocalFile());
        if (seen.contains(path))
            continue;
        seen.insert(path);
        const bool inWorkingFolder =
            std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString &prefix) { return path.startsWith(prefix); });
        // A missing file is passed over without a log line, so cleaning up a second time after a
        // stop stays quiet.
        if (!inWorkingFolder || path == kept || !QFileInfo(path).isFile())
            continue;
        QFile file(path);
        if (file.remove())
            log.info("camera", QStringLiteral("Deleted working movie [") + fileName(path) + QLatin1Char(']'));
        else
            log.error("camera", QStringLiteral("Could not delete working movie [") + fileName(path) + QStringLiteral("]: ") +
                                    file.errorString());
    }
}

// --- runPipeline ----------------------------------------------------------------

QCoro::Task<PipelineResult> JobProcessing::runPipeline(RecordingJob job, QUrl outputURL)
{
    // Tested before anything is removed, so a job without its input leaves the earlier files as
    // they are.
    if (!fileExists(job.featureURL.toLocalFile()))
        throw PipelineError::inputNotFound(job.featureURL);
    // What earlier compositions of this job left goes; a writer that may
    // still hold one of them writes to a name this composition never uses.
    for (const QUrl &leftover : composedLeftovers(job))
        removeQuietly(leftover.toLocalFile());
    removeQuietly(outputURL.toLocalFile());
    // May throw for a missing script; the exception passes through this coroutine to processJob.
    const std::shared_ptr<const RecordingPipeline> pipeline = pipelineFor(job);

    std::optional<QUrl> intro;
    // A path is handed on even if its file is missing; the check below only decides about the
    // notice.
    if (job.introPath)
        intro = QUrl::fromLocalFile(*job.introPath);
    std::optional<QUrl> outro;
    if (job.outroPath)
        outro = QUrl::fromLocalFile(*job.outroPath);
    // A master without its lead-in or lead-out is still a master, but someone
    // should hear of it: once per job, not at every try.
    if (!m_chapterNoticeGiven.contains(job.id)) {
        QStringList missing;
        if (!job.introPath || !fileExists(*job.introPath))
            missing << QStringLiteral("lead-in (Chapter1)") + (job.introPath ? QStringLiteral(" ") + *job.introPath : QString());
        if (!job.outroPath || !fileExists(*job.outroPath))
            missing << QStringLiteral("lead-out (Chapter3)") + (job.outroPath ? QStringLiteral(" ") + *job.outroPath : QString());
        if (!missing.isEmpty()) {
            // Noted only when something was missing, so a chapter that disappears between two
            // tries is still reported.
            m_chapterNoticeGiven.insert(job.id);
            Log::shared().error("pipeline", job.logLabel() + QStringLiteral(" composed without its ") +
                                                missing.join(QStringLiteral(" and ")) + QStringLiteral(": chapter not found"));
        }
    }
    std::optional<QSizeF> size;
    // Both sides are needed; a width or a height alone leaves the size unset.
    if (job.outputWidth && job.outputHeight)
        size = QSizeF(*job.outputWidth, *job.outputHeight);
    PipelineRequest request(job.featureURL, outputURL, job.thumbnailTimestamp, intro, outro, size, 30, 28,
                            QStringLiteral("superfast"), std::nullopt, false, 0, 0.4);

    Clock &clock = m_setup.clock();
    // Steady time, so a change of the system clock during the composition does not distort the
    // logged duration.
    const auto started = clock.steadyNow();
    // The engine does its media work off the main thread and resumes here.
    QCoro::Task<PipelineResult> composing = pipeline->process(std::move(request), m_setup.alive);
    PipelineResult result = co_await std::move(composing);
    Log::shared().info("pipeline", QLatin1Char('[') + job.pipelineDescription + QStringLiteral("] composed ") +
                                       fileName(job.featureURL) + QStringLiteral(" in ") +
                                       elapsedText(clock.steadyNow() - started));
    // A failed thumbnail does not fail the composition: the movie goes on and is saved without
    // one.
    if (result.thumbnailError)
        Log::shared().error("camera", QStringLiteral("Pipeline thumbnail failed: ") + *result.thumbnailError);
    co_return result;
}

// --- saveMaster -----------------------------------------------------------------

QCoro::Task<QUrl> JobProcessing::saveMaster(PipelineResult result, RecordingJob job)
{
    // Settles the master's name, stages the files, records the name, then places and announces
    // them. A cancelled run returns an empty URL; any other failure throws.
    const CancelToken alive = m_setup.alive;
    QString extension = QFileInfo(result.outputURL.toLocalFile()).suffix();
    if (extension.isEmpty())
        extension = QuilVideoNaming::movieExtension;
    const QString customer = job.customerID.value_or(kNoID);

    DailyFolderManager days(job.mastersRootPath, QuilVideoNaming::defaultDayFolderFormat);
    QString master;
    if (job.savedMasterPath) {
        // This job claimed that name before a stop: it takes it again rather
        // than leave a second master of the same take under the next number.
        QCoro::Task<QString> finding = days.folderURL(job.dayFolderName);
        const QString dayFolder = co_await std::move(finding);
        // The claimed name is taken again only in the job's own day folder and only while nothing
        // lies there. Otherwise master stays empty and a name is chosen below.
        if (QDir::cleanPath(folderOf(*job.savedMasterPath)) == QDir::cleanPath(dayFolder) &&
            !QFileInfo::exists(*job.savedMasterPath)) {
            // The folder must exist before the staged files can be renamed into it.
            auto creating = runInBackground([dayFolder] { FileSystem::createFolder(dayFolder); });
            co_await std::move(creating);
            master = QDir::cleanPath(*job.savedMasterPath);
        }
    }
    if (master.isEmpty()) {
        // This choice must agree with the placement further down: the first take's name may be in
        // use already and is then replaced.
        const auto take = job.overwrite ? DailyFolderManager::Overwrite::FirstTake : DailyFolderManager::Overwrite::NextFreeTake;
        QCoro::Task<QString> naming = days.nextMovieURL(customer, extension, take, job.dayFolderName);
        master = co_await std::move(naming);
    }
    if (alive.isCancelled())
        co_return QUrl();

    // What the background work needs is gathered into locals, so its lambda captures values and
    // not this object.
    const QString working = m_setup.workingFolder();
    const QString output = result.outputURL.toLocalFile();
    std::optional<QString> engineThumbnail;
    if (result.thumbnailURL)
        engineThumbnail = result.thumbnailURL->toLocalFile();
    const std::optional<QString> playButton = PlayButtonOverlay::pictureURL();
    auto staging = runInBackground([master, working, output, engineThumbnail, playButton] {
        return stageMasterFiles(master, working, output, engineThumbnail, playButton);
    });
    const StagedFiles staged = co_await std::move(staging);
    if (alive.isCancelled())
        co_return QUrl();
    checkpoint("staged");

    // The name goes into the ticket before the master appears under it: a stop
    // in between brings this job back onto the same name.
    QCoro::Task<> recording = m_setup.recordSavedMaster(job.id, master);
    // If placing fails after this, the recorded path has no file behind it, and the next try
    // composes again.
    co_await std::move(recording);
    if (alive.isCancelled())
        co_return QUrl();
    checkpoint("masterRecorded");

    // A new name refuses to replace a file that has appeared there since the name was chosen.
    const Placement placement = job.overwrite ? Placement::Overwrite : Placement::NewName;
    // Copied for the background work, which calls it between the two renames, so the hook must
    // bear being called from there.
    auto hook = m_setup.checkpoint;
    auto placing = runInBackground([staged, master, placement, hook] { return placeMasterFiles(staged, master, placement, hook); });
    const bool thumbnailInPlace = co_await std::move(placing);
    if (alive.isCancelled())
        co_return QUrl();
    const QUrl masterURL = QUrl::fromLocalFile(master);
    announceSavedMaster(masterURL, thumbnailInPlace);
    checkpoint("announced");
    co_return masterURL;
}

QCoro::Task<bool> JobProcessing::placeLeftoverThumbnail(QString master)
{
    // The staged name follows from the master and the working folder alone, so a later run finds
    // the file without any record of it. The result is false if nothing was staged or the rename
    // failed.
    const QString working = m_setup.workingFolder();
    auto placing = runInBackground([master, working] {
        const QString thumbnail = master + kThumbnailSuffix;
        const StagedFiles staged = stagingNames(master, working);
        // Staged for this master only (every run that stages a name first
        // clears what lies there), so it replaces an older thumbnail.
        if (!fileExists(staged.thumbnail))
            return false;
        try {
            FileSystem::rename(staged.thumbnail, thumbnail, FileSystem::Overwrite::Replace);
        } catch (const PlatformError &error) {
            Log::shared().error("camera", QStringLiteral("Could not place the staged thumbnail of [") + fileName(master) +
                                              QStringLiteral("]: ") + error.description());
            return false;
        }
        return true;
    });
    co_return co_await std::move(placing);
}

// --- Placing the files ------------------------------------------------------------

JobProcessing::StagedFiles JobProcessing::stagingNames(const QString &master, const QString &workingFolder)
{
    const QString dayFolder = folderOf(master);
    // A rename cannot cross volumes, and only within one does it replace a file in a single step.
    // The day folder itself is used when the working folder lies elsewhere.
    const QString staging = sameVolume(workingFolder, dayFolder) ? workingFolder : dayFolder;
    const QString name = fileName(master);
    StagedFiles staged;
    // For "A.mov" staged in "/work" the names are "/work/.A.mov.part" and "/work/.A.mov.jpg.part";
    // the leading dot hides them while they are unfinished.
    staged.master = staging + QStringLiteral("/.") + name + QStringLiteral(".part");
    staged.thumbnail = staging + QStringLiteral("/.") + name + kThumbnailSuffix + QStringLiteral(".part");
    return staged;
}

JobProcessing::StagedFiles JobProcessing::stageMasterFiles(const QString &master, const QString &workingFolder,
                                                           const QString &composedOutput,
                                                           const std::optional<QString> &engineThumbnail,
                                                           const std::optional<QString> &playButton)
{
    // Prepares both files under their staging names without touching the master's own. Failing to
    // stage the movie throws; failing to stage the thumbnail is only logged.
    StagedFiles staged = stagingNames(master, workingFolder);
    // Leftovers of a stopped run.
    removeQuietly(staged.master);
    removeQuietly(staged.thumbnail);
    // The link needs a free name, hence the removal above. Afterwards both names share one file,
    // so deleting the composed output later leaves the master whole.
    try {
        // The composed output lies in the working folder: on the day folder's
        // volume a second name for it costs nothing, where a copy costs as
        // much as writing the movie again. Elsewhere it is copied.
        if (::link(QFile::encodeName(composedOutput).constData(), QFile::encodeName(staged.master).constData()) != 0)
            FileSystem::copy(composedOutput, staged.master, FileSystem::Overwrite::Replace);
    } catch (...) {
        removeQuietly(staged.master);
        removeQuietly(staged.thumbnail);
        throw;
    }
    if (engineThumbnail) {
        try {
            // Copied and never linked, because the play button is drawn into this file and would
            // otherwise change the engine's picture too.
            FileSystem::copy(*engineThumbnail, staged.thumbnail, FileSystem::Overwrite::Replace);
            // The picture without its button is still the movie's thumbnail.
            PlayButtonOverlay::overlayPlayButton(staged.thumbnail, playButton);
            // Set last, so a failed copy leaves it false and placeMasterFiles does not look for
            // the file.
            staged.thumbnailStaged = true;
        } catch (const PlatformError &error) {
            Log::shared().error("camera", QStringLiteral("Could not stage the thumbnail of [") + fileName(master) +
                                              QStringLiteral("]: ") + error.description());
            removeQuietly(staged.thumbnail);
        }
    }
    return staged;
}

bool JobProcessing::placeMasterFiles(const StagedFiles &staged, const QString &master, Placement placement,
                                     const std::function<void(const char *)> &checkpoint)
{
    // The suffix is added to the full name: "A.mov" gets "A.mov.jpg".
    const QString thumbnail = master + kThumbnailSuffix;
    try {
        // Over the old master in one step: until then the old pair stays whole.
        FileSystem::rename(staged.master, master,
                           placement == Placement::Overwrite ? FileSystem::Overwrite::Replace : FileSystem::Overwrite::Refuse);
    } catch (...) {
        // The composed output still exists under its own name, so dropping the staged files loses
        // nothing that cannot be staged again.
        removeQuietly(staged.master);
        removeQuietly(staged.thumbnail);
        throw;
    }
    if (checkpoint)
        checkpoint("masterPlaced");
    if (staged.thumbnailStaged) {
        try {
            FileSystem::rename(staged.thumbnail, thumbnail, FileSystem::Overwrite::Replace);
        } catch (const PlatformError &error) {
            Log::shared().error("camera", QStringLiteral("Could not place the thumbnail of [") + fileName(master) +
                                              QStringLiteral("]: ") + error.description());
            removeQuietly(staged.thumbnail);
            // After an overwrite the old picture may still lie here; no thumbnail is better than
            // one of the replaced movie.
            removeQuietly(thumbnail);
        }
    } else {
        // Whatever lies there shows another movie, never this one.
        removeQuietly(thumbnail);
    }
    if (checkpoint)
        checkpoint("thumbnailPlaced");
    // Asked of the disk, so the answer covers every branch above.
    return fileExists(thumbnail);
}

bool JobProcessing::saveMasterFiles(const QString &master, const QString &workingFolder, const QString &composedOutput,
                                    const std::optional<QString> &engineThumbnail,
                                    const std::optional<QString> &playButton, Placement placement)
{
    // Stages and places in one go, with no checkpoint and no recording of the name in between.
    return placeMasterFiles(stageMasterFiles(master, workingFolder, composedOutput, engineThumbnail, playButton), master,
                            placement);
}

bool JobProcessing::sameVolume(const QString &a, const QString &b)
{
    struct stat first{};
    struct stat second{};
    // If either path cannot be examined the answer is false, which sends stagingNames to the day
    // folder, where the final rename stays on one volume.
    if (::stat(QFile::encodeName(a).constData(), &first) != 0 || ::stat(QFile::encodeName(b).constData(), &second) != 0)
        return false;
    return first.st_dev == second.st_dev;
}

// --- Announcing ---------------------------------------------------------------------

void JobProcessing::announceSavedMaster(const QUrl &master, bool thumbnailInPlace)
{
    // Both messages below tell of a finished thumbnail, so without one the bus hears nothing and
    // only the log notes the master.
    if (!thumbnailInPlace) {
        Log::shared().error("camera", QStringLiteral("Saved master WITHOUT thumbnail [") + master.toLocalFile() + QLatin1Char(']'));
        return;
    }
    Log::shared().info("camera", QStringLiteral("Saved master + thumbnail [") + fileName(master) + QLatin1Char(']'));
    StationBus::post(m_setup.bus(), m_setup.defaults(), QStringLiteral("statusMovieThumbnailCreated"));
    StationBus::postNotice(m_setup.bus(), m_setup.defaults(), QStringLiteral("NotificationQuilVideoThumbnailCompleted"));
}

} // namespace quil
