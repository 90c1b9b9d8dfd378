// From the end of a take to its master, thumbnail and upload copy in place,
// beside the composing engine alone on the same take: the job manager's own
// cost (ticket writes, staging, renames, play button, upload copy, clean-up)
// is the difference. A 30 s 1080p30 take made with the ffmpeg program when the
// benchmark starts; the goal is JobToMasterAndUploadCopy ≤ 1.1 × ReferenceEngineAlone.
#include "Jobs/RecordingJobs.h"

#include <QuilPlatform/CancelToken.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoPipelineKit/AVFoundationPipeline.h>
#include <QuilVideoPipelineKit/PipelineRequest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace quil;

namespace {

// Prefers the system's own copy by absolute path. Otherwise the bare name goes to QProcess, which
// looks it up in PATH, and a failed start only shows when the caller waits for it.
QString ffmpegProgram()
{
    return QFile::exists(QStringLiteral("/usr/bin/ffmpeg")) ? QStringLiteral("/usr/bin/ffmpeg") : QStringLiteral("ffmpeg");
}

// The take as the station records it: 1080p30 H.264 with AAC sound.
QString makeTake(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("take.mp4"));
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Both generated inputs last 30 s, so the program ends by itself. -nostdin keeps it from
    // reading the terminal and -y lets it overwrite without asking.
    process.start(ffmpegProgram(),
                  {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=30"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000:duration=30"),
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    // -1 waits with no time limit. The wait also returns false when the program could not be
    // started, so that case throws here as well.
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the take");
    return path;
}

struct Media {
    QTemporaryDir dir;
    QString take;
    Media()
    {
        std::fprintf(stderr, "making a 30 s 1080p30 take with the ffmpeg program...\n");
        take = makeTake(dir.path());
    }
};

Media &media()
{
    // Built on the first call and shared by both benchmarks, so ffmpeg runs once per process. The
    // folder and the take are removed when the static is destroyed at exit.
    static Media shared;
    return shared;
}

// Tests the condition before each round of events, so one that already holds returns at once.
// There is no deadline: the condition has to come true through events handled here or through work
// on other threads.
void spinUntil(const std::function<bool()> &condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// One station's folders: working folder, masters, upload root, chapter cache.
struct Station {
    // Must stay the first member: the paths below are initialised from it in declaration order.
    QTemporaryDir dir;
    QString store = dir.filePath(QStringLiteral("Recording"));
    QString masters = dir.filePath(QStringLiteral("Masters"));
    QString uploads = dir.filePath(QStringLiteral("Uploads"));
    QString cache = dir.filePath(QStringLiteral("ChapterCache"));
    // A fresh UUID in the name gives each station its own settings, so nothing carries over from
    // an earlier run.
    UserDefaults defaults{QStringLiteral("bench.jobs.") + QUuid::createUuid().toString(QUuid::Id128),
                          UserDefaults::Access::ReadWrite, {}};

    Station()
    {
        // The chapter cache is not in this list, so its folder does not exist yet when its path is
        // handed on.
        for (const QString &folder : {store, masters, uploads})
            QDir().mkpath(folder);
        defaults.set(QStringLiteral("prefInterfaceWithQuil"), false); // no companion to tell
    }

    // QFile::copy does not replace an existing file, so an index may be used only once per
    // station. The first call of all also makes the shared take, so callers keep it out of the
    // timed part.
    QString placeTake(int index) const
    {
        const QString path = store + QStringLiteral("/myRecordedMovie_%1.mp4").arg(index);
        QFile::copy(media().take, path);
        return path;
    }
};

void ReferenceEngineAlone(benchmark::State &state)
{
    Station station;
    const QString take = station.placeTake(0);
    const AVFoundationPipeline engine(QUrl::fromLocalFile(station.cache + QLatin1Char('/')));
    for (auto _ : state) {
        const QString output = station.store + QStringLiteral("/processed_take.mp4");
        // Each iteration starts without the previous output. On the first one there is nothing to
        // remove and the false result is ignored.
        QFile::remove(output);
        PipelineRequest request(QUrl::fromLocalFile(take), QUrl::fromLocalFile(output), std::nullopt, std::nullopt,
                                std::nullopt, std::nullopt, 30, 28, QStringLiteral("superfast"), std::nullopt, false, 0, 0.4);
        bool done = false;
        std::exception_ptr failure;
        // Captures nothing on purpose: the task moves into the coroutine's frame, and the flag and
        // error are references to locals that outlive the wait below.
        auto watch = [](QCoro::Task<PipelineResult> task, bool &flag, std::exception_ptr &error) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
            // Set on success and on failure alike, after the error is stored, so the wait ends
            // either way.
            flag = true;
        };
        QCoro::Task<PipelineResult> composing = engine.process(request, CancelToken());
        // Kept in a variable so that the coroutine's handle lives until the flag is set.
        QCoro::Task<> watcher = watch(std::move(composing), done, failure);
        spinUntil([&] { return done; });
        if (failure)
            std::rethrow_exception(failure);
    }
}
BENCHMARK(ReferenceEngineAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void JobToMasterAndUploadCopy(benchmark::State &state)
{
    Station station;
    RecordingJobs::Setup setup;
    setup.storeFolder = station.store;
    setup.chapterCacheFolder = station.cache;
    // Only a pointer is passed. The station is declared before the jobs and therefore destroyed
    // after them, which keeps the settings alive long enough.
    setup.defaults = &station.defaults;
    RecordingJobs jobs(setup);
    jobs.start();
    // Waiting here keeps the queue's start-up out of the first timed iteration.
    spinUntil([&] { return jobs.isQueueStarted(); });
    int index = 0;
    for (auto _ : state) {
        // Copying the take and filling in the job are left out of the time. When this benchmark
        // runs alone, making the take falls in this pause too.
        state.PauseTiming();
        ++index;
        RecordingJob::Setup s;
        s.id = QUuid::createUuid();
        s.customerID = QStringLiteral("B%1").arg(index);
        s.recordedAt = QDateTime::currentDateTimeUtc();
        s.mastersRootPath = station.masters;
        s.dayFolderName = QStringLiteral("20261216");
        s.rawURL = QUrl::fromLocalFile(station.placeTake(index));
        s.pipelineDescription = QStringLiteral("AVFoundation");
        s.removeWorkingFiles = true;
        s.prepareForUpload = true;
        s.uploadTarget = RecordingJob::UploadTarget{station.uploads, std::nullopt, QStringLiteral("rq7"), std::nullopt};
        const RecordingJob job(s);
        // The customer ID changes with every iteration, so the text left by the previous job
        // cannot end the next wait: the second round looks for "Saved: B2_m001.mp4" while "Saved:
        // B1_m001.mp4" may still stand.
        const QString expected = QStringLiteral("Saved: B%1_m001.mp4").arg(index);
        state.ResumeTiming();

        jobs.finishRecording(job);
        const QString failed = QStringLiteral("Processing failed (B%1)").arg(index);
        spinUntil([&] {
            const auto text = jobs.lastResultText();
            return text && (text->startsWith(expected) || text->startsWith(failed));
        });
        // The wait accepts any text that begins as expected, but this comparison is exact. A saved
        // message with something added after the file name therefore ends the wait and is reported
        // as an error.
        if (jobs.lastResultText() != expected)
            state.SkipWithError(jobs.lastResultText()->toUtf8().constData());
    }
}
BENCHMARK(JobToMasterAndUploadCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
