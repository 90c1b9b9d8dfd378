/*
 * Finds out whether the machine reaches the internet, by several independent probes whose answers
 * are weighed together. run() reads the network path, stops there when no interface is usable, and
 * otherwise starts the enabled probes side by side: a name lookup, a plain page with known
 * content, an HTTPS request and a request to a fixed IP. It can then repeat the two web requests
 * on each interface alone. assemble() turns the collected answers into steps, a verdict and a
 * latency, without any network access of its own.
 */
#include "QuilNetKit/InternetProbe.h"

#include "RaceWithClock.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/NameResolver.h>
#include <QuilPlatform/PathMonitor.h>
#include <QuilPlatform/PlatformError.h>

#include <QSet>

#include <algorithm>
#include <cmath>
#include <thread>

namespace quil {

namespace {

using Verdict = InternetCheckResult::Verdict;
using Step = InternetCheckResult::Step;

const QString kArrow = QStringLiteral(" \u2192 ");

// A failed path read becomes a default-constructed path instead of an exception leaving the
// background work.
NetworkPath machinePath()
{
    try {
        return PathMonitor::currentPath();
    } catch (const PlatformError &) {
        return {};
    }
}

// Treats CR and LF as separate breaks, so a CRLF pair produces an empty line in between, which
// traceValue() passes over.
bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029: return true;
    default: return false;
    }
}

} // namespace

InternetProbe::InternetProbe()
    : InternetProbe(Configuration())
{
}

// The clock is kept by address and handed on to the requests by reference, so it must outlive
// every run started from this probe.
InternetProbe::InternetProbe(Configuration configuration, Clock &clock)
    : configuration(std::move(configuration))
    , m_clock(&clock)
{
}

InternetCheckResult::Interface InternetProbe::interface(const NetworkInterface &interface)
{
    using Kind = InternetCheckResult::InterfaceKind;
    Kind kind = Kind::other;
    switch (interface.type) {
    case NetworkInterface::Type::wifi: kind = Kind::wifi; break;
    case NetworkInterface::Type::wiredEthernet: kind = Kind::wiredEthernet; break;
    case NetworkInterface::Type::cellular: kind = Kind::cellular; break;
    case NetworkInterface::Type::loopback: kind = Kind::loopback; break;
    case NetworkInterface::Type::other: kind = Kind::other; break;
    }
    return {interface.name, kind};
}

// Leaves out loopback and repeated names but keeps the order, which matters because assemble()
// takes the first entry as the primary interface. From lo0, en0, en5, en0, with lo0 as loopback,
// it keeps en0 and en5.
InternetProbe::PathInfo InternetProbe::pathInfo(const NetworkPath &path)
{
    PathInfo info;
    info.satisfied = path.isSatisfied();
    info.isExpensive = path.isExpensive;
    info.isConstrained = path.isConstrained;
    QSet<QString> seen;
    for (const NetworkInterface &interface : path.availableInterfaces) {
        if (interface.type == NetworkInterface::Type::loopback || seen.contains(interface.name))
            continue;
        seen.insert(interface.name);
        info.interfaces.append(interface);
    }
    return info;
}

QCoro::Task<InternetProbe::PathInfo> InternetProbe::currentPath() const
{
    // A source set on the probe replaces the machine's own. It is copied before the wait, and
    // nothing of the probe is touched afterwards.
    PathSource source = m_pathSource ? m_pathSource : PathSource(machinePath);
    const NetworkPath path = co_await runInBackground(std::move(source));
    co_return pathInfo(path);
}

// Blocks the calling thread until the lookup ends and leaves the time empty; resolve() is the
// variant with a timeout and a measured time. Taking the first address relies on ok meaning that
// there is at least one.
InternetProbe::DNSResult InternetProbe::lookupAddress(const QString &host)
{
    const NameResolver::Lookup lookup = NameResolver::lookup(host);
    if (lookup.ok)
        return {true, lookup.addresses.first(), std::nullopt, std::nullopt};
    return {false, std::nullopt, lookup.error, std::nullopt};
}

