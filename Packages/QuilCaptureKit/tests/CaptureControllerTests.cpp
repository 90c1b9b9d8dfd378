/*
 * Exercises the capture controller against virtual devices: format choice and its warnings,
 * starting and stopping, the audio level meter, and teardown during pending work. Tests drive
 * asynchronous calls from the main thread and wait on the returned futures. To make races
 * repeatable, some of them block the controller's work queue with a promise, issue calls
 * meanwhile, then release it and push an empty task through to know the earlier work has run. The
 * last test points the sound client at a server that does not answer and measures how long the
 * main thread is held up.
 */
#include <QuilCaptureKit/CaptureController.h>
#include <QuilCaptureKit/CaptureError.h>
#include <QuilCaptureKit/FrameRates.h>

#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/CaptureDeviceFormat.h>
#include <QuilPlatform/CaptureMovieFileOutput.h>
#include <QuilPlatform/CaptureSession.h>
#include <QuilTestSupport/WaitFor.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <iostream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "CaptureTestSupport.h"

using namespace quil;
using Virtual = CaptureController::VirtualDevices;

namespace {

// The same sign that CaptureSize::label writes between width and height, needed to match summaries
// and warnings exactly.
const QString kTimes = QStringLiteral("\u00D7");

// Configures the virtual camera and waits for the result, so a test can check the controller's
// state right after the call. A missing microphone, size or rate is passed on as an empty
// optional.
CaptureApplied configure(CaptureController &controller, std::optional<QString> microphone, std::optional<CaptureSize> size,
    std::optional<double> rate, QString preset = QStringLiteral("high"))
{
    return test::await(controller.configure(test::virtualCamera(), std::move(microphone), std::move(preset), size, rate));
}

} // namespace

TEST(CaptureController, StartsEmpty)
{
    CaptureController controller(Virtual::Listed);
    EXPECT_TRUE(controller.videoDevices().isEmpty());
    EXPECT_FALSE(controller.isSessionRunning());
    EXPECT_FALSE(controller.isRecording());
    EXPECT_FALSE(controller.applied());
    EXPECT_EQ(controller.audioLevel(), 0.0f);
    EXPECT_TRUE(controller.session()->inputs().empty());
    EXPECT_EQ(CaptureController::sessionWorkQueue(*controller.session())->name(), QStringLiteral("quil.capturekit.session"));
    // A session that no controller made still gets a queue, told apart by its name.
    CaptureSession loose;
    EXPECT_EQ(CaptureController::sessionWorkQueue(loose)->name(), QStringLiteral("quil.capturekit.session.unowned"));
}

TEST(CaptureController, ConfiguresTheWantedFormat)
{
    CaptureController controller(Virtual::Listed);
    // Attached before configuring, so the count below covers the whole call and shows that one
    // configure announces one change.
    QSignalSpy appliedChanged(&controller, &CaptureController::appliedChanged);
    const auto applied = configure(controller, test::virtualMicrophone(), CaptureSize{320, 240}, 30);
    EXPECT_EQ(applied.videoDeviceName, QStringLiteral("Virtual Camera"));
    EXPECT_EQ(applied.size, (CaptureSize{320, 240}));
    ASSERT_TRUE(applied.frameRate);
    EXPECT_NEAR(*applied.frameRate, 30, 1e-9);
    EXPECT_EQ(applied.formatLabel, QStringLiteral("4:2:2")); // uncompressed before MJPEG
    EXPECT_EQ(applied.audioDeviceName, QStringLiteral("Virtual Microphone"));
    EXPECT_TRUE(applied.warnings.isEmpty());
    // The result handed to the caller and the state kept by the controller must agree.
    EXPECT_EQ(controller.applied(), applied);
    EXPECT_EQ(appliedChanged.count(), 1);
    EXPECT_EQ(controller.activeVideoDeviceID(), test::virtualCamera());
    EXPECT_EQ(controller.activeAudioDeviceID(), test::virtualMicrophone());
    EXPECT_EQ(applied.summary(), QStringLiteral("Virtual Camera \u00B7 320") + kTimes
            + QStringLiteral("240 @ 30 fps \u00B7 format 4:2:2 \u00B7 mic Virtual Microphone"));
}

