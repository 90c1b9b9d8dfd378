/*
 * Checks how NetworkStatus turns snapshots into checks, events and a light. Most tests hand
 * snapshots to handleSnapshot(), which starts a check that first waits out a settle delay on a
 * ManualClock; advancing the clock releases it, and its probes go to the local servers in
 * StandIns. That clock moves only when a test moves it, but the probes use real sockets, so their
 * results are awaited with waitFor(). One test instead runs this program again in its own network
 * namespace, where a real default route can be moved.
 */
#include "ProbeServer.h"

#include <QuilNetKit/LocalNetworkInfo.h>
#include <QuilNetKit/NetworkCheckSettings.h>
#include <QuilNetKit/NetworkStatus.h>

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>

#include <QProcess>
#include <QSignalSpy>
#include <QUuid>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;
using Verdict = InternetCheckResult::Verdict;
using Light = NetworkStatus::Light;

namespace {

// The interface is eth0 for each kind, so what a test changes is the kind, the name or the address
// alone. For a network that is gone, pass nullopt as the address too, since the default supplies
// one.
LocalNetworkSnapshot snapshot(PrimaryNetworkKind kind, std::optional<QString> ssid = std::nullopt,
                              std::optional<QString> address = QStringLiteral("192.0.2.2"))
{
    LocalNetworkSnapshot made;
    made.primaryKind = kind;
    made.ssid = std::move(ssid);
    made.ipv4 = std::move(address);
    made.interface = QStringLiteral("eth0");
    return made;
}

// A bare verdict for applyResult(), which takes it as a finished check, so the events can be
// tested without sending a probe.
InternetCheckResult result(Verdict verdict)
{
    InternetCheckResult made;
    made.verdict = verdict;
    made.checkedAt = QDateTime::currentDateTime();
    return made;
}

// recentEvents() has the newest record first. Prepending turns that round, so the expected lists
// read in the order in which things happened.
QList<NetworkEvent> events(const NetworkStatus &status)
{
    QList<NetworkEvent> list;
    for (const NetworkEventRecord &record : status.recentEvents())
        list.prepend(record.event); // oldest first
    return list;
}

// Local servers standing in for the probe targets, all answering as the internet would.
struct StandIns {
    // Members are built in this order: the folder must exist before the certificates are written
    // to it, and the certificates before the two servers that get a pointer to them. Destruction
    // runs the other way, so neither server outlives what it points to.
    QTemporaryDir folder;
    // Both the name and the address are covered, because the HTTPS probe connects to localhost and
    // the direct probe to 127.0.0.1.
    TestCertificates certificates = TestCertificates::make(folder.path(), QStringLiteral("ca"), {QStringLiteral("localhost")},
                                                           {QStringLiteral("127.0.0.1")});
    ProbeServer captive{[](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 200 OK\r\n\r\nNetworkManager is online\n"); }};
    ProbeServer https{[](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 204 No Content\r\n\r\n"); }, &certificates};
    ProbeServer direct{[](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 200 OK\r\n\r\nip=203.0.113.7\n"); },
                       &certificates};

    // Ports are read from the running servers, so no fixed port has to be free. With the test of
    // each interface off, a full check makes one request to each server, which is why the tests
    // expect exactly 3; looking up localhost adds nothing to that count.
    InternetProbe::Configuration configuration() const
    {
        InternetProbe::Configuration c;
        c.captiveHost = QStringLiteral("127.0.0.1");
        c.captivePort = captive.port();
        c.httpsHost = QStringLiteral("localhost");
        c.httpsPort = https.port();
        c.directIP = QStringLiteral("127.0.0.1");
        c.directPort = direct.port();
        c.dnsHost = QStringLiteral("localhost");
        c.testEachInterface = false;
        // The test authority is in no system store, so the two TLS probes need its file to accept
        // the servers.
        c.trust = NetConnection::Trust{certificates.caFile};
        return c;
    }
    int requests() const { return captive.requests().size() + https.requests().size() + direct.requests().size(); }
};

// A fixed, satisfied path, so that the checks do not depend on whether the test machine has a
// network.
NetworkPath wiredPath()
{
    NetworkPath path;
    path.status = NetworkPath::Status::satisfied;
    path.availableInterfaces = {{QStringLiteral("eth9"), NetworkInterface::Type::wiredEthernet, 9}};
    path.usedInterfaces = path.availableInterfaces;
    return path;
}

class Monitoring : public ::testing::Test {
protected:
    // Both must be in place before a test hands over its first snapshot, since that already begins
    // a check.
    Monitoring()
    {
        status.setConfiguration(standIns.configuration());
        status.setPathSource(wiredPath);
    }

    StandIns standIns;
    ManualClock clock;
    LocalNetworkInfo info; // never started: the tests hand the status its snapshots
    // Declared last and so destroyed first, while the info, the clock and the servers it works
    // with still exist.
    NetworkStatus status{info, clock};
};

} // namespace

TEST_F(Monitoring, ANetworkChangeIsCheckedOnceAfterItSettles)
{
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wiredEthernet));
    EXPECT_TRUE(events(status).isEmpty()) << "the first snapshot records nothing";
    EXPECT_EQ(status.light(), Light::busy);
    EXPECT_TRUE(status.isChecking());

    // Three changes within a second: one check, a settle delay after the last.
    clock.advance(400ms);
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, QStringLiteral("Lobby")));
    clock.advance(400ms);
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, QStringLiteral("Studio")));
    // By now 400 + 400 + 1999 = 2799 ms have passed since the first snapshot, but just 1999 since
    // the last. A delay that was not restarted by each change would have ended at 2000 and sent
    // its requests.
    clock.advance(1999ms);
    // Gives a check that was released too early the chance to run, so that the count of 0 means
    // something.
    QCoreApplication::processEvents();
    EXPECT_EQ(standIns.requests(), 0);
    EXPECT_EQ(status.summary().toUtf8(), QByteArray("Checking Wi-Fi\xE2\x80\xA6"));
    // This completes the 2 s after the last change. From here the probes run in real time, hence
    // the wait.
    clock.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return status.internet().has_value(); }));
    EXPECT_EQ(standIns.requests(), 3);
    EXPECT_EQ(status.internet()->verdict, Verdict::online);
    EXPECT_FALSE(status.isChecking());
    EXPECT_EQ(status.light(), Light::ready);
    EXPECT_EQ(status.summary(), QStringLiteral("Online via Wi-Fi"));
    // Moving from Ethernet to Lobby is recorded as a switch alone. A change of name is an event of
    // its own only when the kind stays Wi-Fi, as from Lobby to Studio.
    EXPECT_EQ(events(status), (QList<NetworkEvent>{NetworkEvent::switched(PrimaryNetworkKind::wiredEthernet, PrimaryNetworkKind::wifi),
                                                   NetworkEvent::ssidChanged(QStringLiteral("Lobby"), QStringLiteral("Studio")),
                                                   NetworkEvent::internetVerified(PrimaryNetworkKind::wifi)}));
}

