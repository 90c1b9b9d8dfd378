/*
 * Runs a capture session: it opens a reader for the camera and one for the microphone, and passes
 * their frames to movie recorders and previews. Control calls change the inputs, outputs and
 * preset under one recursive mutex, and a commit applies them, either at once or when the
 * outermost begin/commit pair closes. Frames arrive through the InputSink overrides, which copy
 * the target lists under a second lock and then work without it. Where both locks are needed, the
 * control mutex is taken first and the fan-out lock second.
 */
#include "QuilPlatform/CaptureSession.h"

#include <QuilPlatform/CaptureMovieFileOutput.h>
#include <QuilPlatform/CapturePreviewOutput.h>
#include <QuilPlatform/PixelBufferPool.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/SerialExecutor.h>

#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include "CaptureEncoderFrameMaker.h"
#include "CaptureInputReader.h"
#include "CaptureMovieRecorder.h"

namespace quil {

namespace {

// Previews are shown in windows far smaller than a 4K frame; converting a
// smaller picture keeps the capture thread free for the recorder.
constexpr int kMaxPreviewWidth = 960;
// Preview buffers kept for reuse: the one on show, one a view still paints,
// the one being drawn.
constexpr std::size_t kPooledPreviews = 3;

// Reads a preset such as "1280x720" as {1280, 720}. Named presets and malformed text give nullopt,
// which is how callers tell the two kinds apart. A number too large for int becomes 0.
std::optional<std::pair<int, int>> presetSize(const QString &preset)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    const auto match = pattern.match(preset);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair{match.captured(1).toInt(), match.captured(2).toInt()};
}

} // namespace

struct CaptureSession::Impl : capture::InputSink {
    // Recursive because public methods call one another while holding it, as addInput does with
    // canAddInput and startRunning with isRunning. The frame callbacks take fanOutMutex instead,
    // so a long reopen under this lock does not hold them up there.
    mutable std::recursive_mutex mutex;
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs;
    std::vector<std::shared_ptr<CaptureMovieFileOutput>> outputs;
    QString preset;
    int configurationDepth = 0;
    bool inputsChanged = false;
    bool presetChanged = false;
    bool running = false;
    std::unique_ptr<capture::InputReader> videoReader;
    std::unique_ptr<capture::InputReader> audioReader;
    // The device the observer was registered on. It is kept apart from inputs because the camera
    // may already have been removed from that list when the observer has to be taken off.
    std::shared_ptr<CaptureDevice> observedCamera;
    CaptureDevice::ObserverId observer = 0;
    std::optional<capture::MovieRecorder::VideoFormat> videoFormat;
    std::optional<capture::MovieRecorder::AudioFormat> audioFormat;
    std::weak_ptr<SerialExecutor> workQueue;

    // What the capture threads fan out to; copied per frame under its own lock.
    std::mutex fanOutMutex;
    std::vector<std::shared_ptr<capture::MovieRecorder>> recorders;
    std::vector<std::shared_ptr<CapturePreviewOutput>> previews;
    std::optional<capture::MovieRecorder::VideoFormat> encoderFormat; // what a take encodes now
    // Video thread only.
    capture::EncoderFrameMaker encoderFrames;
    ffmpeg::SwsPtr previewScaler;
    std::shared_ptr<PixelBufferPool> previewBuffers = PixelBufferPool::create(kPooledPreviews);

    // The readers hold a reference to this object as their sink. Members are destroyed in reverse
    // order, so without this call the recorder list, scaler and preview buffers would go before
    // the readers that feed them.
    ~Impl() override { stopReaders(); }

    // Returns the first input of the given type, or null. canAddInput refuses a second input of
    // the same type, so there is at most one to find.
    std::shared_ptr<CaptureDeviceInput> input(CaptureDevice::MediaType type) const
    {
        for (const auto &candidate : inputs) {
            if (candidate->device()->mediaType() == type)
                return candidate;
        }
        return nullptr;
    }

