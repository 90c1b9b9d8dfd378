/*
 * Keeps one snapshot of the machine's current network, built from path updates, the system's
 * interface addresses and the wireless name. A path update is handed to the main thread, where it
 * sets the kind and the cost flags and then runs a refresh, which gathers addresses, merges them
 * with the stored snapshot and publishes the result. The last path is shared state: a refresh
 * reads it for the route interface and for interface types, so it has to be stored first. The
 * snapshot is replaced in one place, which signals only when something differs.
 */
#include "QuilNetKit/LocalNetworkInfo.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/PathMonitor.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/WirelessNetwork.h>

#include <QFile>
#include <QPointer>

#include <array>

#include <net/if.h>
#include <sys/socket.h>

namespace quil {

namespace {

// The other system's interface names mapped once onto Linux's: its "en0"
// is the interface that carries the default route, its "en" names are the
// Ethernet and Wi-Fi names, its "pdp_ip" names the mobile broadband ones.
struct NameRules {
    // Ethernet and Wi-Fi share one list because the address choice ranks them equally: "enp3s0"
    // and "wlan0" both match here, while "wwan0" matches only the cellular list.
    std::array<const char *, 3> ethernetOrWifiPrefixes;
    std::array<const char *, 1> cellularPrefixes;
};
constexpr NameRules kNames{{"en", "eth", "wl"}, {"ww"}};

// The array size is a template parameter so that lists of different lengths can be passed. The
// match is case-sensitive, and an empty name matches none of the prefixes in use.
template<std::size_t N>
bool startsWithAny(const QString &name, const std::array<const char *, N> &prefixes)
{
    for (const char *prefix : prefixes) {
        if (name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// The loopback bit is in the mask but not in the expected value, so one comparison demands up and
// running and also rules loopback out.
constexpr unsigned kWantedFlags = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
constexpr unsigned kUpAndRunning = IFF_UP | IFF_RUNNING;

} // namespace

LocalNetworkInfo::LocalNetworkInfo(QObject *parent)
    : QObject(parent)
{
    // Taken without a signal; a later request emits only if the status has changed since this
    // reading.
    m_locationAuth = LocationAuthorization::current();
}

LocalNetworkInfo::~LocalNetworkInfo() = default;

LocalNetworkInfo &LocalNetworkInfo::shared()
{
    // A static local is initialised once even when several threads arrive together, and start()
    // has run before any caller gets the object. It is never deleted, so it stays usable during
    // static destruction at exit.
    static LocalNetworkInfo *info = [] {
        auto *made = new LocalNetworkInfo;
        made->start();
        return made;
    }();
    return *info;
}

void LocalNetworkInfo::start()
{
    // A second call does nothing, even after a failed start, because the monitor object stays in
    // place.
    if (m_pathMonitor)
        return;
    m_pathMonitor = std::make_unique<PathMonitor>();
    // The guard is tested inside the posted work rather than before posting, since the object may
    // be destroyed while that work is waiting.
    QPointer<LocalNetworkInfo> self(this);
    m_pathMonitor->setUpdateHandler([self](const NetworkPath &path) {
        runOnMain([self, path] {
            if (self)
                self->handlePath(path);
        });
    });
    try {
        m_pathMonitor->start();
    } catch (const PlatformError &) {
        // Without a monitor the snapshot follows refreshes only.
    }
}

void LocalNetworkInfo::handlePath(const NetworkPath &path)
{
    // Must come before refreshNow(), which takes the route interface and the interface types from
    // this path.
    m_lastPath = path;
    // Starting from a copy keeps the names and addresses until the refresh below replaces them.
    LocalNetworkSnapshot next = m_snapshot;
    next.primaryKind = primaryKind(path);
    next.isExpensive = path.isExpensive;
    next.isConstrained = path.isConstrained;
    // Published before the refresh because merge() takes the kind and both flags from the stored
    // snapshot. One path update can therefore emit snapshotChanged twice.
    publish(next);
    refreshNow();
}

// The order of the tests is the ranking: a path that uses both Wi-Fi and wired Ethernet counts as
// Wi-Fi. A satisfied path that uses none of the three types is "other" if it lists a non-loopback
// interface, and unavailable if it lists nothing else.
PrimaryNetworkKind LocalNetworkInfo::primaryKind(const NetworkPath &path)
{
    using Type = NetworkInterface::Type;
    if (!path.isSatisfied())
        return PrimaryNetworkKind::unavailable;
    if (path.usesInterfaceType(Type::wifi))
        return PrimaryNetworkKind::wifi;
    if (path.usesInterfaceType(Type::cellular))
        return PrimaryNetworkKind::cellular;
    if (path.usesInterfaceType(Type::wiredEthernet))
        return PrimaryNetworkKind::wiredEthernet;
    for (const NetworkInterface &interface : path.availableInterfaces) {
        if (interface.type != Type::loopback)
            return PrimaryNetworkKind::other;
    }
    return PrimaryNetworkKind::unavailable;
}

// Works on its arguments alone. It collects the first address of each family for every usable
// interface, then picks the one interface that stands for the machine.
LocalNetworkInfo::Gathered LocalNetworkInfo::gather(const QList<InterfaceAddresses::Entry> &entries,
                                                    const std::optional<QString> &routeInterface)
{
    Gathered gathered;
    // Remembers the order in which names were met, which the fallback choices below depend on.
    QStringList metIPv4;
    for (const InterfaceAddresses::Entry &entry : entries) {
        if ((entry.flags & kWantedFlags) != kUpAndRunning)
            continue;
        if (entry.family == AF_INET) {
            if (!gathered.allIPv4.contains(entry.name)) {
                gathered.allIPv4.insert(entry.name, entry.address);
                metIPv4.append(entry.name);
            }
        } else if (entry.family == AF_INET6) {
            if (!gathered.allIPv6.contains(entry.name))
                gathered.allIPv6.insert(entry.name, entry.address);
        }
    }
    // Only interfaces with an IPv4 address can be chosen. The route interface comes first, then an
    // Ethernet or Wi-Fi name, then a cellular one, then whichever was met first. With wwan0,
    // docker0 and eth0 met in that order and no route known, eth0 is chosen.
    std::optional<QString> chosen;
    if (routeInterface && gathered.allIPv4.contains(*routeInterface))
        chosen = routeInterface;
    for (const QString &name : metIPv4) {
        if (!chosen && startsWithAny(name, kNames.ethernetOrWifiPrefixes))
            chosen = name;
    }
    for (const QString &name : metIPv4) {
        if (!chosen && startsWithAny(name, kNames.cellularPrefixes))
            chosen = name;
    }
    if (!chosen && !metIPv4.isEmpty())
        chosen = metIPv4.first();
    // With no IPv4 address anywhere, the interface and both single addresses stay unset, though
    // allIPv6 may still hold entries.
    if (chosen) {
        gathered.interface = chosen;
        gathered.ipv4 = gathered.allIPv4.value(*chosen);
        if (gathered.allIPv6.contains(*chosen))
            gathered.ipv6 = gathered.allIPv6.value(*chosen);
    }
    return gathered;
}

LocalNetworkSnapshot LocalNetworkInfo::merge(const LocalNetworkSnapshot &current, const Gathered &gathered,
                                             const std::optional<QString> &ssid, const std::optional<QString> &bssid,
                                             const std::function<NetworkInterface::Type(const QString &)> &typeOf)
{
    const PrimaryNetworkKind known = current.primaryKind;
    // An address in 169.254.x.x is self-assigned when no other was obtained, so by itself it does
    // not count as a connection.
    const bool linkLocalOnly = !gathered.ipv4 || gathered.ipv4->startsWith(QLatin1String("169.254."));
    if (known == PrimaryNetworkKind::unavailable && linkLocalOnly) {
        // Drops names and addresses together, the full lists included, but keeps the flags, which
        // come from the path and not from the addresses.
        LocalNetworkSnapshot emptied;
        emptied.isExpensive = current.isExpensive;
        emptied.isConstrained = current.isConstrained;
        return emptied;
    }
    LocalNetworkSnapshot next;
    next.primaryKind = known;
    if (known == PrimaryNetworkKind::unavailable) {
        // The path has not said yet; the chosen interface's own kind decides,
        // so a wired machine is never taken for a Wi-Fi one.
        const QString name = gathered.interface.value_or(QString());
        // The cellular prefix is tested first, so "wwan0" is settled by its name and typeOf is not
        // called for it.
        switch (startsWithAny(name, kNames.cellularPrefixes) ? NetworkInterface::Type::cellular : typeOf(name)) {
        case NetworkInterface::Type::wifi: next.primaryKind = PrimaryNetworkKind::wifi; break;
        case NetworkInterface::Type::cellular: next.primaryKind = PrimaryNetworkKind::cellular; break;
        case NetworkInterface::Type::wiredEthernet: next.primaryKind = PrimaryNetworkKind::wiredEthernet; break;
        case NetworkInterface::Type::loopback:
        case NetworkInterface::Type::other: next.primaryKind = PrimaryNetworkKind::other; break;
        }
    }
    next.ssid = ssid;
    next.bssid = bssid;
    next.interface = gathered.interface;
    next.ipv4 = gathered.ipv4;
    next.ipv6 = gathered.ipv6;
    next.allIPv4 = gathered.allIPv4;
    next.allIPv6 = gathered.allIPv6;
    next.isExpensive = current.isExpensive;
    next.isConstrained = current.isConstrained;
    return next;
}

NetworkInterface::Type LocalNetworkInfo::typeOf(const QString &name) const
{
    // The path's own answer is preferred; the system's files are read only for interfaces it does
    // not list.
    for (const NetworkInterface &interface : m_lastPath.availableInterfaces) {
        if (interface.name == name)
            return interface.type;
    }
    QFile type(QStringLiteral("/sys/class/net/") + name + QStringLiteral("/type"));
    // The name becomes part of a file path, so an empty one or one with a slash is refused before
    // the open is tried. Text that is not a number reads as 0.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && type.open(QIODevice::ReadOnly))
        return NetworkInterface::typeOf(name, type.readAll().trimmed().toUInt());
    return NetworkInterface::Type::other;
}

LocalNetworkSnapshot LocalNetworkInfo::refreshNow()
{
    // The first interface the path uses is taken as the one carrying the route. Before any path
    // has arrived the list is empty and gather() falls back to names.
    const std::optional<QString> routeInterface = m_lastPath.usedInterfaces.isEmpty()
        ? std::nullopt
        : std::optional(m_lastPath.usedInterfaces.first().name);
    const Gathered gathered = gather(InterfaceAddresses::list(), routeInterface);
    const std::optional<WirelessNetwork> wifi = WirelessNetwork::current();
    // Without a wireless network both names are passed as unset, so an old name does not linger
    // after leaving Wi-Fi.
    const LocalNetworkSnapshot next = merge(m_snapshot, gathered, wifi ? wifi->ssid : std::nullopt,
                                            wifi ? wifi->bssid : std::nullopt,
                                            [this](const QString &name) { return typeOf(name); });
    publish(next);
    return next;
}

QCoro::Task<LocalNetworkSnapshot> LocalNetworkInfo::refresh()
{
    // The authorization is brought up to date first, so that listeners to the new snapshot who
    // call displayTitle() get wording that matches it.
    co_await requestWiFiAccess();
    co_return refreshNow();
}

// Reads the current status and waits for nothing. The member is updated before the signal, so
// handlers see the new value.
QCoro::Task<LocalNetworkInfo::AuthorizationStatus> LocalNetworkInfo::requestWiFiAccess()
{
    const AuthorizationStatus status = LocationAuthorization::current();
    if (status != m_locationAuth) {
        m_locationAuth = status;
        Q_EMIT locationAuthChanged();
    }
    co_return status;
}

void LocalNetworkInfo::publish(const LocalNetworkSnapshot &snapshot)
{
    // Equal snapshots stop here, which keeps repeated refreshes from waking listeners for nothing.
    if (snapshot == m_snapshot)
        return;
    m_snapshot = snapshot;
    Q_EMIT snapshotChanged(m_snapshot);
}

bool LocalNetworkInfo::isLocationAuthorized() const
{
    return m_locationAuth == AuthorizationStatus::authorizedAlways
        || m_locationAuth == AuthorizationStatus::authorizedWhenInUse;
}

QString LocalNetworkInfo::displayTitle() const
{
    if (m_snapshot.primaryKind != PrimaryNetworkKind::wifi)
        return m_snapshot.displayTitle();
    // An empty name is treated like a missing one, and the authorization then decides how the gap
    // is explained.
    if (m_snapshot.ssid && !m_snapshot.ssid->isEmpty())
        return QStringLiteral("Wi\u2011Fi: ") + *m_snapshot.ssid;
    switch (m_locationAuth) {
    case AuthorizationStatus::restricted:
    case AuthorizationStatus::denied: return QStringLiteral("Wi\u2011Fi \u2014 name hidden (turn on Location in Settings)");
    case AuthorizationStatus::notDetermined: return QStringLiteral("Wi\u2011Fi \u2014 tap to show the network name");
    // Reached when access is granted but there is still no name to show.
    default: return QStringLiteral("Wi\u2011Fi");
    }
}

QString LocalNetworkInfo::authorizationText(AuthorizationStatus status)
{
    switch (status) {
    case AuthorizationStatus::notDetermined: return QStringLiteral("not determined");
    case AuthorizationStatus::restricted: return QStringLiteral("restricted");
    case AuthorizationStatus::denied: return QStringLiteral("denied");
    case AuthorizationStatus::authorizedAlways: return QStringLiteral("always");
    case AuthorizationStatus::authorizedWhenInUse: return QStringLiteral("when in use");
    }
    return QStringLiteral("unknown");
}

} // namespace quil
