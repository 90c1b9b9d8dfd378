/*
 * Checks what the network details view shows and copies for a given NetworkStatus. Each test
 * builds a status over a LocalNetworkInfo that is not started, then reads the view back through
 * labels found by object name, advice() and detailsText(). Values are pushed in through the
 * status's setters, and no event loop runs between a setter and the reading, so the view has to
 * follow changes at once. Check results come from one fixed sample in which just the verdict
 * varies.
 */
#include <QuilNetKit/NetworkDetailsView.h>
#include <QuilNetKit/NetworkStatus.h>
#include <QuilNetKit/LocalNetworkInfo.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using Verdict = InternetCheckResult::Verdict;

namespace {

QString row(const NetworkDetailsView &view, const char *name)
{
    const auto *label = view.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Mixes good, failed and unknown outcomes so that one report covers each form of line. The verdict
// need not agree with the steps: with online, the DNS step is still a failed one.
InternetCheckResult checked(Verdict verdict)
{
    InternetCheckResult result;
    result.verdict = verdict;
    result.checkedAt = QDateTime(QDate(2026, 12, 17), QTime(9, 41));
    result.primary = InternetCheckResult::Interface{QStringLiteral("eth0"), InternetCheckResult::InterfaceKind::wiredEthernet};
    result.interfaces = {*result.primary, {QStringLiteral("wlan0"), InternetCheckResult::InterfaceKind::wifi}};
    // The second field is true, false or not known, and the last is a time in milliseconds where
    // there is one. The unknown HTTPS step is printed as FAIL, and the 12 of the DNS step ends its
    // line as (12 ms).
    result.steps = {{QStringLiteral("Link"), true, QStringLiteral("Ethernet (eth0), Wi-Fi (wlan0)"), std::nullopt},
                    {QStringLiteral("DNS"), false, QStringLiteral("www.debian.org: failed"), 12},
                    {QStringLiteral("HTTPS"), std::nullopt, QStringLiteral("no reply"), std::nullopt}};
    // eth0 is the primary interface, so it gets a line in the report but no Also row; wlan0 gets
    // both. The 31 of wlan0 appears in neither text.
    result.perInterface = {{*result.primary, false, false, QStringLiteral("timed out after 5 s"), std::nullopt},
                           {result.interfaces[1], true, false, QStringLiteral("Internet OK"), 31}};
    result.publicIP = QStringLiteral("203.0.113.7");
    result.latencyMs = 25;
    return result;
}

} // namespace

TEST(NetworkDetailsView, WithoutANetwork)
{
    ManualClock clock;
    LocalNetworkInfo info;
    NetworkStatus status(info, clock);
    NetworkDetailsView view(status);
    // Nothing has been set yet, so this is the view as it looks before a snapshot arrives. The row
    // and the report word the same state differently: None in the one, No network in the other.
    EXPECT_EQ(row(view, "networkSummary"), QStringLiteral("Offline"));
    EXPECT_EQ(view.advice(), QStringLiteral("No Wi-Fi, Ethernet or cellular connection."));
    EXPECT_EQ(row(view, "interfaceRow"), QStringLiteral("None"));
    EXPECT_EQ(row(view, "deviceIPRow"), QStringLiteral("\u2014"));
    EXPECT_EQ(row(view, "wifiRow"), QStringLiteral("<none>"));
    EXPECT_FALSE(view.findChild<QPushButton *>(QStringLiteral("checkAgainButton"))->isEnabled());
    EXPECT_EQ(view.detailsText().toUtf8(), QByteArray("Offline\nInterface: No network\nDevice IP: \xE2\x80\x94"));
}

TEST(NetworkDetailsView, NamesTheInterfaceKindAndAddressAndCopiesTheReport)
{
    // The order of these locals matters. They are destroyed from last to first, so the view goes
    // before the status it shows, and the status before the info and the clock it was given.
    ManualClock clock;
    LocalNetworkInfo info;
    NetworkStatus status(info, clock);
    NetworkDetailsView view(status);
    status.setKind(PrimaryNetworkKind::wiredEthernet);
    status.setSsid(std::nullopt);
    status.setInterfaceName(QStringLiteral("eth0"));
    status.setLocalIP(QStringLiteral("192.0.2.2"));
    // A known kind without a result already reads as checking, although no check has been started.
    EXPECT_EQ(row(view, "networkSummary").toUtf8(), QByteArray("Checking Ethernet\xE2\x80\xA6"));
    EXPECT_EQ(view.advice(), std::nullopt) << "no check finished yet";
    EXPECT_EQ(row(view, "checkedRow"), QStringLiteral("<none>"));

    status.setInternet(checked(Verdict::noInternet));
    EXPECT_EQ(row(view, "networkSummary").toUtf8(), QByteArray("Connected, but no internet \xE2\x80\x94 Ethernet"));
    EXPECT_EQ(view.advice(), QStringLiteral("Connected to the network, but nothing beyond it answers."));
    EXPECT_EQ(row(view, "interfaceRow"), QStringLiteral("Ethernet (eth0)"));
    EXPECT_EQ(row(view, "deviceIPRow"), QStringLiteral("192.0.2.2"));
    EXPECT_EQ(row(view, "publicIPRow"), QStringLiteral("203.0.113.7"));
    EXPECT_EQ(row(view, "roundTripRow"), QStringLiteral("25 ms"));
    EXPECT_EQ(row(view, "alsoRow.eth0"), QStringLiteral("<none>")) << "the primary interface has no Also row";
    EXPECT_EQ(row(view, "alsoRow.wlan0"), QStringLiteral("internet OK"));
    EXPECT_NE(row(view, "step.DNS"), QStringLiteral("<none>")) << "steps shown unless online";

    const QString report = view.detailsText();
    const QStringList lines = report.split(QLatin1Char('\n'));
    // The count is 1 summary, 5 lines from Interface to Checked, 3 steps and 2 interfaces. It is
    // an ASSERT because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(lines.size(), 11) << report.toStdString();
    EXPECT_EQ(lines[0].toUtf8(), QByteArray("Connected, but no internet \xE2\x80\x94 Ethernet"));
    EXPECT_EQ(lines[1], QStringLiteral("Interface: Ethernet (eth0)"));
    EXPECT_EQ(lines[2], QStringLiteral("Device IP: 192.0.2.2"));
    EXPECT_EQ(lines[3], QStringLiteral("Public IP: 203.0.113.7"));
    EXPECT_EQ(lines[4], QStringLiteral("Round trip: 25 ms"));
    // Just the prefix is compared; the form of the date and time is left open.
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Checked: ")));
    EXPECT_EQ(lines[6], QStringLiteral("OK   Link: Ethernet (eth0), Wi-Fi (wlan0)"));
    EXPECT_EQ(lines[7], QStringLiteral("FAIL DNS: www.debian.org: failed (12 ms)"));
    EXPECT_EQ(lines[8], QStringLiteral("FAIL HTTPS: no reply"));
    EXPECT_EQ(lines[9], QStringLiteral("FAIL Ethernet (eth0): timed out after 5 s"));
    EXPECT_EQ(lines[10], QStringLiteral("OK   Wi-Fi (wlan0): Internet OK"));

    auto *copy = view.findChild<QPushButton *>(QStringLiteral("copyDetailsButton"));
    // The clipboard and the new label can be read straight after click(). The old label comes back
    // later and has to be waited for; the manual clock is not advanced in this test, so that
    // return must not depend on it.
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), report);
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    EXPECT_TRUE(waitFor([&] { return copy->text() == QStringLiteral("Copy Details"); }));

    // The sample still contains the failed steps, so it is the verdict that takes the step rows
    // away again. The Also row stays, since it tells of another interface.
    status.setInternet(checked(Verdict::online));
    EXPECT_EQ(view.advice(), std::nullopt);
    EXPECT_EQ(row(view, "step.DNS"), QStringLiteral("<none>")) << "no steps when online";
    EXPECT_EQ(row(view, "alsoRow.wlan0"), QStringLiteral("internet OK"));
}

