// Camera plug and unplug through libudev's netlink monitor.
#include "CaptureMonitorBackends.h"

#include <QObject>
#include <QSocketNotifier>

#include <libudev.h>

#include <memory>

namespace quil::capture {

namespace {

struct UdevUnref {
    void operator()(udev *u) const { udev_unref(u); }
};
struct MonitorUnref {
    void operator()(udev_monitor *m) const { udev_monitor_unref(m); }
};
struct DeviceUnref {
    void operator()(udev_device *d) const { udev_device_unref(d); }
};

// Turns udev events for the video4linux subsystem into calls of one callback. The constructor sets
// up context, monitor and notifier in that order and returns early if a step fails, which leaves a
// watcher that stays silent.
class UdevWatcher : public QObject {
public:
    UdevWatcher(QObject *owner, std::function<void()> changed) : QObject(owner), m_changed(std::move(changed))
    {
        m_udev.reset(udev_new());
        if (!m_udev)
            return;
        m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), "udev"));
        // Containers often have no udev netlink: then there are no events, and no error.
        if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "video4linux", nullptr) < 0
            || udev_monitor_enable_receiving(m_monitor.get()) < 0) {
            m_monitor.reset();
            return;
        }
        // The descriptor still belongs to the monitor, so nothing here closes it.
        const int fd = udev_monitor_get_fd(m_monitor.get());
        auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    }

private:
    void drain()
    {
        bool any = false;
        // Receiving returns null once the queue is empty. Reading it dry matters because the
        // notifier keeps firing while unread data remains.
        while (std::unique_ptr<udev_device, DeviceUnref> device{udev_monitor_receive_device(m_monitor.get())})
            any = true;
        // A burst read in one go, say five events for one camera, gives a single call; a wakeup
        // that yields no device gives none.
        if (any && m_changed)
            m_changed();
    }

    std::function<void()> m_changed;
    std::unique_ptr<udev, UdevUnref> m_udev;
    std::unique_ptr<udev_monitor, MonitorUnref> m_monitor; // declared last: released first
};

} // namespace

void watchUdevVideoDevices(QObject *owner, std::function<void()> changed)
{
    // No pointer is kept: as a QObject child, the watcher is deleted along with its owner.
    new UdevWatcher(owner, std::move(changed));
}

} // namespace quil::capture