// Races a blocking lookup against the clock and returns whichever ends first. The host is taken by
// value so that it lives in the coroutine's frame across the wait.
QCoro::Task<InternetProbe::DNSResult> InternetProbe::resolve(QString host, double timeout, Clock &clock)
{
    const Clock::SteadyTime start = clock.steadyNow();
    // A negative, infinite or NaN timeout becomes 0, because converting such a value to whole
    // nanoseconds would make no sense.
    const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::isfinite(timeout) && timeout >= 0 ? timeout : 0));
    // Built ahead so that the thread and the clock report a timeout with the same text, whichever
    // notices it first.
    const DNSResult late{false, std::nullopt, HTTPProbe::timeoutText(timeout), std::nullopt};
    // The lookup blocks on a thread of its own, which NameResolver caps; an
    // abandoned one runs to its end there and its answer is dropped.
    Completion<DNSResult> done;
    // Shared ownership, since the detached thread may still read the flag after this coroutine has
    // finished. For the same reason the thread captures everything by value.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // The lookup's own deadline runs on the real steady clock, while the race below uses the clock
    // passed in.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::thread([host, deadline, cancelled, done, late] {
        const auto lookup = NameResolver::lookupUntil(host, deadline, cancelled);
        if (!lookup)
            done.resolve(late);
        else if (lookup->ok)
            done.resolve(DNSResult{true, lookup->addresses.first(), std::nullopt, std::nullopt});
        else
            done.resolve(DNSResult{false, std::nullopt, lookup->error, std::nullopt});
    }).detach();
    DNSResult result = co_await detail::firstOf<DNSResult>(done, clock, duration, late);
    // Harmless when the lookup has won; when the clock has, it tells the abandoned lookup that
    // nobody waits for it.
    cancelled->store(true);
    // Set for a timeout or an error too, and cut to whole milliseconds: 12.9 ms is reported as 12.
    result.ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steadyNow() - start).count();
    co_return result;
}

// Goes over plain TCP, where a portal can replace the page; that change is what this probe looks
// for. An empty interface leaves the route to the system.
QCoro::Task<HTTPProbe::Result> InternetProbe::captiveRequest(Configuration c, std::optional<NetworkInterface> interface,
                                                             Clock &clock)
{
    // Named first (README, Conventions: temporaries in co_await).
    HTTPProbe::Environment environment{c.trust, &clock};
    co_return co_await HTTPProbe::get(c.captiveHost, c.captivePort, HTTPProbe::Transport::tcp, c.captivePath,
                                      std::move(interface), c.timeout, std::move(environment));
}

QCoro::Task<HTTPProbe::Result> InternetProbe::httpsRequest(Configuration c, std::optional<NetworkInterface> interface,
                                                           Clock &clock)
{
    HTTPProbe::Environment environment{c.trust, &clock};
    co_return co_await HTTPProbe::get(c.httpsHost, c.httpsPort, HTTPProbe::Transport::tls, c.httpsPath,
                                      std::move(interface), c.timeout, std::move(environment));
}

// Connects to an IP address, so it can succeed while name lookups fail. That contrast is what lets
// assemble() tell a DNS failure from a missing connection.
QCoro::Task<HTTPProbe::Result> InternetProbe::directRequest(Configuration c, Clock &clock)
{
    HTTPProbe::Environment environment{c.trust, &clock};
    co_return co_await HTTPProbe::get(c.directIP, c.directPort, HTTPProbe::Transport::tls, c.directPath, std::nullopt,
                                      c.timeout, std::move(environment));
}