    // Sends one camera frame to the recorders and then to the previews. The lists are copied and
    // the lock dropped before any conversion or callback, so attaching or detaching a preview does
    // not wait for a slow frame.
    void videoFrame(const AVFrame *frame, std::int64_t timeNs) override
    {
        std::vector<std::shared_ptr<capture::MovieRecorder>> toRecord;
        std::vector<std::shared_ptr<CapturePreviewOutput>> toPreview;
        std::optional<capture::MovieRecorder::VideoFormat> format;
        {
            std::lock_guard lock(fanOutMutex);
            toRecord = recorders;
            toPreview = previews;
            format = encoderFormat;
        }
        // Recorders without a take in need of frames drop out here, so an idle session skips the
        // conversion to the encoder's format.
        std::erase_if(toRecord, [](const auto &recorder) { return !recorder->acceptsFrames(); });
        // One conversion per frame at most: the recorder's frame, which the
        // preview is then scaled from, rather than from the camera's again.
        const AVFrame *shown = frame;
        // If no format is published or the conversion yields null, shown remains the camera's own
        // frame, and recorders and previews get that instead.
        if (!toRecord.empty() && format) {
            if (const AVFrame *encoded = encoderFrames.make(*frame, capture::encodedLength(format->width),
                    capture::encodedLength(format->height), format->fullRange)) {
                shown = encoded;
            }
        }
        for (const auto &recorder : toRecord)
            recorder->videoFrame(shown, timeNs);
        if (toPreview.empty())
            return;
        QImage image = previewImage(shown);
        if (image.isNull())
            return;
        // The previews receive copies of one QImage, which share its pixels, so the pooled buffer
        // stays in use until the last copy is gone.
        for (const auto &preview : toPreview)
            preview->deliver(image);
    }

    void audioFrame(const AVFrame *frame, std::int64_t timeNs) override
    {
        std::vector<std::shared_ptr<capture::MovieRecorder>> toRecord;
        {
            std::lock_guard lock(fanOutMutex);
            toRecord = recorders;
        }
        for (const auto &recorder : toRecord)
            recorder->audioFrame(frame, timeNs);
    }

