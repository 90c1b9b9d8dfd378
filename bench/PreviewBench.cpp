// The live picture of the Camera Station window at 1080p30 (the virtual
// camera, paced in real time, with the virtual microphone feeding the level
// meter), beside a bare QWidget that paints the same session's frames the
// plainest way (black, then the frame fitted and smoothed) at the same size:
// - PreviewFrameMainThreadCost: main-thread CPU per frame painted while the
//   record view (full layout with its controls panel) shows the live picture;
//   frame_cost_ratio = ours / the bare widget's;
// - IdleWindowCpu: the whole process's CPU per second with the record view
//   idle on the live picture; cpu_ratio = ours / the bare widget's.
// Run offscreen (bench/run.sh), so painting is the raster engine's.
#include "BenchStation.h"
#include "CameraStation/CameraStationModel.h"
#include "CameraStation/Shared/RecordingJobs.h"
#include "CameraStation/Window/FullStationLayout.h"

#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilCaptureKit/CaptureController.h>
#include <QuilCaptureKit/CaptureSize.h>
#include <QuilPlatform/CaptureDeviceDiscovery.h>
#include <QuilPlatform/CapturePreviewOutput.h>
#include <QuilPlatform/CaptureSession.h>
#include <QuilPlatform/UserDefaults.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace quil;
using quil::bench::BenchStation;
using quil::bench::makeBenchStation;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 30;
constexpr auto kMeasured = 10s;
constexpr auto kWarmUp = 2s;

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

bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds deadline = 30s)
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
void runFor(std::chrono::milliseconds length)
{
    QEventLoop loop;
    QTimer::singleShot(length, &loop, &QEventLoop::quit);
    loop.exec();
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double processCpuSeconds()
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

// The reference: a bare widget painting the session's frames, one repaint per new frame.
class BarePreview : public QWidget {
public:
    explicit BarePreview(std::shared_ptr<CaptureSession> session)
        : m_session(std::move(session)), m_output(std::make_shared<CapturePreviewOutput>())
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_output->setFrameHandler([queued = m_queued, self = QPointer<QWidget>(this)] {
            if (queued->exchange(true))
                return;
            QMetaObject::invokeMethod(qApp, [queued, self] {
                queued->store(false);
                if (self)
                    self->update();
            }, Qt::QueuedConnection);
        });
        CaptureController::sessionWorkQueue(*m_session)->post([session = m_session, output = m_output] {
            session->attachPreview(output);
        });
    }
    ~BarePreview() override
    {
        CaptureController::sessionWorkQueue(*m_session)->post([session = m_session, output = m_output] {
            session->detachPreview(output);
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QImage frame = m_output->latestFrame();
        if (frame.isNull())
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRect target(QPoint(0, 0), frame.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
        painter.drawImage(target, frame);
    }

private:
    std::shared_ptr<CaptureSession> m_session;
    std::shared_ptr<CapturePreviewOutput> m_output;
    std::shared_ptr<std::atomic<bool>> m_queued = std::make_shared<std::atomic<bool>>(false);
};

// A station model over temporary folders whose capture runs the virtual
// camera at 1080p30 with the virtual microphone.
struct Station {
    QTemporaryDir dir;
    UserDefaults defaults{QStringLiteral("bench.PreviewBench"), UserDefaults::Access::ReadWrite, {}};
    std::unique_ptr<RecordingJobs> jobs;
    std::unique_ptr<CameraStationModel> model;

    Station()
    {
        defaults.set(QStringLiteral("prefShowVideoStatusWindow"), false);
        defaults.set(QStringLiteral("preDoAllowBarcodeScan"), false);
        BenchStation station = makeBenchStation(dir, defaults);
        jobs = std::move(station.jobs);
        model = std::move(station.model);
        awaitTask(model->capture().configure(CaptureDeviceDiscovery::virtualCameraID(),
                                             CaptureDeviceDiscovery::virtualMicrophoneID(), QStringLiteral("high"),
                                             CaptureSize{1920, 1080}, kRate));
        awaitTask(model->capture().start());
        if (!model->capture().isSessionRunning())
            throw std::runtime_error("the virtual camera did not start");
    }
    ~Station()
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

// Shows `window` and measures while its picture (`picture`) paints the live frames.
Figures measure(QWidget &window, QWidget &picture)
{
    window.show();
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

// The station's record view and the bare widget, one after the other on the same running session.
struct Comparison {
    Figures ours;
    Figures reference;

    Comparison()
    {
        Station station;
        QSize pictureSize;
        {
            FullStationLayout layout(*station.model, *station.jobs);
            layout.resize(1280, 960);
            ours = measure(layout, *layout.livePicture());
            pictureSize = layout.livePicture()->size();
        }
        {
            BarePreview bare(station.model->capture().session());
            bare.resize(pictureSize);
            reference = measure(bare, bare);
        }
    }
};

const Comparison &comparison()
{
    static const Comparison measured;
    return measured;
}

void PreviewFrameMainThreadCost(benchmark::State &state)
{
    for (auto _ : state) {
        const Comparison &figures = comparison();
        if (figures.ours.paints == 0 || figures.reference.paints == 0) {
            state.SkipWithError("no frames painted");
            return;
        }
        const double ours = figures.ours.mainCpu / figures.ours.paints;
        const double reference = figures.reference.mainCpu / figures.reference.paints;
        state.counters["ms_per_frame"] = ours * 1000;
        state.counters["ref_ms_per_frame"] = reference * 1000;
        state.counters["fps_painted"] = figures.ours.paints / figures.ours.seconds;
        state.counters["ref_fps_painted"] = figures.reference.paints / figures.reference.seconds;
        state.counters["frame_cost_ratio"] = ours / reference;
    }
}
BENCHMARK(PreviewFrameMainThreadCost)->Iterations(1)->Unit(benchmark::kSecond);

void IdleWindowCpu(benchmark::State &state)
{
    for (auto _ : state) {
        const Comparison &figures = comparison();
        const double ours = figures.ours.processCpu / figures.ours.seconds;
        const double reference = figures.reference.processCpu / figures.reference.seconds;
        state.counters["cpu_per_s"] = ours;
        state.counters["ref_cpu_per_s"] = reference;
        state.counters["main_cpu_per_s"] = figures.ours.mainCpu / figures.ours.seconds;
        state.counters["ref_main_cpu_per_s"] = figures.reference.mainCpu / figures.reference.seconds;
        state.counters["cpu_ratio"] = ours / reference;
    }
}
BENCHMARK(IdleWindowCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
