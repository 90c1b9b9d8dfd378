#include "QuilPlatform/MoviePlayer.h"

#include "GlFrameRenderer.h"
#include "MpvPtr.h"

#include <QuilPlatform/Completion.h>
#include <QuilPlatform/PixelBufferPool.h>
#include <QuilPlatform/PlatformError.h>

#include <QByteArray>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quil {

namespace {

constexpr std::uint64_t kPosition = 1;
constexpr std::uint64_t kPause = 2;
constexpr std::uint64_t kEndReached = 3;
constexpr std::uint64_t kWidth = 4;
constexpr std::uint64_t kHeight = 5;
constexpr std::uint64_t kRate = 6;
constexpr std::uint64_t kVolume = 7;
constexpr std::uint64_t kMute = 8;
// The reply tag of close()'s stops; seeks have the top bit set, property writes use 0.
constexpr std::uint64_t kStopReply = std::uint64_t(1) << 62;

// Buffers kept for reuse: the frame on show, the one waiting for the main
// thread and the one being drawn.
constexpr std::size_t kPooledBuffers = 3;

void checkMpv(int code, const char *action)
{
    if (code < 0)
        throw PlatformError(QStringLiteral("mpv"), code,
                            QString::fromUtf8(action) + QStringLiteral(": ") + QString::fromUtf8(mpv_error_string(code)));
}

// An image of `size` on a pooled buffer (mpv's software renderer is fastest
// with aligned rows); null when memory ran out.
QImage pooledImage(PixelBufferPool &pool, QSize size)
{
    const std::size_t stride = PixelBufferPool::alignedStride(std::size_t(size.width()) * 4);
    const PixelBufferPool::Loan loan = pool.take(stride * std::size_t(size.height()));
    if (!loan.data)
        return {};
    return QImage(loan.data, size.width(), size.height(), qsizetype(stride), QImage::Format_RGB32, loan.release, loan.cookie);
}

} // namespace

struct MoviePlayer::Impl {
    MoviePlayer *owner = nullptr;
    mpv::HandlePtr core;            // declared first: destroyed last
    // The surface the render thread draws with OpenGL on; made and destroyed
    // on the main thread, and outlives the render thread's use of it.
    std::unique_ptr<QOffscreenSurface> glSurface;
    mpv::RenderContextPtr renderer; // software: libmpv wants this freed before the core

    // Set by libmpv's threads, cleared on the main thread: one queued call at a time.
    std::atomic<bool> eventsQueued{false};

    // Shared between the main thread and the render thread, under `mutex`.
    // Neither thread calls libmpv while holding it, and the render thread
    // never waits for the main thread, which may itself be waiting on the core.
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool updateWanted = false;  // mpv has something new for the renderer
    bool redrawWanted = false;  // draw the current frame again, new or not
    QSize target;               // the size to draw at; empty: nothing to show
    quint64 generation = 0;     // frames drawn before the picture was cleared are stale
    QImage finished;            // the newest frame, not yet taken by the main thread
    std::shared_ptr<const GlFrame> finishedGl; // the same, drawn with OpenGL
    quint64 finishedGeneration = 0;
    bool deliveryQueued = false;
    // A plain std::thread: the loop waits on `wake` and needs no event loop.
    std::thread renderThread;
    // Render thread only; `gl` is made and destroyed there, and set (or not)
    // before the constructor goes on.
    std::unique_ptr<GlFrameRenderer> gl;
    GlFrameRenderer::SoftwareRasterizer glRasterizer = GlFrameRenderer::SoftwareRasterizer::Refused;
    bool usesGl = false;
    std::shared_ptr<PixelBufferPool> pool = PixelBufferPool::create(kPooledBuffers);
    std::vector<unsigned char> scratch;