TEST(CaptureController, ConfiguringTwiceKeepsOneOfEach)
{
    CaptureController controller(Virtual::Listed);
    configure(controller, test::virtualMicrophone(), CaptureSize{320, 240}, 30);
    configure(controller, test::virtualMicrophone(), CaptureSize{320, 240}, 30);
    const auto inputs = controller.session()->inputs();
    // One camera and one microphone: the second configure must not leave the first one's inputs or
    // output behind in the session.
    EXPECT_EQ(inputs.size(), 2u);
    int cameras = 0;
    for (const auto &input : inputs)
        cameras += input->device()->mediaType() == CaptureDevice::MediaType::Video;
    EXPECT_EQ(cameras, 1);
    EXPECT_EQ(controller.session()->outputs().size(), 1u);
}

TEST(CaptureController, MicrophoneAndFormatProblemsAreWarnings)
{
    CaptureController controller(Virtual::Listed);

    auto applied = configure(controller, QStringLiteral("removed-mic"), CaptureSize{320, 240}, 30);
    // A missing microphone does not fail the call; the camera is still configured and the summary
    // says that there is no sound.
    EXPECT_EQ(applied.warnings, QStringList{QStringLiteral("microphone removed-mic not found \u2014 recording video only")});
    EXPECT_FALSE(controller.activeAudioDeviceID());
    EXPECT_FALSE(applied.audioDeviceName);
    EXPECT_TRUE(applied.summary().contains(QStringLiteral("NO MICROPHONE")));

    // A size the camera lacks: the active size is used.
    applied = configure(controller, test::virtualMicrophone(), CaptureSize{3840, 2160}, 30);
    // The 320 by 240 fallback matches the size the step before left active, so keep these steps in
    // order.
    EXPECT_EQ(applied.warnings, QStringList{QStringLiteral("Virtual Camera has no 3840") + kTimes
                                    + QStringLiteral("2160 format \u2014 using 320") + kTimes + QStringLiteral("240")});
    EXPECT_EQ(applied.size, (CaptureSize{320, 240}));

    // A rate the size cannot deliver: the nearest is used.
    applied = configure(controller, test::virtualMicrophone(), CaptureSize{1280, 720}, 60);
    // With the size fixed at 1280 by 720, 60 is clamped to the nearest offered rate, 30, and the
    // warning names both.
    EXPECT_EQ(applied.warnings,
        QStringList{QStringLiteral("60 fps not offered at 1280") + kTimes + QStringLiteral("720 \u2014 using 30")});
    EXPECT_EQ(applied.formatLabel, QStringLiteral("MJPEG"));
    EXPECT_NEAR(*applied.frameRate, 30, 1e-9);

    // A 29.97 request is held by the spans and kept exact.
    applied = configure(controller, test::virtualMicrophone(), CaptureSize{640, 480}, 29.97);
    EXPECT_TRUE(applied.warnings.isEmpty());
    // The label tells 29.97 from 30 because they differ by more than 0.01; a rate rounded to 30
    // would fail here.
    EXPECT_EQ(FrameRates::label(*applied.frameRate), QStringLiteral("29.97"));
}

TEST(CaptureController, PresetsAndSizes)
{
    CaptureController controller(Virtual::Listed);
    // A size preset stands for its size and is not set on the session.
    auto applied = configure(controller, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("3840x2160"));
    // Neither size nor rate is passed, so the 3840 by 2160 in the warning can come only from the
    // preset text.
    EXPECT_TRUE(applied.warnings.first().contains(QStringLiteral("has no 3840") + kTimes + QStringLiteral("2160 format")));
    EXPECT_TRUE(controller.session()->sessionPreset().isEmpty());

    // A given size wins over the preset.
    applied = configure(controller, std::nullopt, CaptureSize{1280, 720}, std::nullopt, QStringLiteral("640x480"));
    // No rate is asked for, so the format with the highest maximum wins, even over the
    // uncompressed formats that come first in the order.
    EXPECT_EQ(applied.size, (CaptureSize{1280, 720}));
    EXPECT_EQ(applied.formatLabel, QStringLiteral("MJPEG")); // the higher maximum at that size

    // "high" is set on the session and the format chosen for what it gives.
    applied = configure(controller, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("high"));
    EXPECT_EQ(controller.session()->sessionPreset(), QStringLiteral("high"));
    EXPECT_EQ(applied.size, (CaptureSize{1920, 1080}));
    EXPECT_EQ(applied.formatLabel, QStringLiteral("MJPEG"));
    EXPECT_NEAR(*applied.frameRate, 30, 1e-9);
}

