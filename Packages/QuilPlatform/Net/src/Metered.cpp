/*
 * Asks NetworkManager for one property over the system bus and reduces it to a yes or no. Whatever
 * stops the question on its way ends in false, so a caller cannot tell "not metered" from "no
 * answer".
 */
#include "Metered.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>

namespace quil::metered {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");

// NMMetered: 0 unknown, 1 yes, 2 no, 3 guess-yes, 4 guess-no.
constexpr unsigned kYes = 1;
constexpr unsigned kGuessYes = 3;

} // namespace

bool primaryConnectionIsMetered()
{
    // Without a system bus socket there is nothing to ask, and no wait.
    if (!QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")) && qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    // The order matters: the bus interface is used only once the connection stands and the pointer
    // is not null.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/NetworkManager"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << kService << QStringLiteral("Metered");
    // Blocks the caller for at most a second.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Get wraps the property in a variant; a value that does not convert becomes 0, unknown, and
    // so false.
    const unsigned value = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
    return value == kYes || value == kGuessYes;
}

} // namespace quil::metered
