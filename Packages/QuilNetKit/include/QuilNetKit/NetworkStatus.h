#pragma once

#include "QuilNetKit/InternetCheckResult.h"
#include "QuilNetKit/NetworkEvent.h"
#include "QuilNetKit/NetworkEventRecord.h"
#include "QuilNetKit/PrimaryNetworkKind.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quil {

// The one shared picture of the machine's network: the kind of the current
// path, the Wi-Fi name, the device's address, the last internet check and the
// recent network events, with the light, summary and symbol the interface
// shows. One instance (shared()), made on first use and kept for the run;
// main thread only. The fields are written by the status's own monitoring
// (and by tests); the interface only reads them.
class NetworkStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isStarted READ isStarted NOTIFY isStartedChanged)
    Q_PROPERTY(quil::NetworkStatus::Light light READ light NOTIFY lightChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY symbolNameChanged)
public:
    enum class Light { ready, busy, problem };
    Q_ENUM(Light)
    // Whether a check shows on the light: a visible one turns it busy while it
    // runs, a quiet one (the periodic recheck) leaves it as it was.
    enum class CheckVisibility { quiet, visible };

    static constexpr int kRecentEventLimit = 50;

    explicit NetworkStatus(QObject *parent = nullptr);
    static NetworkStatus &shared();

    // Starts the monitoring the first time; later calls do nothing.
    void start();
    bool isStarted() const { return m_isStarted; }

    PrimaryNetworkKind kind() const { return m_kind; }
    std::optional<QString> ssid() const { return m_ssid; }
    std::optional<QString> localIP() const { return m_localIP; }
    std::optional<QString> interfaceName() const { return m_interfaceName; }
    std::optional<InternetCheckResult> internet() const { return m_internet; }
    bool isChecking() const { return m_isChecking; }
    // Newest first, at most kRecentEventLimit.
    QList<NetworkEventRecord> recentEvents() const { return m_recentEvents; }
    bool isConnected() const { return m_kind != PrimaryNetworkKind::unavailable; }

    void setKind(PrimaryNetworkKind kind);
    void setSsid(const std::optional<QString> &ssid);
    void setLocalIP(const std::optional<QString> &address);
    void setInterfaceName(const std::optional<QString> &name);
    void setInternet(const std::optional<InternetCheckResult> &result);
    void setChecking(bool checking, CheckVisibility visibility);

    Light light() const;
    // "Offline", "Checking Wi-Fi…", "Online via Ethernet", "DNS not working — Wi-Fi “Lobby”", …
    QString summary() const;
    // The icon name for the current kind and light.
    QString symbolName() const;

    // "Wi-Fi", "Cellular", "Ethernet", "Other network", "No network".
    static QString kindName(PrimaryNetworkKind kind);
    // The summary's text of a verdict ("Online", "DNS not working", …).
    static QString verdictText(InternetCheckResult::Verdict verdict);

    // Records one event: newest first in recentEvents, then eventRecorded and didChange.
    void emit(const NetworkEvent &event);

Q_SIGNALS:
    void isStartedChanged();
    void kindChanged();
    void ssidChanged();
    void localIPChanged();
    void interfaceNameChanged();
    void internetChanged();
    void isCheckingChanged();
    void recentEventsChanged();
    void lightChanged();
    void summaryChanged();
    void symbolNameChanged();
    // Every recorded event, in order, to whoever listens from now on.
    void eventRecorded(const quil::NetworkEventRecord &record);
    // The in-process "QuilNetKit.NetworkStatus.didChange" notification: once
    // per recorded event, after recentEvents is updated.
    void didChange(const quil::NetworkEvent &event);

private:
    // Emits the derived values' signals for those that really changed.
    void updateDerived();

    bool m_isStarted = false;
    PrimaryNetworkKind m_kind = PrimaryNetworkKind::unavailable;
    std::optional<QString> m_ssid;
    std::optional<QString> m_localIP;
    std::optional<QString> m_interfaceName;
    std::optional<InternetCheckResult> m_internet;
    bool m_isChecking = false;
    bool m_visibleCheck = false;
    QList<NetworkEventRecord> m_recentEvents;

    Light m_shownLight;
    QString m_shownSummary;
    QString m_shownSymbol;
};

} // namespace quil
