/*
 * Sets network kinds and check results by hand on a NetworkStatus and reads what
 * NetworkStatusLight makes of them: state, tooltip, accessible name and details popover. The
 * setters take the place of live results, so the expected texts can be listed in a table. Lights
 * given the same status show the same state, and the status starts monitoring when the first of
 * them comes on screen.
 */
#include <QuilTestSupport/WaitFor.h>

#include "Common/NetworkStatusLight.h"

#include <QuilNetKit/NetworkDetailsView.h>

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using State = StatusLight::State;

TEST(NetworkStatusLight, ShowsTheStatusLightOneToOne)
{
    NetworkStatus status; // the default targets
    NetworkStatusLight light(status, 18);
    EXPECT_EQ(light.light()->state(), State::Problem) << "no network before the first snapshot";
    EXPECT_EQ(light.toolTip(), QStringLiteral("Offline"));
    EXPECT_EQ(light.accessibleName(), QStringLiteral("Offline"));
    EXPECT_EQ(light.light()->diameter(), 18);

    struct Step {
        PrimaryNetworkKind kind;
        std::optional<InternetCheckResult::Verdict> verdict;
        State state;
        QString summary;
    };
    const Step steps[] = {
        // The first check: busy, whatever the kind.
        {PrimaryNetworkKind::wifi, std::nullopt, State::Busy, QStringLiteral("Checking Wi-Fi\u2026")},
        {PrimaryNetworkKind::wiredEthernet, std::nullopt, State::Busy, QStringLiteral("Checking Ethernet\u2026")},
        {PrimaryNetworkKind::wifi, InternetCheckResult::Verdict::online, State::Ready, QStringLiteral("Online via Wi-Fi")},
        {PrimaryNetworkKind::wifi, InternetCheckResult::Verdict::noInternet, State::Problem,
         QStringLiteral("Connected, but no internet \u2014 Wi-Fi")},
        {PrimaryNetworkKind::unavailable, std::nullopt, State::Problem, QStringLiteral("Offline")},
    };
    // One status goes through all steps without a reset. That works because each step sets both
    // the kind and the verdict, leaving nothing of the step before.
    for (const Step &step : steps) {
        status.setKind(step.kind);
        // No verdict means no check result yet. With Wi-Fi or Ethernet that reads as Busy, while
        // an unavailable network is Offline whether or not a result exists.
        status.setInternet(step.verdict ? std::optional(InternetCheckResult{*step.verdict, QDateTime::currentDateTime(), {}, {}})
                                        : std::nullopt);
        EXPECT_EQ(light.light()->state(), step.state) << step.summary.toStdString();
        EXPECT_EQ(light.toolTip(), step.summary);
    }
    // With every probe switched off no check runs: the light shows the path alone.
    InternetProbe::Configuration everyProbeOff;
    // With a probe configured, Ethernet without a verdict is Busy, as in the second step. With all
    // four targets empty there is no result to wait for, so the same input gives Ready.
    everyProbeOff.captiveHost.clear();
    everyProbeOff.httpsHost.clear();
    everyProbeOff.directIP.clear();
    everyProbeOff.dnsHost.clear();
    status.setConfiguration(everyProbeOff);
    status.setKind(PrimaryNetworkKind::wiredEthernet);
    EXPECT_EQ(light.light()->state(), State::Ready);
    EXPECT_EQ(light.toolTip(), QStringLiteral("Ethernet"));
    EXPECT_EQ(NetworkStatusLight::lightState(NetworkStatus::Light::busy), State::Busy);
    // An alpha of 115 out of 255 is black at about 45 percent.
    EXPECT_EQ(NetworkStatusLight::style().fill, QColor(0, 0, 0, 115));
    EXPECT_FALSE(NetworkStatusLight::style().shadow);
}

TEST(NetworkStatusLight, TwoLightsAgreeAndStartMonitoringOnce)
{
    NetworkStatus status;
    // The spy is attached before anything is shown, so it catches the first start.
    QSignalSpy started(&status, &NetworkStatus::isStartedChanged);
    QWidget host;
    auto *first = new NetworkStatusLight(status, 22, &host);
    auto *second = new NetworkStatusLight(status, 22, &host);
    second->move(40, 0);
    EXPECT_FALSE(status.isStarted()) << "monitoring starts when a light comes on screen";
    // Showing the parent shows both lights together, so this is where two starts could occur.
    host.show();
    EXPECT_TRUE(status.isStarted());
    status.setKind(PrimaryNetworkKind::wiredEthernet);
    EXPECT_EQ(first->light()->state(), second->light()->state());
    host.hide();
    host.show();
    // One change in total: neither the second light nor the second showing starts the monitoring
    // again, and hiding does not stop it.
    EXPECT_EQ(started.count(), 1);
}

TEST(NetworkStatusLight, AClickOpensTheDetails)
{
    NetworkStatus status;
    NetworkStatusLight light(status, 22);
    light.show();
    EXPECT_FALSE(light.showDetails());
    QTest::mouseClick(&light, Qt::LeftButton, {}, light.rect().center());
    ASSERT_TRUE(light.showDetails());
    EXPECT_TRUE(light.detailsPopover()->findChild<NetworkDetailsView *>());
    // A second tap leaves the one popover open.
    QWidget *popover = light.detailsPopover();
    QTest::mouseClick(&light, Qt::LeftButton, {}, light.rect().center());
    EXPECT_EQ(light.detailsPopover(), popover);
}
