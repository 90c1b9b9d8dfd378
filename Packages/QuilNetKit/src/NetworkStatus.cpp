/*
 * Turns local network snapshots and internet probe results into one observable state: a light, a
 * summary text, a symbol and a list of recent events. A snapshot enters through handleSnapshot,
 * which updates the fields, records events and, after a change, waits for the network to settle
 * before check runs a probe. The verdict goes to applyResult, and setters that feed the light end
 * in updateDerived, which signals what moved. Checks may overlap, so counters drive the busy flags
 * and start numbers decide which result stands. Snapshots are followed only after start. The
 * coroutines hold a QPointer, because the object can be destroyed while they wait.
 */
#include "QuilNetKit/NetworkStatus.h"

#include "QuilNetKit/LocalNetworkInfo.h"

#include <QuilPlatform/CancellationError.h>

#include <QTimer>
#include <QUuid>

namespace quil {

NetworkStatus::NetworkStatus(QObject *parent)
    : QObject(parent)
    , m_clock(&Clock::system())
{
    // Seeds the shown values from the initial state, so the first updateDerived signals only what
    // differs from it.
    m_shownLight = light();
    m_shownSummary = summary();
    m_shownSymbol = symbolName();
}

// Setting m_info here keeps start() from falling back to the shared LocalNetworkInfo. Both
// arguments are kept as plain pointers, so they must outlive this object.
NetworkStatus::NetworkStatus(LocalNetworkInfo &info, Clock &clock, QObject *parent)
    : NetworkStatus(parent)
{
    m_info = &info;
    m_clock = &clock;
}

NetworkStatus::~NetworkStatus() = default;

NetworkStatus &NetworkStatus::shared()
{
    // Created on first use and never deleted, so no destructor runs at program exit, when Qt may
    // already be shut down.
    static auto *status = new NetworkStatus;
    return *status;
}

void NetworkStatus::start()
{
    // A second call would connect the snapshot signal twice, and each snapshot would then be
    // handled twice.
    if (m_isStarted)
        return;
    m_isStarted = true;
    Q_EMIT isStartedChanged();
    if (!m_info)
        m_info = &LocalNetworkInfo::shared();
    // Snapshots come back through the event loop, so each is handled on its own turn.
    m_snapshotSink = connect(m_info, &LocalNetworkInfo::snapshotChanged, this, &NetworkStatus::handleSnapshot,
                             Qt::QueuedConnection);
    // The current snapshot first, then a fresh one (Linux has no Wi-Fi event
    // source here: link changes reach the path monitor, which refreshes).
    QTimer::singleShot(0, this, [this] { handleSnapshot(m_info->snapshot()); });
    // The timer hangs on m_info and captures the pointer by value, so it does not depend on this
    // object still being there when it fires.
    QTimer::singleShot(0, m_info, [info = m_info] { info->refreshNow(); });
    schedulePeriodic();
}

QCoro::Task<> NetworkStatus::checkNow()
{
    // Before start() there may be no info object; then only the internet check runs.
    if (m_info)
        QTimer::singleShot(0, m_info, [info = m_info] { info->refreshNow(); });
    // The check starts at once and sets the flags itself.
    m_pendingCheck.cancel();
    // The cancelled settle step leaves without touching this flag, so it is cleared by hand.
    // check() then recomputes the public flags, even when the probes are off.
    m_settling = false;
    co_await check(QPointer<NetworkStatus>(this), true);
}

void NetworkStatus::setConfiguration(const InternetProbe::Configuration &configuration)
{
    m_configuration = configuration;
    // With every request probe off the light tells only what the path shows.
    updateDerived();
}

void NetworkStatus::setRecheckInterval(std::optional<std::chrono::milliseconds> interval)
{
    // An empty interval turns the periodic recheck off. Before start() the value is only stored,
    // since start() schedules the loop itself.
    m_recheckInterval = interval;
    if (m_isStarted)
        schedulePeriodic();
}

void NetworkStatus::setSettleDelay(std::chrono::milliseconds delay)
{
    // Read when a check is scheduled, so a check that is already settling keeps its old delay.
    m_settleDelay = delay;
}

// Updates the visible fields first, so whoever receives an event already sees the new kind, name
// and address. The new kind is then compared with m_lastKind to choose the event, and a change of
// kind or Wi-Fi name leads to a new check.
void NetworkStatus::handleSnapshot(const LocalNetworkSnapshot &snapshot)
{
    const PrimaryNetworkKind next = snapshot.primaryKind;
    const std::optional<QString> name = next == PrimaryNetworkKind::wifi ? snapshot.ssid : std::nullopt;
    setKind(next);
    setSsid(name);
    setLocalIP(snapshot.ipv4);
    setInterfaceName(snapshot.interface);

    bool changed = false;
    if (!m_lastKind) {
        // The first snapshot is a baseline: it starts a check but records no event, because there
        // is nothing to compare it with.
        changed = true;
    } else if (*m_lastKind == next) {
        changed = false;
    } else if (next == PrimaryNetworkKind::unavailable) {
        emit(NetworkEvent::offline());
        changed = true;
    } else if (*m_lastKind == PrimaryNetworkKind::unavailable) {
        emit(NetworkEvent::online(next));
        changed = true;
    } else {
        emit(NetworkEvent::switched(*m_lastKind, next));
        changed = true;
    }

    if (next == PrimaryNetworkKind::wifi) {
        // m_lastSSID is the last name known, while m_ssid is the one shown now. With names "Home",
        // none, "Cafe" in turn, m_ssid goes empty in between, yet one event is recorded, from
        // "Home" to "Cafe".
        if (m_lastSSID && name && *m_lastSSID != *name) {
            emit(NetworkEvent::ssidChanged(m_lastSSID, name));
            changed = true;
            m_lastSSID = name;
        } else if (m_lastSSID && name) {
            m_lastSSID = name;
        } else if (!m_lastSSID) {
            m_lastSSID = name;
        }
        // A name missing for a moment keeps the last one and records nothing.
    } else {
        // Leaving Wi-Fi forgets the name, so coming back on another Wi-Fi is told as a change of
        // kind and not also as a change of name.
        m_lastSSID.reset();
    }
    m_lastKind = next;

    if (!changed)
        return;
    if (next == PrimaryNetworkKind::unavailable) {
        // The settling check is dropped before the result is cleared. With no previous result, the
        // next online verdict counts as new and is announced again.
        cancelPendingCheck();
        applyResult(std::nullopt);
    } else {
        scheduleCheck();
    }
}

void NetworkStatus::cancelPendingCheck()
{
    // This stops a check that is still settling; checks already running are counted separately and
    // clear their own flags.
    m_pendingCheck.cancel();
    if (!m_settling)
        return;
    // Nothing is left to clear the flags of a check that never ran.
    m_settling = false;
    updateCheckFlags();
}

// The single place where the flags are derived from the settle state and the counters. With one
// quiet recheck running and nothing settling, isChecking is true but the visible flag is false, so
// a known result stays on the light.
void NetworkStatus::updateCheckFlags()
{
    setIsChecking(m_settling || m_runningChecks > 0);
    setVisibleCheck(m_settling || m_runningVisibleChecks > 0);
}

// Each call restarts the delay, so a burst of changes ends in one check, counted from the last
// change. The settling time already counts as a visible check, which turns the light busy before
// any probe runs.
void NetworkStatus::scheduleCheck()
{
    m_pendingCheck.cancel();
    m_settling = checksInternet();
    updateCheckFlags();
    if (!m_settling)
        return;
    // Delay and clock are copied out now, so the waiting coroutine need not read them from an
    // object that may be gone.
    const auto delay = m_settleDelay;
    Clock *clock = m_clock;
    m_pendingCheck.start([this, delay, clock](CancelToken token) {
        return settleThenCheck(QPointer<NetworkStatus>(this), token, delay, clock);
    });
}

QCoro::Task<> NetworkStatus::settleThenCheck(QPointer<NetworkStatus> self, CancelToken token,
                                             std::chrono::milliseconds delay, Clock *clock)
{
    try {
        co_await clock->sleep(delay, token);
    } catch (const CancellationError &) {
        co_return;
    }
    // The sleep can end normally just as the token is cancelled or the object dies, so both are
    // tested before self is used.
    if (token.isCancelled() || !self)
        co_return;
    // From here the running counters take over from the settling flag. check() updates the flags
    // before its first wait, so they do not drop in between.
    self->m_settling = false;
    co_await check(self, true);
}

QCoro::Task<> NetworkStatus::check(QPointer<NetworkStatus> self, bool visible)
{
    if (!self)
        co_return;
    if (!self->checksInternet()) {
        self->updateCheckFlags();
        co_return;
    }
    // Numbers follow the order of starting. If checks 1 and 2 overlap and 2 ends first,
    // m_appliedCheck becomes 2, and when 1 ends its result is dropped because 1 < 2.
    const quint64 number = ++self->m_checksStarted;
    ++self->m_runningChecks;
    if (visible)
        ++self->m_runningVisibleChecks;
    self->updateCheckFlags();
    InternetProbe probe(self->m_configuration, *self->m_clock);
    if (self->m_pathSource)
        probe.setPathSource(self->m_pathSource);
    const InternetCheckResult result = co_await probe.run();
    // Once begun, a check applies its result even if whoever asked for it is gone.
    if (!self)
        co_return;
    // Done before the test for a stale result, since a dropped check must also give back its count
    // or the flags would stay on.
    --self->m_runningChecks;
    if (visible)
        --self->m_runningVisibleChecks;
    self->updateCheckFlags();
    // Checks may end in any order: one started after this one has already
    // told something newer.
    if (number < self->m_appliedCheck)
        co_return;
    self->m_appliedCheck = number;
    self->applyResult(result);
}

void NetworkStatus::applyResult(const std::optional<InternetCheckResult> &result)
{
    // Taken before setInternet overwrites it; the events below depend on the step from the old
    // verdict to the new one.
    const std::optional<InternetCheckResult::Verdict> previous =
        m_internet ? std::optional(m_internet->verdict) : std::nullopt;
    setInternet(result);
    if (!result)
        return;
    switch (result->verdict) {
    case InternetCheckResult::Verdict::offline:
        // Losing the network has its own event, from the snapshots.
        break;
    case InternetCheckResult::Verdict::online:
        // An empty previous value also differs from online, so the first good check is announced,
        // while repeated good rechecks stay silent.
        if (previous != InternetCheckResult::Verdict::online)
            emit(NetworkEvent::internetVerified(m_kind));
        break;
    case InternetCheckResult::Verdict::captivePortal:
    case InternetCheckResult::Verdict::dnsFailure:
    case InternetCheckResult::Verdict::noInternet:
        // A change between two failures, such as captivePortal to dnsFailure, is recorded as well,
        // and so is a failure with no earlier success.
        if (previous != result->verdict)
            emit(NetworkEvent::internetLost(result->verdict));
        break;
    }
}

void NetworkStatus::schedulePeriodic()
{
    // The running loop keeps the interval it was started with, so a new value takes effect by
    // replacing the loop.
    m_periodic.cancel();
    if (!m_recheckInterval)
        return;
    const auto interval = *m_recheckInterval;
    Clock *clock = m_clock;
    m_periodic.start([this, interval, clock](CancelToken token) {
        return recheckLoop(QPointer<NetworkStatus>(this), token, interval, clock);
    });
}

QCoro::Task<> NetworkStatus::recheckLoop(QPointer<NetworkStatus> self, CancelToken token,
                                         std::chrono::milliseconds interval, Clock *clock)
{
    // The next sleep begins after the check has ended, so rechecks of this loop cannot pile up
    // when a probe takes longer than the interval.
    for (;;) {
        try {
            co_await clock->sleep(interval, token);
        } catch (const CancellationError &) {
            co_return;
        }
        if (token.isCancelled() || !self)
            co_return;
        // Never beside a running or settling check: that one counts.
        if (self->m_kind != PrimaryNetworkKind::unavailable && !self->m_isChecking && self->checksInternet())
            co_await check(self, false);
    }
}

void NetworkStatus::setKind(PrimaryNetworkKind kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    Q_EMIT kindChanged();
    updateDerived();
}

void NetworkStatus::setSsid(const std::optional<QString> &ssid)
{
    if (m_ssid == ssid)
        return;
    m_ssid = ssid;
    Q_EMIT ssidChanged();
    updateDerived();
}

// The address does not feed the light, the summary or the symbol, so no updateDerived is needed;
// the same holds for the interface name.
void NetworkStatus::setLocalIP(const std::optional<QString> &address)
{
    if (m_localIP == address)
        return;
    m_localIP = address;
    Q_EMIT localIPChanged();
}

void NetworkStatus::setInterfaceName(const std::optional<QString> &name)
{
    if (m_interfaceName == name)
        return;
    m_interfaceName = name;
    Q_EMIT interfaceNameChanged();
}

void NetworkStatus::setInternet(const std::optional<InternetCheckResult> &result)
{
    if (m_internet == result)
        return;
    m_internet = result;
    Q_EMIT internetChanged();
    updateDerived();
}

void NetworkStatus::setChecking(bool checking, CheckVisibility visibility)
{
    const bool visible = checking && visibility == CheckVisibility::visible;
    const bool checkingChanged = m_isChecking != checking;
    if (!checkingChanged && m_visibleCheck == visible)
        return;
    m_isChecking = checking;
    m_visibleCheck = visible;
    if (checkingChanged)
        Q_EMIT isCheckingChanged();
    updateDerived();
}

void NetworkStatus::setIsChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    Q_EMIT isCheckingChanged();
    updateDerived();
}