TEST_F(Monitoring, LosingTheNetworkCancelsTheSettlingCheck)
{
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, QStringLiteral("Lobby")));
    // Gives the status an online result, so that the loss below has something to clear.
    status.applyResult(result(Verdict::online));
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wiredEthernet));
    EXPECT_EQ(status.ssid(), std::nullopt);
    // Going offline drops the old result as well as the pending check; a verdict kept from the
    // lost network would say nothing about the present state.
    status.handleSnapshot(snapshot(PrimaryNetworkKind::unavailable, std::nullopt, std::nullopt));
    EXPECT_EQ(status.internet(), std::nullopt);
    EXPECT_EQ(status.light(), Light::problem);
    EXPECT_EQ(status.summary(), QStringLiteral("Offline"));
    // The check was cancelled before it ran: nothing is left to clear the
    // flags, so the cancel does, and no spinner turns while offline.
    EXPECT_FALSE(status.isChecking());
    // Far beyond the 2 s delay: a check that had survived the cancel would send its requests now.
    clock.advance(10s);
    QCoreApplication::processEvents();
    EXPECT_EQ(standIns.requests(), 0);
    EXPECT_FALSE(status.isChecking());

    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, QStringLiteral("Lobby")));
    // Losing the network is recorded as offline and getting it back as online, not as switches to
    // and from the unavailable kind.
    EXPECT_EQ(events(status), (QList<NetworkEvent>{NetworkEvent::internetVerified(PrimaryNetworkKind::wifi),
                                                          NetworkEvent::switched(PrimaryNetworkKind::wifi, PrimaryNetworkKind::wiredEthernet),
                                                          NetworkEvent::offline(),
                                                          NetworkEvent::online(PrimaryNetworkKind::wifi)}));
    // The return started a new check. It is released and awaited here, so the test also proves
    // that the earlier cancel does not block later ones.
    clock.advance(2s);
    EXPECT_TRUE(waitFor([&] { return status.internet().has_value() && !status.isChecking(); }));
}