TEST(CaptureController, SupportedFrameDurationUsesTheRangeEnds)
{
    // The range runs from 5 to 30 fps, and its durations run the other way: 1/30 s is the shortest
    // and belongs to 30 fps, 1/5 s the longest and belongs to 5 fps.
    CaptureDeviceFormat format{640, 480, CaptureDeviceFormat::fourCharCode("420v"),
        {{5, 30, MediaTime{1, 30}, MediaTime{1, 5}}}};
    // 30.004 is slightly past the end of the range. The device's own bound of 1/30 s is expected,
    // not a duration worked out from 30.004, which would be shorter than the range allows.
    EXPECT_EQ(CaptureController::supportedFrameDuration(format, 30.004), (MediaTime{1, 30}));
    EXPECT_EQ(CaptureController::supportedFrameDuration(format, 5.004), (MediaTime{1, 5}));
    // 1001/30000 s is a little longer than 1/30 s, so it lies inside the range and stays exact.
    // Value and timescale are checked separately to pin down that very fraction.
    const auto ntsc = CaptureController::supportedFrameDuration(format, 29.97);
    ASSERT_TRUE(ntsc);
    EXPECT_EQ(ntsc->value(), 1001);
    EXPECT_EQ(ntsc->timescale(), 30000);
    // 60 fps needs 1/60 s, far below the shortest duration of 1/30 s, so there is no result.
    EXPECT_FALSE(CaptureController::supportedFrameDuration(format, 60));

    // A driver that reports no interval for a range leaves its bounds invalid:
    // they bound nothing, and the asked rate's own duration is used.
    const CaptureDeviceFormat unbounded{640, 480, CaptureDeviceFormat::fourCharCode("420v"),
        {{5, 30, MediaTime(), MediaTime()}}};
    EXPECT_EQ(CaptureController::supportedFrameDuration(unbounded, 20), (MediaTime{1, 20}));
}

TEST(CaptureController, StartStopAndRunningState)
{
    CaptureController controller(Virtual::Listed);
    configure(controller, test::virtualMicrophone(), CaptureSize{320, 240}, 30);
    test::await(controller.start());
    EXPECT_TRUE(controller.isSessionRunning());
    EXPECT_TRUE(controller.isAudioLevelMeterRunning());
    const auto first = controller.applied();

    // A second start applies again but adds nothing and keeps one meter.
    QSignalSpy running(&controller, &CaptureController::isSessionRunningChanged);
    // The spy was created after the first start, so a count of zero means the second start caused
    // no change of running state.
    test::await(controller.start());
    EXPECT_EQ(running.count(), 0);
    EXPECT_EQ(controller.applied()->warnings, first->warnings);
    // findChildren also searches nested children, so a second meter timer anywhere below the
    // controller would be counted.
    EXPECT_EQ(controller.findChildren<QTimer *>().size(), 1);
    EXPECT_TRUE(test::await(controller.refreshRunningState()));

    // The meter reads the microphone: a sine at an eighth of full scale.
    ASSERT_TRUE(test::waitFor([&] { return controller.audioLevel() > 0.05f; }));
    // The level is a root mean square: a sine with peak 0.125 gives 0.125 / √2, about 0.088.
    EXPECT_NEAR(controller.audioLevel(), 0.125 / std::sqrt(2.0), 0.02);

    test::await(controller.stop(), std::chrono::seconds(2));
    EXPECT_FALSE(controller.isSessionRunning());
    EXPECT_FALSE(controller.isAudioLevelMeterRunning());
    // Stopping must also clear the level, or the last reading would remain on show.
    EXPECT_EQ(controller.audioLevel(), 0.0f);
    EXPECT_FALSE(test::await(controller.refreshRunningState()));
}

