/*
 * Records takes from virtual devices and probes the finished files for codec, size, rate, length
 * and sound. The usual path is configure, start, startRecording, a wait until enough frames are
 * recorded, then an awaited stop, after which the file can be probed. Completions write into a
 * Finish owned by the test, which shows how often a take reported and with what error. ManualClock
 * replaces real time where a stop deadline matters. Other tests let the controller or the whole
 * process go away in mid-take, and one drives CaptureSession and its movie output without a
 * controller.
 */
#include <QuilCaptureKit/CaptureController.h>
#include <QuilCaptureKit/CaptureError.h>
#include <QuilCaptureKit/FrameRates.h>

#include <QuilPlatform/CaptureDeviceInput.h>
#include <QuilPlatform/CaptureMovieFileOutput.h>
#include <QuilPlatform/CapturePreviewOutput.h>
#include <QuilPlatform/CaptureSession.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <atomic>
#include <set>

#include "CaptureTestSupport.h"

using namespace quil;
using Virtual = CaptureController::VirtualDevices;

namespace {

// The rate startSession() asks for, and the divisor that turns frame counts into seconds: 45
// frames are 1.5 s.
constexpr double kRate = 30;

// What a take reported when it ended. The count, rather than a flag, is what exposes a completion
// that runs twice; an empty error means the take succeeded.
struct Finish {
    int calls = 0;
    QString path;
    std::optional<PlatformError> error;
};

// The returned callback keeps a reference, so the Finish has to stay alive until the take has
// reported, even if the controller is gone by then.
CaptureController::RecordingCompletion recordInto(Finish &finish)
{
    return [&finish](const QString &path, const std::optional<PlatformError> &error) {
        ++finish.calls;
        finish.path = path;
        finish.error = error;
    };
}

// Gives 0 while the session has no output, so it can be polled straight after startRecording().
// The session itself must exist, which means configure() has to come first.
quint64 recordedFrames(CaptureController &controller)
{
    const auto outputs = controller.session()->outputs();
    return outputs.empty() ? 0 : outputs.front()->recordedFrameCount();
}

// Configures 320×240 at kRate and starts the session. Passing a microphone ID that matches no
// device gives a session without sound, not an error. The function has to return void because
// ASSERT_TRUE leaves it with a plain return.
void startSession(CaptureController &controller, std::optional<QString> microphone = test::virtualMicrophone())
{
    test::await(controller.configure(test::virtualCamera(), std::move(microphone), QStringLiteral("high"),
        CaptureSize{320, 240}, kRate));
    test::await(controller.start());
    ASSERT_TRUE(controller.isSessionRunning());
}

double number(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString().toDouble();
}

} // namespace

TEST(CaptureRecording, RefusedBeforeTheSessionRuns)
{
    CaptureController controller(Virtual::Listed);
    Finish finish;
    try {
        // The refusal is thrown from the call itself and does not arrive through the completion.
        controller.startRecording(QStringLiteral("/tmp/never.mp4"), recordInto(finish));
        FAIL() << "expected notConfigured";
    } catch (const CaptureError &error) {
        EXPECT_EQ(error, CaptureError::notConfigured());
    }
    EXPECT_FALSE(controller.isRecording());
    EXPECT_FALSE(controller.recordingStartedAt());
}

