// What the benches of the live picture share: a station whose virtual camera
// runs at 1080p30 (with the virtual microphone), and the measure of one window
// showing its picture: main-thread CPU, process CPU and the paints of the
// picture over ten seconds, after two of warming up.
#pragma once

#include "BenchStation.h"
#include "CameraStation/CameraStationModel.h"
#include "Jobs/RecordingJobs.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilCaptureKit/CaptureSize.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/CaptureSession.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

namespace quil::bench {

inline constexpr int kLiveRate = 30;
inline constexpr std::chrono::seconds kMeasured{10};
inline constexpr std::chrono::seconds kWarmUp{2};

template<typename T>
QCoro::Task<> settleValue(QCoro::Task<T> task, bool *done, std::exception_ptr *error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline bool spinUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(30))
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

template<typename T>
void awaitTask(QCoro::Task<T> task)
{
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<> running = settleValue<T>(std::move(task), &done, &error);
    if (!spinUntil([&] { return done; }))
        throw std::runtime_error("a capture task did not finish");
    if (error)
        std::rethrow_exception(error);
}

// Runs the event loop for `length` with nothing of its own to do.
inline void runFor(std::chrono::milliseconds length)
{
    QEventLoop loop;
    QTimer::singleShot(length, &loop, &QEventLoop::quit);
    loop.exec();
}

inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A station model over temporary folders whose capture runs the virtual
// camera at 1080p30 with the virtual microphone. `prepare` writes the
// settings the bench wants before the model reads them.
struct LiveStation {
    QTemporaryDir dir;
    UserDefaults defaults;
    std::unique_ptr<RecordingJobs> jobs;
    std::unique_ptr<CameraStationModel> model;

    explicit LiveStation(const QString &settingsName, const std::function<void(UserDefaults &)> &prepare = {})
        : defaults(settingsName, UserDefaults::Access::ReadWrite, {})
    {
        defaults.set(QStringLiteral("prefShowVideoStatusWindow"), false);
        defaults.set(QStringLiteral("preDoAllowBarcodeScan"), false);
        if (prepare)
            prepare(defaults);
        BenchStation station = makeBenchStation(dir, defaults);
        jobs = std::move(station.jobs);
        model = std::move(station.model);
        awaitTask(model->capture().configure(CaptureDeviceDiscovery::virtualCameraID(),
                                             CaptureDeviceDiscovery::virtualMicrophoneID(), QStringLiteral("high"),
                                             CaptureSize{1920, 1080}, kLiveRate));
        awaitTask(model->capture().start());
        if (!model->capture().isSessionRunning())
            throw std::runtime_error("the virtual camera did not start");
    }
    ~LiveStation()
    {
        try {
            awaitTask(model->capture().stop());
        } catch (const std::exception &) {
        }
        // Lets the stop's last steps and the detaches finish before the session goes.
        awaitTask(CaptureController::sessionWorkQueue(*model->capture().session())->run([] {}));
    }
};

struct Figures {
    double mainCpu = 0;
    double processCpu = 0;
    double seconds = 0;
    int paints = 0;
};

// Measures while `picture` paints the live frames in `window`, which is on
// screen already; then hides the window.
inline Figures measureShown(QWidget &window, QWidget &picture)
{
    auto *counter = new PaintCounter(&picture);
    if (!spinUntil([&] { return counter->paints >= 10; }))
        throw std::runtime_error("the picture shows no frames");
    runFor(kWarmUp);
    Figures figures;
    const int paintsBefore = counter->paints;
    const double mainBefore = threadCpuSeconds();
    const double processBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(kMeasured);
    figures.mainCpu = threadCpuSeconds() - mainBefore;
    figures.processCpu = processCpuSeconds() - processBefore;
    figures.seconds = double(wall.nsecsElapsed()) / 1e9;
    figures.paints = counter->paints - paintsBefore;
    window.hide();
    return figures;
}

// Shows `window` and measures while its picture (`picture`) paints the live frames.
inline Figures measure(QWidget &window, QWidget &picture)
{
    window.show();
    return measureShown(window, picture);
}

// The counters of a main-thread cost per painted frame beside a reference
// measured in the same run: false (and the benchmark skipped) when either
// painted nothing.
inline bool reportFrameCost(benchmark::State &state, const Figures &ours, const Figures &reference)
{
    if (ours.paints == 0 || reference.paints == 0) {
        state.SkipWithError("no frames painted");
        return false;
    }
    const double oursPerFrame = ours.mainCpu / ours.paints;
    const double referencePerFrame = reference.mainCpu / reference.paints;
    state.counters["ms_per_frame"] = oursPerFrame * 1000;
    state.counters["ref_ms_per_frame"] = referencePerFrame * 1000;
    state.counters["fps_painted"] = ours.paints / ours.seconds;
    state.counters["ref_fps_painted"] = reference.paints / reference.seconds;
    state.counters["frame_cost_ratio"] = oursPerFrame / referencePerFrame;
    return true;
}

} // namespace quil::bench
