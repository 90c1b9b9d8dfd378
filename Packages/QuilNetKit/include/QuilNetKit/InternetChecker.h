#pragma once

#include "QuilNetKit/InternetCheckResult.h"
#include "QuilNetKit/InternetProbe.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

namespace quil {

class LocalNetworkInfo;
class NetworkStatus;

// Runs one internet check on demand and keeps its outcome for a view: the
// result, whether a check runs, and the Wi-Fi name or a note standing in for
// it. Goes through the shared network status (the same outcome as the rest
// of the application) or runs its own probe. Runs may overlap: the result of
// the newest one started stands, and isRunning holds until the last one ends.
// A run that probes nothing (every request probe switched off) stores no
// result. Main thread; owned by its creator.
class InternetChecker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool includeSSID READ includeSSID WRITE setIncludeSSID NOTIFY includeSSIDChanged)
    Q_PROPERTY(bool usesSharedStatus READ usesSharedStatus WRITE setUsesSharedStatus NOTIFY usesSharedStatusChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
public:
    explicit InternetChecker(InternetProbe::Configuration configuration = InternetProbe::Configuration(),
                             bool includeSSID = true, bool usesSharedStatus = true, QObject *parent = nullptr);
    // Goes through `status` and reads `info` in place of the shared ones.
    InternetChecker(NetworkStatus &status, LocalNetworkInfo &info, InternetProbe::Configuration configuration,
                    bool includeSSID, bool usesSharedStatus, QObject *parent = nullptr);

    InternetProbe::Configuration configuration() const { return m_configuration; }
    void setConfiguration(const InternetProbe::Configuration &configuration);
    bool includeSSID() const { return m_includeSSID; }
    void setIncludeSSID(bool include);
    bool usesSharedStatus() const { return m_usesSharedStatus; }
    void setUsesSharedStatus(bool uses);
    std::optional<InternetCheckResult> result() const { return m_result; }
    bool isRunning() const { return m_isRunning; }
    std::optional<QString> ssid() const { return m_ssid; }
    std::optional<QString> ssidNote() const { return m_ssidNote; }
    // The last run that ended found nothing to probe, so it told nothing.
    bool probedNothing() const { return m_probedNothing; }

    // One check; returns its result, or none when it had nothing to probe.
    // Never throws.
    QCoro::Task<std::optional<InternetCheckResult>> run();

Q_SIGNALS:
    void configurationChanged();
    void includeSSIDChanged();
    void usesSharedStatusChanged();
    void resultChanged();
    void isRunningChanged();
    void ssidChanged();
    void ssidNoteChanged();
    void probedNothingChanged();

private:
    static QCoro::Task<std::optional<InternetCheckResult>> runChecked(QPointer<InternetChecker> self);
    // Stores the outcome of run `number` unless a newer run already stored one.
    void finishRun(quint64 number, const std::optional<InternetCheckResult> &result);
    void setResult(const InternetCheckResult &result);
    void setRunning(bool running);
    void setProbedNothing(bool nothing);
    void setSsid(const std::optional<QString> &ssid);
    void setSsidNote(const std::optional<QString> &note);
    NetworkStatus &status() const;
    LocalNetworkInfo &info() const;

    NetworkStatus *m_status = nullptr;
    LocalNetworkInfo *m_info = nullptr;
    InternetProbe::Configuration m_configuration;
    bool m_includeSSID;
    bool m_usesSharedStatus;
    std::optional<InternetCheckResult> m_result;
    bool m_isRunning = false;
    bool m_probedNothing = false;
    int m_runsInFlight = 0;
    quint64 m_runsStarted = 0;
    quint64 m_storedRun = 0;
    std::optional<QString> m_ssid;
    std::optional<QString> m_ssidNote;
};

} // namespace quil
