/*
 * Runs a capture session for the main thread: it finds devices, configures camera and microphone,
 * starts and stops the session, records movies and meters sound. Session and recorder work goes
 * through one serial queue, so jobs run in the order they were posted; results come back to the
 * main thread, which owns the published properties. Configure comes before start, and recording
 * needs a running session. Coroutines hold a guarded pointer and check it after waiting, because
 * the controller may be destroyed meanwhile.
 */
#include "QuilCaptureKit/CaptureController.h"

#include "QuilCaptureKit/CaptureAuthorization.h"
#include "QuilCaptureKit/CaptureError.h"
#include "QuilCaptureKit/FormatSelection.h"
#include "QuilCaptureKit/FrameRates.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/CaptureDeviceInput.h>
#include <QuilPlatform/CaptureMovieFileOutput.h>
#include <QuilPlatform/CaptureSession.h>
#include <QuilPlatform/Completion.h>

#include <QFile>
#include <QTimer>

#include <cmath>

namespace quil {

namespace {

using MediaType = CaptureDevice::MediaType;

const QString kTimes = QStringLiteral("\u00D7");
const QString kDash = QStringLiteral(" \u2014 ");

QString sizeText(const CaptureSize &size)
{
    return QString::number(size.width) + kTimes + QString::number(size.height);
}

QList<CaptureDeviceInfo> infosOf(const std::vector<std::shared_ptr<CaptureDevice>> &devices)
{
    QList<CaptureDeviceInfo> infos;
    for (const auto &device : devices)
        infos.append({device->uniqueID(), device->localizedName(), device->deviceType()});
    return infos;
}

// Work queue. Sets the camera to the format chosen for the wanted size and
// rate; returns the warnings in the order size, rate, lock.
QStringList applyFormat(const std::shared_ptr<CaptureDevice> &camera, std::optional<CaptureSize> size, std::optional<double> frameRate)
{
    QStringList warnings;
    const auto formats = camera->formats();
    QList<CaptureFormatInfo> described;
    // The list position becomes the format's id, which later leads from the chosen description
    // back to the platform format.
    for (std::size_t i = 0; i < formats.size(); ++i)
        described.append(CaptureFormatInfo::fromDeviceFormat(qint64(i), formats[i]));
    const CaptureFormatInfo active = CaptureFormatInfo::fromDeviceFormat(-1, camera->activeFormat());

    // Without a wanted size the active one is kept, and only the rate may change.
    const CaptureSize wanted = size.value_or(active.size);
    auto choice = FormatSelection::choose(described, wanted, frameRate);
    if (!choice) {
        // Nobody asked for a size, so the camera is left as it is, without a warning.
        if (!size)
            return warnings;
        warnings.append(camera->localizedName() + QStringLiteral(" has no ") + sizeText(wanted)
            + QStringLiteral(" format \u2014 using ") + sizeText(active.size));
        // Second try at the size already active; if that fails too, only the size warning is
        // returned and the camera stays untouched.
        choice = FormatSelection::choose(described, active.size, frameRate);
        if (!choice)
            return warnings;
    }
    const auto &[chosen, chosenRate] = *choice;
    // Differences up to 0.01 count as the same rate. Asking for 60 where 30 is the nearest gives
    // "60 fps not offered at 1280×720 — using 30".
    if (frameRate && std::abs(chosenRate - *frameRate) > 0.01) {
        warnings.append(FrameRates::label(*frameRate) + QStringLiteral(" fps not offered at ") + sizeText(chosen.size)
            + QStringLiteral(" \u2014 using ") + FrameRates::label(chosenRate));
    }
    const CaptureDeviceFormat &platformFormat = formats[std::size_t(chosen.id)];
    const auto duration = CaptureController::supportedFrameDuration(platformFormat, chosenRate);
    try {
        camera->lockForConfiguration();
    } catch (const PlatformError &error) {
        warnings.append(QStringLiteral("could not set the camera format: ") + error.description());
        return warnings;
    }
    // The durations below were worked out for this format, so it has to be active before they are
    // set.
    if (!(camera->activeFormat() == platformFormat))
        camera->setActiveFormat(platformFormat);
    if (duration) {
        // Equal shortest and longest durations pin the camera to one steady rate. With no duration
        // found, its current timing stays.
        camera->setActiveMinFrameDuration(*duration);
        camera->setActiveMaxFrameDuration(*duration);
    }
    camera->unlockForConfiguration();
    return warnings;
}

// The camera's state as read back; the rate is absent when the camera gives no usable frame
// duration.
struct Reading {
    std::optional<CaptureSize> size;
    std::optional<double> frameRate;
    std::optional<QString> formatLabel;
};

// What the camera has in force now (after a running session, what it accepted).
Reading readCamera(const CaptureDevice &camera)
{
    const CaptureFormatInfo active = CaptureFormatInfo::fromDeviceFormat(-1, camera.activeFormat());
    const MediaTime duration = camera.activeMinFrameDuration();
    Reading reading;
    reading.size = active.size;
    // Rate is the inverse of the shortest frame duration: 1001/30000 s reads as about 29.97. The
    // check also prevents a division by zero.
    if (duration.isValid() && duration.seconds() > 0)
        reading.frameRate = 1.0 / duration.seconds();
    reading.formatLabel = active.subtypeLabel();
    return reading;
}

// Size, rate and format come from the camera itself rather than from the request, so the result
// shows what was accepted.
CaptureApplied makeApplied(const CaptureDevice &camera, std::optional<QString> microphoneName, QStringList warnings)
{
    const Reading reading = readCamera(camera);
    return CaptureApplied{camera.localizedName(), reading.size, reading.frameRate, reading.formatLabel,
        std::move(microphoneName), std::move(warnings)};
}

// Carries the outcome of the session rebuild from the work queue back to configure.
struct SessionBuilt {
    bool microphoneAdded = false;
    QStringList formatWarnings;
};

} // namespace

// One caller waiting in stopRecordingAndWait. The controller's list and the timeout coroutine
// share ownership, so either may let go first.
struct CaptureController::FinishWaiter {
    Completion<bool> done; // settled once: by the finish (true) or the deadline (false)
    CancelToken deadline;
};

struct CaptureController::RecorderDelegate {
    CaptureMovieFileOutput::FinishHandler onFinish;
};

CaptureController::CaptureController(VirtualDevices virtualDevices, Clock &clock, QObject *parent)
    : QObject(parent),
      m_virtualDevices(virtualDevices),
      m_clock(clock),
      m_session(std::make_shared<CaptureSession>()),
      m_workQueue(std::make_shared<SerialExecutor>(QStringLiteral("quil.capturekit.session"))),
      m_movieOutput(std::make_shared<CaptureMovieFileOutput>()),
      m_audioLevelReads(std::make_shared<std::atomic<quint64>>(0))
{
    // Lets sessionWorkQueue find this queue from the session alone, which is how previews join the
    // same order of jobs.
    m_session->setAssociatedWorkQueue(m_workQueue);
}

CaptureController::~CaptureController()
{
    stopAudioLevelMeter();
    // Callers still waiting for the take's end come back as at their deadline.
    for (const auto &waiter : std::exchange(m_finishWaiters, {})) {
        waiter->done.resolve(false);
        waiter->deadline.cancel();
    }
    // The queue finishes its jobs and stops the session before it is released.
    m_workQueue->post([session = m_session] { session->stopRunning(); });
}

QCoro::Task<> CaptureController::refreshDevices()
{
    QCoro::Task<DeviceScan> scanning = scanDevices();
    co_await std::move(scanning);
}

QCoro::Task<CaptureController::DeviceScan> CaptureController::scanDevices()
{
    const QPointer<CaptureController> alive(this);
    // Scans may overlap, and only the newest publishes its lists. If scan 5 starts while 4 is
    // running, 4 still returns its result to its caller but leaves the properties alone.
    const quint64 generation = ++m_scanGeneration;
    // Opens every camera node and may wait seconds for the sound server: never on the main thread.
    auto scan = [virtualDevices = m_virtualDevices] {
        // Works on a copied setting and never uses the controller, which may be gone while this
        // runs in the background.
        return DeviceScan{CaptureDeviceDiscovery::listing(MediaType::Video, virtualDevices),
            CaptureDeviceDiscovery::listing(MediaType::Audio, virtualDevices)};
    };
    auto scanning = runInBackground(std::move(scan));
    DeviceScan result = co_await std::move(scanning);
    if (!alive)
        throw CancellationError();
    if (generation == m_scanGeneration)
        publishDevices(result);
    co_return result;
}

void CaptureController::publishDevices(const DeviceScan &scan)
{
    setVideoDevices(infosOf(scan.cameras.devices));
    setAudioDevices(infosOf(scan.microphones.devices));
}

// Lists the formats of the named camera, or of the default one for an absent ID, and throws
// deviceNotFound if there is none. Devices are listed on the calling thread, which may block. Each
// id is the format's position in the camera's list.
QList<CaptureFormatInfo> CaptureController::availableFormats(const std::optional<QString> &deviceID, VirtualDevices virtualDevices)
{
    // Cameras only: a microphone's ID is not found, and no sound server is asked.
    const auto cameras = CaptureDeviceDiscovery::listing(MediaType::Video, virtualDevices);
    std::shared_ptr<CaptureDevice> device;
    if (deviceID) {
        device = cameras.deviceWithUniqueID(*deviceID);
        if (!device)
            throw CaptureError::deviceNotFound(*deviceID);
    } else {
        device = cameras.defaultDevice;
        if (!device)
            throw CaptureError::deviceNotFound(QStringLiteral("default ") + CaptureDeviceDiscovery::mediaTypeString(MediaType::Video));
    }
    QList<CaptureFormatInfo> formats;
    const auto deviceFormats = device->formats();
    for (std::size_t i = 0; i < deviceFormats.size(); ++i)
        formats.append(CaptureFormatInfo::fromDeviceFormat(qint64(i), deviceFormats[i]));
    return formats;
}

// Finds the frame duration for a rate in the first range that holds it, or nothing if none does.
// Rate and duration run opposite ways: for 5 to 30 fps, 30 gives the range's shortest duration, 5
// its longest, and 15 the computed 1/15 s.
std::optional<MediaTime> CaptureController::supportedFrameDuration(const CaptureDeviceFormat &format, double rate)
{
    for (const auto &range : format.frameRateRanges) {
        // Written as a negation so that a NaN rate matches no range.
        if (!(rate >= range.minFrameRate - 0.01 && rate <= range.maxFrameRate + 0.01))
            continue;
        // At the ends the device's own duration is used, since a computed one could differ
        // slightly and fall outside the range.
        if (std::abs(rate - range.maxFrameRate) < 0.01)
            return range.minFrameDuration;
        if (std::abs(rate - range.minFrameRate) < 0.01)
            return range.maxFrameDuration;
        const MediaTime duration = FrameRates::frameDuration(rate);
        // An unknown bound (a driver that gave no interval) bounds nothing.
        if (range.minFrameDuration.isValid() && duration < range.minFrameDuration)
            return range.minFrameDuration;
        if (range.maxFrameDuration.isValid() && duration > range.maxFrameDuration)
            return range.maxFrameDuration;
        return duration;
    }
    return std::nullopt;
}

// Asks for access, scans, picks the devices, rebuilds the session on the work queue, then
// publishes what is in force. Camera and output problems throw; a missing or unusable microphone
// only adds a warning, and the recording goes without sound. Properties describing the active
// devices change only after the rebuild succeeded.
QCoro::Task<CaptureApplied> CaptureController::configure(std::optional<QString> videoDeviceID,
    std::optional<QString> audioDeviceID, QString preset, std::optional<CaptureSize> size, std::optional<double> frameRate)
{
    // A controller destroyed while this waits is never touched again.
    const QPointer<CaptureController> alive(this);
    // Both questions are asked; the microphone's answer shows up later as a
    // microphone that cannot be used.
    const bool cameraAllowed = co_await CaptureAuthorization::ensureAccess(MediaType::Video);
    // The answer is deliberately dropped: a refused microphone must not stop the camera.
    co_await CaptureAuthorization::ensureAccess(MediaType::Audio);
    if (!alive)
        throw CancellationError();
    if (!cameraAllowed)
        throw CaptureError::notAuthorized();

    // The devices come from this call's own scan, even if a newer scan has taken over the
    // published lists.
    QCoro::Task<DeviceScan> scanning = scanDevices();
    const DeviceScan scan = co_await std::move(scanning); // throws CancellationError when this is gone

    std::shared_ptr<CaptureDevice> camera;
    if (videoDeviceID) {
        // A named camera that is missing is never replaced by the default.
        camera = scan.cameras.deviceWithUniqueID(*videoDeviceID);
        if (!camera)
            throw CaptureError::deviceNotFound(*videoDeviceID);
    } else {
        camera = scan.cameras.defaultDevice;
        if (!camera)
            throw CaptureError::deviceNotFound(QStringLiteral("default ") + CaptureDeviceDiscovery::mediaTypeString(MediaType::Video));
    }

    QStringList warnings;
    std::shared_ptr<CaptureDevice> microphone;
    if (audioDeviceID) {
        microphone = scan.microphones.deviceWithUniqueID(*audioDeviceID);
        if (!microphone)
            warnings.append(QStringLiteral("microphone ") + *audioDeviceID + QStringLiteral(" not found") + kDash
                + QStringLiteral("recording video only"));
    } else {
        microphone = scan.microphones.defaultDevice;
        if (!microphone)
            warnings.append(QStringLiteral("no microphone found") + kDash + QStringLiteral("recording video only"));
    }

    // A given size always wins over the preset.
    const std::optional<CaptureSize> targetSize = size ? size : CaptureSize::fromSessionPreset(preset);

    // Named before the co_await (README, Conventions: temporaries in co_await).
    auto build = [session = m_session, output = m_movieOutput, camera, microphone, targetSize, preset, frameRate] {
            // Opens a batch of session changes that must be closed again; the camera and output
            // failures below therefore commit before they throw.
            session->beginConfiguration();
            // Earlier inputs and outputs go first, so configuring again replaces the devices
            // instead of adding to them.
            for (const auto &input : session->inputs())
                session->removeInput(input);
            for (const auto &existing : session->outputs())
                session->removeOutput(existing);
            std::shared_ptr<CaptureDeviceInput> cameraInput;
            try {
                cameraInput = CaptureDeviceInput::make(camera);
            } catch (const PlatformError &) {
                session->commitConfiguration();
                throw;
            }
            if (!session->canAddInput(cameraInput)) {
                session->commitConfiguration();
                throw CaptureError::cannotAddInput();
            }
            session->addInput(cameraInput);
            SessionBuilt result;
            // Both ways to fail, an exception and a refusal by the session, leave microphoneAdded
            // false, which configure turns into one warning.
            if (microphone) {
                try {
                    auto microphoneInput = CaptureDeviceInput::make(microphone);
                    if (session->canAddInput(microphoneInput)) {
                        session->addInput(microphoneInput);
                        result.microphoneAdded = true;
                    }
                } catch (const PlatformError &) {
                    // Dropped: the warning below says the microphone could not be used.
                }
            }
            if (!session->canAddOutput(output)) {
                session->commitConfiguration();
                throw CaptureError::cannotAddOutput();
            }
            session->addOutput(output);
            // The preset counts only when neither the caller nor the preset's own name gave a
            // size; otherwise applyFormat sets the size.
            if (!targetSize && session->canSetSessionPreset(preset))
                session->setSessionPreset(preset);
            session->commitConfiguration();
            // Runs after the commit. Without a target size it starts from the format active at
            // this point.
            result.formatWarnings = applyFormat(camera, targetSize, frameRate);
            return result;
        };
    auto building = m_workQueue->run(std::move(build));
    const SessionBuilt built = co_await std::move(building);
    if (!alive)
        throw CancellationError();

    // A microphone that was never found already has its warning, so this one covers only those
    // found but not added.
    if (microphone && !built.microphoneAdded)
        warnings.append(QStringLiteral("microphone ") + microphone->localizedName() + QStringLiteral(" could not be used")
            + kDash + QStringLiteral("recording video only"));
    warnings.append(built.formatWarnings);

    // Kept for start(), which applies the same wishes again.
    m_requested = Requested{camera, targetSize, frameRate};
    setActiveVideoDeviceID(camera->uniqueID());
    std::optional<QString> microphoneName;
    if (microphone && built.microphoneAdded) {
        setActiveAudioDeviceID(microphone->uniqueID());
        microphoneName = microphone->localizedName();
    } else {
        setActiveAudioDeviceID(std::nullopt);
    }
    const CaptureApplied applied = makeApplied(*camera, microphoneName, warnings);
    setApplied(applied);
    co_return applied;
}

// Starts the session if needed, applies the configured format again and refreshes the applied
// state, then starts the level meter. The session's state is read after the attempt, so a session
// that did not start shows as not running.
QCoro::Task<> CaptureController::start()
{
    const QPointer<CaptureController> alive(this);
    auto startSession = [session = m_session] {
        if (!session->isRunning())
            session->startRunning();
        return session->isRunning();
    };
    auto starting = m_workQueue->run(std::move(startSession));
    const bool running = co_await std::move(starting);
    if (!alive)
        co_return;
    setIsSessionRunning(running);

    if (m_requested) {
        // Copied, because another configure may replace the request while this coroutine waits.
        const Requested requested = *m_requested;
        struct Reapplied {
            QStringList warnings;
            Reading reading;
        };
        auto reapply = [requested] {
            Reapplied result;
            result.warnings = applyFormat(requested.device, requested.size, requested.frameRate);
            result.reading = readCamera(*requested.device);
            return result;
        };
        auto reapplying = m_workQueue->run(std::move(reapply));
        const Reapplied reapplied = co_await std::move(reapplying);
        if (!alive)
            co_return;
        // Read afresh after the wait. Only size, rate and format label are updated; the device
        // names stay as configured.
        if (m_applied) {
            CaptureApplied updated = *m_applied;
            updated.size = reapplied.reading.size;
            updated.frameRate = reapplied.reading.frameRate;
            updated.formatLabel = reapplied.reading.formatLabel;
            for (const QString &warning : reapplied.warnings) {
                // Applying the same request again usually gives the same warnings, which would
                // otherwise be listed twice.
                if (!updated.warnings.contains(warning))
                    updated.warnings.append(warning);
            }
            setApplied(updated);
        }
    }
    startAudioLevelMeter();
}

// Reads the state on the work queue, so jobs posted earlier have run before the answer is taken.
// The caller gets the answer even if the controller has gone.
QCoro::Task<bool> CaptureController::refreshRunningState()
{
    const QPointer<CaptureController> alive(this);
    auto read = [session = m_session] { return session->isRunning(); };
    auto reading = m_workQueue->run(std::move(read));
    const bool running = co_await std::move(reading);
    if (alive)
        setIsSessionRunning(running);
    co_return running;
}

QCoro::Task<> CaptureController::stop()
{
    const QPointer<CaptureController> alive(this);
    // Gives a running take up to five seconds to end. The result is not looked at: the session
    // stops either way.
    co_await stopRecordingAndWait(5.0);
    if (!alive)
        co_return; // its destructor stopped the session
    stopAudioLevelMeter();
    auto stopSession = [session = m_session] {
        if (session->isRunning())
            session->stopRunning();
        return session->isRunning();
    };
    auto stopping = m_workQueue->run(std::move(stopSession));
    const bool running = co_await std::move(stopping);
    if (alive)
        setIsSessionRunning(running);
}

// Throws before any state changes when the session isn't running or a take is in progress.
// Otherwise it returns at once; the completion is called later on the main thread, with an error
// if the take failed.
void CaptureController::startRecording(const QString &path, RecordingCompletion completion)
{
    if (!m_isSessionRunning)
        throw CaptureError::notConfigured();
    if (m_isRecording)
        throw CaptureError::alreadyRecording();

    auto delegate = std::make_shared<RecorderDelegate>();
    delegate->onFinish = [controller = QPointer<CaptureController>(this), completion = std::move(completion)](
                             const QString &finishedPath, const std::optional<CaptureMovieFileOutput::FinishError> &finish) {
        // On the recorder's thread: only hand over to the main thread.
        std::optional<PlatformError> error;
        // An error that comes with a successfully finished recording is dropped, so the take
        // counts as good.
        if (finish && !finish->recordingFinishedSuccessfully)
            error = finish->error;
        runOnMain([controller, completion, finishedPath, error] { recordingFinished(controller, completion, finishedPath, error); });
    };
    m_recorderDelegate = delegate;
    // Set before the queued job runs, so a second call straight after this one already throws
    // alreadyRecording. The start time is likewise the moment of the request.
    setIsRecording(true);
    setRecordingStartedAt(m_clock.now());
    m_workQueue->post([output = m_movieOutput, path, onFinish = delegate->onFinish] {
        QFile::remove(path); // an old take at this place goes; failing that, the recording reports it
        output->startRecording(path, onFinish);
    });
}

// Ends a take on the main thread. State is updated first, so the completion sees the controller
// idle; waiters are released last, after the completion has run. The completion is called even if
// the controller has gone.
void CaptureController::recordingFinished(QPointer<CaptureController> controller, const RecordingCompletion &completion,
    const QString &path, const std::optional<PlatformError> &error)
{
    if (controller) {
        controller->setIsRecording(false);
        controller->setRecordingStartedAt(std::nullopt);
        controller->setLastError(error ? std::optional<QString>(error->description()) : std::nullopt);
    }
    if (completion)
        completion(path, error);
    // Checked again, because the completion may have destroyed the controller.
    if (controller)
        controller->resolveFinishWaiters();
}

void CaptureController::resolveFinishWaiters()
{
    // The list is emptied before anyone is released, so code resumed by it can register new
    // waiters without disturbing this loop.
    const auto waiters = std::exchange(m_finishWaiters, {});
    for (const auto &waiter : waiters) {
        // False means the deadline had settled this waiter already, so there is no sleep left to
        // cancel.
        if (waiter->done.resolve(true))
            waiter->deadline.cancel();
    }
}

// Only asks for the end: isRecording stays true until recordingFinished runs.
void CaptureController::stopRecording()
{
    if (!m_isRecording)
        return;
    m_workQueue->post([output = m_movieOutput] {
        // Checked on the queue, behind any start posted earlier, because the recorder may have
        // ended by itself meanwhile.
        if (output->isRecording())
            output->stopRecording();
    });
}

// True when the take has ended or none was running, false when the timeout came first. Several
// callers may wait at once, each with its own deadline.
QCoro::Task<bool> CaptureController::stopRecordingAndWait(double timeoutSeconds)
{
    if (!m_isRecording)
        co_return true;
    auto waiter = std::make_shared<FinishWaiter>();
    // Registered before the stop is asked for, so even an immediate finish finds this waiter.
    m_finishWaiters.push_back(waiter);
    stopRecording();
    const auto timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(timeoutSeconds));
    // Runs on by itself; it owns what it uses and catches its own cancellation.
    expireFinishWaiter(QPointer<CaptureController>(this), waiter, timeout, &m_clock);
    co_return co_await waiter->done;
}

