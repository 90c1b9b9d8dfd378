// Microphone changes through PulseAudio's subscription events.
#include "CaptureMonitorBackends.h"

#include <QMetaObject>
#include <QObject>

#include <pulse/pulseaudio.h>

namespace quil::capture {

namespace {

// Runs a PulseAudio loop on its own thread and turns each subscription event into a queued call of
// m_changed on the watcher's thread. If any setup step fails, the constructor returns early and
// leaves a watcher that reports nothing; the destructor copes with every such partial state.
class PulseWatcher : public QObject {
public:
    PulseWatcher(QObject *owner, std::function<void()> changed) : QObject(owner), m_changed(std::move(changed))
    {
        m_loop = pa_threaded_mainloop_new();
        if (!m_loop)
            return;
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "QuilVideo device monitor");
        if (!m_context)
            return;
        // Both callbacks are set before connecting, and the loop thread starts last, so no state
        // change is missed and no lock is needed here.
        pa_context_set_state_callback(m_context, &PulseWatcher::stateChanged, this);
        pa_context_set_subscribe_callback(m_context, &PulseWatcher::event, this);
        // No server, no events: never start one just to watch it.
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        if (pa_threaded_mainloop_start(m_loop) == 0)
            m_started = true;
    }

    ~PulseWatcher() override
    {
        // Stopping waits for the loop thread to end. After that no callback can touch the context
        // or this object while they are torn down.
        if (m_started)
            pa_threaded_mainloop_stop(m_loop);
        if (m_context) {
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_threaded_mainloop_free(m_loop);
    }

private:
    // On the Pulse thread.
    static void stateChanged(pa_context *context, void *)
    {
        if (pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        // The server mask is there because a change of default source is reported as a server
        // event, not a source event.
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
        // Dropping the reference does not cancel the request; its outcome is not looked at.
        if (pa_operation *operation = pa_context_subscribe(context, mask, nullptr, nullptr))
            pa_operation_unref(operation);
    }

    // On the Pulse thread: only posts to the watcher's thread.
    static void event(pa_context *, pa_subscription_event_type_t, uint32_t, void *data)
    {
        auto *watcher = static_cast<PulseWatcher *>(data);
        // With the watcher as context object, Qt discards calls still queued when it is destroyed,
        // so the captured pointer stays valid whenever the lambda runs.
        QMetaObject::invokeMethod(watcher, [watcher] {
            if (watcher->m_changed)
                watcher->m_changed();
        }, Qt::QueuedConnection);
    }

    std::function<void()> m_changed;
    pa_threaded_mainloop *m_loop = nullptr;
    pa_context *m_context = nullptr;
    // True only once the loop thread runs, the one case in which it has to be stopped.
    bool m_started = false;
};

} // namespace

void watchPulseSources(QObject *owner, std::function<void()> changed)
{
    // Not leaked: the QObject parent deletes the watcher together with the owner.
    new PulseWatcher(owner, std::move(changed));
}

} // namespace quil::capture
