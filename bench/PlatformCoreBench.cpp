// Platform-core figures, each beside its reference: the serial executor's round
// trip (submit, run on the worker, resume the caller) beside a bare std::thread
// hand-off through a mutex and condition variable; a typed settings read beside
// a plain QVariantMap lookup.
#include <QuilPlatform/SerialExecutor.h>
#include <QuilPlatform/UserDefaults.h>

#include <QTemporaryDir>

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

// A typed settings read (argument domain, then stored values, then defaults, and
// the coercion) beside reading the same key from a plain QVariantMap.
QVariantMap settingsLikeValues()
{
    QVariantMap values;
    for (int i = 0; i < 50; ++i)
        values.insert(QStringLiteral("setting%1").arg(i), QStringLiteral("value %1").arg(i));
    values.insert(QStringLiteral("countdownSeconds"), qlonglong(3));
    return values;
}

void UserDefaultsIntegerValue(benchmark::State &state)
{
    quil::UserDefaults defaults(QStringLiteral("org.quil.bench"), quil::UserDefaults::Access::ReadWrite,
                                {QStringLiteral("bench"), QStringLiteral("-other"), QStringLiteral("1")});
    defaults.setPersistentDomain(settingsLikeValues());
    const QString key = QStringLiteral("countdownSeconds");
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults.integerValue(key));
}
BENCHMARK(UserDefaultsIntegerValue);

void ReferenceVariantMapRead(benchmark::State &state)
{
    const QVariantMap values = settingsLikeValues();
    const QString key = QStringLiteral("countdownSeconds");
    for (auto _ : state)
        benchmark::DoNotOptimize(values.value(key).toLongLong());
}
BENCHMARK(ReferenceVariantMapRead);

} // namespace