TEST(CaptureRecording, RecordsAMovieThatMatchesWhatWasApplied)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("take.mp4"));
    {
        QFile old(path); // an old take in the way is replaced
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a movie");
    }
    CaptureController controller(Virtual::Listed);
    startSession(controller);

    Finish finish;
    controller.startRecording(path, recordInto(finish));
    // The state changes as soon as startRecording() returns, before a frame has been recorded.
    EXPECT_TRUE(controller.isRecording());
    EXPECT_TRUE(controller.recordingStartedAt());

    // A second take while one runs is refused and harms nothing.
    Finish second;
    // The refusal is thrown at once. Further down, the second completion must still have no calls
    // and its file must not exist.
    EXPECT_THROW(controller.startRecording(folder.filePath(QStringLiteral("second.mp4")), recordInto(second)), CaptureError);

    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 45; }));
    // True means that the finish arrived within the five seconds; a timeout would give false.
    EXPECT_TRUE(test::await(controller.stopRecordingAndWait(5.0)));
    EXPECT_EQ(finish.calls, 1); // before the waiter resumed
    EXPECT_EQ(controller.finishWaiterCount(), 0);
    EXPECT_FALSE(controller.isRecording());
    EXPECT_FALSE(controller.recordingStartedAt());
    EXPECT_FALSE(controller.lastError());
    EXPECT_FALSE(finish.error) << finish.error->what();
    EXPECT_EQ(finish.path, path);
    EXPECT_EQ(second.calls, 0);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("second.mp4"))));
    // Read after the finish, so the count covers the whole take, and before stop() takes the
    // session down.
    const quint64 frames = recordedFrames(controller);
    test::await(controller.stop());

    const auto probe = test::probeMovie(path);
    ASSERT_TRUE(probe);
    const auto video = test::streamOfType(*probe, QStringLiteral("video"));
    const auto audio = test::streamOfType(*probe, QStringLiteral("audio"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    // Compared with the size the controller says it applied, which is still available after
    // stop().
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), controller.applied()->size->width);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), controller.applied()->size->height);
    EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("30/1"));
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));

    const double videoLength = number(video, "duration");
    // The tolerance is six frames at 30 fps: 45 recorded frames should give between 1.3 and 1.7 s
    // of video.
    EXPECT_NEAR(videoLength, double(frames) / kRate, 0.2);
    EXPECT_NEAR(number(audio, "duration"), videoLength, 0.1);
    const auto firstVideo = test::firstPacketTime(path, QStringLiteral("v"));
    const auto firstAudio = test::firstPacketTime(path, QStringLiteral("a"));
    ASSERT_TRUE(firstVideo && firstAudio);
    // Sound and picture may start at most one frame apart, about 33 ms at 30 fps. Equal lengths
    // alone would not reveal a shifted start.
    EXPECT_LE(std::abs(*firstAudio - *firstVideo), 1.0 / kRate);

    // Nothing records after the finish.
    EXPECT_EQ(controller.session()->outputs().front()->isRecording(), false);
}

TEST(CaptureRecording, APreviewDuringATakeDrawsIntoAFewReusedBuffers)
{
    QTemporaryDir folder;
    CaptureController controller(Virtual::Listed);
    startSession(controller);
    auto preview = std::make_shared<CapturePreviewOutput>();
    // Attached before the take starts, so preview and recording run side by side on the same
    // session.
    controller.session()->attachPreview(preview);

    Finish finish;
    controller.startRecording(folder.filePath(QStringLiteral("take.mp4")), recordInto(finish));
    std::set<const uchar *> buffers;
    QSize shown;
    // The preview may already have counted frames since it was attached, so the wait below
    // measures from here.
    const quint64 before = preview->frameCount();
    ASSERT_TRUE(test::waitFor([&] {
        const QImage frame = preview->latestFrame();
        if (!frame.isNull()) {
            // Collects the distinct pixel addresses seen over the polls. constBits() matters:
            // bits() would detach a shared QImage and return the address of a fresh copy.
            buffers.insert(frame.constBits());
            shown = frame.size();
        }
        // Both counts must advance, so a preview that starved the recording, or the reverse, would
        // time out here.
        return preview->frameCount() >= before + 45 && recordedFrames(controller) >= 45;
    }));
    EXPECT_TRUE(test::await(controller.stopRecordingAndWait(5.0)));
    controller.session()->detachPreview(preview);
    test::await(controller.stop());

    EXPECT_FALSE(finish.error) << finish.error->what();
    // The preview shows frames at the applied size, not scaled down.
    EXPECT_EQ(shown, QSize(controller.applied()->size->width, controller.applied()->size->height));
    // The one on show, the one a reader holds, the one being drawn: a new
    // buffer for every frame would page-fault the capture thread.
    EXPECT_LE(buffers.size(), 4u);
}

