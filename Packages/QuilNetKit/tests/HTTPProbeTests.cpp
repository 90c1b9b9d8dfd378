/*
 * Tests the HTTP probe from reply parsing up to whole exchanges with local plain and TLS servers,
 * plus the name lookups and the local-only policy beneath it. The parsing tests feed bytes
 * straight to the parser; the others start a ProbeServer on this machine and await the probe's
 * single Result. Time limits are tested on a manual clock, so no real seconds pass. The test main
 * must have set local-only mode, as the last two tests assert.
 */
#include "ProbeServer.h"

#include <QuilNetKit/HTTPProbe.h>
#include <QuilNetKit/InternetProbe.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/InterfaceAddresses.h>
#include <QuilPlatform/NameResolver.h>
#include <QuilPlatform/NetworkPolicy.h>
#include <QuilTestSupport/WaitFor.h>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using Result = HTTPProbe::Result;

namespace {

// Keeps "absent" apart from "empty": a null pointer gives no value, while "" gives a present,
// empty string.
std::optional<QString> text(const char *value)
{
    return value ? std::optional(QString::fromUtf8(value)) : std::nullopt;
}

// One table row: the raw reply and the fields the parser must give. A null pointer or an empty
// status means the field must be absent, not merely blank.
struct ReplyCase {
    const char *name;
    QByteArray bytes;
    std::optional<qint64> status;
    const char *body;
    const char *location;
    const char *error;
};

} // namespace

TEST(HTTPProbe, ParsesRepliesByTheTable)
{
    // The rows fix how lenient the parser is. Header names match in any case, but a blank before
    // the colon spoils the match; the first of two locations wins; the body is whatever follows
    // the first blank line. A bad status line sets the error, yet location and body are still
    // filled in, as the "version alone" row shows.
    const ReplyCase cases[] = {
        {"204 and nothing else", "HTTP/1.1 204 No Content\r\n\r\n", 204, "", nullptr, nullptr},
        {"location in capitals, padded", "HTTP/1.1 302 Found\r\nLOCATION:   /next  \r\n\r\n", 302, "", "/next", nullptr},
        {"a blank before the colon", "HTTP/1.1 302 Found\r\nLocation : /next\r\n\r\n", 302, "", nullptr, nullptr},
        {"two locations", "HTTP/1.1 302 Found\r\nLocation: /a\r\nLocation: /b\r\n\r\n", 302, "", "/a", nullptr},
        {"tab trimmed, nothing else", "HTTP/1.1 301 X\r\nLocation:\t/t\t\r\n\r\n", 301, "", "/t", nullptr},
        {"runs of spaces", "HTTP/1.1   200   OK\r\n\r\nhello", 200, "hello", nullptr, nullptr},
        {"version alone", "HTTP/1.1\r\nLocation: /x\r\n\r\nbody", std::nullopt, "body", "/x", "not an HTTP reply"},
        {"no number", "HTTP/1.1 OK\r\n\r\n", std::nullopt, "", nullptr, "not an HTTP reply"},
        {"any protocol word", "ICY 200 OK\r\n\r\n", 200, "", nullptr, nullptr},
        {"signed number", "HTTP/1.1 +200 OK\r\n\r\n", 200, "", nullptr, nullptr},
        {"number with letters", "HTTP/1.1 20x OK\r\n\r\n", std::nullopt, "", nullptr, "not an HTTP reply"},
        {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", 200, "", nullptr, nullptr},
        {"body keeps its blank lines", "HTTP/1.1 200 OK\r\n\r\na\r\n\r\nb", 200, "a\r\n\r\nb", nullptr, nullptr},
        {"no blank line: empty body", "HTTP/1.1 200 OK\r\nX: y", 200, "", nullptr, nullptr},
        {"invalid UTF-8", QByteArray("HTTP/1.1 200 OK\r\n\r\n\xff\xfe!"), 200, "\xEF\xBF\xBD\xEF\xBF\xBD!", nullptr, nullptr},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = HTTPProbe::parseReply(c.bytes, std::nullopt);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, text(c.body));
        EXPECT_EQ(result.location, text(c.location));
        EXPECT_EQ(result.error, text(c.error));
        // The parser knows nothing of time; the elapsed milliseconds appear only in results from
        // get().
        EXPECT_FALSE(result.ms);
    }
    // With no bytes at all, the reading error is passed on if there is one, and otherwise the text
    // is "empty reply".
    EXPECT_EQ(HTTPProbe::parseReply({}, std::nullopt), (Result{{}, {}, {}, QStringLiteral("empty reply"), {}}));
    EXPECT_EQ(HTTPProbe::parseReply({}, QStringLiteral("Connection reset by peer")).error,
              QStringLiteral("Connection reset by peer"));
    // Some bytes came: the error that ended the reading is ignored.
    EXPECT_EQ(HTTPProbe::parseReply("HTTP/1.1 200 OK\r\n\r\nx", QStringLiteral("reset")).error, std::nullopt);
}