QCoro::Task<QList<InternetCheckResult::InterfaceCheck>>
InternetProbe::checkInterfaces(Configuration c, QList<NetworkInterface> interfaces, Clock &clock)
{
    // Every request starts now; collecting them in list order keeps the list
    // in interface order whatever answers first.
    std::vector<QCoro::Task<HTTPProbe::Result>> captive;
    // Each vector is filled only when its probe is on, and then has one task per interface, so
    // index i means the same interface in both. When a probe is off, its vector is empty and must
    // not be indexed.
    std::vector<QCoro::Task<HTTPProbe::Result>> https;
    for (const NetworkInterface &interface : interfaces) {
        if (c.probesCaptive())
            captive.push_back(captiveRequest(c, interface, clock));
        if (c.probesHTTPS())
            https.push_back(httpsRequest(c, interface, clock));
    }
    QList<InternetCheckResult::InterfaceCheck> checks;
    for (qsizetype i = 0; i < interfaces.size(); ++i) {
        HTTPProbe::Result captiveResult, httpsResult;
        if (c.probesCaptive())
            captiveResult = co_await std::move(captive[i]);
        if (c.probesHTTPS())
            httpsResult = co_await std::move(https[i]);
        checks.append(checkInterface(c, interfaces.at(i), captiveResult, httpsResult));
    }
    co_return checks;
}

// The order of the branches decides. A good HTTPS answer wins even over a changed captive page; an
// unchanged page counts as internet only when HTTPS is off. So with HTTPS failing and the page
// answered by a 302 without the expected text, the detail reads "Captive portal (HTTP 302)".
InternetCheckResult::InterfaceCheck InternetProbe::checkInterface(const Configuration &c,
                                                                  const NetworkInterface &interface,
                                                                  const HTTPProbe::Result &captive,
                                                                  const HTTPProbe::Result &https)
{
    InternetCheckResult::InterfaceCheck check;
    check.interface = InternetProbe::interface(interface);
    const bool httpsOK = c.probesHTTPS() && https.status && *https.status == c.httpsStatus;
    const bool unchanged = c.probesCaptive() && captive.body && captive.body->contains(c.captiveExpected);
    if (httpsOK) {
        check.reachesInternet = true;
        check.detail = QStringLiteral("Internet OK");
        check.milliseconds = https.ms;
    } else if (!c.probesHTTPS() && unchanged) {
        // With the HTTPS probe off the captive page is the only witness.
        check.reachesInternet = true;
        check.detail = QStringLiteral("Internet OK");
        check.milliseconds = captive.ms;
    } else if (c.probesCaptive() && captive.status && !unchanged) {
        check.captivePortal = true;
        check.detail = QStringLiteral("Captive portal (HTTP ") + QString::number(*captive.status) + QStringLiteral(")");
    } else {
        // The HTTPS error is preferred to the captive one, and the fixed text stands in when
        // neither request left an error.
        check.detail = https.error ? *https.error : captive.error ? *captive.error : QStringLiteral("No reply");
    }
    return check;
}

// Holds a single failed step, since no probe is started without a usable interface.
InternetCheckResult InternetProbe::offlineResult(const QDateTime &checkedAt)
{
    InternetCheckResult result;
    result.verdict = Verdict::offline;
    result.checkedAt = checkedAt;
    result.steps = {Step{QStringLiteral("Link"), false, QStringLiteral("No usable network interface"), std::nullopt}};
    return result;
}

QString InternetProbe::switchedOffText()
{
    return QStringLiteral("switched off");
}

// Returns the text after "key=" on the first line that starts with it. For the body
// "a=1\nip=xyz\n" and the key "ip", the second line gives "xyz". A key with nothing after the sign
// gives an empty string, a missing key nullopt.
std::optional<QString> InternetProbe::traceValue(const QString &body, const QString &key)
{
    // The equals sign belongs to the prefix, so that "ip" does not match a line such as "ipv=4".
    const QString prefix = key + QLatin1Char('=');
    qsizetype lineStart = 0;
    // Goes one past the end, so a last line without a line break is examined as well.
    for (qsizetype i = 0; i <= body.size(); ++i) {
        if (i < body.size() && !isLineBreak(body.at(i)))
            continue;
        const QString line = body.mid(lineStart, i - lineStart);
        if (!line.isEmpty() && line.startsWith(prefix))
            return line.mid(prefix.size());
        lineStart = i + 1;
    }
    return std::nullopt;
}