TEST(CaptureRecording, MovExtensionGivesAQuickTimeMovie)
{
    QTemporaryDir folder;
    // The capitals are deliberate test input: the container must be chosen without regard to the
    // case of the extension.
    const QString path = folder.filePath(QStringLiteral("take.MOV"));
    CaptureController controller(Virtual::Listed);
    // No device has this ID. An unknown camera makes configure() throw, but an unknown microphone
    // leaves the session running without sound.
    startSession(controller, QStringLiteral("removed-mic"));
    Finish finish;
    controller.startRecording(path, recordInto(finish));
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 10; }));
    EXPECT_TRUE(test::await(controller.stopRecordingAndWait(5.0)));
    ASSERT_EQ(finish.calls, 1);
    EXPECT_FALSE(finish.error);
    test::await(controller.stop());

    const auto probe = test::probeMovie(path);
    ASSERT_TRUE(probe);
    const auto format = probe->value(QStringLiteral("format")).toObject();
    // A brand is four characters long, so "qt" is padded with two spaces.
    EXPECT_EQ(format.value(QStringLiteral("tags")).toObject().value(QStringLiteral("major_brand")).toString(), QStringLiteral("qt  "));
    // Recorded without a microphone: video only.
    EXPECT_TRUE(test::streamOfType(*probe, QStringLiteral("audio")).isEmpty());
    EXPECT_FALSE(test::streamOfType(*probe, QStringLiteral("video")).isEmpty());
}

TEST(CaptureRecording, BoundedStopGivesUpAtTheDeadlineAndTheLateFinishStillCompletes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("take.mp4"));
    // Time moves for the controller when the test calls advance(), so the deadline can expire
    // without a real five-second wait.
    ManualClock clock;
    CaptureController controller(Virtual::Listed, clock);
    startSession(controller);
    Finish finish;
    controller.startRecording(path, recordInto(finish));
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 10; }));

    // The deadline passes before the event loop can bring the finish in.
    auto waiting = controller.stopRecordingAndWait(5.0);
    // The waiter is registered before stopRecordingAndWait() hands back its task. Otherwise the
    // clock could pass the deadline before anyone was waiting for it.
    EXPECT_EQ(controller.finishWaiterCount(), 1);
    clock.advance(std::chrono::seconds(5));
    // Giving up returns false and removes the waiter, but leaves the take to finish by itself.
    EXPECT_FALSE(test::await(std::move(waiting)));
    EXPECT_EQ(controller.finishWaiterCount(), 0);

    // The finish is still delivered once the event loop runs, and the file is closed properly
    // despite the expired wait.
    ASSERT_TRUE(test::waitFor([&] { return finish.calls > 0; }));
    EXPECT_EQ(finish.calls, 1);
    EXPECT_FALSE(finish.error);
    EXPECT_FALSE(controller.isRecording());
    test::await(controller.stop());
    const auto probe = test::probeMovie(path);
    ASSERT_TRUE(probe);
    EXPECT_FALSE(test::streamOfType(*probe, QStringLiteral("video")).isEmpty());
}

TEST(CaptureRecording, SeveralWaitersAreAllResumedByOneFinish)
{
    QTemporaryDir folder;
    CaptureController controller(Virtual::Listed);
    startSession(controller, QStringLiteral("removed-mic"));
    Finish finish;
    controller.startRecording(folder.filePath(QStringLiteral("take.mp4")), recordInto(finish));
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 5; }));
    // Both stops are issued before either is awaited, so two waiters hang on the same take. The
    // second request must not cause a second finish.
    auto first = controller.stopRecordingAndWait(5.0);
    auto second = controller.stopRecordingAndWait(5.0);
    EXPECT_TRUE(test::await(std::move(first)));
    EXPECT_TRUE(test::await(std::move(second)));
    EXPECT_EQ(finish.calls, 1);
    test::await(controller.stop());
}

TEST(CaptureRecording, AFileThatCannotBeOpenedStillReportsItsFinish)
{
    QTemporaryDir folder;
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    CaptureController controller(Virtual::Listed);
    startSession(controller, QStringLiteral("removed-mic"));
    Finish finish;
    // The parent in this path is a regular file, so opening fails whatever rights the test runs
    // with. startRecording() does not throw for this; the error comes through the completion.
    controller.startRecording(blocker + QStringLiteral("/take.mp4"), recordInto(finish));
    ASSERT_TRUE(test::waitFor([&] { return finish.calls > 0; }));
    EXPECT_EQ(finish.calls, 1);
    ASSERT_TRUE(finish.error);
    EXPECT_FALSE(controller.isRecording());
    // The controller keeps the same description, so code that reads lastError() learns of the
    // failure without having the completion.
    EXPECT_EQ(controller.lastError(), finish.error->description());
    test::await(controller.stop());
}