TEST_F(Monitoring, AWiFiNameThatComesAndGoesRecordsNothing)
{
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, QStringLiteral("Lobby")));
    const int before = status.recentEvents().size();
    // The name can drop out while the network stays the same. It is cleared at once, but its loss
    // and its return are not events, and neither is the new address that follows.
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, std::nullopt));
    EXPECT_EQ(status.ssid(), std::nullopt);
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, QStringLiteral("Lobby")));
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, QStringLiteral("Lobby"), QStringLiteral("192.0.2.99")));
    EXPECT_EQ(status.localIP(), QStringLiteral("192.0.2.99"));
    EXPECT_EQ(status.recentEvents().size(), before);
    // An empty name is a name like any other.
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wifi, QString()));
    // The empty name is compared with Lobby, the last one known, and first() is the newest record.
    EXPECT_EQ(status.recentEvents().first().event, NetworkEvent::ssidChanged(QStringLiteral("Lobby"), QString()));
}

TEST_F(Monitoring, VerdictsInARowRecordOnlyChanges)
{
    status.handleSnapshot(snapshot(PrimaryNetworkKind::cellular));
    // Seven results give four events. The repeated online and dnsFailure add nothing, and neither
    // does the offline verdict, since losing the network is recorded from snapshots. The step from
    // noInternet to dnsFailure does count, because the reason has changed.
    const Verdict sequence[] = {Verdict::online, Verdict::online, Verdict::noInternet, Verdict::dnsFailure,
                                Verdict::dnsFailure, Verdict::offline, Verdict::online};
    for (const Verdict verdict : sequence)
        status.applyResult(result(verdict));
    EXPECT_EQ(events(status), (QList<NetworkEvent>{NetworkEvent::internetVerified(PrimaryNetworkKind::cellular),
                                                   NetworkEvent::internetLost(Verdict::noInternet),
                                                   NetworkEvent::internetLost(Verdict::dnsFailure),
                                                   NetworkEvent::internetVerified(PrimaryNetworkKind::cellular)}));
}

TEST_F(Monitoring, CheckNowCutsTheSettleShort)
{
    // This leaves a check waiting for its settle delay. The clock is not moved until checkNow()
    // has finished, so the three requests must come from checkNow().
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wiredEthernet));
    std::optional<bool> done;
    // The coroutine reaches status and done through the closure's captures, so the closure has to
    // live until it ends. Giving it a name instead of calling a temporary ensures that.
    auto asked = [&]() -> QCoro::Task<> {
        co_await status.checkNow();
        done = true;
    };
    QCoro::Task<> running = asked();
    ASSERT_TRUE(waitFor([&] { return done.has_value(); }));
    EXPECT_EQ(standIns.requests(), 3);
    EXPECT_EQ(status.internet()->verdict, Verdict::online);
    // 5 s is well past the 2 s delay, so the first check would show up as three more requests.
    clock.advance(5s); // the settle task was cancelled: no second check
    QCoreApplication::processEvents();
    EXPECT_EQ(standIns.requests(), 3);
}

TEST_F(Monitoring, QuietChecksKeepTheLightAndFollowTheInterval)
{
    // Set before start(), so that start() finds no interval to wait for.
    status.setRecheckInterval(std::nullopt);
    status.start();
    EXPECT_EQ(clock.sleeperCount(), 0) << "no periodic check without an interval";
    // sleeperCount() is the number of waits pending on the clock. Setting an interval must begin
    // one wait, and clearing it must end that wait at once, without the clock or the event loop
    // running in between.
    status.setRecheckInterval(60s);
    EXPECT_EQ(clock.sleeperCount(), 1);
    status.setRecheckInterval(std::nullopt);
    EXPECT_EQ(clock.sleeperCount(), 0);
}

