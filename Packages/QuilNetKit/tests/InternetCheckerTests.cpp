/*
 * Drives the internet check from the caller's side: a checker that runs probes, the view that
 * shows its verdict, and the label that names the network. Where a check needs answers, they come
 * from servers on this machine, so a test picks the replies and with them the verdict. A checker
 * either goes through a shared status or probes by itself, and the tests tell the two apart by
 * timestamps and by counting requests at the captive server. Runs are asynchronous, so the tests
 * await the task or poll until a result is there and the running flag has dropped.
 */
#include "ProbeServer.h"

#include <QuilNetKit/InternetCheckView.h>
#include <QuilNetKit/InternetChecker.h>
#include <QuilNetKit/LocalNetworkInfo.h>
#include <QuilNetKit/NetworkStatus.h>
#include <QuilNetKit/NetworkStatusLabel.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

#include <QuilPlatform/SystemImage.h>


#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using Verdict = InternetCheckResult::Verdict;

namespace {

struct Servers {
    QTemporaryDir folder;
    TestCertificates certificates = TestCertificates::make(folder.path(), QStringLiteral("ca"), {QStringLiteral("localhost")},
                                                           {QStringLiteral("127.0.0.1")});
    ProbeServer captive{[](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 302 Found\r\nLocation: /login\r\n\r\n"); }};
    ProbeServer https{[](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 302 Found\r\n\r\n"); }, &certificates};
    ProbeServer direct{[](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 200 OK\r\n\r\nip=203.0.113.7\n"); },
                       &certificates};

    // Reads the ports from the running servers, so the configuration is of use only while this
    // object lives. The per-interface checks are off, which keeps a run to one captive request;
    // the request counts below rely on that.
    InternetProbe::Configuration configuration() const
    {
        InternetProbe::Configuration c;
        c.captiveHost = QStringLiteral("localhost");
        c.captivePort = captive.port();
        c.httpsHost = QStringLiteral("localhost");
        c.httpsPort = https.port();
        c.directIP = QStringLiteral("127.0.0.1");
        c.directPort = direct.port();
        c.dnsHost = QStringLiteral("localhost");
        c.testEachInterface = false;
        c.trust = NetConnection::Trust{certificates.caFile};
        return c;
    }
};

} // namespace

// The last constructor argument chooses between the shared status and a probe of the checker's
// own. Both checkers here get the same status and servers, so that flag decides where the result
// comes from.
TEST(InternetChecker, GoesThroughTheStatusOrProbesByItself)
{
    Servers servers;
    ManualClock clock;
    LocalNetworkInfo info;
    NetworkStatus status(info, clock);
    status.setConfiguration(servers.configuration());
    // Periodic rechecks are off, so the outcome compared below belongs to the run this test
    // starts.
    status.setRecheckInterval(std::nullopt);

    InternetChecker checker(status, info, servers.configuration(), true, true);
    EXPECT_FALSE(checker.result());
    EXPECT_FALSE(checker.isRunning());
    QSignalSpy running(&checker, &InternetChecker::isRunningChanged);
    const InternetCheckResult shared = *await(checker.run());
    // Results compare with their time of checking, so equality here means the very same check, not
    // a second one that ended alike.
    EXPECT_EQ(checker.result(), status.internet()) << "the shared status's outcome";
    EXPECT_EQ(shared, *checker.result());
    // One signal when the run starts and one when it ends.
    EXPECT_EQ(running.count(), 2);
    EXPECT_FALSE(checker.isRunning());

    InternetChecker own(status, info, servers.configuration(), false, false);
    // The shared run has already left a request at this server, so only the difference counts.
    const int before = servers.captive.requests().size();
    const InternetCheckResult probed = *await(own.run());
    EXPECT_EQ(servers.captive.requests().size(), before + 1);
    EXPECT_NE(probed.checkedAt, shared.checkedAt);
    EXPECT_FALSE(own.ssid());
    EXPECT_FALSE(own.ssidNote());
}

TEST(InternetCheckView, ChecksWhenShownAndOpensItsGroupsOnRequest)
{
    Servers servers;
    InternetChecker checker(servers.configuration(), false, false);
    InternetCheckView view(&checker);
    // The text stands before the view is shown, while the checker has no result yet.
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("verdictLine"))->text(), QStringLiteral("Checking\u2026"));
    view.show();
    // A result alone does not mean that the run is over, so both are waited for before the texts
    // are read.
    ASSERT_TRUE(waitFor([&] { return checker.result().has_value() && !checker.isRunning(); }));
    const auto result = *checker.result();
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("verdictLine"))->text(), result.summary());
    EXPECT_TRUE(view.findChild<QLabel *>(QStringLiteral("checkedFooter"))->text().startsWith(QStringLiteral("Checked ")));
    auto *checks = view.findChild<QToolButton *>(QStringLiteral("checksGroup"));
    ASSERT_TRUE(checks);
    // isVisibleTo asks about visibility relative to the view, so the answer does not depend on
    // whether the window itself is on screen.
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("checksGroup.content"))->isVisibleTo(&view));
    // A check that was not run counts neither as passed nor in the total: of these four, two
    // passed and one failed, which gives 2 of 3.
    const auto counted = InternetCheckView::count({true, false, std::nullopt, true});
    EXPECT_EQ(counted.passed, 2);
    EXPECT_EQ(counted.total, 3);
    checks->click();
    // The content is looked up again on each poll, with a guard for null, so the wait does not
    // depend on the group opening within the click itself.
    EXPECT_TRUE(waitFor([&] {
        auto *content = view.findChild<QWidget *>(QStringLiteral("checksGroup.content"));
        return content && content->isVisibleTo(&view);
    }));
    // A checker that holds a result is not checked again on showing.
    const int requests = servers.captive.requests().size();
    // Hiding first makes the second show() a real one; processing events then gives a wrongly
    // started check the chance to run before the count is compared.
    view.hide();
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(servers.captive.requests().size(), requests);
}