TEST(CaptureController, MeterMapsTheLoudestChannelToALinearLevel)
{
    // Powers are in decibels and the level is 10^(power / 20): 0 gives 1, -20 gives 0.1 and -160
    // gives 1e-8.
    EXPECT_FLOAT_EQ(CaptureController::levelForChannelPowers({0.0f}), 1.0f);
    EXPECT_FLOAT_EQ(CaptureController::levelForChannelPowers({-20.0f}), 0.1f);
    EXPECT_FLOAT_EQ(CaptureController::levelForChannelPowers({-160.0f}), 1e-8f);
    // The loudest channel, -20, decides the level; averaging the three would give a lower one.
    EXPECT_FLOAT_EQ(CaptureController::levelForChannelPowers({-60.0f, -20.0f, -40.0f}), 0.1f);
    // With no channels there is no loudest one, and the level is 0.
    EXPECT_EQ(CaptureController::levelForChannelPowers({}), 0.0f);
    // Louder than full scale is reported as it is; publishing clamps it to 1.
    EXPECT_GT(CaptureController::levelForChannelPowers({6.0f}), 1.0f);
}

TEST(CaptureController, MeterStaysAtZeroWithoutMicrophone)
{
    CaptureController controller(Virtual::Listed);
    configure(controller, QStringLiteral("removed-mic"), CaptureSize{320, 240}, 30);
    test::await(controller.start());
    // Waiting for three more reads shows that the meter is really polling, so the zero below is a
    // reading and not just the starting value.
    const quint64 reads = controller.audioLevelReadCount();
    ASSERT_TRUE(test::waitFor([&] { return controller.audioLevelReadCount() >= reads + 3; }));
    EXPECT_EQ(controller.audioLevel(), 0.0f);
    test::await(controller.stop());
}

TEST(CaptureController, OneLevelReadInFlightWhileTheQueueIsBusy)
{
    CaptureController controller(Virtual::Listed);
    std::promise<void> release;
    // Holds the work queue until the promise is fulfilled. The future is shared so that the lambda
    // holding it can be copied.
    auto blocked = controller.onWorkQueue([gate = release.get_future().share()] { gate.wait(); });
    const quint64 before = controller.audioLevelReadCount();
    // Five ticks arrive while the queue is held. The first may queue a read; the other four must
    // be dropped, or reads would pile up behind slow work.
    for (int tick = 0; tick < 5; ++tick)
        controller.scheduleAudioLevelRead();
    release.set_value();
    test::await(std::move(blocked));
    // An empty task queued after the read: once it finishes, the read ahead of it has run and the
    // count can be checked.
    test::await(controller.onWorkQueue([] {}));
    EXPECT_EQ(controller.audioLevelReadCount(), before + 1);

    // Once the read has come back, the next tick reads again.
    ASSERT_TRUE(test::waitFor([&] {
        // Scheduled again on each pass, because a tick is dropped until the earlier read has been
        // handed back, and that moment is not known here.
        controller.scheduleAudioLevelRead();
        return controller.audioLevelReadCount() >= before + 2;
    }));
}

TEST(CaptureController, StoppingTheMeterDropsAReadInFlight)
{
    CaptureController controller(Virtual::Listed);
    configure(controller, test::virtualMicrophone(), CaptureSize{320, 240}, 30);
    test::await(controller.start());
    // Needs a level above zero first; otherwise the zeros checked later would prove nothing.
    ASSERT_TRUE(test::waitFor([&] { return controller.audioLevel() > 0.0f; }));

    std::promise<void> release;
    auto blocked = controller.onWorkQueue([gate = release.get_future().share()] { gate.wait(); });
    const quint64 before = controller.audioLevelReadCount();
    // The order matters: the read is requested while the queue is held and the meter is stopped
    // before the read can run, so its result arrives after the stop.
    controller.scheduleAudioLevelRead();
    controller.stopAudioLevelMeter();
    EXPECT_EQ(controller.audioLevel(), 0.0f);
    release.set_value();
    test::await(std::move(blocked));
    // Waits until the late read has really taken place, so that the test does not pass merely
    // because nothing was read.
    ASSERT_TRUE(test::waitFor([&] { return controller.audioLevelReadCount() > before; }));
    test::await(controller.onWorkQueue([] {}));
    // Delivers any result already posted to the main thread; a stale level that was still accepted
    // would show up in the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.audioLevel(), 0.0f);
    test::await(controller.stop());
}

