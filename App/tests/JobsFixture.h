// Folders, takes and tickets for the job manager's tests.
#pragma once

#include "Jobs/RecordingJobs.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/MediaAsset.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QTimer>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

namespace quil::test {

// A job manager's world in one temporary folder: the working folders, the
// masters folder with its day folder and an upload root.
struct JobsFixture {
    QTemporaryDir dir;
    QString root;
    QString store;
    QString trimmed;
    QString masters;
    QString uploads;
    QString cache;
    QString day = QStringLiteral("20261216");
    int migrations = 0;
    bool olderInstance = false;
    UserDefaults defaults{QStringLiteral("test.jobs.") + QUuid::createUuid().toString(QUuid::Id128),
                          UserDefaults::Access::ReadWrite, {}};

    JobsFixture() : JobsFixture(QString()) {}
    // Over the folders of another fixture (a child process's view of its parent's).
    explicit JobsFixture(const QString &existingRoot)
        : root(existingRoot.isEmpty() ? dir.path() : existingRoot),
          store(root + QStringLiteral("/Recording")),
          trimmed(root + QStringLiteral("/Trimmed")),
          masters(root + QStringLiteral("/Masters")),
          uploads(root + QStringLiteral("/Uploads")),
          cache(root + QStringLiteral("/ChapterCache"))
    {
        for (const QString &folder : {store, trimmed, masters, uploads})
            QDir().mkpath(folder);
    }

    RecordingJobs::Setup setup()
    {
        RecordingJobs::Setup s;
        s.storeFolder = store;
        s.trimmedFolder = trimmed;
        s.chapterCacheFolder = cache;
        s.migrateFolders = [this] { ++migrations; };
        s.olderInstanceRunning = [this] { return olderInstance; };
        s.defaults = &defaults;
        return s;
    }

    QString dayFolder() const { return masters + QLatin1Char('/') + day; }

    // A short, small take recorded into the working folder.
    QString makeTake(const QString &name, double seconds = 1) const
    {
        return MediaFixtures::makeMovie(store, name, MovieRecipe::sized(160, 120, seconds));
    }

    RecordingJob job(const QString &customer, const QString &take, bool upload = true) const
    {
        RecordingJob::Setup s;
        s.id = QUuid::createUuid();
        s.customerID = customer;
        s.recordedAt = QDateTime(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc());
        s.mastersRootPath = masters;
        s.dayFolderName = day;
        s.rawURL = QUrl::fromLocalFile(take);
        s.pipelineDescription = QStringLiteral("AVFoundation");
        s.removeWorkingFiles = true;
        s.prepareForUpload = upload;
        if (upload)
            s.uploadTarget = RecordingJob::UploadTarget{uploads, QStringLiteral("day1"), QStringLiteral("rq7"), std::nullopt};
        return RecordingJob(s);
    }

    // The ticket a run stopped in `state` left beside the take.
    void leaveTicket(RecordingJob job, qint64 seq, RecordingJob::State state) const
    {
        job.seq = seq;
        job.state = state;
        FileSystem::writeAtomically(job.rawURL.toLocalFile() + QStringLiteral(".ticket"), job.toTicket());
    }

    // Lets what a manager's end cancelled resume and finish, in the next turns of the event loop.
    static void turnEventLoop()
    {
        for (int turn = 0; turn < 3; ++turn) {
            bool ran = false;
            QTimer::singleShot(0, [&ran] { ran = true; });
            waitFor([&] { return ran; });
        }
    }

    // Every file below `folder`, hidden ones included, by path relative to it.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }
};

// Seconds of the longest track, or -1 when the file is not a readable movie.
inline double movieSeconds(const QString &path)
{
    try {
        return MediaAsset::open(path).duration().seconds();
    } catch (const std::exception &) {
        return -1;
    }
}

// `source` rewritten as a fragmented movie (a fragment every few frames), as
// the capture engine records, then cut to `keepFraction` of its bytes as a
// crash would leave it.
inline QString makeCutFragmentedTake(const QString &folder, const QString &name, double keepFraction)
{
    MovieRecipe recipe = MovieRecipe::sized(160, 120, 2);
    recipe.keyframeInterval = 6;
    const QString source = MediaFixtures::makeMovie(folder, QStringLiteral(".source-") + name, recipe);
    const QString path = folder + QLatin1Char('/') + name;
    QProcess ffmpeg;
    ffmpeg.start(MediaFixtures::ffmpegProgram(),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), source,
                  QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-movflags"),
                  QStringLiteral("frag_keyframe+empty_moov+default_base_moof"), path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not fragment the take");
    QFile::remove(source);
    QFile file(path);
    if (!file.resize(qint64(file.size() * keepFraction)))
        throw std::runtime_error("could not cut the take");
    return path;
}

} // namespace quil::test