void NetworkStatus::setVisibleCheck(bool visible)
{
    if (m_visibleCheck == visible)
        return;
    m_visibleCheck = visible;
    updateDerived();
}

// The order of the tests is the rule: no network beats everything, and a missing result shows busy
// while probes are on, even if none is running. With an online result, a quiet recheck leaves the
// light at ready, and a visible one turns it busy.
NetworkStatus::Light NetworkStatus::light() const
{
    if (m_kind == PrimaryNetworkKind::unavailable)
        return Light::problem;
    if (!m_internet)
        return checksInternet() ? Light::busy : Light::ready;
    if (m_isChecking && m_visibleCheck)
        return Light::busy;
    if (m_internet->verdict == InternetCheckResult::Verdict::online)
        return Light::ready;
    return Light::problem;
}

QString NetworkStatus::summary() const
{
    const QString kind = kindName(m_kind);
    if (m_kind == PrimaryNetworkKind::unavailable)
        return QStringLiteral("Offline");
    if (light() == Light::busy)
        return QStringLiteral("Checking ") + kind + QStringLiteral("\u2026");
    if (!m_internet)
        return kind;
    if (m_internet->verdict == InternetCheckResult::Verdict::online)
        return QStringLiteral("Online via ") + kind;
    QString text = verdictText(m_internet->verdict) + QStringLiteral(" \u2014 ") + kind;
    // handleSnapshot sets a name only for Wi-Fi, so other kinds end after the kind name.
    if (m_ssid)
        text += QStringLiteral(" \u201C") + *m_ssid + QStringLiteral("\u201D");
    return text;
}

