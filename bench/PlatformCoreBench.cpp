// The serial executor's round trip (submit, run on the worker, resume the
// caller) beside a bare std::thread hand-off through a mutex and condition
// variable: the reference for what one hop to a worker thread costs.
#include <QuilPlatform/SerialExecutor.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

void SerialExecutorPostAndWait(benchmark::State &state)
{
    quil::SerialExecutor executor(QStringLiteral("bench.serial"));
    std::mutex mutex;
    std::condition_variable done;
    for (auto _ : state) {
        bool ran = false;
        executor.post([&] {
            std::lock_guard lock(mutex);
            ran = true;
            done.notify_one();
        });
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return ran; });
    }
}
BENCHMARK(SerialExecutorPostAndWait);

void ReferenceThreadHandOff(benchmark::State &state)
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    bool pending = false;
    bool stop = false;
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return pending || stop; });
            if (stop)
                return;
            pending = false;
            done.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock lock(mutex);
        pending = true;
        wake.notify_one();
        done.wait(lock, [&] { return !pending; });
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}
BENCHMARK(ReferenceThreadHandOff);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