TEST(NetworkStatusLabel, NamesTheNetworkOfTheSnapshot)
{
    LocalNetworkInfo info;
    NetworkStatusLabel label(QFont(), &info);
    // Until it is shown the label holds its offline title and symbol, whatever the machine's
    // network is.
    EXPECT_EQ(label.title(), QStringLiteral("Offline"));
    EXPECT_EQ(label.symbolName(), QStringLiteral("wifi.slash"));
    label.show();
    // Showing refreshes: the title follows the machine's own addresses.
    EXPECT_TRUE(waitFor([&] { return label.title() == info.displayTitle(); }));
    EXPECT_EQ(label.findChild<QLabel *>(QStringLiteral("title"))->text(), info.displayTitle());
}


// With no probe there is nothing to judge, which must stay distinct from a failed check. The view
// is driven along with the checker because it has to say so in words.
TEST(InternetChecker, ACheckThatProbesNothingTellsNothing)
{
    ManualClock clock;
    LocalNetworkInfo info;
    NetworkStatus status(info, clock);
    status.setConfiguration(everyProbeOff());
    status.setRecheckInterval(std::nullopt);
    // Its own probe, and through a status that checks nothing (which falls back to its own).
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "through the status" : "its own probe");
        InternetChecker checker(status, info, everyProbeOff(), false, shared);
        InternetCheckView view(&checker);
        view.show();
        // There will be no result to wait for, so probedNothing() marks the end of the run here.
        ASSERT_TRUE(waitFor([&] { return checker.probedNothing() && !checker.isRunning(); }));
        EXPECT_EQ(checker.result(), std::nullopt) << "no verdict, least of all \"no internet\"";
        // run() also gives an empty optional in this case; the tests that dereference it rely on
        // at least one probe being on.
        EXPECT_EQ(await(checker.run()), std::nullopt);
        const QString line = view.findChild<QLabel *>(QStringLiteral("verdictLine"))->text();
        EXPECT_EQ(line.toUtf8(), QByteArray("Not checked \xE2\x80\x94 every probe is switched off"));
        EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("networkSection"))->isVisibleTo(&view));
    }
}

// Two runs of one checker overlap, and the older is made to finish last. Which result the checker
// keeps depends on the order of starting, while each caller still gets what its own run found.
TEST(InternetChecker, TheNewestRunStartedWinsAndRunsUntilTheLastEnds)
{
    // Only the captive probe, whose server holds the first request until the
    // test lets it go: the older run then ends after the newer one.
    HeldFirstServer captive("HTTP/1.1 302 Found\r\nLocation: /login\r\n\r\n",
                            "HTTP/1.1 200 OK\r\n\r\nNetworkManager is online\n");
    InternetProbe::Configuration c = everyProbeOff();
    // An address, so the request needs no name lookup. With the other probes off, the captive
    // reply alone decides the verdict.
    c.captiveHost = QStringLiteral("127.0.0.1");
    c.captivePort = captive.port();
    c.testEachInterface = false;
    c.timeout = 120; // the held request, not a time-out, ends the older run
    InternetChecker checker(c, false, false);

    std::optional<InternetCheckResult> older, newer;
    bool olderDone = false, newerDone = false;
    // The captures belong to the closure and not to the coroutine, so `run`, like the variables it
    // refers to, must outlive both tasks.
    auto run = [&](std::optional<InternetCheckResult> *into, bool *done) -> QCoro::Task<> {
        *into = co_await checker.run();
        *done = true;
    };
    QCoro::Task<> first = run(&older, &olderDone);
    // The second run may start only once the server has the first request. Otherwise the newer run
    // could be the one that is held.
    ASSERT_TRUE(waitFor([&] { return captive.served() == 1; }));
    QCoro::Task<> second = run(&newer, &newerDone);
    ASSERT_TRUE(waitFor([&] { return newerDone; }));
    ASSERT_TRUE(newer);
    // The second request gets the expected page, and with HTTPS and direct off that page is enough
    // for online.
    EXPECT_EQ(newer->verdict, Verdict::online);
    EXPECT_EQ(checker.result(), newer);
    EXPECT_TRUE(checker.isRunning()) << "the older run still goes on";

    // Now the held redirect goes out, and the older run ends with a sign-in verdict after the
    // newer result is already in place.
    captive.release();
    ASSERT_TRUE(waitFor([&] { return olderDone; }));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->verdict, Verdict::captivePortal) << "the older run returns what it found";
    EXPECT_EQ(checker.result(), newer) << "but the newer run's result stands";
    EXPECT_FALSE(checker.isRunning());
}

