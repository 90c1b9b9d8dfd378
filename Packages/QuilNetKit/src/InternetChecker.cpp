#include "QuilNetKit/InternetChecker.h"

#include "QuilNetKit/LocalNetworkInfo.h"
#include "QuilNetKit/NetworkStatus.h"

namespace quil {

InternetChecker::InternetChecker(InternetProbe::Configuration configuration, bool includeSSID, bool usesSharedStatus,
                                 QObject *parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_includeSSID(includeSSID)
    , m_usesSharedStatus(usesSharedStatus)
{
}

InternetChecker::InternetChecker(NetworkStatus &status, LocalNetworkInfo &info, InternetProbe::Configuration configuration,
                                 bool includeSSID, bool usesSharedStatus, QObject *parent)
    : InternetChecker(std::move(configuration), includeSSID, usesSharedStatus, parent)
{
    m_status = &status;
    m_info = &info;
}

NetworkStatus &InternetChecker::status() const
{
    return m_status ? *m_status : NetworkStatus::shared();
}

LocalNetworkInfo &InternetChecker::info() const
{
    return m_info ? *m_info : LocalNetworkInfo::shared();
}

void InternetChecker::setConfiguration(const InternetProbe::Configuration &configuration)
{
    m_configuration = configuration;
    Q_EMIT configurationChanged();
}

void InternetChecker::setIncludeSSID(bool include)
{
    if (m_includeSSID == include)
        return;
    m_includeSSID = include;
    Q_EMIT includeSSIDChanged();
}

void InternetChecker::setUsesSharedStatus(bool uses)
{
    if (m_usesSharedStatus == uses)
        return;
    m_usesSharedStatus = uses;
    Q_EMIT usesSharedStatusChanged();
}

void InternetChecker::setResult(const InternetCheckResult &result)
{
    if (m_result == result)
        return;
    m_result = result;
    Q_EMIT resultChanged();
}

void InternetChecker::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged();
}

void InternetChecker::setSsid(const std::optional<QString> &ssid)
{
    if (m_ssid == ssid)
        return;
    m_ssid = ssid;
    Q_EMIT ssidChanged();
}

void InternetChecker::setSsidNote(const std::optional<QString> &note)
{
    if (m_ssidNote == note)
        return;
    m_ssidNote = note;
    Q_EMIT ssidNoteChanged();
}

QCoro::Task<InternetCheckResult> InternetChecker::run()
{
    co_return co_await runChecked(QPointer<InternetChecker>(this));
}

QCoro::Task<InternetCheckResult> InternetChecker::runChecked(QPointer<InternetChecker> self)
{
    self->setRunning(true);
    if (self->m_usesSharedStatus) {
        NetworkStatus &shared = self->status();
        shared.start();
        co_await shared.checkNow();
        if (!self)
            co_return InternetCheckResult();
        if (self->m_includeSSID) {
            LocalNetworkInfo &info = self->info();
            const LocalNetworkSnapshot current = info.snapshot();
            self->setSsid(shared.ssid() ? shared.ssid() : current.ssid);
            if (!self->m_ssid && current.primaryKind == PrimaryNetworkKind::wifi)
                self->setSsidNote(info.displayTitle());
            else
                self->setSsidNote(std::nullopt);
        }
        if (const auto outcome = shared.internet()) {
            self->setResult(*outcome);
            self->setRunning(false);
            co_return *outcome;
        }
    }
    // Its own probe, with its configuration as it stands now.
    InternetProbe probe(self->m_configuration);
    QCoro::Task<InternetCheckResult> probing = probe.run();
    if (self->m_includeSSID) {
        LocalNetworkInfo &info = self->info();
        const LocalNetworkSnapshot fresh = co_await info.refresh();
        if (self) {
            self->setSsid(fresh.ssid);
            if (!self->m_ssid && fresh.primaryKind == PrimaryNetworkKind::wifi)
                self->setSsidNote(info.displayTitle());
            else
                self->setSsidNote(std::nullopt);
        }
    }
    InternetCheckResult outcome = co_await std::move(probing);
    if (self) {
        self->setResult(outcome);
        self->setRunning(false);
    }
    co_return outcome;
}

} // namespace quil