// Results of probes that are switched off arrive default-constructed, so each use is guarded by
// the matching probes...() test. Past the offline case there are always five steps in the same
// order, whether or not a probe ran.
InternetCheckResult InternetProbe::assemble(const Configuration &c, const PathInfo &path, const DNSResult &dns,
                                            const HTTPProbe::Result &captive, const HTTPProbe::Result &https,
                                            const HTTPProbe::Result &direct,
                                            QList<InternetCheckResult::InterfaceCheck> perInterface,
                                            const QDateTime &checkedAt)
{
    if (!path.satisfied || path.interfaces.isEmpty())
        return offlineResult(checkedAt);

    InternetCheckResult result;
    QStringList link;
    for (const NetworkInterface &each : path.interfaces) {
        const auto made = interface(each);
        result.interfaces.append(made);
        link.append(InternetCheckResult::label(made.kind) + QStringLiteral(" (") + made.name + QLatin1Char(')'));
    }
    result.primary = result.interfaces.first();
    result.steps.append(Step{QStringLiteral("Link"), true, link.join(QStringLiteral(", ")), std::nullopt});

    // A probe switched off did not run: its step says so and counts neither way.
    const Step switchedOff{{}, std::nullopt, switchedOffText(), std::nullopt};
    const auto unrun = [&](const QString &name) {
        Step step = switchedOff;
        step.name = name;
        return step;
    };

    if (c.probesDNS())
        result.steps.append(Step{QStringLiteral("DNS"), dns.ok,
                                 dns.ok ? c.dnsHost + kArrow + dns.address.value_or(QStringLiteral("?"))
                                        : c.dnsHost + QStringLiteral(": ") + dns.error.value_or(QStringLiteral("failed")),
                                 dns.ms});
    else
        result.steps.append(unrun(QStringLiteral("DNS")));

    // The expected text need only occur somewhere in the body. An interception needs a status,
    // that is, an actual answer: a request that got no reply is neither unchanged nor intercepted.
    const bool unchanged = c.probesCaptive() && captive.body && captive.body->contains(c.captiveExpected);
    const bool intercepted = c.probesCaptive() && captive.status && !unchanged;
    Step captiveStep{QStringLiteral("Captive portal"), false, {}, captive.ms};
    if (captive.status && unchanged) {
        captiveStep.ok = true;
        captiveStep.detail = QStringLiteral("The check page came back unchanged");
    } else if (intercepted) {
        captiveStep.detail = QStringLiteral("Got HTTP ") + QString::number(*captive.status)
            + QStringLiteral(" that is NOT the check page \u2014 something intercepts");
        if (captive.location)
            captiveStep.detail += QStringLiteral(" (\u2192 ") + *captive.location + QLatin1Char(')');
    } else {
        captiveStep.detail = captive.error.value_or(QStringLiteral("no reply"));
    }
    result.steps.append(c.probesCaptive() ? captiveStep : unrun(captiveStep.name));

    // Any other status counts as a failure, even a successful one, when it differs from the
    // configured value.
    const bool httpsOK = c.probesHTTPS() && https.status && *https.status == c.httpsStatus;
    Step httpsStep{QStringLiteral("HTTPS"), httpsOK, {}, https.ms};
    httpsStep.detail = https.status
        ? c.httpsHost + QStringLiteral(" \u2192 HTTP ") + QString::number(*https.status)
        : c.httpsHost + QStringLiteral(": ") + https.error.value_or(QStringLiteral("no reply"));
    result.steps.append(c.probesHTTPS() ? httpsStep : unrun(httpsStep.name));

    const bool directOK = c.probesDirect() && direct.status && *direct.status == 200;
    // Read from whatever body came back, regardless of the status; the step's detail mentions it
    // only for a 200.
    if (c.probesDirect() && direct.body)
        result.publicIP = traceValue(*direct.body, QStringLiteral("ip"));
    Step directStep{QStringLiteral("Direct (no DNS)"), directOK, {}, direct.ms};
    if (directOK) {
        directStep.detail = c.directIP + QStringLiteral(" answered");
        if (result.publicIP)
            directStep.detail += QStringLiteral(" \u00B7 public IP ") + *result.publicIP;
    } else {
        directStep.detail = c.directIP + QStringLiteral(": ")
            + (direct.error       ? *direct.error
               : !direct.status   ? QStringLiteral("no reply")
                                  : QStringLiteral("HTTP ") + QString::number(*direct.status));
    }
    result.steps.append(c.probesDirect() ? directStep : unrun(directStep.name));

    // The captive page and the direct answer vouch together; when only one of
    // them is on, that one alone (a failing lookup still tells).
    const bool dnsFailed = c.probesDNS() && !dns.ok;
    // Unequal flags mean exactly one of the two is on. With only the captive probe on and no
    // failed lookup, an unchanged page is enough for online; with both on, an unchanged page and a
    // failed direct answer are not.
    const bool alone = c.probesCaptive() != c.probesDirect() && !dnsFailed;
    // The first match wins, so the order is part of the rule. HTTPS settles it alone, and an
    // interception outranks a DNS failure. For example, a failed lookup, no captive reply and a
    // 200 from the fixed IP pass the earlier tests and end as dnsFailure.
    if (httpsOK)
        result.verdict = Verdict::online;
    else if ((unchanged && directOK) || (alone && (unchanged || directOK)))
        result.verdict = Verdict::online;
    else if (intercepted)
        result.verdict = Verdict::captivePortal;
    else if (directOK && dnsFailed)
        result.verdict = Verdict::dnsFailure;
    else
        result.verdict = Verdict::noInternet;

    std::optional<qint64> latency;
    // Only probes that passed count, and the faster one is taken: HTTPS at 80 ms and direct at 35
    // ms give 35, but 80 if the direct one failed. A verdict resting on the captive page alone has
    // no latency.
    for (const auto &[passed, ms] : {std::pair{httpsOK, https.ms}, std::pair{directOK, direct.ms}}) {
        if (passed && ms)
            latency = latency ? std::min(*latency, *ms) : *ms;
    }
    result.latencyMs = latency;
    result.checkedAt = checkedAt;
    result.isExpensive = path.isExpensive;
    result.isConstrained = path.isConstrained;
    result.perInterface = std::move(perInterface);
    return result;
}