TEST(NetworkDetailsView, WiFiLinesAndAdvicePerVerdict)
{
    ManualClock clock;
    LocalNetworkInfo info;
    NetworkStatus status(info, clock);
    NetworkDetailsView view(status);
    status.setKind(PrimaryNetworkKind::wifi);
    // On Wi-Fi the second line of the report is the network's name, given as hidden while none is
    // known. A name set later reaches both the row and the report without a new check.
    status.setInternet(checked(Verdict::captivePortal));
    EXPECT_EQ(view.advice().value_or(QString()).toUtf8(),
              QByteArray("This network needs a sign-in page \xE2\x80\x94 open a browser to log in."));
    EXPECT_EQ(view.detailsText().split(QLatin1Char('\n'))[1], QStringLiteral("Wi-Fi: (name hidden)"));
    status.setSsid(QStringLiteral("Lobby"));
    EXPECT_EQ(row(view, "wifiRow"), QStringLiteral("Lobby"));
    EXPECT_EQ(view.detailsText().split(QLatin1Char('\n'))[1], QStringLiteral("Wi-Fi: Lobby"));
    status.setInternet(checked(Verdict::dnsFailure));
    EXPECT_EQ(view.advice().value_or(QString()).toUtf8(),
              QByteArray("The internet answers, but names don't resolve \xE2\x80\x94 check the router's DNS."));
    // The kind is still Wi-Fi, so the advice about having no connection would be wrong here.
    status.setInternet(checked(Verdict::offline));
    EXPECT_EQ(view.advice(), std::nullopt) << "an offline verdict with a network gives no advice";
}

TEST(NetworkDetailsView, WhileTheFirstCheckRunsAndAfter)
{
    ManualClock clock;
    LocalNetworkInfo info;
    NetworkStatus status(info, clock); // the default targets
    NetworkDetailsView view(status);
    auto *checkAgain = view.findChild<QPushButton *>(QStringLiteral("checkAgainButton"));
    status.setKind(PrimaryNetworkKind::wiredEthernet);
    status.setInterfaceName(QStringLiteral("eth0"));
    status.setChecking(true, NetworkStatus::CheckVisibility::visible);
    EXPECT_EQ(row(view, "networkSummary").toUtf8(), QByteArray("Checking Ethernet\xE2\x80\xA6"));
    EXPECT_EQ(view.advice(), std::nullopt);
    // The view is never shown, so isVisible() would be false for the label in either case.
    // isVisibleTo() asks whether it would show if the view did.
    EXPECT_FALSE(view.findChild<QLabel *>(QStringLiteral("networkAdvice"))->isVisibleTo(&view));
    EXPECT_FALSE(checkAgain->isEnabled()) << "a check runs";
    EXPECT_EQ(row(view, "interfaceRow"), QStringLiteral("Ethernet (eth0)"));

    // Ending the check turns the button back on, and the advice appears once there is a result to
    // base it on.
    status.setChecking(false, NetworkStatus::CheckVisibility::visible);
    status.setInternet(checked(Verdict::noInternet));
    EXPECT_TRUE(checkAgain->isEnabled());
    EXPECT_EQ(view.advice(), QStringLiteral("Connected to the network, but nothing beyond it answers."));
}