TEST(CaptureRecording, AStopRightAfterTheStartStillReportsTheFinishOnce)
{
    QTemporaryDir folder;
    CaptureController controller(Virtual::Listed);
    startSession(controller);
    Finish finish;
    controller.startRecording(folder.filePath(QStringLiteral("take.mp4")), recordInto(finish));
    controller.stopRecording(); // queued behind the start, while the take opens its file
    EXPECT_TRUE(test::await(controller.stopRecordingAndWait(5.0)));
    EXPECT_EQ(finish.calls, 1);
    EXPECT_FALSE(controller.isRecording());
    // The take may end with or without an error, depending on how far it got before the stop.
    // Either is accepted, as long as the controller and the completion agree.
    EXPECT_EQ(controller.lastError().has_value(), finish.error.has_value());

    // The output is free again for the next take.
    Finish next;
    controller.startRecording(folder.filePath(QStringLiteral("next.mp4")), recordInto(next));
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 5; }));
    EXPECT_TRUE(test::await(controller.stopRecordingAndWait(5.0)));
    EXPECT_EQ(next.calls, 1);
    EXPECT_FALSE(next.error);
    // The second take must report to its own completion and leave the first one alone.
    EXPECT_EQ(finish.calls, 1);
    test::await(controller.stop());
}

TEST(CaptureRecording, StopWaitsForTheTakeBeforeStoppingTheSession)
{
    QTemporaryDir folder;
    CaptureController controller(Virtual::Listed);
    startSession(controller);
    Finish finish;
    controller.startRecording(folder.filePath(QStringLiteral("take.mp4")), recordInto(finish));
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 5; }));
    // No stopRecording() comes first: stop() ends the running take itself.
    test::await(controller.stop());
    // Checked without a further wait, which shows that the finish was delivered before stop()
    // completed.
    EXPECT_EQ(finish.calls, 1);
    EXPECT_FALSE(controller.isRecording());
    EXPECT_FALSE(controller.isSessionRunning());
}

TEST(CaptureRecording, ATakeOutlivingItsControllerStillFinishes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("orphan.mp4"));
    // Declared outside the block because the completion runs after the controller has been
    // destroyed.
    Finish finish;
    {
        CaptureController controller(Virtual::Listed);
        startSession(controller);
        controller.startRecording(path, recordInto(finish));
        // The block ends here with the take still running and no stop requested, so the destructor
        // has to leave the take able to finish.
        ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 10; }));
    }
    // The original completion still runs, without an error, and the file is whole.
    ASSERT_TRUE(test::waitFor([&] { return finish.calls > 0; }));
    EXPECT_EQ(finish.calls, 1);
    EXPECT_FALSE(finish.error);
    const auto probe = test::probeMovie(path);
    ASSERT_TRUE(probe);
    EXPECT_FALSE(test::streamOfType(*probe, QStringLiteral("video")).isEmpty());
}

TEST(CaptureRecording, AStopAwaitedWhileItsControllerGoesStillComesBack)
{
    QTemporaryDir folder;
    ManualClock clock; // the five seconds never pass by themselves
    Finish finish;
    // Held by pointer so that it can be destroyed while its own stop() is still pending.
    auto controller = std::make_unique<CaptureController>(Virtual::Listed, clock);
    startSession(*controller);
    controller->startRecording(folder.filePath(QStringLiteral("take.mp4")), recordInto(finish));
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(*controller) >= 5; }));
    auto stopping = controller->stop();
    // Confirms that stop() is already suspended on the take's finish, the state in which the
    // controller is then destroyed.
    EXPECT_EQ(controller->finishWaiterCount(), 1);
    controller.reset();
    // The controller's clock stands still, so its deadline cannot be what resumes this task. The
    // ten seconds limit how long the test itself waits.
    test::await(std::move(stopping), std::chrono::seconds(10));
    // The stop may come back before the take has reported, so the finish gets a wait of its own.
    ASSERT_TRUE(test::waitFor([&] { return finish.calls > 0; }));
    EXPECT_EQ(finish.calls, 1);
}

