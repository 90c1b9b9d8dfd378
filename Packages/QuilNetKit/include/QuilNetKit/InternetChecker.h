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
// of the application) or runs its own probe. Runs may overlap: the one that
// ends last decides the result. Main thread; owned by its creator.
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

    // One check; returns the result it stored. Never throws.
    QCoro::Task<InternetCheckResult> run();

Q_SIGNALS:
    void configurationChanged();
    void includeSSIDChanged();
    void usesSharedStatusChanged();
    void resultChanged();
    void isRunningChanged();
    void ssidChanged();
    void ssidNoteChanged();

private:
    static QCoro::Task<InternetCheckResult> runChecked(QPointer<InternetChecker> self);
    void setResult(const InternetCheckResult &result);
    void setRunning(bool running);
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
    std::optional<QString> m_ssid;
    std::optional<QString> m_ssidNote;
};

} // namespace quil
