#pragma once

#include "QuilNetKit/InternetCheckResult.h"
#include "QuilNetKit/InternetProbe.h"
#include "QuilNetKit/LocalNetworkSnapshot.h"
#include "QuilNetKit/NetworkEvent.h"
#include "QuilNetKit/NetworkEventRecord.h"
#include "QuilNetKit/PrimaryNetworkKind.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace quil {

class LocalNetworkInfo;

// The one shared picture of the machine's network: the kind of the current
// path, the Wi-Fi name, the device's address, the last internet check and the
// recent network events, with the light, summary and symbol the interface
// shows. One instance (shared()), made on first use and kept for the run;
// main thread only. The fields are written by the status's own monitoring
// (and by tests); the interface only reads them.
//
// Monitoring (start()): every local network snapshot becomes the fields and
// events; a change of network is followed, once the network has had
// settleDelay to settle, by a visible internet check (the light turns busy),
// and every recheckInterval by a quiet one (the light stays as it is).
// Checks may overlap; the result of the newest one started stands. With
// every request probe switched off no check runs, and the light and summary
// show the path alone.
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

    // Follows LocalNetworkInfo::shared() on the system clock.
    explicit NetworkStatus(QObject *parent = nullptr);
    // Follows `info`, and settles, rechecks and times its checks on `clock`.
    NetworkStatus(LocalNetworkInfo &info, Clock &clock, QObject *parent = nullptr);
    ~NetworkStatus() override;
    static NetworkStatus &shared();

    // Starts the monitoring the first time; later calls do nothing.
    void start();
    bool isStarted() const { return m_isStarted; }
    // Runs a visible check at once (a settling one is dropped) and returns
    // when its result has been applied. The check goes on, and applies its
    // result, even when the caller stops waiting.
    QCoro::Task<> checkNow();

    // The settings of every internet check (the probe targets among them).
    InternetProbe::Configuration configuration() const { return m_configuration; }
    void setConfiguration(const InternetProbe::Configuration &configuration);
    // Whether checks run at all: some request probe is switched on. Without
    // one the light and summary show the path alone (its kind, or offline).
    bool checksInternet() const { return m_configuration.probesTheInternet(); }
    // None switches the quiet rechecks off. Every assignment after start()
    // begins the schedule afresh.
    std::optional<std::chrono::milliseconds> recheckInterval() const { return m_recheckInterval; }
    void setRecheckInterval(std::optional<std::chrono::milliseconds> interval);
    std::chrono::milliseconds settleDelay() const { return m_settleDelay; }
    void setSettleDelay(std::chrono::milliseconds delay);
    // Where checks read the path (tests: a path of their own); the machine's by default.
    void setPathSource(InternetProbe::PathSource source) { m_pathSource = std::move(source); }

    // One local network snapshot into fields, events and perhaps a check
    // (the monitoring feeds it every snapshot it hears of).
    void handleSnapshot(const LocalNetworkSnapshot &snapshot);
    // Stores a check's result (none clears it) and records what it changed.
    void applyResult(const std::optional<InternetCheckResult> &result);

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
    void setIsChecking(bool checking);
    void setVisibleCheck(bool visible);
    // Cancels the settling check; with no check running the flags fall back.
    void cancelPendingCheck();
    // isChecking and the visible flag from the settling and running checks.
    void updateCheckFlags();
    void scheduleCheck();
    void schedulePeriodic();
    static QCoro::Task<> check(QPointer<NetworkStatus> self, bool visible);
    static QCoro::Task<> settleThenCheck(QPointer<NetworkStatus> self, CancelToken token,
                                         std::chrono::milliseconds delay, Clock *clock);
    static QCoro::Task<> recheckLoop(QPointer<NetworkStatus> self, CancelToken token,
                                     std::chrono::milliseconds interval, Clock *clock);

    LocalNetworkInfo *m_info = nullptr;
    Clock *m_clock;
    InternetProbe::Configuration m_configuration;
    InternetProbe::PathSource m_pathSource;
    std::optional<std::chrono::milliseconds> m_recheckInterval = std::chrono::seconds(60);
    std::chrono::milliseconds m_settleDelay = std::chrono::seconds(2);
    std::optional<PrimaryNetworkKind> m_lastKind;
    std::optional<QString> m_lastSSID;
    QMetaObject::Connection m_snapshotSink;

    bool m_isStarted = false;
    PrimaryNetworkKind m_kind = PrimaryNetworkKind::unavailable;
    std::optional<QString> m_ssid;
    std::optional<QString> m_localIP;
    std::optional<QString> m_interfaceName;
    std::optional<InternetCheckResult> m_internet;
    bool m_isChecking = false;
    bool m_visibleCheck = false;
    // Checks in flight (visible ones among them), the number given to the
    // newest started and that of the newest whose result was applied: an
    // older check that ends later drops its result.
    bool m_settling = false;
    int m_runningChecks = 0;
    int m_runningVisibleChecks = 0;
    quint64 m_checksStarted = 0;
    quint64 m_appliedCheck = 0;
    QList<NetworkEventRecord> m_recentEvents;

    Light m_shownLight;
    QString m_shownSummary;
    QString m_shownSymbol;

    // Declared last: destroyed first, so no flow outlives the state above.
    AsyncTask m_pendingCheck;
    AsyncTask m_periodic;
};

} // namespace quil
