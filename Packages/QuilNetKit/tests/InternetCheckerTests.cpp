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
        c.configured = InternetProbe::Configuration::Targets::all();
        c.trust = NetConnection::Trust{certificates.caFile};
        return c;
    }
};

} // namespace

TEST(InternetChecker, GoesThroughTheStatusOrProbesByItself)
{
    Servers servers;
    ManualClock clock;
    LocalNetworkInfo info;
    NetworkStatus status(info, clock);
    status.setConfiguration(servers.configuration());
    status.setRecheckInterval(std::nullopt);

    InternetChecker checker(status, info, servers.configuration(), true, true);
    EXPECT_FALSE(checker.result());
    EXPECT_FALSE(checker.isRunning());
    QSignalSpy running(&checker, &InternetChecker::isRunningChanged);
    const InternetCheckResult shared = await(checker.run());
    EXPECT_EQ(checker.result(), status.internet()) << "the shared status's outcome";
    EXPECT_EQ(shared, *checker.result());
    EXPECT_EQ(running.count(), 2);
    EXPECT_FALSE(checker.isRunning());

    InternetChecker own(status, info, servers.configuration(), false, false);
    const int before = servers.captive.requests().size();
    const InternetCheckResult probed = await(own.run());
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
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("verdictLine"))->text(), QStringLiteral("Checking\u2026"));
    view.show();
    ASSERT_TRUE(waitFor([&] { return checker.result().has_value() && !checker.isRunning(); }));
    const auto result = *checker.result();
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("verdictLine"))->text(), result.summary());
    EXPECT_TRUE(view.findChild<QLabel *>(QStringLiteral("checkedFooter"))->text().startsWith(QStringLiteral("Checked ")));
    auto *checks = view.findChild<QToolButton *>(QStringLiteral("checksGroup"));
    ASSERT_TRUE(checks);
    EXPECT_FALSE(view.findChild<QWidget *>(QStringLiteral("checksGroup.content"))->isVisibleTo(&view));
    const auto counted = InternetCheckView::count({true, false, std::nullopt, true});
    EXPECT_EQ(counted.passed, 2);
    EXPECT_EQ(counted.total, 3);
    checks->click();
    EXPECT_TRUE(waitFor([&] {
        auto *content = view.findChild<QWidget *>(QStringLiteral("checksGroup.content"));
        return content && content->isVisibleTo(&view);
    }));
    // A checker that holds a result is not checked again on showing.
    const int requests = servers.captive.requests().size();
    view.hide();
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(servers.captive.requests().size(), requests);
}

TEST(NetworkStatusLabel, NamesTheNetworkOfTheSnapshot)
{
    LocalNetworkInfo info;
    NetworkStatusLabel label(QFont(), &info);
    EXPECT_EQ(label.title(), QStringLiteral("Offline"));
    EXPECT_EQ(label.symbolName(), QStringLiteral("wifi.slash"));
    label.show();
    // Showing refreshes: the title follows the machine's own addresses.
    EXPECT_TRUE(waitFor([&] { return label.title() == info.displayTitle(); }));
    EXPECT_EQ(label.findChild<QLabel *>(QStringLiteral("title"))->text(), info.displayTitle());
}