QString NetworkStatus::symbolName() const
{
    switch (m_kind) {
    case PrimaryNetworkKind::cellular: return QStringLiteral("antenna.radiowaves.left.and.right");
    case PrimaryNetworkKind::wiredEthernet: return QStringLiteral("point.3.connected.trianglepath.dotted");
    case PrimaryNetworkKind::other: return QStringLiteral("network");
    case PrimaryNetworkKind::unavailable: return QStringLiteral("wifi.slash");
    case PrimaryNetworkKind::wifi:
        // Wi-Fi is the one kind whose symbol also depends on the check result.
        return light() == Light::problem && m_internet ? QStringLiteral("wifi.exclamationmark") : QStringLiteral("wifi");
    }
    return {};
}

QString NetworkStatus::kindName(PrimaryNetworkKind kind)
{
    switch (kind) {
    case PrimaryNetworkKind::wifi: return QStringLiteral("Wi-Fi");
    case PrimaryNetworkKind::cellular: return QStringLiteral("Cellular");
    case PrimaryNetworkKind::wiredEthernet: return QStringLiteral("Ethernet");
    case PrimaryNetworkKind::other: return QStringLiteral("Other network");
    case PrimaryNetworkKind::unavailable: return QStringLiteral("No network");
    }
    return {};
}

