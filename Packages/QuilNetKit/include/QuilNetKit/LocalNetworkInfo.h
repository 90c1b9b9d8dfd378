#pragma once

#include "QuilNetKit/LocalNetworkSnapshot.h"

#include <QuilPlatform/InterfaceAddresses.h>
#include <QuilPlatform/LocationAuthorization.h>
#include <QuilPlatform/NetworkPath.h>

#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quil {

class PathMonitor;

// The process's observer of its own network attachment: the kind of the
// current path, the interface in use with its addresses, every other active
// interface's addresses and the Wi-Fi network, published as one snapshot.
// shared() is made on first use and watches the path until the process ends;
// tests make their own. Main thread; path updates arrive on the monitor's
// thread and are handed to the main thread.
class LocalNetworkInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(quil::LocalNetworkSnapshot snapshot READ snapshot NOTIFY snapshotChanged)
public:
    using AuthorizationStatus = LocationAuthorization::Status;

    // What refresh() gathers from the interface list.
    struct Gathered {
        std::optional<QString> interface;
        std::optional<QString> ipv4;
        std::optional<QString> ipv6;
        QMap<QString, QString> allIPv4;
        QMap<QString, QString> allIPv6;
        bool operator==(const Gathered &) const = default;
    };

    explicit LocalNetworkInfo(QObject *parent = nullptr);
    ~LocalNetworkInfo() override;

    // Made and started on first use; lives to the end of the process.
    static LocalNetworkInfo &shared();

    // Starts watching the path (once). A monitor that cannot start leaves the
    // snapshot as it is; refresh() still reads the addresses.
    void start();

    LocalNetworkSnapshot snapshot() const { return m_snapshot; }
    AuthorizationStatus locationAuth() const { return m_locationAuth; }

    // Reads the addresses and the Wi-Fi network, merges them with the
    // current snapshot, publishes and returns the result.
    QCoro::Task<LocalNetworkSnapshot> refresh();
    LocalNetworkSnapshot refreshNow();
    // Linux asks for no location permission: the answer is "authorized" at once.
    QCoro::Task<AuthorizationStatus> requestWiFiAccess();

    // One line for the current network that says, on Wi-Fi without a name, what the user can do.
    QString displayTitle() const;
    bool canRequestWiFiAccess() const { return m_locationAuth == AuthorizationStatus::notDetermined; }
    bool isLocationAuthorized() const;
    static QString authorizationText(AuthorizationStatus status);

    // The kind of a path (the first rule that applies: unsatisfied, Wi-Fi,
    // cellular, Ethernet, another non-loopback interface, none).
    static PrimaryNetworkKind primaryKind(const NetworkPath &path);
    // The addresses by interface (up, running, not loopback; the first of each
    // family wins) and the chosen interface: the one carrying the default
    // route, else the first Ethernet or Wi-Fi name, else the first mobile
    // broadband name, else the first met.
    static Gathered gather(const QList<InterfaceAddresses::Entry> &entries, const std::optional<QString> &routeInterface);
    // The snapshot after a refresh, from the one published now. `typeOf` gives
    // an interface's kind by name.
    static LocalNetworkSnapshot merge(const LocalNetworkSnapshot &current, const Gathered &gathered,
                                      const std::optional<QString> &ssid, const std::optional<QString> &bssid,
                                      const std::function<NetworkInterface::Type(const QString &)> &typeOf);

Q_SIGNALS:
    void snapshotChanged(const quil::LocalNetworkSnapshot &snapshot);
    void locationAuthChanged();

private:
    void handlePath(const NetworkPath &path);
    void publish(const LocalNetworkSnapshot &snapshot);
    NetworkInterface::Type typeOf(const QString &name) const;

    LocalNetworkSnapshot m_snapshot;
    AuthorizationStatus m_locationAuth = AuthorizationStatus::notDetermined;
    NetworkPath m_lastPath;
    std::unique_ptr<PathMonitor> m_pathMonitor;
};

} // namespace quil
