/*
 * Plays a bus client beside the code under test, on a connection of its own. Posting writes a raw
 * D-Bus signal, while observing goes through a notification center bound to the same connection,
 * whose callbacks fill m_received. The center depends on the connection, so it is built after it
 * and released before it.
 */
#include "QuilTestSupport/BusPeer.h"

#include "QuilTestSupport/WaitFor.h"

#include <QDBusError>
#include <QDBusMessage>

#include <QDebug>

#include <atomic>
#include <ostream>
#include <stdexcept>

namespace quil {

void PrintTo(const DistributedNotificationCenter::Notification &notification, std::ostream *out)
{
    QString text;
    QDebug(&text).nospace() << "Notification(" << notification.name << ", " << notification.object << ", "
                            << notification.userInfo << ", " << notification.sender << ")";
    *out << text.toStdString();
}

} // namespace quil

namespace quil::test {

namespace {

// connectToBus returns the existing connection when a name is reused, so each peer takes a new
// number, starting at 1.
QString freshConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("quil-test-bus-peer-%1").arg(++counter);
}

} // namespace

BusPeer::BusPeer()
    : m_connectionName(freshConnectionName()),
      m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
{
    if (!m_connection.isConnected()) {
        const QString reason = m_connection.lastError().message();
        // The destructor does not run when the constructor throws, so the named connection is
        // dropped here, once its error text is read.
        QDBusConnection::disconnectFromBus(m_connectionName);
        throw std::runtime_error("BusPeer: no session bus: " + reason.toStdString());
    }
    m_center = std::make_unique<DistributedNotificationCenter>(m_connection);
}

BusPeer::~BusPeer()
{
    m_center.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void BusPeer::post(const QString &name, const QString &object, const QVariantMap &userInfo)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/quil/DistributedNotifications"),
                                                     QStringLiteral("org.quil.DistributedNotifications"),
                                                     QStringLiteral("Posted"));
    signal << name << object << QVariant(userInfo);
    // send() only queues the message: success does not mean that an observer has received it.
    if (!m_connection.send(signal))
        throw std::runtime_error("BusPeer: could not post: " + m_connection.lastError().message().toStdString());
}

void BusPeer::observe(const QString &name)
{
    m_center->addObserver(name, m_center.get(), [this](const DistributedNotificationCenter::Notification &notification) {
        m_received.append(notification);
    });
    // Observing from here on: what anyone posts next reaches this peer.
    await(m_center->observing());
}

} // namespace quil::test
