// The station records' costs beside their plain references:
// - a job enqueued and persisted by the job queue (ticket written atomically)
//   beside a plain QSaveFile write of the same ticket bytes;
// - listing a customer's 10,000 movies in a day folder beside a bare readdir loop.
#include <QuilVideoCore/DailyFolderManager.h>
#include <QuilVideoCore/RecordingJob.h>
#include <QuilVideoCore/VideoJobQueue.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <chrono>
#include <dirent.h>
#include <sys/resource.h>
#include <optional>

namespace {

template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T> *out, QEventLoop *loop)
{
    out->emplace(co_await std::move(task));
    loop->quit();
}

// Runs the event loop until `task` has its result (the benchmarks' tasks never throw).
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> out;
    auto runner = settle<T>(std::move(task), &out, &loop);
    if (!out)
        loop.exec();
    return std::move(*out);
}

quil::RecordingJob benchJob(const QString &store)
{
    quil::RecordingJob::Setup setup;
    setup.id = QUuid::createUuid();
    setup.customerID = QStringLiteral("C1234");
    setup.recordedAt = QDateTime(QDate(2026, 12, 15), QTime(9, 41, 7), QTimeZone::utc());
    setup.mastersRootPath = QStringLiteral("/srv/Masters");
    setup.dayFolderName = QStringLiteral("20261215");
    setup.rawURL = QUrl::fromLocalFile(store + QStringLiteral("/myRecordedMovie_20261215_094107.mp4"));
    setup.pipelineDescription = QStringLiteral("Built-in composing engine");
    setup.prepareForUpload = true;
    setup.uploadTarget = quil::RecordingJob::UploadTarget{QStringLiteral("/home/Shared/Upload"), QStringLiteral("20261215"),
                                                          QStringLiteral("site"), std::nullopt};
    return quil::RecordingJob(setup);
}

void JobQueueEnqueueAndPersist(benchmark::State &state)
{
    QTemporaryDir dir;
    quil::VideoJobQueue queue(dir.path(), std::nullopt);
    awaitTask(queue.start({}, {}));
    const quil::RecordingJob job = benchJob(dir.path());
    for (auto _ : state)
        benchmark::DoNotOptimize(awaitTask(queue.beginRecording(job)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(JobQueueEnqueueAndPersist)->Unit(benchmark::kMicrosecond)->UseRealTime();

void ReferenceSaveFileOfTheTicket(benchmark::State &state)
{
    QTemporaryDir dir;
    const quil::RecordingJob job = benchJob(dir.path());
    const QByteArray bytes = job.toTicket();
    const QString path = job.ticketURL().toLocalFile();
    for (auto _ : state) {
        QSaveFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        benchmark::DoNotOptimize(file.commit());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ReferenceSaveFileOfTheTicket)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One day folder with 10,000 movies of one customer and a few other files.
struct DayFolder {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/20261215");

    DayFolder()
    {
        QDir().mkpath(folder);
        for (int take = 1; take <= 10000; ++take) {
            QFile file(folder + QStringLiteral("/C1234_m%1.mp4").arg(take, 3, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
        }
        for (int other = 1; other <= 100; ++other) {
            QFile file(folder + QStringLiteral("/D%1_m001.mp4").arg(other));
            file.open(QIODevice::WriteOnly);
        }
    }
};

DayFolder &dayFolder()
{
    static DayFolder folder;
    return folder;
}

void DayFolderListCustomerMovies(benchmark::State &state)
{
    DayFolder &day = dayFolder();
    quil::DailyFolderManager manager(day.dir.path(), QStringLiteral("yyyyMMdd"));
    for (auto _ : state) {
        const QStringList movies = awaitTask(manager.movies(QStringLiteral("c1234"), day.folder));
        if (movies.size() != 10000)
            state.SkipWithError("wrong count");
    }
}
BENCHMARK(DayFolderListCustomerMovies)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: a bare readdir loop counting the visible entries.
void readdirLoop(const QByteArray &path)
{
    DIR *dir = ::opendir(path.constData());
    int count = 0;
    while (const dirent *entry = ::readdir(dir))
        count += entry->d_name[0] != '.';
    ::closedir(dir);
    benchmark::DoNotOptimize(count);
}

void ReferenceReaddirLoop(benchmark::State &state)
{
    DayFolder &day = dayFolder();
    const QByteArray path = QFile::encodeName(day.folder);
    for (auto _ : state)
        readdirLoop(path);
}
BENCHMARK(ReferenceReaddirLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two above, alternated within one benchmark so that both see the same
// load, with their ratio.
void DayFolderListingBesideReaddirLoop(benchmark::State &state)
{
    DayFolder &day = dayFolder();
    quil::DailyFolderManager manager(day.dir.path(), QStringLiteral("yyyyMMdd"));
    const QByteArray path = QFile::encodeName(day.folder);
    using Clock = std::chrono::steady_clock;
    // Wall time, and the CPU time of the whole process, which leaves out the
    // waits for the listing's thread and the main loop to be scheduled (long
    // on a loaded machine).
    const auto cpuMilliseconds = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + double(usage.ru_utime.tv_usec)
                + double(usage.ru_stime.tv_usec))
            / 1e3;
    };
    double listing = 0;
    double reference = 0;
    double listingCpu = 0;
    double referenceCpu = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        double cpu = cpuMilliseconds();
        {
            const QStringList movies = awaitTask(manager.movies(QStringLiteral("c1234"), day.folder));
            if (movies.size() != 10000)
                state.SkipWithError("wrong count");
        }
        listing += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        listingCpu += cpuMilliseconds() - cpu;
        start = Clock::now();
        cpu = cpuMilliseconds();
        readdirLoop(path);
        reference += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        referenceCpu += cpuMilliseconds() - cpu;
    }
    state.counters["listing_ms"] = listing / double(state.iterations());
    state.counters["readdir_ms"] = reference / double(state.iterations());
    state.counters["ratio"] = listing / reference;
    state.counters["listing_cpu_ms"] = listingCpu / double(state.iterations());
    state.counters["readdir_cpu_ms"] = referenceCpu / double(state.iterations());
    state.counters["cpu_ratio"] = listingCpu / referenceCpu;
}
BENCHMARK(DayFolderListingBesideReaddirLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// Choosing the next take's name in the same day folder, beside the same
// readdir loop: 0, for the customer of the 10,000 takes; 1, for a customer
// with one take among them.
void NextMovieNameBesideReaddirLoop(benchmark::State &state)
{
    DayFolder &day = dayFolder();
    quil::DailyFolderManager manager(day.dir.path(), QStringLiteral("yyyyMMdd"));
    const QByteArray path = QFile::encodeName(day.folder);
    using Clock = std::chrono::steady_clock;
    double naming = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const QString customer = state.range(0) ? QStringLiteral("d7") : QStringLiteral("c1234");
        const QString next = awaitTask(manager.nextMovieURL(customer, QStringLiteral("mp4"),
                                                            quil::DailyFolderManager::Overwrite::NextFreeTake,
                                                            QStringLiteral("20261215")));
        if (!next.endsWith(state.range(0) ? QStringLiteral("/d7_m002.mp4") : QStringLiteral("/c1234_m10001.mp4")))
            state.SkipWithError("wrong name");
        naming += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        start = Clock::now();
        readdirLoop(path);
        reference += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["next_name_ms"] = naming / double(state.iterations());
    state.counters["readdir_ms"] = reference / double(state.iterations());
    state.counters["ratio"] = naming / reference;
}
BENCHMARK(NextMovieNameBesideReaddirLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