// Races the deadline against the end of the take; whichever settles the waiter first decides its
// result. The clock is held by plain pointer and must outlive the sleep.
QCoro::Task<> CaptureController::expireFinishWaiter(QPointer<CaptureController> controller,
    std::shared_ptr<FinishWaiter> waiter, std::chrono::nanoseconds timeout, Clock *clock)
{
    try {
        auto sleeping = clock->sleep(timeout, waiter->deadline);
        co_await std::move(sleeping);
    } catch (const CancellationError &) {
        co_return; // the recording finished first
    }
    // The finish may settle the waiter just as the sleep ends; its answer then stands.
    if (!waiter->done.resolve(false))
        co_return;
    // Removed from the list because its caller has its answer. The recording itself is not
    // cancelled.
    if (controller)
        std::erase(controller->m_finishWaiters, waiter);
}

void CaptureController::startAudioLevelMeter()
{
    // Removes an earlier timer, so repeated starts never leave two running.
    stopAudioLevelMeter();
    m_audioLevelTimer = new QTimer(this);
    m_audioLevelTimer->setInterval(std::chrono::milliseconds(100));
    connect(m_audioLevelTimer, &QTimer::timeout, this, &CaptureController::scheduleAudioLevelRead);
    m_audioLevelTimer->start();
}