TEST(CaptureController, StopWithNothingRecordingDoesNotWait)
{
    CaptureController controller(Virtual::Listed);
    // The recording timeout is 5 s but the wait allows 1 s, so the test fails if the call sits out
    // its timeout instead of returning at once.
    EXPECT_TRUE(test::await(controller.stopRecordingAndWait(5.0), std::chrono::seconds(1)));
    // No waiter may be left registered for a finish that will not come.
    EXPECT_EQ(controller.finishWaiterCount(), 0);
    test::await(controller.stop(), std::chrono::seconds(2));
}

TEST(CaptureController, DestroyedWhileConfiguringIsNotTouchedAgain)
{
    // Held by pointer so that the test can destroy the controller while both calls are still
    // pending.
    auto controller = std::make_unique<CaptureController>(Virtual::Listed);
    auto configuring = controller->configure(test::virtualCamera(), std::nullopt, QStringLiteral("high"),
        CaptureSize{320, 240}, 30.0);
    auto refreshing = controller->refreshRunningState();
    controller.reset();
    // Both futures must still complete after the controller is gone: configuring ends with a
    // cancellation, while the refresh simply reports not running.
    EXPECT_THROW(test::await(std::move(configuring)), CancellationError);
    EXPECT_FALSE(test::await(std::move(refreshing)));
}

namespace {

// A sound server that takes connections and never answers: every microphone
// look-up waits out its whole deadline, as on a station whose server hangs.
class SilentSoundServer {
public:
    explicit SilentSoundServer(const QString &socketPath)
    {
        // The socket is never accepted on. The kernel completes connections into the backlog of
        // 16, so a client connects and then waits for a reply that does not come.
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath.toUtf8();
        // Copies at most one byte less than the field holds; the structure was zeroed, so the path
        // stays null-terminated.
        std::memcpy(address.sun_path, path.constData(), std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
        m_listening = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(m_socket, 16) == 0;
        // The variable belongs to the whole process, so the earlier value is kept for the
        // destructor to put back. Create this object before the code that should connect to it.
        m_previous = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + path);
    }
    ~SilentSoundServer()
    {
        qputenv("PULSE_SERVER", m_previous);
        if (m_socket >= 0)
            ::close(m_socket);
    }
    // False when creating, binding or listening failed; tests must check it, since without a
    // listener connections would fail at once and no delay would be tested.
    bool isListening() const { return m_listening; }

private:
    int m_socket = -1;
    bool m_listening = false;
    QByteArray m_previous;
};

} // namespace

// The main thread keeps its event loop turning while capture is configured,
// even when the sound server makes each microphone look-up wait seconds.
TEST(CaptureController, ConfiguringNeverStallsTheMainThread)
{
    // Declared before the server, so the folder is removed after the socket has been closed.
    QTemporaryDir folder;
    SilentSoundServer server(folder.filePath(QStringLiteral("pulse")));
    ASSERT_TRUE(server.isListening());

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        // restart() returns the time since the previous tick and begins the next gap. While the
        // event loop is blocked no tick arrives, so a stall shows up as one long gap.
        longestGap = std::max(longestGap, sinceTick.restart());
    });

    CaptureController controller(Virtual::Listed);
    QElapsedTimer total;
    total.start();
    // Started before the ticker, so the first gap is measured from a valid time.
    sinceTick.start();
    ticker.start();
    const CaptureApplied applied = test::await(controller.configure(test::virtualCamera(), test::virtualMicrophone(),
        QStringLiteral("high"), CaptureSize{320, 240}, 30.0));
    ticker.stop();
    // Counts the stretch after the last tick too; a stall lasting until configure returned would
    // otherwise go unseen.
    longestGap = std::max(longestGap, sinceTick.elapsed());
    // The microphone must still be found, which shows that the configuration went through to the
    // end in spite of the silent server.
    EXPECT_EQ(applied.audioDeviceName, QStringLiteral("Virtual Microphone"));

    std::cout << "configure took " << total.elapsed() << " ms; the main thread's longest stall was " << longestGap
              << " ms" << std::endl;
    ::testing::Test::RecordProperty("longest_main_thread_stall_ms", int(longestGap));
    // One silent look-up waits 2 s; scanning on the main thread would stall it at least that long.
    EXPECT_LT(longestGap, 1000);
}