    // The open() waiting for its movie, and the playlist entry it loads.
    std::optional<Completion<std::optional<double>>> pendingOpen;
    // Counts open() and close() calls: an open() that waited sees whether it was replaced.
    quint64 openSerial = 0;
    // Stops of close() that mpv has not finished yet, and the open() calls
    // waiting for them: libmpv may reorder an asynchronous command with later
    // ones, so a load goes out only once every earlier stop is done.
    int stopsInFlight = 0;
    std::vector<Completion<void>> stopWaiters;
    std::int64_t pendingEntry = -1;
    std::int64_t currentEntry = -1;

    // The last exact seek, until its frame has been checked: mpv shows the
    // first frame starting at or after the target, the frame on screen at that
    // time is the one before when the target falls inside it.
    std::uint64_t lastSeek = 0;
    bool lastSeekQueued = false;
    std::optional<double> seekTarget;

    double position = 0;
    bool playing = false;
    bool endReached = false;
    double rate = 1;
    double volume = 100;
    bool muted = false;
    int videoWidth = 0;
    int videoHeight = 0;
    std::vector<std::pair<QObject *, QSize>> viewSizes;
    QImage frame;
    std::shared_ptr<const GlFrame> glFrame;
    quint64 renderedFrames = 0;

    static void onWakeup(void *context);
    static void onRenderUpdate(void *context);

    void drainEvents();
    void handleProperty(const mpv_event_property &property, std::uint64_t id);
    enum class Redraw { IfNew, Always };
    void setTarget(Redraw redraw = Redraw::IfNew);
    QSize drawingSize() const;
    void stopRendering();
    void startRenderer();
    void renderLoop(std::promise<void> &ready);
    void renderFrame(bool update, bool redraw, QSize size, quint64 generation);
    void renderGlFrame(QSize size, quint64 drawnFor);
    // Render thread: gives a drawn frame to the main thread. A frame the main
    // thread has not taken yet is dropped for the newer one (and released
    // here, outside the lock).
    template<typename Frame>
    void handOver(Frame &waiting, Frame drawn, quint64 drawnFor)
    {
        Frame replaced;
        bool queue = false;
        {
            std::lock_guard lock(mutex);
            replaced = std::exchange(waiting, std::move(drawn));
            finishedGeneration = drawnFor;
            queue = !std::exchange(deliveryQueued, true);
        }
        if (queue)
            QMetaObject::invokeMethod(owner, [this] { takeFrame(); }, Qt::QueuedConnection);
    }
    mpv_render_context *activeRenderer() const { return gl ? gl->renderer() : renderer.get(); }
    void takeFrame();
    void finishOpen(std::optional<double> duration);
    void settleSeek();
    void applyRotation();
    void setPlaying(bool value);
    void setPosition(double value);
    void clearFrame();
    void setOption(const char *name, const char *value)
    {
        checkMpv(mpv_set_option_string(core.get(), name, value), name);
    }
};

// libmpv threads: only queue the work for the main thread.
void MoviePlayer::Impl::onWakeup(void *context)
{
    auto *impl = static_cast<Impl *>(context);
    if (!impl->eventsQueued.exchange(true))
        QMetaObject::invokeMethod(impl->owner, [impl] { impl->drainEvents(); }, Qt::QueuedConnection);
}

// libmpv forbids rendering from here: only wake the render thread.
void MoviePlayer::Impl::onRenderUpdate(void *context)
{
    auto *impl = static_cast<Impl *>(context);
    {
        std::lock_guard lock(impl->mutex);
        impl->updateWanted = true;
    }
    impl->wake.notify_one();
}