QCoro::Task<InternetCheckResult> InternetProbe::run() const
{
    // Everything a run uses is copied first: the probe may go away while it runs.
    const Configuration c = configuration;
    Clock &clock = *m_clock;
    // Awaited before anything else, because an offline machine should not have to sit through
    // every probe's timeout.
    const PathInfo path = co_await currentPath();
    if (!path.satisfied || path.interfaces.isEmpty())
        co_return offlineResult(clock.now());

    // Only the probes switched on start (the tasks are eager).
    std::optional<QCoro::Task<DNSResult>> dnsTask;
    std::optional<QCoro::Task<HTTPProbe::Result>> captiveTask, httpsTask, directTask;
    if (c.probesDNS())
        dnsTask.emplace(resolve(c.dnsHost, c.timeout, clock));
    if (c.probesCaptive())
        captiveTask.emplace(captiveRequest(c, std::nullopt, clock));
    if (c.probesHTTPS())
        httpsTask.emplace(httpsRequest(c, std::nullopt, clock));
    if (c.probesDirect())
        directTask.emplace(directRequest(c, clock));
    // Results of probes that never start keep these default values, which assemble() expects.
    DNSResult dns;
    HTTPProbe::Result captive, https, direct;
    // The probes already run side by side, so awaiting them one after another costs about as long
    // as the slowest, not the sum.
    if (dnsTask)
        dns = co_await std::move(*dnsTask);
    if (captiveTask)
        captive = co_await std::move(*captiveTask);
    if (httpsTask)
        https = co_await std::move(*httpsTask);
    if (directTask)
        direct = co_await std::move(*directTask);

    QList<InternetCheckResult::InterfaceCheck> perInterface;
    // These checks begin only after the main probes have ended, so they add their own time to the
    // run. With both web probes off there is nothing to repeat per interface, and the list stays
    // empty.
    if (c.testEachInterface && (c.probesCaptive() || c.probesHTTPS()))
        perInterface = co_await checkInterfaces(c, path.interfaces, clock);
    // The time is read here, so checkedAt marks the end of the run, not its start.
    co_return assemble(c, path, dns, captive, https, direct, std::move(perInterface), clock.now());
}

} // namespace quil
