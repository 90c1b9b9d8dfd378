// The capture engine against the ffmpeg program. Recording 1080p30 from the
// virtual camera (FFmpeg test source, paced in real time) for 30 s: frames
// dropped and CPU seconds per second of video, beside `ffmpeg` encoding the
// same sources with the same x264 preset and settings for the same time
// (cpu_ratio = ours / ffmpeg's). Then the time from start to the first preview
// frame and from stop to the finish report, in milliseconds and in frame
// intervals of the session (1/30 s), the smallest a camera could give.
#include <QuilCaptureKit/CaptureController.h>

#include <QuilPlatform/CaptureMovieFileOutput.h>
#include <QuilPlatform/CapturePreviewOutput.h>
#include <QuilPlatform/CaptureSession.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using quil::CaptureController;

// Sets the session's frame rate and also converts frames to seconds and seconds to frame
// intervals. The ffmpeg arguments spell out their own rate of 30, so the two have to be changed
// together.
constexpr double kRate = 30;
constexpr auto kTakeLength = 30s;

// Lets ordinary code wait for a coroutine: the outcome lands in `result` or in `error`, and the
// caller polls both. They are references to the caller's variables, which have to stay alive until
// the task has ended.
template<typename T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
}

// A task without a value leaves nothing to store, so `done` marks the end. It is set after the
// catch block and therefore becomes true on failure too; the caller looks at `error` afterwards.
QCoro::Task<> settleVoid(QCoro::Task<> task, bool &done, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

// Runs the event loop until `condition` holds or `deadline` passes, sleeping
// between looks so that the main thread's own CPU time stays out of the figures.
bool spinUntil(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(5);
    // Each tick ends the current loop.exec(), so the condition is looked at again about every 5 ms
    // even if no other event arrives. The deadline is noticed at the same pace and can be overrun
    // by about a tick.
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    while (!condition()) {
        if (timer.elapsed() > deadline.count())
            return false;
        loop.exec();
    }
    return true;
}

template<typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    std::exception_ptr error;
    auto runner = settle<T>(std::move(task), result, error);
    // Either outcome ends the wait. Testing only `result` would turn a task that threw at once
    // into a 60 s timeout and hide its real error.
    if (!spinUntil([&] { return result.has_value() || error; }, 60s))
        throw std::runtime_error("capture task did not finish");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// Overload resolution prefers this non-template function for QCoro::Task<>, which keeps the
// template above from being instantiated with std::optional<void>.
void run(QCoro::Task<> task)
{
    bool done = false;
    std::exception_ptr error;
    auto runner = settleVoid(std::move(task), done, error);
    if (!spinUntil([&] { return done; }, 60s))
        throw std::runtime_error("capture task did not finish");
    if (error)
        std::rethrow_exception(error);
}

// Adds user and system time. RUSAGE_SELF covers every thread of this process, so encoder threads
// count; RUSAGE_CHILDREN covers only children that have ended and been waited for. Both totals
// only grow, so callers subtract an earlier reading.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void configure(CaptureController &controller, quil::CaptureSize size)
{
    run(controller.configure(quil::CaptureDeviceDiscovery::virtualCameraID(), quil::CaptureDeviceDiscovery::virtualMicrophoneID(),
        QStringLiteral("high"), size, kRate));
}

// front() needs at least one output in the session; the callers here configure the controller
// first.
std::shared_ptr<quil::CaptureMovieFileOutput> movieOutput(CaptureController &controller)
{
    return controller.session()->outputs().front();
}

void Record1080p30For30Seconds(benchmark::State &state)
{
    QTemporaryDir folder;
    for (auto _ : state) {
        CaptureController controller(CaptureController::VirtualDevices::Listed);
        configure(controller, {1920, 1080});
        run(controller.start());
        // Read after start(), so that opening the devices is not charged to the recording. The
        // closing reading comes after stopRecordingAndWait(), so the work of finishing the file is
        // included.
        const double before = cpuSeconds(RUSAGE_SELF);
        bool finished = false;
        controller.startRecording(folder.filePath(QStringLiteral("ours.mp4")),
            [&](const QString &, const std::optional<quil::PlatformError> &) { finished = true; });
        // The condition is never true, so this just keeps the event loop running for the whole
        // take; the false it returns is expected.
        spinUntil([] { return false; }, kTakeLength);
        run(controller.stopRecordingAndWait(30.0));
        const double ours = cpuSeconds(RUSAGE_SELF) - before;
        const auto output = movieOutput(controller);
        const double frames = double(output->recordedFrameCount());
        state.counters["frames_recorded"] = frames;
        state.counters["frames_dropped"] = double(output->droppedFrameCount());
        // Divides by the video actually recorded, not by the time that passed: 900 frames / 30
        // make 30 s. Dropped frames shorten that length and so raise the figure.
        state.counters["cpu_per_video_s"] = ours / (frames / kRate);
        // The session ends before ffmpeg starts, so that the two do not compete for the processor.
        run(controller.stop());

        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        QProcess ffmpeg;
        // The realtime and arealtime filters pace the sources like a live device; without them
        // ffmpeg would encode as fast as it can. Picture size and rate repeat what configure() was
        // given, and -t comes from kTakeLength, so both sides do the same amount of work.
        ffmpeg.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("testsrc2=size=1920x1080:rate=30,format=yuvj420p,realtime"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=1000:sample_rate=48000:samples_per_frame=480,arealtime"), QStringLiteral("-t"),
                QString::number(std::chrono::seconds(kTakeLength).count()), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-g"), QStringLiteral("60"),
                QStringLiteral("-x264-params"), QStringLiteral("scenecut=0:bframes=0"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"),
                QStringLiteral("+frag_keyframe+empty_moov+default_base_moof"), folder.filePath(QStringLiteral("reference.mp4"))});
        // Besides waiting for the end, this reaps the child, without which its CPU time would not
        // show up in RUSAGE_CHILDREN. The limit is four times the length of the take.
        ffmpeg.waitForFinished(120000);
        const double reference = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
        const double referenceSeconds = double(std::chrono::seconds(kTakeLength).count());
        state.counters["ref_cpu_per_video_s"] = reference / referenceSeconds;
        // With 15 CPU seconds for 900 recorded frames (0.5 per second of video) and 12 for
        // ffmpeg's 30 s (0.4), the ratio is 1.25. Above 1 means that this engine costs more.
        state.counters["cpu_ratio"] = (ours / (frames / kRate)) / (reference / referenceSeconds);
        state.counters["finished"] = finished ? 1 : 0;
    }
}
BENCHMARK(Record1080p30For30Seconds)->Iterations(1)->Unit(benchmark::kSecond);

void StartToFirstPreviewFrame(benchmark::State &state)
{
    CaptureController controller(CaptureController::VirtualDevices::Listed);
    configure(controller, {1920, 1080});
    double total = 0;
    for (auto _ : state) {
        auto preview = std::make_shared<quil::CapturePreviewOutput>();
        // Holds the clock count of the first frame, with 0 meaning none yet. It is atomic and
        // shared so that the handler may run on another thread and keep its own hold on the value.
        auto firstFrame = std::make_shared<std::atomic<std::int64_t>>(0);
        preview->setFrameHandler([firstFrame] {
            std::int64_t none = 0;
            // Stores the time only while the value is still 0, so later frames leave the first
            // one's time in place. A failed exchange overwrites `none`, which is why it is set
            // afresh in each call.
            firstFrame->compare_exchange_strong(none, std::chrono::steady_clock::now().time_since_epoch().count());
        });
        // Attached before start(), so that the very first frame cannot slip past unseen.
        controller.session()->attachPreview(preview);
        const auto start = std::chrono::steady_clock::now();
        run(controller.start());
        spinUntil([&] { return firstFrame->load() != 0; }, 10s);
        const std::chrono::duration<double> elapsed =
            std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(firstFrame->load())) - start;
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
        // Detaching and stopping puts the session back to its stopped state, so the next iteration
        // measures a full start again.
        controller.session()->detachPreview(preview);
        run(controller.stop());
    }
    const double mean = total / double(state.iterations());
    state.counters["ms"] = mean * 1000;
    // For example, a mean of 0.05 s at 30 frames per second is 1.5 frame intervals.
    state.counters["frame_intervals"] = mean * kRate;
}
// UseManualTime makes the benchmark report the values given to SetIterationTime, leaving out the
// attaching, detaching and stopping around them.
BENCHMARK(StartToFirstPreviewFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void StopToFinishReport(benchmark::State &state)
{
    QTemporaryDir folder;
    CaptureController controller(CaptureController::VirtualDevices::Listed);
    configure(controller, {1920, 1080});
    // The session keeps running across the iterations and only the recording starts and stops, so
    // session start-up stays out of the result.
    run(controller.start());
    double total = 0;
    for (auto _ : state) {
        bool finished = false;
        std::chrono::steady_clock::time_point reported;
        controller.startRecording(folder.filePath(QStringLiteral("take.mp4")),
            [&](const QString &, const std::optional<quil::PlatformError> &) {
                finished = true;
                // The time is taken inside the handler, because after run() returns it would also
                // contain the polling delay of up to a tick.
                reported = std::chrono::steady_clock::now();
            });
        // Sixty frames are two seconds at kRate, so the stop meets a recording that is well under
        // way and has real content to finish.
        spinUntil([&] { return movieOutput(controller)->recordedFrameCount() >= 60; }, 30s);
        // Taken just before the request, so the measured time covers all the work from asking for
        // the stop to the report.
        const auto stop = std::chrono::steady_clock::now();
        run(controller.stopRecordingAndWait(30.0));
        const std::chrono::duration<double> elapsed = reported - stop;
        if (!finished)
            state.SkipWithError("the take did not report its finish");
        state.SetIterationTime(elapsed.count());
        total += elapsed.count();
    }
    run(controller.stop());
    const double mean = total / double(state.iterations());
    state.counters["ms"] = mean * 1000;
    state.counters["frame_intervals"] = mean * kRate;
}
BENCHMARK(StopToFinishReport)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