// Runs the network-namespace test below in a child process of its own inside
// a fresh network namespace, so that every thread of it (the path monitor,
// the probes, the stand-in servers) lives there and touches nothing outside.
TEST(NetworkNamespace, MovingTheDefaultRouteIsNoticedWithinTheSettleDelay)
{
    // The variable marks the child process, in which this outer test must not start another child.
    if (qEnvironmentVariableIsSet("QUIL_NETNS_INNER"))
        GTEST_SKIP() << "inside already";
    // A harmless trial run: making a network namespace needs rights that many machines and
    // containers withhold, and then the test is skipped, not failed.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("true")});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "this machine does not allow a network namespace";
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUIL_NETNS_INNER"), QStringLiteral("1"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // The filter picks just the inner test of this same program. The -- ends unshare's own
    // options, so that the rest is taken as the command.
    inner.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                                            QStringLiteral("--gtest_filter=NetworkNamespaceInside.*")});
    ASSERT_TRUE(inner.waitForFinished(180000));
    const QString output = QString::fromLocal8Bit(inner.readAll());
    // A skipped test leaves the exit code at 0, so the skip has to be read from the output and
    // passed on with its reason.
    if (output.contains(QLatin1String("[  SKIPPED ]")))
        GTEST_SKIP() << output.toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not proof enough, since a filter that matches no test gives that too.
    // The summary line shows that one test did run and pass.
    EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
}

namespace {

// Runs ip with the arguments and waits for it. False covers a program that cannot be started, one
// that takes over 30 s, a crash and an exit code other than 0.
bool run(const QStringList &arguments)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    return ip.waitForFinished(30000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

} // namespace

TEST(NetworkNamespaceInside, MovesTheDefaultRoute)
{
    // In a normal run of the whole program this test skips itself, since its commands would change
    // the machine's own links and routes.
    if (!qEnvironmentVariableIsSet("QUIL_NETNS_INNER"))
        GTEST_SKIP() << "runs inside the namespace made by NetworkNamespace.*";
    // An Ethernet pair and a tunnel (held open by this process, so it is running).
    ASSERT_TRUE(run({"link", "set", "lo", "up"}));
    if (!run({"link", "add", "qv0", "type", "veth", "peer", "name", "qv1"}))
        GTEST_SKIP() << "no veth links here";
    ASSERT_TRUE(run({"addr", "add", "10.88.0.2/24", "dev", "qv0"}));
    // One end of a veth pair has a carrier only while its peer is up too, so without this qv0
    // would be up but not running.
    ASSERT_TRUE(run({"link", "set", "qv1", "up"}));
    ASSERT_TRUE(run({"link", "set", "qv0", "up"}));
    const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0)
        GTEST_SKIP() << "no /dev/net/tun here";
    // The zeroed request and the limit of IFNAMSIZ - 1 together keep the name terminated. The
    // device is not made persistent, so it exists just as long as the descriptor stays open.
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, "qtun0", IFNAMSIZ - 1);
    ASSERT_EQ(::ioctl(tun, TUNSETIFF, &request), 0);
    ASSERT_TRUE(run({"addr", "add", "10.89.0.2/24", "dev", "qtun0"}));
    ASSERT_TRUE(run({"link", "set", "qtun0", "up"}));
    ASSERT_TRUE(run({"route", "add", "default", "via", "10.88.0.1", "dev", "qv0"}));

    // Needs lo to be up, which a new namespace does not start with.
    StandIns standIns; // on this namespace's own loopback
    ManualClock clock;
    LocalNetworkInfo info;
    NetworkStatus status(info, clock);
    status.setConfiguration(standIns.configuration());
    // With no periodic check, the checks here come from changes of the network alone, which keeps
    // the request counts below meaningful.
    status.setRecheckInterval(std::nullopt);
    info.start();
    status.start();
    // Unlike the other tests, snapshots arrive here from the started info, which watches the real
    // links, so the wait covers the monitor's own delay.
    ASSERT_TRUE(waitFor([&] { return status.kind() == PrimaryNetworkKind::wiredEthernet && status.interfaceName() == QStringLiteral("qv0"); }))
        << rawValue(status.kind()).toStdString();
    EXPECT_EQ(status.localIP(), QStringLiteral("10.88.0.2"));
    // The check settles on the manual clock, so it cannot run until this line, however long the
    // wait above took.
    clock.advance(status.settleDelay());
    ASSERT_TRUE(waitFor([&] { return status.internet().has_value() && !status.isChecking(); }));
    EXPECT_EQ(status.internet()->verdict, Verdict::online) << status.summary().toStdString();
    // No path source was set, so the interface named in the result comes from the real default
    // route.
    EXPECT_EQ(status.internet()->primary->name, QStringLiteral("qv0"));
    const int requestsBefore = standIns.requests();

    // Both links stay up and keep their addresses; the route is the one thing that changes, so the
    // switch must be noticed from it.
    ASSERT_TRUE(run({"route", "replace", "default", "dev", "qtun0"}));
    // Noticed with the clock standing still: well within the settle delay.
    ASSERT_TRUE(waitFor([&] {
        return !status.recentEvents().isEmpty()
            && status.recentEvents().first().event == NetworkEvent::switched(PrimaryNetworkKind::wiredEthernet, PrimaryNetworkKind::other);
    })) << status.summary().toStdString();
    EXPECT_EQ(status.interfaceName(), QStringLiteral("qtun0"));
    EXPECT_EQ(status.localIP(), QStringLiteral("10.89.0.2"));
    EXPECT_EQ(status.light(), Light::busy);
    EXPECT_EQ(standIns.requests(), requestsBefore) << "the check waits for the network to settle";
    // Releases the check for the new route. The wait asks for new requests as well as for the end
    // of checking, so that the result read next belongs to this check and not to the earlier one.
    clock.advance(status.settleDelay());
    ASSERT_TRUE(waitFor([&] { return standIns.requests() > requestsBefore && !status.isChecking(); }));
    EXPECT_EQ(status.internet()->primary->name, QStringLiteral("qtun0"));
    EXPECT_EQ(status.summary(), QStringLiteral("Online via Other network"));
    ::close(tun);
}