TEST(CaptureRecording, ReconfiguringWhileRunningReopensTheCamera)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bigger.mp4"));
    CaptureController controller(Virtual::Listed);
    startSession(controller, QStringLiteral("removed-mic"));
    // The session is running at 320×240 and 30 fps here, so both the size and the rate change
    // under it.
    test::await(controller.configure(test::virtualCamera(), QStringLiteral("removed-mic"), QStringLiteral("high"),
        CaptureSize{640, 480}, 15.0));
    test::await(controller.start());
    EXPECT_TRUE(controller.isSessionRunning());
    EXPECT_EQ(controller.applied()->size, (CaptureSize{640, 480}));
    EXPECT_EQ(FrameRates::label(*controller.applied()->frameRate), QStringLiteral("15"));

    Finish finish;
    controller.startRecording(path, recordInto(finish));
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 5; }));
    EXPECT_TRUE(test::await(controller.stopRecordingAndWait(5.0)));
    test::await(controller.stop());
    const auto probe = test::probeMovie(path);
    ASSERT_TRUE(probe);
    const auto video = test::streamOfType(*probe, QStringLiteral("video"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 640);
    // The file must carry the new settings, which shows that the camera was really reopened and
    // not just that applied() changed.
    EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("15/1"));
}

TEST(CaptureRecording, ACameraFasterThanTheTakeKeepsThePictureOnTime)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("faster.mp4"));
    CaptureController controller(Virtual::Listed);
    test::await(controller.configure(test::virtualCamera(), test::virtualMicrophone(), QStringLiteral("high"),
        CaptureSize{320, 240}, 15.0));
    test::await(controller.start());
    Finish finish;
    controller.startRecording(path, recordInto(finish));
    // At least one frame must be recorded at 15 fps first, so the change of rate falls inside a
    // take that is under way.
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 1; }));

    // The camera now delivers twice the take's rate: the take keeps its own.
    test::await(controller.configure(test::virtualCamera(), test::virtualMicrophone(), QStringLiteral("high"),
        CaptureSize{320, 240}, 30.0));
    // Frames recorded up to the change; the wait below counts from here.
    const quint64 before = recordedFrames(controller);
    // Thirty more frames at the take's 15 fps are about two seconds, long enough for a doubled
    // rate to show in the length.
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= before + 30; }));
    EXPECT_TRUE(test::await(controller.stopRecordingAndWait(5.0)));
    ASSERT_EQ(finish.calls, 1);
    EXPECT_FALSE(finish.error);
    test::await(controller.stop());

    const auto probe = test::probeMovie(path);
    ASSERT_TRUE(probe);
    const auto video = test::streamOfType(*probe, QStringLiteral("video"));
    EXPECT_EQ(video.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("15/1"));
    // Recording every frame would have made a second of camera time two of
    // video; the sound, which the camera's rate does not touch, tells how long
    // the take really was, however slowly a busy machine ran it.
    const auto audio = test::streamOfType(*probe, QStringLiteral("audio"));
    ASSERT_FALSE(audio.isEmpty());
    const double soundSeconds = number(audio, "duration");
    // The sound must cover the frames counted so far. With before at 1 that is 31 / 15 - 0.5,
    // about 1.57 s.
    EXPECT_GE(soundSeconds, (double(before) + 30) / 15.0 - 0.5);
    // If each camera frame were kept, two seconds at 30 fps would become four seconds of video,
    // far outside this tolerance.
    EXPECT_NEAR(number(video, "duration"), soundSeconds, 0.5);
}

TEST(CaptureMovieFileOutput, OddSizesAreEncodedRoundedDownToEven)
{
    // A test source standing in for a camera that delivers 321×241.
    const CaptureDeviceFormat odd{321, 241, CaptureDeviceFormat::subTypeForV4l2PixelFormat(V4L2_PIX_FMT_RGB24),
        {{30, 30, MediaTime{1, 30}, MediaTime{1, 30}}}};
    // The source is described by hand because the sizes the virtual camera lists are all even. The
    // one format serves both as the offered list and as the active format.
    CaptureDevice::Description description;
    description.uniqueID = QStringLiteral("odd-test-source");
    description.localizedName = QStringLiteral("Odd Source");
    description.backend = CaptureDevice::Backend::VirtualCamera;
    description.formats = {odd};
    description.nativePixelFormats = {V4L2_PIX_FMT_RGB24};
    description.activeFormat = odd;
    description.activeFrameDuration = MediaTime{1, 30};
    auto device = std::make_shared<CaptureDevice>(description);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("odd.mp4"));
    CaptureSession session;
    // Input and output are both in place before startRunning(), so the output is part of the
    // session from the start.
    session.addInput(CaptureDeviceInput::make(device));
    auto output = std::make_shared<CaptureMovieFileOutput>();
    session.addOutput(output);
    session.startRunning();
    ASSERT_TRUE(session.isRunning());
    // The source really runs at the odd width, so the rounding seen in the file comes after
    // capture.
    EXPECT_EQ(device->activeFormat().width, 321); // what the source accepted

    // Atomics let the completion run on a thread other than the test's, as no controller stands
    // between it and the output here.
    std::atomic<int> calls{0};
    std::atomic<bool> failed{false};
    output->startRecording(path, [&](const QString &, const std::optional<CaptureMovieFileOutput::FinishError> &error) {
        // Stored before the count is raised: once the test sees a call, the error flag already
        // holds its final value.
        failed = error.has_value();
        ++calls;
    });
    ASSERT_TRUE(test::waitFor([&] { return output->recordedFrameCount() >= 10; }));
    output->stopRecording();
    ASSERT_TRUE(test::waitFor([&] { return calls.load() > 0; }));
    session.stopRunning();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(failed.load());

    const auto probe = test::probeMovie(path);
    ASSERT_TRUE(probe);
    const auto video = test::streamOfType(*probe, QStringLiteral("video"));
    // 321 becomes 320, and 241 becomes 240 below.
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 240);
}