void MoviePlayer::Impl::drainEvents()
{
    eventsQueued = false;
    while (true) {
        mpv_event *event = mpv_wait_event(core.get(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        switch (event->event_id) {
        case MPV_EVENT_START_FILE:
            currentEntry = static_cast<mpv_event_start_file *>(event->data)->playlist_entry_id;
            endReached = false;
            setTarget();
            break;
        case MPV_EVENT_FILE_LOADED:
            applyRotation();
            if (pendingOpen && currentEntry == pendingEntry) {
                // The load's own seek to zero is settled like any exact seek.
                seekTarget = 0.0;
                lastSeekQueued = true;
                double duration = 0;
                if (mpv_get_property(core.get(), "duration", MPV_FORMAT_DOUBLE, &duration) >= 0)
                    finishOpen(duration);
                else
                    finishOpen(std::nullopt);
            }
            break;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            if (pendingOpen && end->playlist_entry_id == pendingEntry)
                finishOpen(std::nullopt);
            if (end->playlist_entry_id == currentEntry) {
                currentEntry = -1;
                setTarget();
                clearFrame();
            }
            break;
        }
        case MPV_EVENT_IDLE: {
            // An entry dropped before it started ends without an event of its own.
            std::int64_t count = 0;
            if (pendingOpen && mpv_get_property(core.get(), "playlist-count", MPV_FORMAT_INT64, &count) >= 0 && count == 0)
                finishOpen(std::nullopt);
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            if (event->reply_userdata == kStopReply) {
                if (--stopsInFlight == 0) {
                    for (const auto &waiter : std::exchange(stopWaiters, {}))
                        waiter.resolve();
                }
                break;
            }
            if (event->reply_userdata == lastSeek && seekTarget)
                lastSeekQueued = event->error >= 0;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            settleSeek();
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            handleProperty(*static_cast<mpv_event_property *>(event->data), event->reply_userdata);
            break;
        default:
            break;
        }
    }
}

void MoviePlayer::Impl::handleProperty(const mpv_event_property &property, std::uint64_t id)
{
    const bool hasValue = property.format != MPV_FORMAT_NONE && property.data;
    const auto flag = [&] { return hasValue && *static_cast<int *>(property.data) != 0; };
    const auto number = [&](double fallback) { return hasValue ? *static_cast<double *>(property.data) : fallback; };
    const auto integer = [&] { return hasValue ? static_cast<int>(*static_cast<std::int64_t *>(property.data)) : 0; };
    switch (id) {
    case kPosition:
        setPosition(number(0));
        break;
    case kPause:
        setPlaying(!flag());
        break;
    case kEndReached: {
        const bool reached = flag();
        // A load in flight owns the next end; an end of the movie it replaces is stale.
        const bool fire = reached && !endReached && !pendingOpen && currentEntry >= 0;
        endReached = reached;
        if (fire)
            Q_EMIT owner->endReached();
        break;
    }
    case kWidth:
    case kHeight:
        (id == kWidth ? videoWidth : videoHeight) = integer();
        // The size may come after the frame it belongs to: draw that frame again.
        setTarget(Redraw::Always);
        break;
    case kRate:
        if (const double value = number(rate); value != rate) {
            rate = value;
            Q_EMIT owner->rateChanged(rate);
        }
        break;
    case kVolume:
        if (const double value = number(volume); value != volume) {
            volume = value;
            Q_EMIT owner->volumeChanged(volume);
        }
        break;
    case kMute:
        if (const bool value = flag(); value != muted) {
            muted = value;
            Q_EMIT owner->mutedChanged(muted);
        }
        break;
    default:
        break;
    }
}

// Main thread: tells the render thread what to draw at.
void MoviePlayer::Impl::setTarget(Redraw redraw)
{
    const bool showing = videoWidth > 0 && videoHeight > 0 && currentEntry >= 0;
    const QSize size = showing ? drawingSize() : QSize();
    {
        std::lock_guard lock(mutex);
        if (redraw == Redraw::IfNew && size != target && !size.isEmpty() && !target.isEmpty())
            redraw = Redraw::Always; // a view grew or shrank: the frame on show is redrawn at its size
        target = size;
        if (!showing || redraw == Redraw::IfNew)
            return;
        redrawWanted = true;
    }
    wake.notify_one();
}

// The movie's size, brought down to fit the largest view when every view is smaller.
QSize MoviePlayer::Impl::drawingSize() const
{
    const QSize movie(videoWidth, videoHeight);
    QSize largest;
    for (const auto &[view, size] : viewSizes)
        largest = largest.expandedTo(size);
    if (largest.isEmpty() || (largest.width() >= movie.width() && largest.height() >= movie.height()))
        return movie;
    return movie.scaled(largest.boundedTo(movie), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

void MoviePlayer::Impl::stopRendering()
{
    if (!renderThread.joinable())
        return;
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    renderThread.join();
}

// Render thread: the only caller of the render API once started. It calls no
// other libmpv function, since those may wait for the video output, which in
// turn waits for this thread.
// Render thread: makes the render context it alone uses, OpenGL where the
// application shares its contexts, else software.
void MoviePlayer::Impl::startRenderer()
{
    if (glSurface)
        gl = GlFrameRenderer::create(core.get(), glSurface.get(), glRasterizer);
    usesGl = gl != nullptr;
    if (!gl) {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context *made = nullptr;
        checkMpv(mpv_render_context_create(&made, core.get(), params), "mpv_render_context_create");
        renderer.reset(made);
    }
    mpv_render_context_set_update_callback(activeRenderer(), &Impl::onRenderUpdate, this);
}

void MoviePlayer::Impl::renderLoop(std::promise<void> &ready)
{
    try {
        startRenderer();
    } catch (...) {
        ready.set_exception(std::current_exception());
        return;
    }
    ready.set_value();
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return stopping || updateWanted || redrawWanted; });
        if (stopping) {
            lock.unlock();
            gl.reset(); // with its context current, on this thread
            return;
        }
        const bool update = std::exchange(updateWanted, false);
        const bool redraw = std::exchange(redrawWanted, false);
        const QSize size = target;
        const quint64 drawnFor = generation;
        lock.unlock();
        renderFrame(update, redraw, size, drawnFor);
        lock.lock();
    }
}

void MoviePlayer::Impl::renderFrame(bool update, bool redraw, QSize size, quint64 drawnFor)
{
    if (update && !(mpv_render_context_update(activeRenderer()) & MPV_RENDER_UPDATE_FRAME) && !redraw)
        return;
    if (gl) {
        renderGlFrame(size, drawnFor);
        return;
    }
    if (size.isEmpty()) {
        // Nothing to show, but mpv still expects the frame to be taken.
        int scratchSize[2] = {16, 16};
        scratch.resize(16 * 16 * 4);
        size_t stride = 16 * 4;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, scratchSize},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, scratch.data()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(renderer.get(), params);
        return;
    }
    QImage image = pooledImage(*pool, size);
    if (image.isNull())
        return;
    int imageSize[2] = {image.width(), image.height()};
    size_t stride = size_t(image.bytesPerLine());
    // bits() on the const image: the buffer is ours and must not be detached.
    void *pixels = const_cast<uchar *>(std::as_const(image).constBits());
    // "bgr0" is QImage::Format_RGB32 on a little-endian machine.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, imageSize},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(renderer.get(), params) < 0)
        return;
    handOver(finished, std::move(image), drawnFor);
}