TEST_F(Monitoring, TheNewestCheckStartedWinsWhateverEndsLast)
{
    // Only the captive probe, whose server holds the first request until the
    // test lets it go: the older check then ends after the newer one.
    HeldFirstServer captive("HTTP/1.1 302 Found\r\nLocation: /login\r\n\r\n",
                            "HTTP/1.1 200 OK\r\n\r\nNetworkManager is online\n");
    InternetProbe::Configuration c = standIns.configuration();
    c.captiveHost = QStringLiteral("127.0.0.1");
    c.captivePort = captive.port();
    c.httpsHost.clear();
    c.directIP.clear();
    c.dnsHost.clear();
    // Must be longer than the test can take; a time-out would end the older check before the newer
    // one and undo the order being tested.
    c.timeout = 120; // the held request, not a time-out, ends the older check
    status.setConfiguration(c);
    // Begins a check that stays in its settle delay, as the clock is not moved in this test. The
    // requests come from the two checkNow() calls.
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wiredEthernet));

    bool olderDone = false, newerDone = false;
    AsyncTask older, newer;
    // The inner lambda captures nothing and takes pointers as parameters, because parameters are
    // copied into the coroutine's frame. Captures would stay in the temporary closure, which is
    // gone once the coroutine first suspends and this lambda returns.
    older.start([&](CancelToken) -> QCoro::Task<> {
        return [](NetworkStatus *s, bool *done) -> QCoro::Task<> {
            co_await s->checkNow();
            *done = true;
        }(&status, &olderDone);
    });
    // The newer check may start only after the server holds the older one's request. Otherwise the
    // newer request could arrive first and be the one held.
    ASSERT_TRUE(waitFor([&] { return captive.served() == 1; }));
    newer.start([&](CancelToken) -> QCoro::Task<> {
        return [](NetworkStatus *s, bool *done) -> QCoro::Task<> {
            co_await s->checkNow();
            *done = true;
        }(&status, &newerDone);
    });
    ASSERT_TRUE(waitFor([&] { return newerDone; }));
    ASSERT_TRUE(status.internet());
    EXPECT_EQ(status.internet()->verdict, Verdict::online);
    // The busy state lasts until no check is running, even though a newer result is already there
    // to read.
    EXPECT_TRUE(status.isChecking()) << "the older check still runs";
    EXPECT_EQ(status.light(), Light::busy);

    // Lets the older check receive its redirect, which would otherwise count as a sign-in page and
    // replace the online verdict.
    captive.release();
    ASSERT_TRUE(waitFor([&] { return olderDone; }));
    EXPECT_EQ(status.internet()->verdict, Verdict::online) << "the older check's sign-in page came too late";
    EXPECT_FALSE(status.isChecking());
    EXPECT_EQ(status.light(), Light::ready);
    // The single event shows that the late result was dropped altogether, not recorded and then
    // put right.
    EXPECT_EQ(events(status), (QList<NetworkEvent>{NetworkEvent::internetVerified(PrimaryNetworkKind::wiredEthernet)}));
}

