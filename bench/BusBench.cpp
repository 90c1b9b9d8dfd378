// A companion's command to the Camera Station's answer: SetCustomerID (with
// auto-start off) posted from a second bus connection until the model's
// statusText shows the customer, beside a bare D-Bus signal round trip (a post
// from that connection until an observer of the station's connection is
// called). The difference is the station's own cost: the bus's checks and log
// line, its main-thread task, the model's handler. Both alternate in one
// benchmark on a private session bus, so that they see the same load and no
// companion on the desktop hears them; the goal is ratio ≤ 2.
#include "BenchStation.h"
#include "CameraStation/CameraStationModel.h"
#include "Jobs/RecordingJobs.h"
#include "Jobs/StationBus.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace quil;
using quil::bench::BenchStation;
using quil::bench::makeBenchStation;

namespace {

void spinUntil(const std::function<bool()> &condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

QCoro::Task<> settle(QCoro::Task<> task, bool *done, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

void awaitTask(QCoro::Task<> task)
{
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> running = settle(std::move(task), &done, &error);
    spinUntil([&] { return done; });
    if (error)
        std::rethrow_exception(error);
}

// A session bus of the benchmark's own, in force before anything connects.
struct PrivateSessionBus {
    QProcess daemon;
    PrivateSessionBus()
    {
        daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address")});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead(10000))
            throw std::runtime_error("cannot start dbus-daemon");
        const QByteArray address = daemon.readLine().trimmed();
        if (address.isEmpty())
            throw std::runtime_error("dbus-daemon gave no address");
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }
    ~PrivateSessionBus()
    {
        daemon.terminate();
        daemon.waitForFinished();
    }
};

// The companion: its own connection to the same bus.
struct Companion {
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bench-companion"));
    void post(const QString &name, const QVariantMap &userInfo) const
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/quil/DistributedNotifications"),
                                                         QStringLiteral("org.quil.DistributedNotifications"),
                                                         QStringLiteral("Posted"));
        signal << name << QString() << QVariant(userInfo);
        if (!connection.send(signal))
            throw std::runtime_error("the companion cannot post");
    }
    ~Companion() { QDBusConnection::disconnectFromBus(QStringLiteral("bench-companion")); }
};

// A started Camera Station over temporary folders, with the virtual camera at a small size.
struct Station {
    QTemporaryDir dir;
    UserDefaults defaults{QStringLiteral("bench.BusBench"), UserDefaults::Access::ReadWrite, {}};
    std::unique_ptr<RecordingJobs> jobs;
    std::unique_ptr<CameraStationModel> model;

    Station()
    {
        const QString masters = dir.filePath(QStringLiteral("Masters"));
        QDir().mkpath(masters);
        defaults.set(QStringLiteral("prefAutoStartRecording"), false);
        defaults.set(QStringLiteral("prefShowVideoStatusWindow"), false);
        defaults.set(QStringLiteral("preDoAllowBarcodeScan"), false);
        defaults.set(QStringLiteral("prefOriginalVideosFolder"), masters);
        defaults.set(QStringLiteral("prefDesiredCamera"), CaptureDeviceDiscovery::virtualCameraID());
        defaults.set(QStringLiteral("prefCaptureVideoSize"), QStringLiteral("320x240"));
        defaults.set(QStringLiteral("prefCaptureFrameRate"), 15);
        BenchStation station = makeBenchStation(dir, defaults);
        jobs = std::move(station.jobs);
        model = std::move(station.model);
        awaitTask(model->start());
    }
    ~Station() { model->stop(); }
};

void BusCommandBesideBareSignalRoundTrip(benchmark::State &state)
{
    PrivateSessionBus bus;
    // One "IN" line per command goes to the log, as in the station; not to the console.
    Log::shared().setSinks({});
    Companion companion;
    DistributedNotificationCenter &center = DistributedNotificationCenter::shared();
    int pings = 0;
    const auto observer = center.addObserver(QStringLiteral("BusBenchPing"), nullptr,
                                             [&pings](const DistributedNotificationCenter::Notification &) { ++pings; });
    awaitTask(center.observing());
    Station station;

    using Clock = std::chrono::steady_clock;
    double command = 0;
    double reference = 0;
    int i = 0;
    for (auto _ : state) {
        const QString customer = QStringLiteral("B%1").arg(++i);
        const QString expected = QStringLiteral("CustomerID=[") + customer + QStringLiteral("] (from QUIL)");
        auto start = Clock::now();
        companion.post(StationBus::kMessageName, {{QStringLiteral("action"), QStringLiteral("SetCustomerID")},
                                                  {QStringLiteral("customerID"), customer}});
        spinUntil([&] { return station.model->statusText() == expected; });
        command += std::chrono::duration<double, std::milli>(Clock::now() - start).count();

        const int before = pings;
        start = Clock::now();
        companion.post(QStringLiteral("BusBenchPing"), {{QStringLiteral("action"), QStringLiteral("ping")}});
        spinUntil([&] { return pings > before; });
        reference += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    center.removeObserver(observer);
    state.counters["command_ms"] = command / double(state.iterations());
    state.counters["round_trip_ms"] = reference / double(state.iterations());
    state.counters["ratio"] = command / reference;
}
BENCHMARK(BusCommandBesideBareSignalRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);

} // namespace