void CaptureController::stopAudioLevelMeter()
{
    if (m_audioLevelTimer) {
        m_audioLevelTimer->stop();
        delete m_audioLevelTimer;
        m_audioLevelTimer = nullptr;
    }
    // The meter falls back to silence instead of holding the last level.
    setAudioLevel(0);
}

void CaptureController::scheduleAudioLevelRead()
{
    // However long the queue is busy, at most one read waits on it.
    if (m_audioLevelReadPending)
        return;
    // Cleared by publishAudioLevel. If the queue is busy for 3 seconds, some 30 ticks pass but one
    // read is queued.
    m_audioLevelReadPending = true;
    m_workQueue->post([controller = QPointer<CaptureController>(this), output = m_movieOutput, reads = m_audioLevelReads] {
        const float level = levelForChannelPowers(output->audioChannelPowerLevels());
        // The counter is shared and atomic: it is raised on the work queue and may outlive the
        // controller.
        ++*reads;
        runOnMain([controller, level] {
            if (controller)
                controller->publishAudioLevel(level);
        });
    });
}

// Turns the loudest channel's decibels into a linear amplitude: 0 dB gives 1, -20 dB gives 0.1,
// and -20 with -6 gives about 0.5. No channels give 0. Values below -160 are raised to that floor,
// and NaN is passed over because it compares false.
float CaptureController::levelForChannelPowers(const std::vector<float> &decibels)
{
    float loudest = -160.0f;
    int channels = 0;
    for (const float power : decibels) {
        loudest = std::max(loudest, power);
        ++channels;
    }
    return channels > 0 ? std::pow(10.0f, loudest / 20.0f) : 0.0f;
}