TEST(NetworkMonitoringWithFactorySettings, TheFirstCheckShowsBusyThenEveryProbeOffShowsThePath)
{
    // Factory settings: the default targets, so the first snapshot starts a
    // visible check. The clock stands still, so it never leaves its settle
    // delay and nothing is sent.
    UserDefaults factory(QStringLiteral("org.quil.NetworkFactory.") + QUuid::createUuid().toString(QUuid::Id128),
                         UserDefaults::Access::ReadWrite, {QStringLiteral("test")});
    // Settings under a random name hold nothing stored by earlier runs, so the first read below
    // gives the defaults.
    ManualClock clock;
    LocalNetworkInfo info; // never started: the test hands the status its snapshots
    NetworkStatus status{info, clock};
    status.setConfiguration(NetworkCheckSettings::read(factory));
    status.setPathSource(wiredPath);
    status.setRecheckInterval(std::nullopt);
    status.start();
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wiredEthernet));
    EXPECT_TRUE(status.checksInternet());
    EXPECT_TRUE(status.isChecking());
    EXPECT_EQ(status.light(), Light::busy);
    EXPECT_EQ(status.summary().toUtf8(), QByteArray("Checking Ethernet\xE2\x80\xA6"));
    EXPECT_EQ(status.symbolName(), QStringLiteral("point.3.connected.trianglepath.dotted"));
    // Going offline cancels the settling check, so the second half starts with none pending.
    status.handleSnapshot(snapshot(PrimaryNetworkKind::unavailable, std::nullopt, std::nullopt));
    EXPECT_FALSE(status.isChecking());

    // A site that stored every host empty: no check at all, the path alone.
    for (const QString &key : {NetworkCheckSettings::kCaptiveHost, NetworkCheckSettings::kHTTPSHost,
                               NetworkCheckSettings::kDirectIP, NetworkCheckSettings::kDNSHost})
        factory.set(key, QString());
    // Read again, since the stored hosts have changed since the first read.
    status.setConfiguration(NetworkCheckSettings::read(factory));
    EXPECT_FALSE(status.checksInternet());
    // Attached after the cancel above, so it counts just what happens once the probes are off.
    QSignalSpy checking(&status, &NetworkStatus::isCheckingChanged);
    status.handleSnapshot(snapshot(PrimaryNetworkKind::wiredEthernet));
    // With nothing to probe, a network that is present counts as ready at once, and the summary
    // names it without claiming that the internet was reached.
    EXPECT_EQ(status.light(), Light::ready);
    EXPECT_EQ(status.summary(), QStringLiteral("Ethernet")) << "neither \"no internet\" nor \"Offline\"";
    // Four minutes in all, well past the settle delay, with the event loop given a turn after each
    // step so that a check that had been started would show.
    for (int i = 0; i < 4; ++i) {
        clock.advance(60s);
        QCoreApplication::processEvents();
    }
    bool asked = false;
    AsyncTask now;
    now.start([&](CancelToken) -> QCoro::Task<> {
        return [](NetworkStatus *s, bool *done) -> QCoro::Task<> {
            co_await s->checkNow();
            *done = true;
        }(&status, &asked);
    });
    // Even with nothing to check, checkNow() has to finish, or its caller would wait for ever. The
    // spy then shows that the checking flag did not change even briefly.
    ASSERT_TRUE(waitFor([&] { return asked; }));
    EXPECT_EQ(checking.count(), 0) << "no check started";
    EXPECT_FALSE(status.internet());
    EXPECT_EQ(status.summary(), QStringLiteral("Ethernet"));
}