void MoviePlayer::Impl::renderGlFrame(QSize size, quint64 drawnFor)
{
    std::shared_ptr<const GlFrame> drawn = gl->render(size);
    if (drawn)
        handOver(finishedGl, std::move(drawn), drawnFor);
}

// Main thread: shows the newest finished frame.
void MoviePlayer::Impl::takeFrame()
{
    QImage next;
    std::shared_ptr<const GlFrame> nextGl;
    bool stale = false;
    {
        std::lock_guard lock(mutex);
        deliveryQueued = false;
        next = std::exchange(finished, QImage());
        nextGl = std::exchange(finishedGl, nullptr);
        stale = finishedGeneration != generation;
        // A frame drawn before the picture was cleared is not shown. It may
        // still have been the next movie's first one, drawn before its end
        // event came here: then the current frame is drawn again.
        if (stale && !target.isEmpty())
            redrawWanted = true;
    }
    if (stale)
        wake.notify_one();
    if ((next.isNull() && !nextGl) || stale)
        return;
    if (nextGl)
        glFrame = std::move(nextGl);
    else
        frame = std::move(next);
    ++renderedFrames;
    Q_EMIT owner->frameChanged();
}

// mpv's software renderer cannot turn a picture (it aborts on a turned
// movie), so mpv's own turning is off and a filter turns the frames instead.
void MoviePlayer::Impl::applyRotation()
{
    std::int64_t degrees = 0;
    if (mpv_get_property(core.get(), "current-tracks/video/demux-rotation", MPV_FORMAT_INT64, &degrees) < 0)
        degrees = 0;
    const char *filter = "";
    switch ((degrees % 360 + 360) % 360) {
    case 90:
        filter = "lavfi=[transpose=clock]";
        break;
    case 180:
        filter = "lavfi=[hflip,vflip]";
        break;
    case 270:
        filter = "lavfi=[transpose=cclock]";
        break;
    default:
        break;
    }
    mpv_set_property_string(core.get(), "vf", filter);
}

