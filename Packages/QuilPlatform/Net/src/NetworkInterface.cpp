/*
 * Classifies an interface from its ARP hardware type, helped by what sysfs says about the device
 * where that number is not enough.
 */
#include "QuilPlatform/NetworkInterface.h"

#include <QFile>
#include <QFileInfo>

#include <net/if_arp.h>

namespace quil {

namespace {

// Returns the value of the DEVTYPE line, so "DEVTYPE=wlan" gives "wlan"; empty when the file
// cannot be opened or has no such line.
QByteArray deviceType(const QString &name)
{
    QFile uevent(QStringLiteral("/sys/class/net/") + name + QStringLiteral("/uevent"));
    if (!uevent.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : uevent.readAll().split('\n')) {
        if (line.startsWith("DEVTYPE="))
            return line.mid(8).trimmed();
    }
    return {};
}

} // namespace

NetworkInterface::Type NetworkInterface::typeOf(const QString &name, unsigned hardwareType)
{
    if (hardwareType == ARPHRD_LOOPBACK)
        return Type::loopback;
    // Checked before the hardware type because a mobile modem can present itself as Ethernet and
    // would otherwise be taken for a wired link.
    const QByteArray devType = deviceType(name);
    if (devType == "wwan")
        return Type::cellular;
    if (hardwareType == ARPHRD_IEEE80211 || hardwareType == ARPHRD_IEEE80211_RADIOTAP)
        return Type::wifi;
    if (hardwareType == ARPHRD_ETHER) {
        // Wireless drivers present an Ethernet-framed link; only sysfs tells them apart.
        if (devType == "wlan" || QFileInfo::exists(QStringLiteral("/sys/class/net/") + name + QStringLiteral("/wireless")))
            return Type::wifi;
        return Type::wiredEthernet;
    }
    return Type::other;
}

} // namespace quil