    // Scales a frame to at most kMaxPreviewWidth and converts it to 32-bit RGB in a pooled buffer.
    // Returns a null image when no scaler or buffer can be had, and videoFrame then skips the
    // previews for that frame.
    QImage previewImage(const AVFrame *frame)
    {
        int width = frame->width;
        int height = frame->height;
        if (width > kMaxPreviewWidth) {
            // Keeps the aspect ratio: 3840x2160 becomes 960 wide and 2160 * 960 / 3840 = 540 high.
            // The product is taken in 64 bits, and a very flat picture still keeps one row.
            height = std::max(1, int(qint64(height) * kMaxPreviewWidth / width));
            width = kMaxPreviewWidth;
        }
        // Ownership of the old scaler passes into frameConverter, and reset takes whatever comes
        // back. Using get() here instead would leave two owners for one context.
        previewScaler.reset(capture::frameConverter(previewScaler.release(), *frame, width, height, AV_PIX_FMT_BGR0));
        if (!previewScaler)
            return {};
        // A pooled buffer: a fresh image per frame costs its page faults on
        // the capture thread. A buffer returns when the last view lets go.
        const std::size_t stride = PixelBufferPool::alignedStride(std::size_t(width) * 4);
        const PixelBufferPool::Loan loan = previewBuffers->take(stride * std::size_t(height));
        if (!loan.data)
            return {};
        // The image wraps the loaned memory without copying it. QImage calls loan.release with the
        // cookie when its last copy is destroyed, so nothing here may return the buffer by hand.
        QImage image(loan.data, width, height, qsizetype(stride), QImage::Format_RGB32, loan.release, loan.cookie);
        uint8_t *planes[4] = {loan.data, nullptr, nullptr, nullptr};
        int strides[4] = {int(stride), 0, 0, 0};
        sws_scale(previewScaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
        return image;
    }

    // Copies the current formats to where the frame path and the recorders can use them. The video
    // thread reads encoderFormat because videoFormat belongs to the control mutex, which it does
    // not take.
    void publishFormats()
    {
        std::lock_guard lock(fanOutMutex);
        encoderFormat = videoFormat;
        for (const auto &recorder : recorders)
            recorder->setInputFormats(videoFormat, audioFormat);
    }

    void openVideo()
    {
        // The old reader is destroyed before the new one is created, so the two do not exist side
        // by side on one camera. Clearing the format as well means a failed open leaves both
        // empty.
        videoReader.reset();
        videoFormat.reset();
        const auto camera = input(CaptureDevice::MediaType::Video);
        if (!camera)
            return;
        try {
            videoReader = capture::InputReader::openVideo(*camera->device(), *this);
            // The recorded format comes from what the reader accepted, not from what was requested
            // of the device.
            const auto &accepted = videoReader->videoAccepted();
            videoFormat = capture::MovieRecorder::VideoFormat{
                accepted.format.width, accepted.format.height, accepted.frameDuration, accepted.fullRange};
        } catch (const PlatformError &) {
            videoReader.reset();
        }
    }

    void openAudio()
    {
        audioReader.reset();
        audioFormat.reset();
        const auto microphone = input(CaptureDevice::MediaType::Audio);
        if (!microphone)
            return;
        try {
            audioReader = capture::InputReader::openAudio(*microphone->device(), *this);
            audioFormat = capture::MovieRecorder::AudioFormat{audioReader->audioAccepted().sampleRate,
                audioReader->audioAccepted().channels};
        } catch (const PlatformError &) {
            // A microphone that will not open leaves the session with video only.
            audioReader.reset();
        }
    }

    // Opens both inputs, publishes their formats and then starts delivery. A session needs a
    // camera: without a video reader it stays stopped and the microphone is not opened.
    void startReaders()
    {
        openVideo();
        if (!videoReader) {
            running = false;
            return;
        }
        openAudio();
        // Published before either reader starts, so the first frames already find the encoder
        // format, and a take started then has its input formats.
        publishFormats();
        videoReader->start();
        if (audioReader)
            audioReader->start();
        observeCamera();
        running = true;
    }

    void stopReaders()
    {
        unobserveCamera();
        videoReader.reset();
        audioReader.reset();
        videoFormat.reset();
        audioFormat.reset();
        running = false;
    }

    // Drops an earlier registration first, so at most one observer is held at a time. Its callback
    // captures this, which is why stopReaders, and through it the destructor, must remove it.
    void observeCamera()
    {
        unobserveCamera();
        const auto camera = input(CaptureDevice::MediaType::Video);
        if (!camera)
            return;
        observedCamera = camera->device();
        observer = observedCamera->addConfigurationObserver([this] { cameraReconfigured(); });
    }

    void unobserveCamera()
    {
        if (observedCamera)
            observedCamera->removeConfigurationObserver(observer);
        observedCamera.reset();
        observer = 0;
    }

    // A new format or rate takes effect by reopening the camera; the recorder
    // scales a new size to the take's size.
    void cameraReconfigured()
    {
        // The notification may race with a stop, so running is checked under the lock. Only the
        // video reader is reopened; the audio reader carries on untouched. If the camera will not
        // reopen, the whole session stops.
        std::lock_guard lock(mutex);
        if (!running)
            return;
        openVideo();
        publishFormats();
        if (videoReader)
            videoReader->start();
        else
            stopReaders();
    }

    // Picks one of the camera's formats for the preset and sets it on the device at its fastest
    // frame rate. With no camera, no preset, no formats, no match or no configuration lock, the
    // device is left as it was.
    void applyPreset()
    {
        const auto camera = input(CaptureDevice::MediaType::Video);
        if (!camera || preset.isEmpty())
            return;
        const auto formats = camera->device()->formats();
        if (formats.empty())
            return;
        const auto area = [](const CaptureDeviceFormat &f) { return qint64(f.width) * f.height; };
        std::optional<std::size_t> best;
        // Keeps the format with the lowest score. The comparison is strict, so on a tie the
        // earlier format in the device's list wins.
        const auto better = [&](std::size_t i, auto score) {
            if (!best || score(formats[i]) < score(formats[*best]))
                best = i;
        };
        for (std::size_t i = 0; i < formats.size(); ++i) {
            // A size preset takes the first exact match and does not settle for a near one:
            // "1280x720" on a camera without that size leaves best empty.
            if (const auto size = presetSize(preset)) {
                if (formats[i].width == size->first && formats[i].height == size->second && !best)
                    best = i;
            } else if (preset == QLatin1String("high")) {
                // The area is negated so that the largest picture scores lowest: 1920x1080 gives
                // -2073600, which beats -921600 for 1280x720.
                better(i, [&](const CaptureDeviceFormat &f) { return -area(f); });
            } else if (preset == QLatin1String("low")) {
                better(i, area);
            } else {
                // Medium means the area closest to 640 * 480 = 307200. For example, 640x360 is
                // 76800 away and 800x600 is 172800 away, so 640x360 is chosen.
                better(i, [&](const CaptureDeviceFormat &f) { return std::llabs(area(f) - 640 * 480); });
            }
        }
        if (!best)
            return;
        const CaptureDeviceFormat &chosen = formats[*best];
        MediaTime fastest;
        for (const auto &range : chosen.frameRateRanges) {
            // The shortest frame duration is the highest rate: of 1/30 s and 1/60 s, 1/60 s stays.
            // An invalid duration gives way to the next range and does not replace a valid one.
            if (!fastest.isValid() || (range.minFrameDuration.isValid() && range.minFrameDuration < fastest))
                fastest = range.minFrameDuration;
        }
        auto device = camera->device();
        try {
            device->lockForConfiguration();
        } catch (const PlatformError &) {
            return;
        }
        device->setActiveFormat(chosen);
        if (fastest.isValid()) {
            // Setting the minimum and maximum to the same duration pins the rate, so the camera is
            // not left a range to vary in.
            device->setActiveMinFrameDuration(fastest);
            device->setActiveMaxFrameDuration(fastest);
        }
        device->unlockForConfiguration();
    }

    void commit()
    {
        // The preset goes first so that readers reopened below already see the chosen format. A
        // preset change alone does not restart the readers from here.
        if (presetChanged)
            applyPreset();
        if (inputsChanged && running) {
            stopReaders();
            startReaders();
        }
        // Cleared even when the session is stopped, since startReaders looks the inputs up afresh.
        inputsChanged = false;
        presetChanged = false;
    }
};

CaptureSession::CaptureSession() : m_impl(std::make_unique<Impl>()) {}

CaptureSession::~CaptureSession() = default;

void CaptureSession::beginConfiguration()
{
    std::lock_guard lock(m_impl->mutex);
    ++m_impl->configurationDepth;
}

void CaptureSession::commitConfiguration()
{
    std::lock_guard lock(m_impl->mutex);
    // With nested pairs only the outermost commit applies: depth 2 drops to 1 and returns, depth 1
    // drops to 0 and goes on. A commit without a begin leaves the depth at 0 and applies at once.
    if (m_impl->configurationDepth > 0 && --m_impl->configurationDepth > 0)
        return;
    m_impl->commit();
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->inputs;
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput> &input) const
{
    std::lock_guard lock(m_impl->mutex);
    return input && !m_impl->input(input->device()->mediaType());
}

// An input that is null or whose media type is already taken is ignored without an error. Outside
// a begin/commit pair a running session restarts its readers straight away.
void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input)
{
    std::lock_guard lock(m_impl->mutex);
    if (!canAddInput(input))
        return;
    m_impl->inputs.push_back(std::move(input));
    m_impl->inputsChanged = true;
    if (m_impl->configurationDepth == 0)
        m_impl->commit();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput> &input)
{
    std::lock_guard lock(m_impl->mutex);
    if (std::erase(m_impl->inputs, input) == 0)
        return;
    m_impl->inputsChanged = true;
    if (m_impl->configurationDepth == 0)
        m_impl->commit();
}