void MoviePlayer::Impl::settleSeek()
{
    if (!seekTarget || !lastSeekQueued)
        return;
    const double target = *seekTarget;
    seekTarget.reset();
    lastSeekQueued = false;
    if (playing)
        return;
    double shown = 0;
    if (mpv_get_property(core.get(), "time-pos", MPV_FORMAT_DOUBLE, &shown) < 0 || shown <= target + 1e-6)
        return;
    // The frame before began before the target (mpv skips only those that
    // did), so it is the one showing at the target.
    const char *command[] = {"frame-back-step", nullptr};
    mpv_command_async(core.get(), 0, command);
}

void MoviePlayer::Impl::finishOpen(std::optional<double> duration)
{
    auto completion = std::move(*pendingOpen);
    pendingOpen.reset();
    pendingEntry = -1;
    completion.resolve(duration);
}

void MoviePlayer::Impl::setPlaying(bool value)
{
    if (playing == value)
        return;
    playing = value;
    Q_EMIT owner->playingChanged(playing);
}

void MoviePlayer::Impl::setPosition(double value)
{
    // A frame that begins before a cut movie's start still shows at zero.
    value = std::max(0.0, value);
    if (position == value)
        return;
    position = value;
    Q_EMIT owner->positionChanged(position);
}

void MoviePlayer::Impl::clearFrame()
{
    QImage stale;
    {
        std::lock_guard lock(mutex);
        ++generation;
        stale = std::exchange(finished, QImage());
        finishedGl.reset();
    }
    if (frame.isNull() && !glFrame)
        return;
    frame = QImage();
    glFrame.reset();
    Q_EMIT owner->frameChanged();
}

MoviePlayer::MoviePlayer(AudioOutput audio, QObject *parent) : MoviePlayer(audio, Rendering::Software, parent) {}

