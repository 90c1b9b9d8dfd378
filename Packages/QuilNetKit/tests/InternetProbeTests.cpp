/*
 * Pins how the internet probe turns the outcomes of its lookup and requests into steps, a latency,
 * a public address and one verdict. The first half hands made-up outcomes straight to assemble()
 * and checkInterface(), which needs no network. The fixture then runs whole checks against servers
 * on this machine and counts the requests that arrive. The settings tests close the loop: stored
 * values become a configuration, an empty host switches its probe off, and that probe must neither
 * send a request nor weigh in the verdict.
 */
#include "ProbeServer.h"

#include <QuilNetKit/InternetProbe.h>
#include <QuilNetKit/NetworkCheckSettings.h>

#include <QuilPlatform/UserDefaults.h>

#include <QuilTestSupport/WaitFor.h>

#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>

using namespace quil;
using namespace quil::test;
using Result = HTTPProbe::Result;
using Verdict = InternetCheckResult::Verdict;
using Kind = InternetCheckResult::InterfaceKind;

namespace {

// Builds an HTTP answer. Left out, the body is an empty text, meaning a body was read and held
// nothing; std::nullopt or `{}` means there is no body at all, which the captive rule has to cope
// with.
Result reply(qint64 status, std::optional<QString> body = QString(), std::optional<qint64> ms = 10,
             std::optional<QString> location = std::nullopt)
{
    return Result{status, std::move(body), std::move(location), std::nullopt, ms};
}

// A request that got no HTTP answer has an error and no status. It still carries a time, so the
// tests can show that the time of a failure is not used as latency.
Result failed(const char *error, std::optional<qint64> ms = 10)
{
    return Result{std::nullopt, std::nullopt, std::nullopt, QString::fromUtf8(error), ms};
}

// One usable interface, neither expensive nor constrained, so the link step passes and the verdict
// is left to the probes.
InternetProbe::PathInfo wiredPath()
{
    return {true, {NetworkInterface{QStringLiteral("eth0"), NetworkInterface::Type::wiredEthernet, 2}}, false, false};
}

// The probes a configuration runs, in step order after "Link".
struct Probes {
    // Everything is on by default, so `{}` in the tables below means every probe. The order
    // matches steps 1 to 4 of a result, and the index loops depend on it.
    bool dns = true, captive = true, https = true, direct = true;
    bool operator==(const Probes &) const = default;
};

// Asks the configuration itself what it would run, so the tests need not repeat its rule for an
// empty host.
Probes probes(const InternetProbe::Configuration &c)
{
    return {c.probesDNS(), c.probesCaptive(), c.probesHTTPS(), c.probesDirect()};
}

// `c` with the probes left out of `on` switched off (an empty host).
InternetProbe::Configuration only(InternetProbe::Configuration c, Probes on)
{
    // This only takes probes away: one that is already off in `c` stays off even when `on` names
    // it.
    if (!on.dns)
        c.dnsHost.clear();
    if (!on.captive)
        c.captiveHost.clear();
    if (!on.https)
        c.httpsHost.clear();
    if (!on.direct)
        c.directIP.clear();
    return c;
}

quint32 ipv4(const QString &text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1 ? ntohl(address.s_addr) : 0;
}

// inet_pton takes only the full four-part dotted form and returns 1 on success, so a host name
// gives false here without any lookup.
bool isIPv4(const QString &text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

// The two lookup outcomes the tables choose from: one with an address, one with an error. Both
// carry a time, and no expected latency below comes from it.
const InternetProbe::DNSResult kResolved{true, QStringLiteral("192.0.2.10"), std::nullopt, 12};
const InternetProbe::DNSResult kUnresolved{false, std::nullopt, QStringLiteral("Name or service not known"), 15};

} // namespace

TEST(InternetCheckResult, TitlesLabelsSymbolsAndSummariesAreExact)
{
    struct VerdictRow {
        Verdict verdict;
        const char *raw;
        const char *title;
        const char *symbol;
    };
    // The raw value is the stable identifier and the title is what people read. For online they
    // differ only in the capital letter, which the lookups after this loop depend on.
    const VerdictRow verdicts[] = {
        {Verdict::online, "online", "Online", "checkmark.circle.fill"},
        {Verdict::captivePortal, "captivePortal", "Sign-in required (captive portal)", "hand.raised.circle.fill"},
        {Verdict::dnsFailure, "dnsFailure", "DNS not working", "questionmark.circle.fill"},
        {Verdict::noInternet, "noInternet", "Connected, but no internet", "exclamationmark.triangle.fill"},
        {Verdict::offline, "offline", "Offline", "wifi.slash"},
    };
    for (const VerdictRow &row : verdicts) {
        EXPECT_EQ(InternetCheckResult::rawValue(row.verdict), QString::fromUtf8(row.raw));
        EXPECT_EQ(InternetCheckResult::title(row.verdict).toUtf8(), QByteArray(row.title));
        EXPECT_EQ(InternetCheckResult::symbolName(row.verdict), QString::fromUtf8(row.symbol));
        // The way back from the raw value must give the same verdict, or a result written out as
        // text could not be read in again.
        EXPECT_EQ(InternetCheckResult::verdictFromRawValue(QString::fromUtf8(row.raw)), row.verdict);
    }
    // The match is exact: the title "Online" is not the raw value "online", and an empty text
    // gives no verdict instead of a default one.
    EXPECT_FALSE(InternetCheckResult::verdictFromRawValue(QStringLiteral("Online")));
    EXPECT_FALSE(InternetCheckResult::verdictFromRawValue(QString()));
    const std::pair<Kind, const char *> labels[] = {{Kind::wifi, "Wi-Fi"}, {Kind::wiredEthernet, "Ethernet"},
                                                    {Kind::cellular, "Cellular"}, {Kind::loopback, "Loopback"},
                                                    {Kind::other, "Other"}};
    for (const auto &[kind, label] : labels) {
        EXPECT_EQ(InternetCheckResult::label(kind).toUtf8(), QByteArray(label));
        EXPECT_EQ(InternetCheckResult::interfaceKindFromRawValue(InternetCheckResult::rawValue(kind)), kind);
    }

    struct SummaryRow {
        Verdict verdict;
        std::optional<Kind> primary;
        std::optional<qint64> latency;
        const char *summary;
    };
    // Offline drops both the interface and the latency. Online joins them with "via" and a middle
    // dot, and 0 ms still counts as a measured latency. The other verdicts leave the latency out,
    // even when 20 ms is set, and put the interface after a dash.
    const SummaryRow summaries[] = {
        {Verdict::offline, Kind::wifi, 38, "Offline"},
        {Verdict::online, Kind::wifi, 38, "Online via Wi-Fi \xC2\xB7 38 ms"},
        {Verdict::online, std::nullopt, std::nullopt, "Online"},
        {Verdict::online, std::nullopt, 0, "Online \xC2\xB7 0 ms"},
        {Verdict::noInternet, std::nullopt, 20, "Connected, but no internet"},
        {Verdict::dnsFailure, Kind::wiredEthernet, 20, "DNS not working \xE2\x80\x94 Ethernet"},
    };
    for (const SummaryRow &row : summaries) {
        InternetCheckResult result;
        result.verdict = row.verdict;
        if (row.primary)
            result.primary = InternetCheckResult::Interface{QStringLiteral("x0"), *row.primary};
        result.latencyMs = row.latency;
        EXPECT_EQ(result.summary().toUtf8(), QByteArray(row.summary));
    }

    InternetCheckResult a;
    a.checkedAt = QDateTime::currentDateTime();
    InternetCheckResult b = a;
    // One millisecond is enough to make two results differ, so equal results mean the same check.
    b.checkedAt = a.checkedAt.addMSecs(1);
    EXPECT_NE(a, b);
    // A step that was not run is not equal to one that failed.
    EXPECT_NE((InternetCheckResult::Step{QStringLiteral("DNS"), std::nullopt, {}, {}}),
              (InternetCheckResult::Step{QStringLiteral("DNS"), false, {}, {}}));
}

// Each row gives one set of outcomes to assemble() under the default configuration, where every
// probe is on and HTTPS must answer 204.
TEST(InternetProbe, DecidesTheVerdictByItsRules)
{
    const InternetProbe::Configuration c;
    struct Row {
        const char *name;
        InternetProbe::DNSResult dns;
        Result captive, https, direct;
        Verdict verdict;
        // The latency is the smallest time among the HTTPS and direct requests that passed: 40 and
        // 25 give 25. The 10 ms of the captive page and the 12 ms of the lookup are left out, even
        // when they are smaller. It does not depend on a good verdict, as the two rows with 30
        // show.
        std::optional<qint64> latency;
    };
    // HTTPS with 204 settles it as online, even over a sign-in page. Failing that, a captive reply
    // other than the expected page means a portal, and so does a 200 without a body. The expected
    // page together with a direct 200 means online. If only the direct request answers, a failed
    // lookup makes it a DNS failure and a working one makes it no internet. The expected text may
    // sit inside other markup, as in the second row.
    const Row rows[] = {
        {"https passes over a sign-in page", kResolved, reply(302, QString(), 10, QStringLiteral("/login")), reply(204, {}, 40),
         failed("refused"), Verdict::online, 40},
        {"captive unchanged and direct 200", kResolved, reply(200, QStringLiteral("<b>NetworkManager is online</b>")), failed("refused"),
         reply(200, QStringLiteral("ip=203.0.113.5"), 25), Verdict::online, 25},
        {"captive unchanged, direct fails", kUnresolved, reply(200, QStringLiteral("NetworkManager is online")), failed("refused"),
         failed("refused"), Verdict::noInternet, std::nullopt},
        {"dns fails, direct answers", kUnresolved, failed("timed out after 5 s"), failed("refused"), reply(200, {}, 30),
         Verdict::dnsFailure, 30},
        {"dns works, direct answers", kResolved, failed("timed out after 5 s"), failed("refused"), reply(200, {}, 30),
         Verdict::noInternet, 30},
        {"captive status without body", kResolved, reply(200, std::nullopt), failed("refused"), failed("refused"),
         Verdict::captivePortal, std::nullopt},
        {"both pass", kResolved, reply(200, QStringLiteral("NetworkManager is online")), reply(204, {}, 40), reply(200, {}, 25),
         Verdict::online, 25},
        {"a pass without ms adds nothing", kResolved, reply(200, QStringLiteral("NetworkManager is online")), reply(204, {}, std::nullopt),
         reply(200, {}, 25), Verdict::online, 25},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The `{}` stands for the per-interface checks, which these rows leave empty.
        const auto result = InternetProbe::assemble(c, wiredPath(), row.dns, row.captive, row.https, row.direct, {},
                                                    QDateTime::currentDateTime());
        EXPECT_EQ(result.verdict, row.verdict);
        EXPECT_EQ(result.latencyMs, row.latency);
        // This has to be an ASSERT in the tests that index the steps, as a shorter list would be
        // read past its end.
        ASSERT_EQ(result.steps.size(), 5);
        QStringList names;
        for (const auto &step : result.steps)
            names.append(step.name);
        EXPECT_EQ(names, (QStringList{QStringLiteral("Link"), QStringLiteral("DNS"), QStringLiteral("Captive portal"),
                                      QStringLiteral("HTTPS"), QStringLiteral("Direct (no DNS)")}));
        // The primary interface comes from the path handed in, not from the machine the test runs
        // on.
        EXPECT_EQ(result.primary, (InternetCheckResult::Interface{QStringLiteral("eth0"), Kind::wiredEthernet}));
    }
}

// The texts are compared as UTF-8 bytes where they hold arrows, dashes or dots, so a look-alike
// character or a lost encoding shows up as a failure.
TEST(InternetProbe, WritesItsStepsByteForByte)
{
    InternetProbe::Configuration c;
    c.httpsHost = QStringLiteral("example.test");
    c.directIP = QStringLiteral("198.51.100.1");
    // Two interfaces, with the Wi-Fi one first, on an expensive but unconstrained path. The link
    // step lists them in this order.
    InternetProbe::PathInfo path{true,
                                 {NetworkInterface{QStringLiteral("wlan0"), NetworkInterface::Type::wifi, 3},
                                  NetworkInterface{QStringLiteral("eth1"), NetworkInterface::Type::wiredEthernet, 4}},
                                 true, false};
    // Every request is answered and none as hoped: a redirect, a 503 and a 403. This covers the
    // wording for a wrong answer, as opposed to no answer. The address sits on the second line of
    // the 403 body.
    const auto intercepted = InternetProbe::assemble(
        c, path, kResolved, reply(302, QString(), 10, QStringLiteral("/login")), reply(503), reply(403, QStringLiteral("h=x\nip=203.0.113.9\n")),
        {}, QDateTime::currentDateTime());
    EXPECT_EQ(intercepted.verdict, Verdict::captivePortal);
    EXPECT_EQ(intercepted.steps[0].detail.toUtf8(), QByteArray("Wi-Fi (wlan0), Ethernet (eth1)"));
    EXPECT_EQ(intercepted.steps[1].detail.toUtf8(), QByteArray("www.debian.org \xE2\x86\x92 192.0.2.10"));
    EXPECT_EQ(intercepted.steps[2].detail.toUtf8(),
              QByteArray("Got HTTP 302 that is NOT the check page \xE2\x80\x94 something intercepts (\xE2\x86\x92 /login)"));
    // The HTTPS step uses an arrow before a status and, further down, a colon before an error; the
    // direct step has a colon in both cases.
    EXPECT_EQ(intercepted.steps[3].detail.toUtf8(), QByteArray("example.test \xE2\x86\x92 HTTP 503"));
    EXPECT_EQ(intercepted.steps[4].detail, QStringLiteral("198.51.100.1: HTTP 403"));
    EXPECT_EQ(intercepted.publicIP, QStringLiteral("203.0.113.9")) << "read from the body whatever the status";
    EXPECT_TRUE(intercepted.isExpensive);
    EXPECT_EQ(intercepted.interfaces.size(), 2);

    // Now the same steps with errors in place of statuses. The direct outcome has a body but no
    // status: its step fails with the error text, yet the address is still read from the body.
    const auto quiet = InternetProbe::assemble(c, path, kUnresolved, failed("timed out after 5 s"), failed("Connection refused"),
                                               Result{std::nullopt, QStringLiteral("ip=1.2.3.4"), {}, QStringLiteral("not an HTTP reply"), 3},
                                               {}, QDateTime::currentDateTime());
    EXPECT_EQ(quiet.steps[1].detail, QStringLiteral("www.debian.org: Name or service not known"));
    EXPECT_EQ(quiet.steps[2].detail, QStringLiteral("timed out after 5 s"));
    EXPECT_EQ(quiet.steps[3].detail, QStringLiteral("example.test: Connection refused"));
    EXPECT_EQ(quiet.steps[4].detail, QStringLiteral("198.51.100.1: not an HTTP reply"));
    EXPECT_EQ(quiet.publicIP, QStringLiteral("1.2.3.4"));

    // The captive body ends with a line break here and still counts as unchanged, since the
    // expected text only has to be in it.
    const auto answered = InternetProbe::assemble(c, path, kResolved, reply(200, QStringLiteral("NetworkManager is online\n")), reply(204),
                                                  reply(200, QStringLiteral("ip=203.0.113.9")), {}, QDateTime::currentDateTime());
    EXPECT_EQ(answered.steps[2].detail, QStringLiteral("The check page came back unchanged"));
    EXPECT_EQ(answered.steps[4].detail.toUtf8(), QByteArray("198.51.100.1 answered \xC2\xB7 public IP 203.0.113.9"));

    // There are two ways to be offline: a path that is not satisfied although it has interfaces,
    // and a satisfied path that has none. The outcomes passed along include a 204 from HTTPS,
    // which would otherwise mean online, so the link must be judged before the probes.
    for (const InternetProbe::PathInfo &offline : {InternetProbe::PathInfo{false, path.interfaces, true, true},
                                                   InternetProbe::PathInfo{true, {}, true, true}}) {
        const auto result = InternetProbe::assemble(c, offline, kResolved, reply(200), reply(204), reply(200), {},
                                                    QDateTime::currentDateTime());
        EXPECT_EQ(result.verdict, Verdict::offline);
        // Only the link step is reported; the other four are dropped, not listed as failed.
        ASSERT_EQ(result.steps.size(), 1);
        EXPECT_EQ(result.steps[0], (InternetCheckResult::Step{QStringLiteral("Link"), false,
                                                              QStringLiteral("No usable network interface"), std::nullopt}));
        // Both flags were set in the path, but an offline result does not carry them over.
        EXPECT_FALSE(result.isExpensive);
        EXPECT_FALSE(result.isConstrained);
        EXPECT_FALSE(result.primary);
    }
}

TEST(InternetProbe, ReadsTraceValuesAndFiltersThePath)
{
    struct Trace {
        const char *body;
        std::optional<QString> value;
    };
    // The key must begin its line, so neither " ip=1" nor "xip=2" matches. The first match wins
    // even when its value is empty: "ip=" gives an empty text and not the 2 of the next line. A
    // carriage return is not part of the value, and the Unicode line separator (the bytes E2 80
    // A8) ends a line as well. A missing key gives nullopt, which is distinct from an empty value.
    const Trace traces[] = {
        {"fl=1\nip=203.0.113.5\nts=1", QStringLiteral("203.0.113.5")},
        {"ip=\nip=2", QString()},
        {" ip=1\nxip=2", std::nullopt},
        {"a=1\r\nip=9\r\n", QStringLiteral("9")},
        {"a=1\xE2\x80\xA8ip=7", QStringLiteral("7")},
        {"", std::nullopt},
    };
    for (const Trace &t : traces)
        EXPECT_EQ(InternetProbe::traceValue(QString::fromUtf8(t.body), QStringLiteral("ip")), t.value) << t.body;

    NetworkPath path;
    path.status = NetworkPath::Status::unsatisfied;
    path.isExpensive = true;
    // Four entries must come down to two. The loopback one goes because of its type, and the
    // second wlan0 because its name was already seen; the first one's Wi-Fi type is kept.
    path.availableInterfaces = {{QStringLiteral("wlan0"), NetworkInterface::Type::wifi, 3},
                                {QStringLiteral("lo"), NetworkInterface::Type::loopback, 1},
                                {QStringLiteral("eth0"), NetworkInterface::Type::wiredEthernet, 2},
                                {QStringLiteral("wlan0"), NetworkInterface::Type::other, 9}};
    const auto info = InternetProbe::pathInfo(path);
    // Filtering the interfaces leaves the state of the path alone: it stays unsatisfied although
    // two usable interfaces remain.
    EXPECT_FALSE(info.satisfied);
    EXPECT_TRUE(info.isExpensive);
    ASSERT_EQ(info.interfaces.size(), 2);
    EXPECT_EQ(info.interfaces[0].type, NetworkInterface::Type::wifi);
    // The order of the path is kept, which matters because the interfaces are later listed and
    // checked in that order.
    EXPECT_EQ(info.interfaces[1].name, QStringLiteral("eth0"));
}

TEST(InternetProbe, ChecksEachInterfaceByItsRules)
{
    // The direct request plays no part in this check; an interface is judged by the captive page
    // and HTTPS alone.
    const InternetProbe::Configuration c;
    const NetworkInterface wlan{QStringLiteral("wlan0"), NetworkInterface::Type::wifi, 3};
    struct Row {
        Result captive, https;
        bool reaches, captivePortal;
        const char *detail;
        std::optional<qint64> ms;
    };
    // An HTTPS pass wins and hides the redirect, so the portal flag stays false in the first row.
    // Without it, a wrong captive answer means a portal. Otherwise the text is the HTTPS error,
    // then the captive error, then "No reply", which also covers an unchanged page next to a 500.
    // Only a pass reports a time: the failed request in the second row took 10 ms and gives none.
    const Row rows[] = {
        {reply(302), reply(204, {}, 33), true, false, "Internet OK", 33},
        {reply(302), failed("Network is unreachable"), false, true, "Captive portal (HTTP 302)", std::nullopt},
        {failed("captive error"), failed("https error"), false, false, "https error", std::nullopt},
        {failed("captive error"), reply(500), false, false, "captive error", std::nullopt},
        {reply(200, QStringLiteral("NetworkManager is online")), reply(500), false, false, "No reply", std::nullopt},
    };
    for (const Row &row : rows) {
        const auto check = InternetProbe::checkInterface(c, wlan, row.captive, row.https);
        EXPECT_EQ(check.reachesInternet, row.reaches);
        EXPECT_EQ(check.captivePortal, row.captivePortal);
        EXPECT_EQ(check.detail, QString::fromUtf8(row.detail));
        EXPECT_EQ(check.milliseconds, row.ms);
        EXPECT_EQ(check.interface.kind, Kind::wifi);
    }
}

// The four requests against local servers standing in for the public ones.
class InternetProbeOnLoopback : public ::testing::Test {
protected:
    // Runs before each test, so each has fresh servers whose request lists start empty. The
    // certificates come first because the HTTPS and direct servers take their address.
    void SetUp() override
    {
        certificates = TestCertificates::make(folder.path(), QStringLiteral("good"), {QStringLiteral("localhost")},
                                              {QStringLiteral("127.0.0.1")});
        // The replies are the ones the default rules hope for, so a check with this configuration
        // ends online unless a test changes something.
        captive = std::make_unique<ProbeServer>([](const QByteArray &) {
            return ProbeServer::reply("HTTP/1.1 200 OK\r\n\r\nNetworkManager is online\n");
        });
        https = std::make_unique<ProbeServer>(
            [](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 204 No Content\r\n\r\n"); }, &certificates);
        direct = std::make_unique<ProbeServer>(
            [](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 200 OK\r\n\r\nfl=1\nip=203.0.113.7\nts=2\n"); },
            &certificates);
        // The captive and HTTPS servers are reached by name and the direct one by address, as in
        // the real probe. The certificate names both forms.
        configuration.captiveHost = QStringLiteral("localhost");
        configuration.captivePort = captive->port();
        configuration.httpsHost = QStringLiteral("localhost");
        configuration.httpsPort = https->port();
        configuration.directIP = QStringLiteral("127.0.0.1");
        configuration.directPort = direct->port();
        configuration.dnsHost = QStringLiteral("localhost");
        // Per-interface checks would send further requests to the captive and HTTPS servers and
        // upset the counts; the one test about them turns this on for itself.
        configuration.testEachInterface = false;
        configuration.trust = NetConnection::Trust{certificates.caFile};
    }

    InternetProbe probe(const InternetProbe::Configuration &c) const
    {
        // The probe gets its own copy of the path source, so each call can be given a different
        // configuration while the path stays the same.
        InternetProbe made(c);
        // A path of its own, so the run does not depend on this machine's routes.
        made.setPathSource([] {
            NetworkPath path;
            path.status = NetworkPath::Status::satisfied;
            // The loopback entry is there to be filtered out. The eth9 entry need not exist on the
            // machine, since no request is bound to an interface while the per-interface checks
            // are off.
            path.availableInterfaces = {{QStringLiteral("lo"), NetworkInterface::Type::loopback, 1},
                                        {QStringLiteral("eth9"), NetworkInterface::Type::wiredEthernet, 9}};
            path.usedInterfaces = {path.availableInterfaces[1]};
            return path;
        });
        return made;
    }

    // Declared in the order of need: members are destroyed from the last to the first, so the
    // servers go before the certificates they point to, and the folder with the files goes last.
    QTemporaryDir folder;
    TestCertificates certificates;
    std::unique_ptr<ProbeServer> captive, https, direct;
    InternetProbe::Configuration configuration;
};

// The base case for the fixture: one request to each server and five passed steps. The other
// fixture tests change one thing and compare against this.
TEST_F(InternetProbeOnLoopback, ReachesTheLocalStandInsAndSaysOnline)
{
    const InternetCheckResult result = await(probe(configuration).run());
    EXPECT_EQ(result.verdict, Verdict::online) << result.summary().toStdString();
    EXPECT_EQ(result.publicIP, QStringLiteral("203.0.113.7"));
    // Only the presence of a latency is checked, as its size depends on the machine.
    EXPECT_TRUE(result.latencyMs);
    ASSERT_EQ(result.steps.size(), 5);
    for (const auto &step : result.steps)
        EXPECT_EQ(step.ok, true) << step.name.toStdString() << ": " << step.detail.toStdString();
    EXPECT_EQ(result.interfaces.size(), 1) << "loopback left out";
    EXPECT_EQ(captive->requests().size(), 1);
    // Only the start of the request is compared: the default captive path, and the configured name
    // in the Host header, not the address it resolved to.
    EXPECT_TRUE(captive->requests().first().startsWith("GET /nm HTTP/1.1\r\nHost: localhost\r\n"));
    EXPECT_EQ(https->requests().size(), 1);
    EXPECT_EQ(direct->requests().size(), 1);
}

TEST_F(InternetProbeOnLoopback, AnInterceptorWithTheWrongCertificateIsNeverOnline)
{
    // Something on the network answers for every server, with a certificate
    // of its own CA that names other hosts: TLS refuses it, so neither the
    // 204 nor the direct answer counts.
    const auto foreign = TestCertificates::make(folder.path(), QStringLiteral("foreign"), {QStringLiteral("portal.test")},
                                                {QStringLiteral("192.0.2.1")});
    ProbeServer interceptor([](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 204 No Content\r\n\r\n"); },
                            &foreign);
    ProbeServer interceptorDirect([](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 200 OK\r\n\r\nip=1.1.1.1"); },
                                  &foreign);
    InternetProbe::Configuration c = configuration;
    // Only the two TLS ports move to the interceptor. The captive page still comes unchanged from
    // the fixture's server, which is why the verdict is no internet and not a sign-in page.
    c.httpsPort = interceptor.port();
    c.directPort = interceptorDirect.port();
    // Even when the test trusts the interceptor's CA, the names do not match.
    for (const QString &ca : {certificates.caFile, foreign.caFile}) {
        c.trust = NetConnection::Trust{ca};
        const InternetCheckResult result = await(probe(c).run());
        EXPECT_EQ(result.verdict, Verdict::noInternet) << result.summary().toStdString();
        EXPECT_EQ(result.steps[3].ok, false) << result.steps[3].detail.toStdString();
        EXPECT_EQ(result.steps[4].ok, false) << result.steps[4].detail.toStdString();
        // Only requests that passed give a latency, so a refused handshake leaves none, however
        // quickly it came.
        EXPECT_FALSE(result.latencyMs);
    }
}

// One interface works and one does not exist, so a passed and a failed entry stand side by side in
// one result.
TEST_F(InternetProbeOnLoopback, ChecksEveryInterfaceInOrder)
{
    InternetProbe::Configuration c = configuration;
    c.testEachInterface = true;
    InternetProbe made(c);
    made.setPathSource([] {
        // The first entry is the real loopback device but is labelled as another type; labelled as
        // loopback it would be filtered out before it could be checked. The second cannot be bound
        // to, so its requests fail without leaving the machine.
        NetworkPath path;
        path.status = NetworkPath::Status::satisfied;
        // Loopback-only links, so the bound requests stay on this machine.
        path.availableInterfaces = {{QStringLiteral("lo"), NetworkInterface::Type::other, 1},
                                    {QStringLiteral("no-such-if0"), NetworkInterface::Type::wiredEthernet, 99}};
        path.usedInterfaces = {path.availableInterfaces[0]};
        return path;
    });
    const InternetCheckResult result = await(made.run());
    ASSERT_EQ(result.perInterface.size(), 2);
    EXPECT_EQ(result.perInterface[0].interface.name, QStringLiteral("lo"));
    EXPECT_TRUE(result.perInterface[0].reachesInternet) << result.perInterface[0].detail.toStdString();
    EXPECT_EQ(result.perInterface[0].detail, QStringLiteral("Internet OK"));
    EXPECT_EQ(result.perInterface[1].interface.name, QStringLiteral("no-such-if0"));
    EXPECT_FALSE(result.perInterface[1].reachesInternet);
    // Only the start is fixed here; whatever reason follows the name is not part of the test.
    EXPECT_TRUE(result.perInterface[1].detail.startsWith(QStringLiteral("cannot use interface no-such-if0")))
        << result.perInterface[1].detail.toStdString();
    // The main requests are judged separately, so a dead second interface does not spoil an
    // otherwise good check.
    EXPECT_EQ(result.verdict, Verdict::online) << "the per-interface checks never change the verdict";
}

TEST_F(InternetProbeOnLoopback, ALookupThatCannotAnswerFailsTheDNSStepOnly)
{
    InternetProbe::Configuration c = configuration;
    c.dnsHost = QStringLiteral("nothing-here.invalid"); // refused before any DNS server is asked
    const InternetCheckResult result = await(probe(c).run());
    // HTTPS still answers 204 through its own host, which settles the verdict whatever the lookup
    // says.
    EXPECT_EQ(result.verdict, Verdict::online);
    EXPECT_EQ(result.steps[1].ok, false);
    // The step puts the name before the error. The error text itself is left open, as it comes
    // from the resolver.
    EXPECT_TRUE(result.steps[1].detail.startsWith(QStringLiteral("nothing-here.invalid: ")));
    // A failed lookup still reports how long it took.
    EXPECT_TRUE(result.steps[1].milliseconds);
}

// Guards the built-in values. The other tests put local servers in their place, so a default that
// was empty or local would otherwise go unnoticed.
TEST(InternetProbe, EveryProbeHasARealTargetByDefault)
{
    // What a new status, checker or view checks with, and what the settings
    // give when nothing is stored: the probe must reach real servers.
    UserDefaults untouched(QStringLiteral("org.quil.NetworkCheckFactory.") + QUuid::createUuid().toString(QUuid::Id128),
                           UserDefaults::Access::ReadWrite, {QStringLiteral("test")});
    // Both sources have to pass the same checks: the configuration as constructed, and the one
    // read from settings under a random name that holds no stored value.
    for (const InternetProbe::Configuration &c : {InternetProbe::Configuration(), NetworkCheckSettings::read(untouched)}) {
        EXPECT_EQ(probes(c), Probes()) << "every probe on";
        EXPECT_TRUE(c.probesTheInternet());
        for (const QString &host : {c.captiveHost, c.httpsHost, c.dnsHost}) {
            // An empty or blank host would switch its probe off, so the default must hold visible
            // text.
            EXPECT_FALSE(host.trimmed().isEmpty());
            EXPECT_TRUE(host.contains(QLatin1Char('.'))) << host.toStdString() << " is a public name";
            EXPECT_FALSE(isIPv4(host)) << host.toStdString() << " is a name";
            EXPECT_NE(host.toLower(), QStringLiteral("localhost"));
        }
        // The direct request needs no lookup: a public literal address.
        ASSERT_TRUE(isIPv4(c.directIP)) << c.directIP.toStdString();
        // Host byte order is needed for the shifts below. The assertion before this makes sure
        // that 0 does not stand for unreadable text.
        const quint32 direct = ipv4(c.directIP);
        for (const auto &[network, bits] : {std::pair{0x7F000000u, 8}, {0x0A000000u, 8}, {0xAC100000u, 12}, {0xC0A80000u, 16},
                                            {0xA9FE0000u, 16}, {0x00000000u, 8}})
            EXPECT_NE(direct >> (32 - bits), network >> (32 - bits)) << c.directIP.toStdString() << " is public";
        for (const QString &path : {c.captivePath, c.httpsPath, c.directPath})
            EXPECT_TRUE(path.startsWith(QLatin1Char('/'))) << path.toStdString();
        // The captive probe compares the page with this text; an empty one could not tell a
        // sign-in page from the right one.
        EXPECT_FALSE(c.captiveExpected.isEmpty());
        // The captive probe uses plain HTTP, where a portal can put its own page in place of the
        // expected one. The other two use TLS on 443.
        EXPECT_EQ(c.captivePort, 80);
        EXPECT_EQ(c.httpsPort, 443);
        EXPECT_EQ(c.directPort, 443);
        EXPECT_EQ(c.httpsStatus, 204);
        EXPECT_GT(c.timeout, 0);
    }
}

// A probe that is off must not count as failed, so the remaining ones need rules of their own.
// assemble() still gets an outcome for each probe that is off, mostly a refusal, and has to
// disregard it.
TEST(InternetProbe, DecidesTheVerdictWithProbesSwitchedOff)
{
    const Result unchanged = reply(200, QStringLiteral("NetworkManager is online"), 11);
    const Result intercepted = reply(302, QString(), 10, QStringLiteral("/login"));
    const Result refused = failed("Connection refused");
    struct Row {
        const char *name;
        Probes on;
        InternetProbe::DNSResult dns;
        Result captive, https, direct;
        Verdict verdict;
    };
    // With HTTPS unable to vouch, the captive page and the direct request must both pass if both
    // are on; if one is off, the other is enough. A failed lookup still counts while it is on: the
    // captive page alone then gives no internet, and the direct answer alone a DNS failure. With
    // the lookup off, the same unresolved outcome is ignored and the direct answer means online.
    const Row rows[] = {
        {"all on, nothing answers", {}, kResolved, refused, refused, refused, Verdict::noInternet},
        {"HTTPS off: captive and direct vouch together", {true, true, false, true}, kResolved, unchanged, refused,
         reply(200), Verdict::online},
        {"HTTPS off: the captive page alone is not enough", {true, true, false, true}, kResolved, unchanged, refused, refused,
         Verdict::noInternet},
        {"HTTPS and direct off: the captive page alone", {true, true, false, false}, kResolved, unchanged, refused, refused,
         Verdict::online},
        {"HTTPS and direct off, the lookup fails", {true, true, false, false}, kUnresolved, unchanged, refused, refused,
         Verdict::noInternet},
        {"HTTPS and direct off, a sign-in page", {true, true, false, false}, kResolved, intercepted, refused, refused,
         Verdict::captivePortal},
        {"captive off: the direct answer alone", {true, false, true, true}, kResolved, refused, refused, reply(200),
         Verdict::online},
        {"captive off, the lookup fails", {true, false, true, true}, kUnresolved, refused, refused, reply(200),
         Verdict::dnsFailure},
        {"captive and direct off: HTTPS alone", {true, false, true, false}, kResolved, refused, reply(204), refused,
         Verdict::online},
        {"captive and direct off, HTTPS fails", {true, false, true, false}, kResolved, refused, reply(503), refused,
         Verdict::noInternet},
        {"lookup off: captive and direct vouch", {false, true, true, true}, kUnresolved, unchanged, refused, reply(200),
         Verdict::online},
        {"lookup and captive off: the direct answer alone", {false, false, true, true}, kUnresolved, refused, refused,
         reply(200), Verdict::online},
        {"only the direct request", {false, false, false, true}, kUnresolved, refused, refused, reply(200), Verdict::online},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The defaults are the starting point, so each row differs from a full check only in the
        // hosts that are cleared.
        const InternetProbe::Configuration c = only(InternetProbe::Configuration(), row.on);
        const auto result = InternetProbe::assemble(c, wiredPath(), row.dns, row.captive, row.https, row.direct, {},
                                                    QDateTime::currentDateTime());
        EXPECT_EQ(result.verdict, row.verdict);
        // Steps that are off stay in the list, which keeps the positions fixed for the loop below.
        ASSERT_EQ(result.steps.size(), 5);
        const bool on[] = {row.on.dns, row.on.captive, row.on.https, row.on.direct};
        for (int i = 0; i < 4; ++i) {
            // Step 0 is the link, which cannot be switched off, so entry i of `on` belongs to step
            // i + 1.
            const auto &step = result.steps[i + 1];
            if (on[i])
                continue;
            // The refused outcome passed in has an error text and 10 ms. Neither may show up in
            // the step, or it would look as if the probe had run.
            EXPECT_EQ(step.ok, std::nullopt) << step.name.toStdString() << ": not run is not failed";
            EXPECT_EQ(step.detail, QStringLiteral("switched off"));
            EXPECT_EQ(step.milliseconds, std::nullopt);
        }
    }
}

TEST(NetworkCheckSettings, ProbeTargetsComeFromTheSettingsWithTheProbesDefaults)
{
    // No key is given here besides the program name, so this reads pure defaults. The whole
    // configuration is compared, which also covers fields that the later checks do not name.
    UserDefaults untouched(QStringLiteral("org.quil.NetworkCheckDefaults"), UserDefaults::Access::ReadWrite,
                           {QStringLiteral("test")});
    EXPECT_EQ(NetworkCheckSettings::read(untouched), InternetProbe::Configuration());

    // The first argument is the program name and the rest are pairs of "-key" and value. Numbers
    // are written in their typed form, such as <integer>. Good and unusable values are mixed on
    // purpose: one bad entry must fall back alone and leave the others in force.
    UserDefaults site(QStringLiteral("org.quil.NetworkCheckSite"), UserDefaults::Access::ReadWrite,
                      {QStringLiteral("test"), QStringLiteral("-prefNetworkCheckCaptiveHost"), QStringLiteral("portal.site.test"),
                       QStringLiteral("-prefNetworkCheckCaptivePort"), QStringLiteral("<integer>8080</integer>"),
                       QStringLiteral("-prefNetworkCheckDirectIP"), QStringLiteral("10.0.0.53"),
                       QStringLiteral("-prefNetworkCheckHTTPSPort"), QStringLiteral("<integer>70000</integer>"),
                       QStringLiteral("-prefNetworkCheckCaptivePath"), QString(),
                       QStringLiteral("-prefNetworkCheckTimeout"), QStringLiteral("<real>2.5</real>"),
                       QStringLiteral("-prefNetworkCheckEachInterface"), QStringLiteral("NO")});
    const InternetProbe::Configuration c = NetworkCheckSettings::read(site);
    EXPECT_EQ(c.captiveHost, QStringLiteral("portal.site.test"));
    EXPECT_EQ(c.captivePort, 8080);
    EXPECT_EQ(c.directIP, QStringLiteral("10.0.0.53"));
    // 70000 is above 65535, the highest port number, so it cannot be used as given.
    EXPECT_EQ(c.httpsPort, 443) << "a port out of range keeps the default";
    // A path differs from a host in this: an empty host is a setting of its own and switches the
    // probe off.
    EXPECT_EQ(c.captivePath, InternetProbe::Configuration().captivePath) << "an empty path keeps the default";
    EXPECT_EQ(c.timeout, 2.5);
    EXPECT_FALSE(c.testEachInterface);
    // A key that was not given keeps its default, even though the port of the same probe was set.
    EXPECT_EQ(c.httpsHost, InternetProbe::Configuration().httpsHost);
}

// Follows an empty host all the way: from where it is stored, through the configuration that is
// read, to the requests that do or do not arrive and the steps that are reported.
TEST_F(InternetProbeOnLoopback, AHostStoredEmptySwitchesThatProbeOff)
{
    const QString captiveHost = NetworkCheckSettings::kCaptiveHost, httpsHost = NetworkCheckSettings::kHTTPSHost,
                  directIP = NetworkCheckSettings::kDirectIP, dnsHost = NetworkCheckSettings::kDNSHost;
    struct Row {
        const char *name;
        QStringList arguments; // "-key value" pairs: the argument domain
        QStringList savedEmpty; // keys saved as an empty text in the persistent domain
        Probes runs;
    };
    // An empty host must work the same from either domain, and the last row combines the two.
    // Blank text counts as empty too, as the two spaces for the direct address show. A port says
    // nothing about whether the probe runs, so setting one leaves all four on.
    const std::vector<Row> rows{
        {"factory settings: every probe", {}, {}, {}},
        {"a port alone changes no probe", {QStringLiteral("-prefNetworkCheckCaptivePort"), QStringLiteral("<integer>80</integer>")},
         {}, {}},
        {"a saved empty captive host", {}, {captiveHost}, {true, false, true, true}},
        {"HTTPS host and direct address empty on the command line",
         {QStringLiteral("-prefNetworkCheckHTTPSHost"), QString(), QStringLiteral("-prefNetworkCheckDirectIP"), QStringLiteral("  ")},
         {}, {true, true, false, false}},
        {"a saved empty lookup name", {}, {dnsHost}, {false, true, true, true}},
        {"all but the direct request, from both domains", {QStringLiteral("-prefNetworkCheckDNSHost"), QString()},
         {captiveHost, httpsHost}, {false, false, false, true}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A random name for each row keeps the keys saved in one row out of the next, and out of
        // later runs.
        UserDefaults defaults(QStringLiteral("org.quil.NetworkCheck.") + QUuid::createUuid().toString(QUuid::Id128),
                              UserDefaults::Access::ReadWrite, QStringList{QStringLiteral("test")} + row.arguments);
        for (const QString &key : row.savedEmpty)
            defaults.set(key, QString());
        const InternetProbe::Configuration read = NetworkCheckSettings::read(defaults);
        EXPECT_EQ(probes(read), row.runs);

        // Every probe that stays on goes to this machine's stand-ins, so a
        // probe that should not run would show up here.
        const InternetProbe::Configuration c = only(configuration, probes(read));
        // The rows share the fixture's servers, so the counts from before the run are taken off
        // afterwards.
        const qsizetype captiveBefore = captive->requests().size(), httpsBefore = https->requests().size(),
                        directBefore = direct->requests().size();
        const InternetCheckResult result = await(probe(c).run());
        // The lookup has no server here that could count it, so its part is checked only by its
        // step further down.
        EXPECT_EQ(captive->requests().size() - captiveBefore, row.runs.captive ? 1 : 0);
        EXPECT_EQ(https->requests().size() - httpsBefore, row.runs.https ? 1 : 0);
        EXPECT_EQ(direct->requests().size() - directBefore, row.runs.direct ? 1 : 0);
        ASSERT_EQ(result.steps.size(), 5);
        const bool ran[] = {row.runs.dns, row.runs.captive, row.runs.https, row.runs.direct};
        for (int i = 0; i < 4; ++i) {
            const auto &step = result.steps[i + 1];
            SCOPED_TRACE(step.name.toStdString());
            EXPECT_EQ(step.ok, ran[i] ? std::optional(true) : std::nullopt) << step.detail.toStdString();
            if (!ran[i]) {
                EXPECT_EQ(step.detail, QStringLiteral("switched off"));
            }
        }
        // This holds down to the last row, where the direct request is the only probe left and
        // vouches alone.
        EXPECT_EQ(result.verdict, Verdict::online) << "a probe switched off counts neither way";
    }
}