// Run only as the child of the next test: records until the parent kills it.
TEST(CaptureRecordingChild, RecordsUntilKilled)
{
    // The parent passes the target path in this variable. In an ordinary run it is unset and the
    // test skips itself.
    const QString path = qEnvironmentVariable("QUIL_CAPTURE_CHILD_TAKE");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as a child process";
    CaptureController controller(Virtual::Listed);
    startSession(controller);
    Finish finish;
    controller.startRecording(path, recordInto(finish));
    // Past the second keyframe and the encoder's look-ahead: the first fragment is on disk.
    ASSERT_TRUE(test::waitFor([&] { return recordedFrames(controller) >= 85; }, std::chrono::seconds(60)));
    // Created after the frame count is reached, so the parent cannot kill this process before
    // there is something to recover. It lies beside the take, under a name the parent can work
    // out.
    QFile ready(path + QStringLiteral(".ready"));
    ASSERT_TRUE(ready.open(QIODevice::WriteOnly));
    ready.close();
    // A condition that stays false keeps the process recording until it is killed. The limit lets
    // the child end by itself if its parent has gone.
    test::waitFor([] { return false; }, std::chrono::seconds(120));
}

TEST(CaptureRecording, ATakeWhoseProcessDiesStaysReadable)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crashed.mp4"));
    QProcess child;
    // Starts from the inherited environment so that the child finds its libraries and tools as
    // this process does.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUIL_CAPTURE_CHILD_TAKE"), path);
    // insert() replaces an inherited value, so other sanitizer options set there do not reach the
    // child.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    // Runs this same test binary again, with a filter that selects the recording child alone.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CaptureRecordingChild.RecordsUntilKilled")});
    ASSERT_TRUE(child.waitForStarted());
    const bool ready = test::waitFor([&] {
        // An early exit of the child also ends the wait, so a child that fails is reported at once
        // and not after 90 seconds. That limit is longer than the child's own 60 seconds for
        // recording its frames.
        return QFile::exists(path + QStringLiteral(".ready")) || child.state() == QProcess::NotRunning;
    }, std::chrono::seconds(90));
    // The wait also succeeds when the child has merely exited, so the marker file is checked
    // again, and the child's output is shown if it is missing.
    ASSERT_TRUE(ready && QFile::exists(path + QStringLiteral(".ready"))) << child.readAllStandardOutput().toStdString();
    child.kill(); // no stop, no trailer
    // Once the child has exited, nothing writes to the file while it is probed.
    child.waitForFinished();

    // An ordinary MP4 gets its index when it is closed and could not be read after a kill. A
    // fragmented one carries an index with each fragment, so the completed fragments remain
    // playable.
    const auto probe = test::probeMovie(path);
    ASSERT_TRUE(probe) << "the cut-short take is not readable";
    const auto video = test::streamOfType(*probe, QStringLiteral("video"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_FALSE(test::streamOfType(*probe, QStringLiteral("audio")).isEmpty());
    // At least the first two-second fragment survived.
    const double length = probe->value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
    // The child recorded at least 85 frames, about 2.8 s at 30 fps, but the tail may be lost. The
    // limit is one two-second fragment less a tenth of a second.
    EXPECT_GE(length, 1.9);
}
