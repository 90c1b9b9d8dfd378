#pragma once

#include <QuilPlatform/CancelToken.h>
#include <QuilVideoCore/RecordingJob.h>
#include <QuilVideoPipelineKit/PipelineResult.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quil {

class Clock;
class DistributedNotificationCenter;
class JobUploads;
class RecordingPipeline;
class UserDefaults;

// The job manager's processing step: composes a take into a master with its
// thumbnail in the customer's day folder, announces it, cleans up the working
// files and has the upload copy made. Owned by the job manager; main thread
// only, the media and file work runs off it.
class JobProcessing {
public:
    struct Setup {
        std::function<QString()> workingFolder;     // "Recording", made when missing
        std::optional<QString> trimmedFolder;      // "Trimmed", also cleaned up
        std::optional<QString> chapterCacheFolder; // the built-in engine's conformed chapters
        // The composing script the script engine runs (never a ticket's).
        std::function<std::optional<QString>()> scriptURL;
        std::function<Clock &()> clock;
        std::function<UserDefaults &()> defaults;
        std::function<DistributedNotificationCenter &()> bus;
        // The job manager's named steps; possibly called off the main thread.
        std::function<void(const char *step)> checkpoint;
        // Cancelled when the manager goes: work that resumes then does nothing more.
        CancelToken alive;
        // Writes the master's name into the job's ticket.
        std::function<QCoro::Task<>(QUuid job, QString master)> recordSavedMaster;
    };

    // What the manager hears of the work, each only while `lifetime` exists.
    struct Reports {
        std::function<void(const QUrl &master)> masterSaved;
        std::function<void(const QString &line)> resultText;
        // The whole percent composed of the job in hand, where its engine reports one.
        std::function<void(const QUuid &job, int percent)> composedPercent;
        // A job failed: the manager notes it for its retries.
        std::function<QCoro::Task<>(RecordingJob job)> failed;
    };

    JobProcessing(Setup setup, Reports reports, JobUploads &uploads, QObject *lifetime);

    // Composes, saves, announces, records, cleans up and copies one job.
    // Answers false when the job failed (its take is kept for a retry).
    QCoro::Task<bool> processJob(RecordingJob job);
    QCoro::Task<PipelineResult> runPipeline(RecordingJob job, QUrl outputURL);
    QCoro::Task<QUrl> saveMaster(PipelineResult result, RecordingJob job);
    void announceSavedMaster(const QUrl &master, bool thumbnailInPlace);
    // Removes those of `candidates` that lie in the working folders, except `keep`.
    void deleteWorkingFiles(const QList<QUrl> &candidates, const QUrl &keep);

    // How the master reaches its final name: a new take never replaces
    // anything; the overwrite of a customer's first take is renamed over it,
    // so the old pair stays whole until the new master is in place.
    enum class Placement { NewName, Overwrite };
    // The master and thumbnail under their hidden staging names, complete.
    struct StagedFiles {
        QString master;
        QString thumbnail;
        bool thumbnailStaged = false;
    };
    // Where a master's files are staged: the working folder when it shares
    // the day folder's volume, else the day folder; hidden "." + name + ".part".
    static StagedFiles stagingNames(const QString &master, const QString &workingFolder);
    // Blocking. Copies the composed output and the engine's thumbnail (with
    // the play-button picture `playButton` drawn on it) to their staging
    // names; throws on a failed master copy, after removing both staged files.
    // The picture is looked up beforehand, on the main thread (the kiosk art
    // reads the settings).
    static StagedFiles stageMasterFiles(const QString &master, const QString &workingFolder,
                                        const QString &composedOutput, const std::optional<QString> &engineThumbnail,
                                        const std::optional<QString> &playButton);
    // Blocking. Renames the staged files into place, master first; answers
    // whether the thumbnail is in place; throws when the master cannot be placed.
    static bool placeMasterFiles(const StagedFiles &staged, const QString &master, Placement placement,
                                 const std::function<void(const char *)> &checkpoint = {});
    // Both steps in one, for a master whose name need not be recorded first.
    static bool saveMasterFiles(const QString &master, const QString &workingFolder, const QString &composedOutput,
                                const std::optional<QString> &engineThumbnail, const std::optional<QString> &playButton,
                                Placement placement);
    static bool sameVolume(const QString &a, const QString &b);

private:
    std::shared_ptr<const RecordingPipeline> pipelineFor(const RecordingJob &job);
    QCoro::Task<bool> placeLeftoverThumbnail(QString master);
    void reportFailure(const RecordingJob &job, const QString &error);
    QList<QUrl> workingFilesOf(const RecordingJob &job, const std::optional<PipelineResult> &result) const;
    // A name of its own for each composition: a writer a killed run left
    // behind can never write over (or rename onto) this run's output.
    QString composedOutputPath(const RecordingJob &job) const;
    // What earlier compositions of the job left in the working folder.
    QList<QUrl> composedLeftovers(const RecordingJob &job) const;
    void checkpoint(const char *step) const;

    Setup m_setup;
    Reports m_reports;
    JobUploads &m_uploads;
    QPointer<QObject> m_lifetime;
    QSet<QUuid> m_chapterNoticeGiven; // jobs whose missing chapters have been logged
};

} // namespace quil
