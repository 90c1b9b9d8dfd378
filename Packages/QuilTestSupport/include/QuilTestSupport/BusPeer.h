#pragma once

#include <QuilPlatform/DistributedNotificationCenter.h>

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <iosfwd>
#include <memory>

namespace quil {

// Readable GoogleTest output for notifications (found by argument-dependent lookup).
void PrintTo(const DistributedNotificationCenter::Notification &notification, std::ostream *out);

} // namespace quil

namespace quil::test {

// Plays a companion application in tests: a second, private connection to the
// session bus that posts notifications in the wire form the companions use and
// records those it observes. Lives on the main thread; received() fills while
// the event loop runs (quil::test::waitFor).
//
// Every test process shares one session bus: a test that can run beside
// another should use notification names of its own.
class BusPeer {
public:
    BusPeer(); // throws std::runtime_error when there is no session bus
    ~BusPeer();
    BusPeer(const BusPeer &) = delete;
    BusPeer &operator=(const BusPeer &) = delete;

    // Sends Posted(name, object, userInfo) as built by hand, not through a center.
    void post(const QString &name, const QString &object, const QVariantMap &userInfo);

    // Records every notification named `name` from now on, whoever posts it.
    void observe(const QString &name);

    QList<DistributedNotificationCenter::Notification> received() const { return m_received; }

    // The peer's own connection, for sending messages a companion might get wrong.
    QDBusConnection connection() const { return m_connection; }

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    QList<DistributedNotificationCenter::Notification> m_received;
    std::unique_ptr<DistributedNotificationCenter> m_center; // observes on m_connection
};

} // namespace quil::test