std::vector<std::shared_ptr<CaptureMovieFileOutput>> CaptureSession::outputs() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->outputs;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureMovieFileOutput> &output) const
{
    std::lock_guard lock(m_impl->mutex);
    return output && m_impl->outputs.empty();
}

void CaptureSession::addOutput(std::shared_ptr<CaptureMovieFileOutput> output)
{
    std::lock_guard lock(m_impl->mutex);
    if (!canAddOutput(output))
        return;
    // publishFormats reaches just the recorders already in the list, so a new one is given the
    // current formats before it joins.
    output->m_recorder->setInputFormats(m_impl->videoFormat, m_impl->audioFormat);
    {
        std::lock_guard fanOut(m_impl->fanOutMutex);
        m_impl->recorders.push_back(output->m_recorder);
    }
    m_impl->outputs.push_back(std::move(output));
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureMovieFileOutput> &output)
{
    std::lock_guard lock(m_impl->mutex);
    if (std::erase(m_impl->outputs, output) == 0)
        return;
    std::lock_guard fanOut(m_impl->fanOutMutex);
    // A frame being fanned out at this moment works from its own copy of the list, so the recorder
    // may still receive that frame after this returns.
    std::erase(m_impl->recorders, output->m_recorder);
}

bool CaptureSession::canSetSessionPreset(const QString &preset) const
{
    return preset == QLatin1String("high") || preset == QLatin1String("medium") || preset == QLatin1String("low")
        || presetSize(preset).has_value();
}