QString NetworkStatus::verdictText(InternetCheckResult::Verdict verdict)
{
    return InternetCheckResult::title(verdict);
}

// Records newest first and drops the oldest beyond the limit; the list is complete before any
// signal goes out. A method with this name needs Qt's emit keyword macro switched off, hence
// Q_EMIT for the signals.
void NetworkStatus::emit(const NetworkEvent &event)
{
    const NetworkEventRecord record{QUuid::createUuid(), QDateTime::currentDateTime(), event};
    m_recentEvents.prepend(record);
    while (m_recentEvents.size() > kRecentEventLimit)
        m_recentEvents.removeLast();
    Q_EMIT recentEventsChanged();
    Q_EMIT eventRecorded(record);
    Q_EMIT didChange(event);
}

void NetworkStatus::updateDerived()
{
    const Light newLight = light();
    const QString newSummary = summary();
    const QString newSymbol = symbolName();
    const bool lightMoved = newLight != m_shownLight;
    const bool summaryMoved = newSummary != m_shownSummary;
    const bool symbolMoved = newSymbol != m_shownSymbol;
    // All three values are stored before the first signal, so a slot that calls back into this
    // object compares against current values and does not trigger the same signal twice.
    m_shownLight = newLight;
    m_shownSummary = newSummary;
    m_shownSymbol = newSymbol;
    if (lightMoved)
        Q_EMIT lightChanged();
    if (summaryMoved)
        Q_EMIT summaryChanged();
    if (symbolMoved)
        Q_EMIT symbolNameChanged();
}

} // namespace quil
