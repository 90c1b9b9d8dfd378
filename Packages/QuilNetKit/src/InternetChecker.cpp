/*
 * Runs internet checks and publishes their outcome, the Wi-Fi name and the running state as change
 * signals. A run first asks the shared network status, if allowed, and makes its own probe only
 * when that gives no outcome. Runs may overlap, so each takes a number at its start and ends in
 * finishRun(), which decides whether its outcome is still the newest. The setters signal only real
 * changes, except setConfiguration(), which signals each time.
 */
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

// Only the addresses are kept, so both objects must outlive this checker and any run still using
// them.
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

// A run copies the configuration when it builds its probe. A change made while it still waits for
// the shared status therefore applies to it, a later one does not.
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

void InternetChecker::setProbedNothing(bool nothing)
{
    if (m_probedNothing == nothing)
        return;
    m_probedNothing = nothing;
    Q_EMIT probedNothingChanged();
}

// Must be reached exactly once per started run while the checker lives, or the in-flight count
// never returns to zero. An empty result keeps the previous one and only sets the probed-nothing
// flag. If run 2 ends before run 1, run 1 fails the test 1 > 2: its outcome is not stored, but the
// count still drops.
void InternetChecker::finishRun(quint64 number, const std::optional<InternetCheckResult> &result)
{
    // Runs may end in any order: one started later has already told something newer.
    if (number > m_storedRun) {
        m_storedRun = number;
        if (result)
            setResult(*result);
        setProbedNothing(!result);
    }
    --m_runsInFlight;
    setRunning(m_runsInFlight > 0);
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

QCoro::Task<std::optional<InternetCheckResult>> InternetChecker::run()
{
    co_return co_await runChecked(QPointer<InternetChecker>(this));
}

// The object may be destroyed during any co_await, so self is tested after each one before it is
// used again.
QCoro::Task<std::optional<InternetCheckResult>> InternetChecker::runChecked(QPointer<InternetChecker> self)
{
    const quint64 number = ++self->m_runsStarted;
    ++self->m_runsInFlight;
    self->setRunning(true);
    if (self->m_usesSharedStatus) {
        NetworkStatus &shared = self->status();
        shared.start();
        co_await shared.checkNow();
        if (!self)
            co_return std::nullopt;
        if (self->m_includeSSID) {
            LocalNetworkInfo &info = self->info();
            const LocalNetworkSnapshot current = info.snapshot();
            // The shared status's name comes first, the local snapshot's second. The note is set
            // only on Wi-Fi without a name and cleared otherwise, so an old note does not linger.
            self->setSsid(shared.ssid() ? shared.ssid() : current.ssid);
            if (!self->m_ssid && current.primaryKind == PrimaryNetworkKind::wifi)
                self->setSsidNote(info.displayTitle());
            else
                self->setSsidNote(std::nullopt);
        }
        // Without a shared outcome the run goes on to its own probe below.
        if (const auto outcome = shared.internet()) {
            self->finishRun(number, outcome);
            co_return outcome;
        }
    }
    // Its own probe, with its configuration as it stands now. With nothing to
    // probe there is nothing to tell: no verdict, least of all "no internet".
    if (!self->m_configuration.probesTheInternet()) {
        self->finishRun(number, std::nullopt);
        co_return std::nullopt;
    }
    InternetProbe probe(self->m_configuration);
    // The task is eager, so probing already runs while the Wi-Fi details are refreshed, and the
    // two waits overlap.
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
    // Awaited even when the checker is gone: the caller still gets the outcome, though nothing is
    // stored.
    InternetCheckResult outcome = co_await std::move(probing);
    if (self)
        self->finishRun(number, outcome);
    co_return outcome;
}

} // namespace quil
