// The Sales Station model's two speed goals.
//
// 1. A search in a day folder of 10,000 movies, each paired with a plain
//    readdir loop over the same folder: goal search_vs_readdir (the median of
//    the pairs' ratios) ≤ 2.
// 2. The main thread's longest stall while a purchase of a large movie is
//    composed and delivered (upload package and burn copy), beside the longest
//    stall of the same idle event loop over the same time: goal under 50 ms.
//    The movie is 1080p H.264 made with the ffmpeg program at start, of
//    QUIL_BENCH_SALES_MOVIE_MB megabytes (200 when unset).
#include "BenchEventLoop.h"
#include "SalesStation/SalesStationModel.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/DailyFolderManager.h>
#include <QuilVideoCore/LocalFolderLibrary.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace quil;

namespace {

constexpr int kMovies = 9999; // and one more below: 10,000

QString ffmpegProgram()
{
    return QFile::exists(QStringLiteral("/usr/bin/ffmpeg")) ? QStringLiteral("/usr/bin/ffmpeg") : QStringLiteral("ffmpeg");
}

void spinUntil(const std::function<bool()> &condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

struct Folders {
    QTemporaryDir dir;
    QString masters = dir.filePath(QStringLiteral("Masters"));
    QString day = QDateTime::currentDateTime().addSecs(-120 * 60).toString(QStringLiteral("yyyyMMdd"));
    UserDefaults defaults{QStringLiteral("bench.sales.") + QUuid::createUuid().toString(QUuid::Id128),
                          UserDefaults::Access::ReadWrite, {}};

    Folders()
    {
        QDir().mkpath(masters + u'/' + day);
        defaults.set(QStringLiteral("prefOriginalVideosFolder"), masters);
        defaults.set(QStringLiteral("prefRunSalesWindowInKioskMode"), true);
        defaults.set(QStringLiteral("prefPipelineMode"), QStringLiteral("avfoundation"));
    }
    QString dayFolder() const { return masters + u'/' + day; }
};

// 10,000 movies of 2,500 customers, four takes each, each with the thumbnail
// the Camera Station writes beside it, and a fifth take of one customer
// whose thumbnail is missing.
Folders &largeDay()
{
    static Folders folders;
    static bool made = false;
    if (!made) {
        for (int i = 0; i < kMovies; ++i) {
            const QString name = QStringLiteral("C%1_m%2.mp4").arg(i / 4, 5, 10, QLatin1Char('0')).arg(i % 4 + 1, 3, 10, QLatin1Char('0'));
            QFile(folders.dayFolder() + u'/' + name).open(QIODevice::WriteOnly);
            QFile(folders.dayFolder() + u'/' + name + QStringLiteral(".jpg")).open(QIODevice::WriteOnly);
        }
        QFile(folders.dayFolder() + QStringLiteral("/C01234_m005.mp4")).open(QIODevice::WriteOnly);
        made = true;
    }
    return folders;
}

int readdirCount(const QByteArray &folder)
{
    DIR *dir = opendir(folder.constData());
    int entries = 0;
    while (const dirent *entry = readdir(dir))
        entries += entry->d_name[0] != '.';
    closedir(dir);
    return entries;
}

void ReferenceReaddir(benchmark::State &state)
{
    const QByteArray folder = largeDay().dayFolder().toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(readdirCount(folder));
}
BENCHMARK(ReferenceReaddir)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Each search is paired with a readdir of the same folder beside it, and the
// figure is the median of the pairs' ratios: a load that falls on one side of
// a pair moves that pair only. Goal: search_vs_readdir ≤ 2.
void SalesSearch(benchmark::State &state)
{
    Folders &folders = largeDay();
    const QByteArray folder = folders.dayFolder().toUtf8();
    SalesStationModel::Setup setup;
    setup.defaults = &folders.defaults;
    setup.audio = MoviePlayer::AudioOutput::None;
    SalesStationModel model(setup);
    std::vector<double> searches, readdirs, ratios;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        model.setSearchText(QStringLiteral("c01234"));
        bool done = false;
        auto watch = [](QCoro::Task<> task, bool &flag) -> QCoro::Task<> {
            co_await std::move(task);
            flag = true;
        };
        QCoro::Task<> searching = model.search();
        QCoro::Task<> watcher = watch(std::move(searching), done);
        spinUntil([&] { return done; });
        const double search = double(timer.nsecsElapsed()) / 1e6;
        if (model.clips().size() != 5)
            state.SkipWithError("the search did not find the customer's five movies");
        state.PauseTiming();
        timer.restart();
        benchmark::DoNotOptimize(readdirCount(folder));
        const double plain = double(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
        searches.push_back(search);
        readdirs.push_back(plain);
        ratios.push_back(search / plain);
    }
    model.player().unload();
    state.counters["search_ms"] = bench::median(searches);
    state.counters["readdir_ms"] = bench::median(readdirs);
    state.counters["search_vs_readdir"] = bench::median(ratios); // goal <= 2
}
BENCHMARK(SalesSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(31);

// The search's listing alone (day-folder manager and folder library), without
// the model's status, log lines and the start of playback.
void SalesSearchListingOnly(benchmark::State &state)
{
    Folders &folders = largeDay();
    for (auto _ : state) {
        bool done = false;
        qsizetype found = 0;
        auto listing = [](QString masters, QString day, bool &flag, qsizetype &count) -> QCoro::Task<> {
            LocalFolderLibrary library(std::make_shared<DailyFolderManager>(masters, QStringLiteral("yyyyMMdd")));
            const QList<BrowseClip> clips =
                co_await library.clips(QStringLiteral("c01234"), QDateTime(QDate::fromString(day, QStringLiteral("yyyyMMdd")), QTime(12, 0)));
            count = clips.size();
            flag = true;
        };
        QCoro::Task<> running = listing(folders.masters, folders.day, done, found);
        spinUntil([&] { return done; });
        if (found != 5)
            state.SkipWithError("the listing did not find the customer's five movies");
    }
}
BENCHMARK(SalesSearchListingOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

QString makeLargeMovie(const QString &folder, int megabytes)
{
    // 1080p30 at 40 Mbit/s: 5 MB a second.
    const int seconds = std::max(2, megabytes / 5);
    const QString path = folder + QStringLiteral("/BIG_m001.mp4");
    std::fprintf(stderr, "making a %d s 1080p movie of about %d MB with the ffmpeg program...\n", seconds, megabytes);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(ffmpegProgram(),
                  {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                   QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                   QStringLiteral("-b:v"), QStringLiteral("40M"), QStringLiteral("-minrate"), QStringLiteral("40M"),
                   QStringLiteral("-maxrate"), QStringLiteral("40M"), QStringLiteral("-bufsize"), QStringLiteral("20M"),
                   QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), path});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the movie");
    std::fprintf(stderr, "made %.0f MB\n", double(QFileInfo(path).size()) / 1e6);
    return path;
}

qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Stall {
    double wallMs = 0;
    // What the main thread itself ran during that gap: near the gap, it was
    // busy (blocked by work on it); far below, it waited for a processor.
    double cpuMs = 0;
};

// The longest gap between turns of the main thread's event loop while
// `running` holds, as a 1 ms timer sees it.
Stall longestStall(const std::function<bool()> &running)
{
    QTimer tick;
    tick.setInterval(1);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 lastCpu = threadCpuNs();
    Stall longest;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (double(now - last) / 1e6 > longest.wallMs)
            longest = Stall{double(now - last) / 1e6, double(cpu - lastCpu) / 1e6};
        last = now;
        lastCpu = cpu;
    });
    tick.start();
    spinUntil([&] { return !running(); });
    return longest;
}

void PurchaseMainThreadStall(benchmark::State &state)
{
    Folders folders;
    const int megabytes = qEnvironmentVariableIsSet("QUIL_BENCH_SALES_MOVIE_MB")
                              ? qEnvironmentVariableIntValue("QUIL_BENCH_SALES_MOVIE_MB")
                              : 200;
    const QString movie = makeLargeMovie(folders.dayFolder(), megabytes);
    folders.defaults.set(QStringLiteral("prefEnablePrepareForUpload"), true);
    folders.defaults.set(QStringLiteral("prefDoBurnUSBFlash"), true);
    folders.defaults.set(QStringLiteral("prefForWebUploadFolder"), folders.dir.filePath(QStringLiteral("WebUpload")));
    folders.defaults.set(QStringLiteral("prefToBeBurnedFolder"), folders.dir.filePath(QStringLiteral("Burn")));
    SalesStationModel::Setup setup;
    setup.defaults = &folders.defaults;
    setup.audio = MoviePlayer::AudioOutput::None;
    SalesStationModel model(setup);
    Stall purchaseStall;
    Stall idleStall;
    for (auto _ : state) {
        model.playClip(BrowseClip{movie, QStringLiteral("BIG"), movie, std::nullopt, std::nullopt});
        QElapsedTimer elapsed;
        elapsed.start();
        model.purchaseSelectedClip();
        purchaseStall = longestStall([&] { return model.isProcessing(); });
        const qint64 took = elapsed.elapsed();
        if (!model.statusText().startsWith(QStringLiteral("Purchased")))
            state.SkipWithError(model.statusText().toUtf8().constData());
        state.PauseTiming();
        QElapsedTimer idle;
        idle.start();
        idleStall = longestStall([&] { return idle.elapsed() < took; });
        state.ResumeTiming();
    }
    state.counters["movie_MB"] = megabytes;
    state.counters["longest_stall_ms"] = purchaseStall.wallMs;
    state.counters["longest_stall_cpu_ms"] = purchaseStall.cpuMs;
    state.counters["idle_stall_ms"] = idleStall.wallMs;
    state.counters["stall_vs_50ms_goal"] = purchaseStall.wallMs / 50.0;
    model.player().unload();
}
BENCHMARK(PurchaseMainThreadStall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
