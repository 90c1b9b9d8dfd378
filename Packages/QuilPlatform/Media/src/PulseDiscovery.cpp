// Microphone discovery through PulseAudio: every source that is not a sink's
// monitor, and the server's default source.
#include "CaptureBackends.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>

namespace quil::capture {

namespace {

struct MainloopFree {
    void operator()(pa_mainloop *m) const { pa_mainloop_free(m); }
};
// Disconnecting ends the connection; the unref then gives up our reference to the context object.
struct ContextRelease {
    void operator()(pa_context *c) const
    {
        pa_context_disconnect(c);
        pa_context_unref(c);
    }
};
struct OperationRelease {
    void operator()(pa_operation *o) const { pa_operation_unref(o); }
};

constexpr auto kAnswerDeadline = std::chrono::seconds(2);

// Runs the loop until `done` holds or the deadline passes.
template<typename Done>
bool iterateUntil(pa_mainloop *loop, Done done)
{
    // Each call starts its own deadline, so a scan that waits for the connection and then for the
    // answers can take about four seconds.
    const auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // The timeout is in microseconds: poll sleeps at most 100 ms, so the deadline is checked
        // even when the server stays silent.
        pa_mainloop_prepare(loop, 100'000);
        pa_mainloop_poll(loop);
        pa_mainloop_dispatch(loop);
    }
    return true;
}

} // namespace

// Connects, sends both queries, then drives the loop on the calling thread until both have
// answered. Callbacks run only inside iterateUntil, so the state they share needs no lock. A
// missing server, a refused connection or a timeout gives an empty result rather than an error.
PulseSources scanPulseSources()
{
    PulseSources result;
    // Declared before the context and operations so that it is destroyed after them; they depend
    // on its API.
    std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop)
        return result;
    std::unique_ptr<pa_context, ContextRelease> context(pa_context_new(pa_mainloop_get_api(loop.get()), "QuilVideo"));
    if (!context)
        return result;
    // A machine without a sound server must answer "no microphones" at once, not start one.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return result;
    const bool ready = iterateUntil(loop.get(), [&] {
        const pa_context_state_t state = pa_context_get_state(context.get());
        // A failed or terminated context also ends the wait, so a refused connection does not use
        // up the whole deadline; the check below tells the two outcomes apart.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready || pa_context_get_state(context.get()) != PA_CONTEXT_READY)
        return result;

    // Lives on this stack frame and is handed to both callbacks by address, so it has to outlast
    // the last loop iteration.
    struct Collect {
        PulseSources *result;
        bool serverDone = false;
        bool sourcesDone = false;
    } collect{&result};

    std::unique_ptr<pa_operation, OperationRelease> serverInfo(pa_context_get_server_info(
        context.get(),
        [](pa_context *, const pa_server_info *info, void *data) {
            auto *c = static_cast<Collect *>(data);
            if (info && info->default_source_name)
                c->result->defaultSourceName = QString::fromUtf8(info->default_source_name);
            // Set even when no info arrived, otherwise a failed query would hold the wait until
            // its deadline.
            c->serverDone = true;
        },
        &collect));
    std::unique_ptr<pa_operation, OperationRelease> sources(pa_context_get_source_info_list(
        context.get(),
        [](pa_context *, const pa_source_info *info, int eol, void *data) {
            auto *c = static_cast<Collect *>(data);
            // Positive marks the end of the list and negative an error; neither carries a source,
            // and both finish this query.
            if (eol != 0) {
                c->sourcesDone = true;
                return;
            }
            // A valid index here means the source records what a sink plays, not a microphone.
            if (!info || info->monitor_of_sink != PA_INVALID_INDEX)
                return;
            CaptureDevice::Description source;
            source.mediaType = CaptureDevice::MediaType::Audio;
            source.backend = CaptureDevice::Backend::Pulse;
            source.deviceType = CaptureDevice::DeviceType::Microphone;
            source.uniqueID = QString::fromUtf8(info->name);
            source.locator = source.uniqueID;
            source.localizedName = QString::fromUtf8(info->description ? info->description : info->name);
            c->result->sources.push_back(std::move(source));
        },
        &collect));
    if (!serverInfo || !sources)
        return result;
    // On a timeout the partly filled result is dropped, so callers do not mistake half a list for
    // the whole one.
    if (!iterateUntil(loop.get(), [&] { return collect.serverDone && collect.sourcesDone; }))
        return PulseSources{};
    return result;
}

} // namespace quil::capture