TEST(HTTPProbe, WritesTheRequestItselfAndRefusesUnsafeText)
{
    EXPECT_EQ(HTTPProbe::requestBytes(QStringLiteral("captive.example"), QStringLiteral("/hotspot-detect.html")),
              QByteArray("GET /hotspot-detect.html HTTP/1.1\r\nHost: captive.example\r\nUser-Agent: QuilNetKit\r\n"
                         "Accept: */*\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(HTTPProbe::timeoutText(5), QStringLiteral("timed out after 5 s"));
    // The seconds are cut, not rounded: 2.9 gives 2.
    EXPECT_EQ(HTTPProbe::timeoutText(2.9), QStringLiteral("timed out after 2 s"));

    ProbeServer server([](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 204 No Content\r\n\r\n"); });
    struct Unsafe {
        QString host;
        QString path;
        const char *error;
    };
    // A line break in the host would add a header of its own, and a blank in the path would split
    // the request line. The last row shows that other control characters are refused too.
    const Unsafe unsafe[] = {
        {QStringLiteral("127.0.0.1\r\nX-Injected: 1"), QStringLiteral("/"), "invalid host"},
        {QStringLiteral("127.0.0.1"), QStringLiteral("/a b"), "invalid path"},
        {QStringLiteral("127.0.0.1"), QStringLiteral("/a\nb"), "invalid path"},
        {QStringLiteral("127.0.0.1"), QStringLiteral("/a\x01"), "invalid path"},
    };
    for (const Unsafe &u : unsafe) {
        const Result result = await(HTTPProbe::get(u.host, server.port(), HTTPProbe::Transport::tcp, u.path, std::nullopt, 5));
        EXPECT_EQ(result.error, QString::fromLatin1(u.error));
        // Even a request refused before connecting reports an elapsed time.
        EXPECT_TRUE(result.ms);
    }
    EXPECT_EQ(server.connectionCount(), 0) << "a refused request never connects";
}

TEST(HTTPProbe, TalksToALocalServerOverTcpAndTls)
{
    QTemporaryDir folder;
    // The certificate carries both a DNS name and an IP name, because the loop below connects once
    // by each.
    const auto certificates = TestCertificates::make(folder.path(), QStringLiteral("good"), {QStringLiteral("localhost")},
                                                     {QStringLiteral("127.0.0.1")});
    const auto answer = [](const QByteArray &) {
        return ProbeServer::reply("HTTP/1.1 302 Found\r\nLocation: /login\r\n\r\nSign in here");
    };
    ProbeServer plain(answer);
    ProbeServer secure(answer, &certificates);
    // The test CA is trusted through this environment only; calls without it use the default
    // trust.
    HTTPProbe::Environment trusting{NetConnection::Trust{certificates.caFile}, &Clock::system()};

    const Result overTcp = await(HTTPProbe::get(QStringLiteral("localhost"), plain.port(), HTTPProbe::Transport::tcp,
                                                QStringLiteral("/hotspot-detect.html"), std::nullopt, 5));
    EXPECT_EQ(overTcp.status, 302);
    EXPECT_EQ(overTcp.location, QStringLiteral("/login"));
    EXPECT_EQ(overTcp.body, QStringLiteral("Sign in here"));
    EXPECT_TRUE(overTcp.ms);
    // An assertion rather than an expectation, since first() on an empty list would be invalid.
    ASSERT_EQ(plain.requests().size(), 1);
    // The server must have received exactly the bytes that requestBytes builds, with nothing added
    // on the way.
    EXPECT_EQ(plain.requests().first(), HTTPProbe::requestBytes(QStringLiteral("localhost"), QStringLiteral("/hotspot-detect.html")));

    // By name (checked against the DNS name) and by literal address (against the IP name).
    for (const QString host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(host.toStdString());
        const Result overTls = await(HTTPProbe::get(host, secure.port(), HTTPProbe::Transport::tls, QStringLiteral("/"),
                                                    std::nullopt, 5, trusting));
        EXPECT_EQ(overTls.status, 302);
        EXPECT_EQ(overTls.body, QStringLiteral("Sign in here"));
    }

    // The system store does not know the test CA: the handshake fails, nothing is read.
    const Result untrusted = await(HTTPProbe::get(QStringLiteral("127.0.0.1"), secure.port(), HTTPProbe::Transport::tls,
                                                  QStringLiteral("/"), std::nullopt, 5));
    EXPECT_FALSE(untrusted.status);
    EXPECT_TRUE(untrusted.error && untrusted.error->startsWith(QStringLiteral("certificate verify failed")))
        << untrusted.error.value_or(QString()).toStdString();
}

// The CA is trusted here and only the names are wrong, so a failure can come from the name check
// alone and not from an unknown issuer.
TEST(HTTPProbe, ACertificateForAnotherNameIsRefused)
{
    QTemporaryDir folder;
    const auto elsewhere = TestCertificates::make(folder.path(), QStringLiteral("elsewhere"),
                                                  {QStringLiteral("elsewhere.test")}, {QStringLiteral("192.0.2.77")});
    ProbeServer intercepting([](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 204 No Content\r\n\r\n"); },
                             &elsewhere);
    HTTPProbe::Environment trusting{NetConnection::Trust{elsewhere.caFile}, &Clock::system()};
    for (const QString host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(host.toStdString());
        const Result result = await(HTTPProbe::get(host, intercepting.port(), HTTPProbe::Transport::tls,
                                                   QStringLiteral("/generate_204"), std::nullopt, 5, trusting));
        EXPECT_FALSE(result.status);
        // Only one word is compared, which leaves room for different wording between a DNS name
        // and an IP address.
        EXPECT_TRUE(result.error && result.error->contains(QStringLiteral("mismatch")))
            << result.error.value_or(QString()).toStdString();
    }
}

TEST(HTTPProbe, EndsOnFailuresWithTheSystemsWords)
{
    ProbeServer closing([](const QByteArray &) { return ProbeServer::reply({}); });
    const Result empty = await(HTTPProbe::get(QStringLiteral("127.0.0.1"), closing.port(), HTTPProbe::Transport::tcp,
                                              QStringLiteral("/"), std::nullopt, 5));
    EXPECT_EQ(empty.error, QStringLiteral("empty reply"));

    // Borrows a port from a server that is gone by the end of the block, so nothing should be
    // listening there when the probe connects.
    quint16 closedPort = 0;
    {
        ProbeServer gone([](const QByteArray &) { return ProbeServer::reply({}); });
        closedPort = gone.port();
    }
    // The limit of 60 seconds is far above what a refusal takes, so the connection error ends the
    // probe and not the time limit.
    const Result refused = await(HTTPProbe::get(QStringLiteral("127.0.0.1"), closedPort, HTTPProbe::Transport::tcp,
                                                QStringLiteral("/"), std::nullopt, 60));
    EXPECT_EQ(refused.error, QStringLiteral("Connection refused"));

    const Result unknownName = await(HTTPProbe::get(QStringLiteral("no-such-host.invalid"), 80, HTTPProbe::Transport::tcp,
                                                    QStringLiteral("/"), std::nullopt, 60));
    // The exact words depend on who rejects the name, so the test asks only for some error text
    // and no status.
    EXPECT_TRUE(unknownName.error && !unknownName.error->isEmpty());
    EXPECT_FALSE(unknownName.status);
}

TEST(HTTPProbe, ReadsAtMostTheLimitOfALongReply)
{
    QByteArray big = "HTTP/1.1 200 OK\r\n\r\n";
    // The status line and blank line take 19 bytes, so 99981 letters bring the reply to 100000
    // bytes, well past the reading limit.
    big.append(QByteArray(100000 - big.size(), 'x'));
    ProbeServer server([big](const QByteArray &) { return ProbeServer::reply(big); });
    const Result result = await(HTTPProbe::get(QStringLiteral("127.0.0.1"), server.port(), HTTPProbe::Transport::tcp,
                                               QStringLiteral("/"), std::nullopt, 30));
    EXPECT_EQ(result.status, 200);
    EXPECT_FALSE(result.error);
    // Adds the 19 header bytes back to the body to get the bytes read; the letters are ASCII, so
    // characters equal bytes. The total may pass 65536 by at most 16384, giving 81920, so the body
    // has between 65518 and 81901 characters.
    const qsizetype parsed = result.body->size() + 19;
    EXPECT_GT(parsed, 65536);
    EXPECT_LE(parsed, 81920);
}

// A server that takes the request and sends nothing must lead to one timeout result, measured
// entirely on the manual clock.
TEST(HTTPProbe, ASilentServerTimesOutOnceWithOneResult)
{
    ManualClock clock;
    ProbeServer silent([](const QByteArray &) { return ProbeServer::Reply{{}, true}; });
    HTTPProbe::Environment environment{{}, &clock};
    std::optional<Result> result;
    int deliveries = 0;
    // The lambda is kept in a variable because its coroutine uses the captures after the first
    // wait; a temporary lambda would be destroyed by then.
    auto probe = [&]() -> QCoro::Task<> {
        Result got = co_await HTTPProbe::get(QStringLiteral("127.0.0.1"), silent.port(), HTTPProbe::Transport::tcp,
                                             QStringLiteral("/"), std::nullopt, 2.9, environment);
        ++deliveries;
        result = got;
    };
    QCoro::Task<> running = probe();
    ASSERT_TRUE(waitFor([&] { return silent.requests().size() == 1; }));
    // The probe must already be sleeping before the clock moves, or the advance would pass before
    // its deadline was registered.
    ASSERT_TRUE(waitFor([&] { return clock.sleeperCount() == 1; }));
    // The limit of 2.9 s is 2900 ms: after 2899 ms there is no result yet, and one more
    // millisecond makes it due. The text still says 2 s because the seconds are cut.
    clock.advance(std::chrono::milliseconds(2899));
    EXPECT_FALSE(result);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->error, QStringLiteral("timed out after 2 s"));
    EXPECT_FALSE(result->status);
    EXPECT_EQ(result->ms, 2900) << "elapsed on the probe's clock";
    // The exchange's own end (its thread notices the cancel) delivers nothing more.
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 1);
}

// A blocking lookup cannot be stopped, so one that is given up stays behind until it returns. The
// test fills the allowed number with lookups that hang and checks that the next is turned away at
// once.
TEST(NameResolver, CapsTheLookupsLeftBehindByAHangingResolver)
{
    std::mutex mutex;
    std::condition_variable release;
    bool released = false;
    NameResolver::setLookupFunctionForTesting([&](const QString &) {
        std::unique_lock lock(mutex);
        // The condition covers both false wakeups and a lookup that gets here only after the
        // release.
        release.wait(lock, [&] { return released; });
        return NameResolver::Lookup{false, {}, QStringLiteral("hung")};
    });
    const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(1); };
    // Each call gives up after about a millisecond and returns no value, while its lookup stays
    // counted as pending.
    for (int i = 0; i < NameResolver::kMaxPendingLookups; ++i)
        EXPECT_FALSE(NameResolver::lookupUntil(QStringLiteral("localhost"), soon())) << "given up at the deadline";
    EXPECT_EQ(NameResolver::pendingLookups(), NameResolver::kMaxPendingLookups);
    const auto refused = NameResolver::lookupUntil(QStringLiteral("localhost"), soon());
    // An answer with an error, not an empty value: the lookup was refused and did not run into its
    // deadline.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, QStringLiteral("too many name lookups pending"));
    EXPECT_EQ(NameResolver::pendingLookups(), NameResolver::kMaxPendingLookups) << "no thread was added";
    {
        std::lock_guard lock(mutex);
        // Changed under the mutex, so a thread between testing the flag and going to sleep cannot
        // miss the notification.
        released = true;
    }
    release.notify_all();
    // The hanging lookups use the mutex, the condition and the flag of this function by reference,
    // so all of them must end before it returns.
    EXPECT_TRUE(waitFor([] { return NameResolver::pendingLookups() == 0; }));
    // The replacement refers to locals of this test and must not stay installed for later ones.
    NameResolver::setLookupFunctionForTesting({});
}

// A literal address is refused for being outside this machine, while a host name is refused
// earlier, at the lookup. The exact texts prove that the policy ended the probe and not a network
// that happened to be down.
TEST(HTTPProbe, TestProcessesNeverLeaveThisMachine)
{
    ASSERT_TRUE(NetworkPolicy::isLocalOnly()) << "set by the test main";
    const Result outside = await(HTTPProbe::get(QStringLiteral("198.51.100.1"), 443, HTTPProbe::Transport::tls,
                                                QStringLiteral("/"), std::nullopt, 5));
    EXPECT_EQ(outside.error, QStringLiteral("address 198.51.100.1 is outside this machine (local-only mode)"));
    const Result named = await(HTTPProbe::get(QStringLiteral("captive.example.com"), 80, HTTPProbe::Transport::tcp,
                                              QStringLiteral("/"), std::nullopt, 5));
    EXPECT_EQ(named.error, QStringLiteral("name lookup of captive.example.com refused (local-only mode)"));
    // The machine's own interface addresses must pass as well, since a connection to them does not
    // leave it.
    for (const InterfaceAddresses::Entry &own : InterfaceAddresses::list())
        EXPECT_EQ(NetworkPolicy::refusal(own.address), std::nullopt) << own.address.toStdString();
    EXPECT_EQ(NetworkPolicy::refusal(QStringLiteral("::1")), std::nullopt);
    EXPECT_EQ(NetworkPolicy::lookupRefusal(QStringLiteral("localhost")), std::nullopt);
}

TEST(HTTPProbe, EveryLookupAndTheBenchmarksMainStayOnThisMachine)
{
    ASSERT_TRUE(NetworkPolicy::isLocalOnly()) << "set by the test main";
    // The blocking lookup, directly and behind the probe's own lookup.
    const QString refused = QStringLiteral("name lookup of www.quil-guard.invalid refused (local-only mode)");
    const NameResolver::Lookup lookup = NameResolver::lookup(QStringLiteral("www.quil-guard.invalid"));
    EXPECT_FALSE(lookup.ok);
    EXPECT_EQ(lookup.error, refused);
    const InternetProbe::DNSResult probed = InternetProbe::lookupAddress(QStringLiteral("www.quil-guard.invalid"));
    EXPECT_FALSE(probed.ok);
    EXPECT_EQ(probed.error, refused);
    // Local names must still resolve, so the refusals above do not come from a lookup that fails
    // for everything.
    EXPECT_TRUE(NameResolver::lookup(QStringLiteral("localhost")).ok);

    // A benchmark executable, with the benchmarks' own main, tries the same.
    QProcess bench;
    // Joins standard output and standard error, so a failed expectation prints whatever the child
    // wrote.
    bench.setProcessChannelMode(QProcess::MergedChannels);
    // The child is a separate process, so the mode set in this test's main does not reach it
    // through memory; its own main has to bring it about.
    bench.start(QStringLiteral(BENCH_MAIN_PROBE), {QStringLiteral("--benchmark_filter=TriesToLeaveThisMachine")});
    // Also fails if the program could not be started, before its output is looked at.
    ASSERT_TRUE(bench.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(bench.readAll());
    EXPECT_TRUE(output.contains(QStringLiteral("lookup: name lookup of bench.quil-guard.invalid refused (local-only mode)")))
        << output.toStdString();
    // The benchmark prints the connection error, or "went out" when there is none, so this text
    // shows that the raw connection was refused too.
    EXPECT_TRUE(output.contains(QStringLiteral("connect: address 192.0.2.1 is outside this machine (local-only mode)")))
        << output.toStdString();
}