void CaptureController::publishAudioLevel(float level)
{
    // Cleared even when the level is dropped; otherwise a restarted meter would never read again.
    m_audioLevelReadPending = false;
    // A read that arrives after the meter stopped is dropped.
    if (m_audioLevelTimer)
        setAudioLevel(level <= 0 ? 0.0f : std::min(level, 1.0f));
}

// Gives the queue on which work for this session must run. Sessions without a queue of their own
// share one that lives as long as the process, so their attaches and detaches still keep their
// order.
std::shared_ptr<SerialExecutor> CaptureController::sessionWorkQueue(const CaptureSession &session)
{
    if (auto queue = session.associatedWorkQueue())
        return queue;
    static const auto unowned = std::make_shared<SerialExecutor>(QStringLiteral("quil.capturekit.session.unowned"));
    return unowned;
}

// Like the setters below, it stores the value before signalling, so a slot reads the new one, and
// stays silent when nothing changed.
void CaptureController::setVideoDevices(const QList<CaptureDeviceInfo> &devices)
{
    if (m_videoDevices == devices)
        return;
    m_videoDevices = devices;
    Q_EMIT videoDevicesChanged();
}

void CaptureController::setAudioDevices(const QList<CaptureDeviceInfo> &devices)
{
    if (m_audioDevices == devices)
        return;
    m_audioDevices = devices;
    Q_EMIT audioDevicesChanged();
}