TEST(InternetCheckView, TheVerdictLineHasItsSymbolAndTheCountReadsQuietlyWhenAllPassed)
{
    Servers servers; // a sign-in page and an HTTPS request that fails: some checks fail
    QTemporaryDir folder;
    // This set is named "ca" like the one in `servers`, so it gets a folder of its own.
    auto certificates = TestCertificates::make(folder.path(), QStringLiteral("ca"), {QStringLiteral("localhost")},
                                               {QStringLiteral("127.0.0.1")});
    ProbeServer captive([](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 200 OK\r\n\r\nNetworkManager is online\n"); });
    ProbeServer https([](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 204 No Content\r\n\r\n"); }, &certificates);
    ProbeServer direct([](const QByteArray &) { return ProbeServer::reply("HTTP/1.1 200 OK\r\n\r\nip=203.0.113.7\n"); },
                       &certificates);
    // The hosts stay the same and only the ports move. The trust has to move too, because these
    // servers present certificates of the second CA.
    InternetProbe::Configuration good = servers.configuration();
    good.captivePort = captive.port();
    good.httpsPort = https.port();
    good.directPort = direct.port();
    good.trust = NetConnection::Trust{certificates.caFile};

    struct Row {
        const char *name;
        InternetProbe::Configuration configuration;
        Verdict verdict;
        bool allPassed;
    };
    const Row rows[] = {
        {"a sign-in page", servers.configuration(), Verdict::captivePortal, false},
        {"every check passes", good, Verdict::online, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        InternetChecker checker(row.configuration, false, false);
        InternetCheckView view(&checker);
        view.show();
        ASSERT_TRUE(waitFor([&] { return checker.result().has_value() && !checker.isRunning(); }));
        EXPECT_EQ(checker.result()->verdict, row.verdict);
        auto *symbol = view.findChild<QLabel *>(QStringLiteral("verdictSymbol"));
        ASSERT_TRUE(symbol);
        EXPECT_TRUE(symbol->isVisibleTo(&view));
        EXPECT_FALSE(symbol->pixmap().isNull());
        auto *line = view.findChild<QLabel *>(QStringLiteral("verdictLine"));
        EXPECT_TRUE(line->font().bold()) << "the headline font";
        EXPECT_EQ(line->palette().color(QPalette::WindowText), InternetCheckView::verdictColor(row.verdict));
        auto *checks = view.findChild<QToolButton *>(QStringLiteral("checksGroup"));
        const QColor count = checks->palette().color(QPalette::ButtonText);
        if (row.allPassed) {
            // The five are the link, the lookup, the captive page, HTTPS and the direct request;
            // the link counts as a check although it sends no request.
            EXPECT_TRUE(checks->text().endsWith(QStringLiteral("5 of 5 passed"))) << checks->text().toStdString();
            EXPECT_EQ(count, checks->palette().color(QPalette::PlaceholderText)) << "secondary";
        } else {
            // Some check failed in the sign-in row, so the count is red instead of the placeholder
            // colour.
            EXPECT_EQ(count, QColor(0xff, 0x3b, 0x30));
        }
    }
    // Every verdict has a symbol to show.
    for (const Verdict verdict : {Verdict::online, Verdict::captivePortal, Verdict::dnsFailure, Verdict::noInternet,
                                  Verdict::offline})
        EXPECT_FALSE(SystemImage::icon(InternetCheckResult::symbolName(verdict)).isNull())
            << InternetCheckResult::symbolName(verdict).toStdString();
}
