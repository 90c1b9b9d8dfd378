// The logger's costs, each beside its reference in the same run:
//  - a call the level rejects, beside an empty function call;
//  - an admitted call's cost to the caller (a format and its arguments
//    copied and handed to the file sink's queue, which makes the text), beside
//    spdlog's asynchronous logger on the same lines; also the same call with
//    the message built by the caller (QString::arg) before the hand-off;
//  - the file sink's drain rate with one write and one fdatasync per line,
//    beside a plain loop of write + fdatasync on the same lines (the floor).
// Each benchmark times both sides itself and reports them with their ratio.
#include <QuilLog/Log.h>
#include <QuilLog/LogEntry.h>
#include <QuilLog/RotatingFileLogSink.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double nanosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

[[gnu::noinline]] void emptyCall(const char *category, int value)
{
    benchmark::DoNotOptimize(category);
    benchmark::DoNotOptimize(value);
}

// A folder in memory where there is one: the drain then keeps up with the
// callers, so the hand-off includes waking the queue.
QString memoryFolder()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

void RejectedCallBesideEmptyCall(benchmark::State &state)
{
    quil::Log log;
    log.setSinks({});
    log.setMinimumLevel(quil::LogLevel::Info);
    constexpr int kCalls = 1 << 16;
    double logged = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            log.debug("scan", [&] { return QStringLiteral("code [%1]").arg(i); });
        logged += nanosecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kCalls; ++i)
            emptyCall("scan", i);
        reference += nanosecondsSince(start);
    }
    const double calls = double(state.iterations()) * kCalls;
    state.counters["rejected_ns"] = logged / calls;
    state.counters["empty_call_ns"] = reference / calls;
    state.counters["ratio"] = logged / reference;
}
BENCHMARK(RejectedCallBesideEmptyCall);

void AdmittedCallBesideSpdlogAsync(benchmark::State &state)
{
    QTemporaryDir dir((state.range(0) ? QDir::tempPath() : memoryFolder()) + QStringLiteral("/quil-logbench-XXXXXX"));
    auto sink = std::make_shared<quil::RotatingFileLogSink>(dir.path(), QStringLiteral("quil"), 1LL << 40, 2);
    quil::Log log;
    log.setSinks({sink});

    spdlog::init_thread_pool(1 << 16, 1);
    auto spd = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>(
        "bench", (dir.path() + QStringLiteral("/spd.log")).toStdString());
    spd->set_pattern("%Y-%m-%d %H:%M:%S.%e [%L] [jobs] %v");

    constexpr int kCalls = 2000;
    double ours = 0;
    double reference = 0;
    double built = 0;
    int n = 0;
    const auto text = [&n] { return QStringLiteral("job [%1] finished in %2 ms").arg(n).arg(42); };
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kCalls; ++i, ++n)
            log.info("jobs", u"job [%1] finished in %2 ms", n, 42);
        ours += nanosecondsSince(start);
        // The message built by the caller, as a callable.
        start = Clock::now();
        for (int i = 0; i < kCalls; ++i, ++n)
            log.info("jobs", text);
        built += nanosecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kCalls; ++i, ++n)
            spd->info("job [{}] finished in {} ms", n, 42);
        reference += nanosecondsSince(start);
        // Let both drains catch up outside the timed parts.
        state.PauseTiming();
        sink->flush();
        spd->flush();
        state.ResumeTiming();
    }
    const double calls = double(state.iterations()) * kCalls;
    state.counters["quil_ns"] = ours / calls;
    state.counters["spdlog_async_ns"] = reference / calls;
    state.counters["ratio"] = ours / reference;
    state.counters["quil_built_ns"] = built / calls;
    state.counters["ratio_built"] = built / reference;
    spdlog::drop("bench");
    spdlog::shutdown();
}
// 0: files in memory, the drain keeps up; 1: files on disk, the drain lags
// behind and the callers never wait for it.
BENCHMARK(AdmittedCallBesideSpdlogAsync)->Arg(0)->Arg(1)->Iterations(10);

void DrainRateBesideWriteAndFdatasync(benchmark::State &state)
{
    // On the real disk: this is what the flush to stable storage costs.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quil-logbench-XXXXXX"));
    auto sink = std::make_shared<quil::RotatingFileLogSink>(dir.path(), QStringLiteral("quil"), 1LL << 40, 2);
    quil::LogEntry entry;
    entry.timestamp = QDateTime::currentDateTime();
    entry.level = quil::LogLevel::Info;
    entry.category = QStringLiteral("jobs");
    entry.message = QStringLiteral("job [C1234-0042] finished in 42 ms");
    const QByteArray line = (entry.lineText() + QLatin1Char('\n')).toUtf8();
    const QByteArray floorPath = QFile::encodeName(dir.path() + QStringLiteral("/floor.log"));
    const int floorFile = ::open(floorPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

    constexpr int kLines = 200;
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < kLines; ++i)
            sink->write(entry);
        sink->flush();
        ours += nanosecondsSince(start);
        start = Clock::now();
        for (int i = 0; i < kLines; ++i) {
            if (::write(floorFile, line.constData(), size_t(line.size())) != line.size() || ::fdatasync(floorFile) != 0)
                state.SkipWithError("floor write failed");
        }
        reference += nanosecondsSince(start);
    }
    ::close(floorFile);
    const double lines = double(state.iterations()) * kLines;
    state.counters["quil_lines_per_s"] = lines / (ours / 1e9);
    state.counters["floor_lines_per_s"] = lines / (reference / 1e9);
    state.counters["ratio"] = reference / ours;
}
BENCHMARK(DrainRateBesideWriteAndFdatasync)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