void CaptureSession::setSessionPreset(const QString &preset)
{
    std::lock_guard lock(m_impl->mutex);
    if (!canSetSessionPreset(preset))
        return;
    m_impl->preset = preset;
    m_impl->presetChanged = true;
    if (m_impl->configurationDepth == 0)
        m_impl->commit();
}

QString CaptureSession::sessionPreset() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->preset;
}

void CaptureSession::startRunning()
{
    std::lock_guard lock(m_impl->mutex);
    if (isRunning())
        return;
    // The session may count as not running because its camera ended while its readers and observer
    // are still in place. They are cleared before new ones are opened.
    m_impl->stopReaders();
    m_impl->startReaders();
}

void CaptureSession::stopRunning()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->stopReaders();
}

bool CaptureSession::isRunning() const
{
    std::lock_guard lock(m_impl->mutex);
    // A camera that stopped delivering leaves the session not running.
    return m_impl->running && m_impl->videoReader && !m_impl->videoReader->hasEnded();
}

void CaptureSession::attachPreview(const std::shared_ptr<CapturePreviewOutput> &preview)
{
    // Previews belong to the fan-out lock alone and need no commit, so attaching one takes effect
    // from the next frame. A null or already attached preview is ignored, which keeps pictures
    // from being delivered twice.
    std::lock_guard lock(m_impl->fanOutMutex);
    if (preview && std::find(m_impl->previews.begin(), m_impl->previews.end(), preview) == m_impl->previews.end())
        m_impl->previews.push_back(preview);
}

void CaptureSession::detachPreview(const std::shared_ptr<CapturePreviewOutput> &preview)
{
    std::lock_guard lock(m_impl->fanOutMutex);
    std::erase(m_impl->previews, preview);
}

void CaptureSession::setAssociatedWorkQueue(const std::shared_ptr<SerialExecutor> &queue)
{
    std::lock_guard lock(m_impl->mutex);
    // Held weakly: the session does not keep the queue alive, and associatedWorkQueue returns null
    // once its owners have let go.
    m_impl->workQueue = queue;
}

std::shared_ptr<SerialExecutor> CaptureSession::associatedWorkQueue() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->workQueue.lock();
}

} // namespace quil