void CaptureController::setActiveVideoDeviceID(const std::optional<QString> &id)
{
    if (m_activeVideoDeviceID == id)
        return;
    m_activeVideoDeviceID = id;
    Q_EMIT activeVideoDeviceIDChanged();
}

void CaptureController::setActiveAudioDeviceID(const std::optional<QString> &id)
{
    if (m_activeAudioDeviceID == id)
        return;
    m_activeAudioDeviceID = id;
    Q_EMIT activeAudioDeviceIDChanged();
}

void CaptureController::setIsSessionRunning(bool running)
{
    if (m_isSessionRunning == running)
        return;
    m_isSessionRunning = running;
    Q_EMIT isSessionRunningChanged();
}

void CaptureController::setIsRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    m_isRecording = recording;
    Q_EMIT isRecordingChanged();
}

void CaptureController::setRecordingStartedAt(const std::optional<QDateTime> &at)
{
    // Equal means both absent or both present with the same time; the stored time is read only
    // once both are known to exist.
    if (m_recordingStartedAt.has_value() == at.has_value() && (!at || *m_recordingStartedAt == *at))
        return;
    m_recordingStartedAt = at;
    Q_EMIT recordingStartedAtChanged();
}

// An absent error clears the last one, which happens when a take ends well.
void CaptureController::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
}

void CaptureController::setApplied(const std::optional<CaptureApplied> &applied)
{
    if (m_applied == applied)
        return;
    m_applied = applied;
    Q_EMIT appliedChanged();
}

// Repeated equal levels, such as steady silence, send no signal although the meter keeps reading.
void CaptureController::setAudioLevel(float level)
{
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    Q_EMIT audioLevelChanged();
}

} // namespace quil