MoviePlayer::MoviePlayer(AudioOutput audio, Rendering rendering, QObject *parent)
    : QObject(parent), m_impl(std::make_unique<Impl>())
{
    Impl &d = *m_impl;
    d.owner = this;
    d.core.reset(mpv_create());
    if (!d.core)
        throw PlatformError(QStringLiteral("mpv"), MPV_ERROR_NOMEM, QStringLiteral("mpv_create failed"));
    // A library player: no user config, scripts, terminal, key bindings or windows.
    d.setOption("config", "no");
    d.setOption("terminal", "no");
    d.setOption("input-default-bindings", "no");
    d.setOption("input-vo-keyboard", "no");
    d.setOption("load-scripts", "no");
    d.setOption("ytdl", "no");
    d.setOption("sub-auto", "no");
    d.setOption("audio-display", "no");
    d.setOption("hwdec", "no");
    // The software renderer's conversion to RGB dominates its cost: swscale's
    // fast paths (not zimg's exact ones) and a bilinear scale for views
    // smaller than the movie. No effect on the OpenGL renderer.
    d.setOption("sws-allow-zimg", "no");
    d.setOption("sws-fast", "yes");
    d.setOption("sws-scaler", "bilinear");
    d.setOption("vo", "libmpv");
    d.setOption("ao", audio == AudioOutput::None ? "null" : "pulse,alsa,null");
    d.setOption("audio-fallback-to-null", "yes");
    d.setOption("idle", "yes");
    // Stay on the last frame at the end, paused, until told otherwise.
    d.setOption("keep-open", "yes");
    d.setOption("hr-seek", "yes");
    d.setOption("video-rotate", "no");
    // An exact seek to zero on every load: a cut movie's edit list hides the
    // frames before its start, which mpv would otherwise show first.
    d.setOption("start", "0");
    d.setOption("pause", "yes");
    checkMpv(mpv_initialize(d.core.get()), "mpv_initialize");

    if (rendering != Rendering::Software)
        d.glSurface = GlFrameRenderer::makeSurface();
    if (rendering == Rendering::OpenGLWhereAvailable)
        d.glRasterizer = GlFrameRenderer::SoftwareRasterizer::Accepted;
    // The render context is made on the thread that renders with it, as an
    // OpenGL context must be current there; the rest waits for it.
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // The promise moves to the thread: it is still in set_value() when get() returns here.
    d.renderThread = std::thread([&d, ready = std::move(ready)]() mutable { d.renderLoop(ready); });
    try {
        started.get();
    } catch (...) {
        d.renderThread.join();
        throw;
    }
    // Decoding on the graphics card pays off only when its frames stay there.
    if (d.usesGl)
        mpv_set_property_string(d.core.get(), "hwdec", "auto-safe");

    mpv_observe_property(d.core.get(), kPosition, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(d.core.get(), kPause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(d.core.get(), kEndReached, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(d.core.get(), kWidth, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(d.core.get(), kHeight, "dheight", MPV_FORMAT_INT64);
    mpv_observe_property(d.core.get(), kRate, "speed", MPV_FORMAT_DOUBLE);
    mpv_observe_property(d.core.get(), kVolume, "volume", MPV_FORMAT_DOUBLE);
    mpv_observe_property(d.core.get(), kMute, "mute", MPV_FORMAT_FLAG);
    mpv_set_wakeup_callback(d.core.get(), &Impl::onWakeup, &d);
}

MoviePlayer::~MoviePlayer()
{
    Impl &d = *m_impl;
    mpv_set_wakeup_callback(d.core.get(), nullptr, nullptr);
    // The render thread ends before the context it renders with. Its queued
    // frame handovers die with this QObject, undelivered.
    d.stopRendering();
    // Freeing the render context waits for any update callback still running.
    d.renderer.reset();
    if (d.pendingOpen)
        d.finishOpen(std::nullopt);
    // Opens waiting for a stop come back as replaced.
    for (const auto &waiter : std::exchange(d.stopWaiters, {}))
        waiter.resolve();
}

QCoro::Task<std::optional<double>> MoviePlayer::open(QString path)
{
    if (m_impl->pendingOpen)
        m_impl->finishOpen(std::nullopt);
    const quint64 serial = ++m_impl->openSerial;
    if (m_impl->stopsInFlight > 0) {
        const QPointer<MoviePlayer> alive(this);
        Completion<void> stopped;
        m_impl->stopWaiters.push_back(stopped);
        co_await stopped;
        if (!alive || m_impl->openSerial != serial)
            co_return std::nullopt; // destroyed, or a later open() or close() came meanwhile
    }
    Impl &d = *m_impl;
    const QByteArray file = path.toUtf8();
    const char *command[] = {"loadfile", file.constData(), "replace", nullptr};
    mpv_node result{};
    if (mpv_command_ret(d.core.get(), command, &result) < 0)
        co_return std::nullopt;
    std::int64_t entry = -1;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        for (int i = 0; i < result.u.list->num; ++i) {
            if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0
                && result.u.list->values[i].format == MPV_FORMAT_INT64)
                entry = result.u.list->values[i].u.int64;
        }
    }
    mpv_free_node_contents(&result);
    if (entry < 0)
        co_return std::nullopt;
    Completion<std::optional<double>> done;
    d.pendingOpen = done;
    d.pendingEntry = entry;
    co_return co_await done;
}

void MoviePlayer::close()
{
    Impl &d = *m_impl;
    if (d.pendingOpen)
        d.finishOpen(std::nullopt);
    ++d.openSerial;
    // Stopping joins mpv's decoder and output threads: not on the main thread.
    // A later open() waits for this stop's reply, so it is never stopped by it.
    const char *command[] = {"stop", nullptr};
    if (mpv_command_async(d.core.get(), kStopReply, command) >= 0)
        ++d.stopsInFlight;
    d.currentEntry = -1;
    d.setTarget();
    d.clearFrame();
    d.setPosition(0);
}

void MoviePlayer::play()
{
    int pause = 0;
    mpv_set_property_async(m_impl->core.get(), 0, "pause", MPV_FORMAT_FLAG, &pause);
    m_impl->setPlaying(true);
}

void MoviePlayer::pause()
{
    int pause = 1;
    mpv_set_property_async(m_impl->core.get(), 0, "pause", MPV_FORMAT_FLAG, &pause);
    m_impl->setPlaying(false);
}

bool MoviePlayer::isPlaying() const
{
    return m_impl->playing;
}

void MoviePlayer::seek(double seconds)
{
    const QByteArray target = QByteArray::number(seconds, 'f', 6);
    const char *command[] = {"seek", target.constData(), "absolute+exact", nullptr};
    Impl &d = *m_impl;
    d.lastSeek = (d.lastSeek + 1) | (std::uint64_t(1) << 63);
    d.lastSeekQueued = false;
    d.seekTarget = seconds;
    mpv_command_async(d.core.get(), d.lastSeek, command);
    m_impl->setPosition(seconds);
}

double MoviePlayer::position() const
{
    return m_impl->position;
}

void MoviePlayer::setRate(double rate)
{
    mpv_set_property_async(m_impl->core.get(), 0, "speed", MPV_FORMAT_DOUBLE, &rate);
}

double MoviePlayer::rate() const
{
    return m_impl->rate;
}

void MoviePlayer::setVolume(double volume)
{
    mpv_set_property_async(m_impl->core.get(), 0, "volume", MPV_FORMAT_DOUBLE, &volume);
}

double MoviePlayer::volume() const
{
    return m_impl->volume;
}

void MoviePlayer::setMuted(bool muted)
{
    int flag = muted ? 1 : 0;
    mpv_set_property_async(m_impl->core.get(), 0, "mute", MPV_FORMAT_FLAG, &flag);
}

bool MoviePlayer::isMuted() const
{
    return m_impl->muted;
}

void MoviePlayer::setViewSize(QObject *view, QSize size)
{
    Impl &d = *m_impl;
    const auto known = std::find_if(d.viewSizes.begin(), d.viewSizes.end(), [view](const auto &entry) { return entry.first == view; });
    if (size.isEmpty()) {
        if (known == d.viewSizes.end())
            return;
        d.viewSizes.erase(known);
        disconnect(view, &QObject::destroyed, this, nullptr);
    } else if (known != d.viewSizes.end()) {
        if (known->second == size)
            return;
        known->second = size;
    } else {
        d.viewSizes.emplace_back(view, size);
        connect(view, &QObject::destroyed, this, [this, view] { setViewSize(view, QSize()); });
    }
    d.setTarget();
}

quint64 MoviePlayer::droppedFrameCount() const
{
    quint64 total = 0;
    for (const char *property : {"frame-drop-count", "decoder-frame-drop-count"}) {
        std::int64_t count = 0;
        if (mpv_get_property(m_impl->core.get(), property, MPV_FORMAT_INT64, &count) >= 0 && count > 0)
            total += quint64(count);
    }
    return total;
}

bool MoviePlayer::isRenderingWithOpenGL() const
{
    return m_impl->usesGl;
}

std::shared_ptr<const MoviePlayer::GlFrame> MoviePlayer::currentGlFrame() const
{
    return m_impl->glFrame;
}

const QImage &MoviePlayer::currentFrame() const
{
    return m_impl->frame;
}

quint64 MoviePlayer::renderedFrameCount() const
{
    return m_impl->renderedFrames;
}

} // namespace quil
