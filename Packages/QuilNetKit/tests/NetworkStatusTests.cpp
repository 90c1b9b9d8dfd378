/*
 * Feeds a NetworkStatus by hand through its setters and checks what it derives from them: the
 * light, the summary line, the symbol name and the change signals. A table of states covers the
 * derived values, each row on a fresh status, while the later tests push a single object through a
 * sequence and count signals as they add up. The remaining tests cover starting twice, the capped
 * event history, the wording and equality of events, and the text form of network kinds.
 */
#include "ProbeServer.h"

#include <QuilNetKit/NetworkStatus.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quil;
using quil::test::everyProbeOff;

namespace {

using Verdict = InternetCheckResult::Verdict;
using Light = NetworkStatus::Light;
using Visibility = NetworkStatus::CheckVisibility;

// Stamps the result with the current time, so two calls with the same verdict can still give
// results that differ in checkedAt.
InternetCheckResult result(Verdict verdict)
{
    InternetCheckResult made;
    made.verdict = verdict;
    made.checkedAt = QDateTime::currentDateTime();
    return made;
}

// One row of the table. The fields from kind to visibility are fed in, and light, summary and
// symbol are what must come out. probesOff is an input too, but sits last with a default so that
// most rows can leave it out.
struct StatusCase {
    const char *name;
    PrimaryNetworkKind kind;
    std::optional<QString> ssid;
    // Left empty, setInternet is not called at all, which stands for a path whose first check has
    // not finished.
    std::optional<Verdict> verdict;
    bool checking;
    Visibility visibility;
    Light light;
    QString summary;
    QString symbol;
    bool probesOff = false;
};


} // namespace

TEST(NetworkStatus, LightSummaryAndSymbolFollowTheState)
{
    const QString lobby = QStringLiteral("Lobby");
    // The Wi-Fi name is shown only when it helps with a problem: on "Lobby", captivePortal gives
    // "Sign-in required (captive portal) — Wi-Fi “Lobby”", but online gives just "Online via
    // Wi-Fi". While busy, the name is left out as well.
    const std::vector<StatusCase> cases{
        {"before the first snapshot", PrimaryNetworkKind::unavailable, {}, {}, false, Visibility::quiet,
         Light::problem, QStringLiteral("Offline"), QStringLiteral("wifi.slash")},
        // The first check, with the targets a new status starts from.
        {"wifi, no result yet", PrimaryNetworkKind::wifi, {}, {}, false, Visibility::quiet,
         Light::busy, QStringLiteral("Checking Wi-Fi\u2026"), QStringLiteral("wifi")},
        {"named wifi, first check running", PrimaryNetworkKind::wifi, lobby, {}, true, Visibility::visible,
         Light::busy, QStringLiteral("Checking Wi-Fi\u2026"), QStringLiteral("wifi")},
        {"ethernet, first check running", PrimaryNetworkKind::wiredEthernet, {}, {}, true, Visibility::visible,
         Light::busy, QStringLiteral("Checking Ethernet\u2026"), QStringLiteral("point.3.connected.trianglepath.dotted")},
        {"cellular, first check settling", PrimaryNetworkKind::cellular, {}, {}, true, Visibility::visible,
         Light::busy, QStringLiteral("Checking Cellular\u2026"), QStringLiteral("antenna.radiowaves.left.and.right")},
        {"other network, first check quiet", PrimaryNetworkKind::other, {}, {}, true, Visibility::quiet,
         Light::busy, QStringLiteral("Checking Other network\u2026"), QStringLiteral("network")},
        {"ethernet without internet", PrimaryNetworkKind::wiredEthernet, {}, Verdict::noInternet, false, Visibility::quiet,
         Light::problem, QStringLiteral("Connected, but no internet \u2014 Ethernet"),
         QStringLiteral("point.3.connected.trianglepath.dotted")},
        {"captive portal on a named wifi", PrimaryNetworkKind::wifi, lobby, Verdict::captivePortal, false, Visibility::quiet,
         Light::problem, QStringLiteral("Sign-in required (captive portal) \u2014 Wi-Fi \u201CLobby\u201D"),
         QStringLiteral("wifi.exclamationmark")},
        {"online on a named wifi", PrimaryNetworkKind::wifi, lobby, Verdict::online, false, Visibility::quiet,
         Light::ready, QStringLiteral("Online via Wi-Fi"), QStringLiteral("wifi")},
        {"online while a visible check runs", PrimaryNetworkKind::wifi, {}, Verdict::online, true, Visibility::visible,
         Light::busy, QStringLiteral("Checking Wi-Fi\u2026"), QStringLiteral("wifi")},
        {"online while a quiet check runs", PrimaryNetworkKind::wifi, {}, Verdict::online, true, Visibility::quiet,
         Light::ready, QStringLiteral("Online via Wi-Fi"), QStringLiteral("wifi")},
        {"offline verdict on cellular", PrimaryNetworkKind::cellular, {}, Verdict::offline, false, Visibility::quiet,
         Light::problem, QStringLiteral("Offline \u2014 Cellular"), QStringLiteral("antenna.radiowaves.left.and.right")},
        {"other network", PrimaryNetworkKind::other, {}, Verdict::dnsFailure, false, Visibility::quiet,
         Light::problem, QStringLiteral("DNS not working \u2014 Other network"), QStringLiteral("network")},
        // A site that switched every probe off gets no check: the path alone.
        {"ethernet with every probe off", PrimaryNetworkKind::wiredEthernet, {}, {}, false, Visibility::quiet,
         Light::ready, QStringLiteral("Ethernet"), QStringLiteral("point.3.connected.trianglepath.dotted"), true},
        {"offline with every probe off", PrimaryNetworkKind::unavailable, {}, {}, false, Visibility::quiet,
         Light::problem, QStringLiteral("Offline"), QStringLiteral("wifi.slash"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        NetworkStatus status;
        // Probes decide what a missing result means. With the default targets, Ethernet without a
        // verdict is busy and reads "Checking Ethernet…"; with every probe off the same input is
        // ready and reads "Ethernet".
        if (c.probesOff)
            status.setConfiguration(everyProbeOff());
        status.setKind(c.kind);
        status.setSsid(c.ssid);
        if (c.verdict)
            status.setInternet(result(*c.verdict));
        // Visibility matters once a verdict exists: online plus a quiet check stays ready, online
        // plus a visible check turns busy. Without a verdict, a connected path is busy either way.
        status.setChecking(c.checking, c.visibility);
        EXPECT_EQ(status.light(), c.light);
        EXPECT_EQ(status.summary(), c.summary);
        EXPECT_EQ(status.symbolName(), c.symbol);
        // Being connected follows the kind alone, so Ethernet with a noInternet verdict still
        // counts as connected although its light shows a problem.
        EXPECT_EQ(status.isConnected(), c.kind != PrimaryNetworkKind::unavailable);
    }
}

TEST(NetworkStatus, DerivedSignalsFireOnlyOnARealChange)
{
    NetworkStatus status;
    // The spies are attached before the first change and never cleared, so each count expected
    // below is a running total.
    QSignalSpy light(&status, &NetworkStatus::lightChanged);
    QSignalSpy summary(&status, &NetworkStatus::summaryChanged);
    QSignalSpy symbol(&status, &NetworkStatus::symbolNameChanged);
    QSignalSpy kind(&status, &NetworkStatus::kindChanged);

    // A new status already has the kind unavailable, so setting it again must not signal.
    status.setKind(PrimaryNetworkKind::unavailable);
    EXPECT_EQ(kind.count(), 0);

    status.setKind(PrimaryNetworkKind::wiredEthernet); // problem → busy, "Offline" → "Checking Ethernet…"
    EXPECT_EQ(kind.count(), 1);
    EXPECT_EQ(light.count(), 1);
    EXPECT_EQ(summary.count(), 1);
    EXPECT_EQ(symbol.count(), 1);

    // A Wi-Fi name on Ethernet while busy changes nothing that is shown.
    status.setSsid(QStringLiteral("Lobby"));
    // The total stays at 1 from the switch to Ethernet.
    EXPECT_EQ(light.count(), 1);
    EXPECT_EQ(summary.count(), 1);

    // The same object is set twice below, so its timestamp matches too and the second call is a
    // true repeat.
    const InternetCheckResult online = result(Verdict::online);
    status.setInternet(online);
    EXPECT_EQ(status.light(), Light::ready);
    // The second change is busy to ready, after problem to busy.
    EXPECT_EQ(light.count(), 2);
    // Created after the first setInternet, so it sees only the repeated call.
    QSignalSpy internet(&status, &NetworkStatus::internetChanged);
    status.setInternet(online);
    EXPECT_EQ(internet.count(), 0);

    // A quiet recheck leaves the light alone; a visible one turns it busy.
    status.setChecking(true, Visibility::quiet);
    EXPECT_EQ(light.count(), 2);
    status.setChecking(true, Visibility::visible);
    EXPECT_EQ(light.count(), 3);
    EXPECT_EQ(status.light(), Light::busy);
    status.setChecking(false, Visibility::visible);
    // Ending the check uncovers the online verdict, which was kept while the check ran, so no new
    // result is needed to get back to ready.
    EXPECT_EQ(status.light(), Light::ready);
}

TEST(NetworkStatus, StartsOnce)
{
    NetworkStatus status;
    QSignalSpy started(&status, &NetworkStatus::isStartedChanged);
    // The second call must leave the status started without announcing it again, hence a single
    // isStartedChanged.
    status.start();
    status.start();
    EXPECT_TRUE(status.isStarted());
    EXPECT_EQ(started.count(), 1);
}

TEST(NetworkStatus, RecordsEventsNewestFirstKeepingFifty)
{
    NetworkStatus status;
    QSignalSpy changes(&status, &NetworkStatus::didChange);
    QSignalSpy records(&status, &NetworkStatus::eventRecorded);
    // Qt defines emit as an empty macro by default, so a method of this name can be called only
    // where that macro is switched off.
    status.emit(NetworkEvent::online(PrimaryNetworkKind::wifi));
    // One online event plus 49 offline events fill the history to exactly 50, which leaves the
    // online event in the last place as the next to go.
    for (int i = 0; i < 49; ++i)
        status.emit(NetworkEvent::offline());
    ASSERT_EQ(status.recentEvents().size(), 50);
    EXPECT_EQ(status.recentEvents().last().event, NetworkEvent::online(PrimaryNetworkKind::wifi));

    const NetworkEvent lost = NetworkEvent::internetLost(Verdict::dnsFailure);
    // The 51st event enters at the front and pushes the online event out, so the last entry is now
    // an offline one.
    status.emit(lost);
    const auto events = status.recentEvents();
    ASSERT_EQ(events.size(), 50);
    EXPECT_EQ(events.first().event, lost);
    EXPECT_EQ(events.last().event, NetworkEvent::offline()); // the oldest went
    EXPECT_NE(events[0].id, events[1].id);

    // Signals are not capped like the history: 51 events were emitted, so both signals fired 51
    // times while 50 records remain.
    ASSERT_EQ(changes.count(), 51);
    EXPECT_EQ(changes.last().at(0).value<NetworkEvent>(), lost);
    ASSERT_EQ(records.count(), 51);
    // The signal carries the same record that is stored at the front of the history.
    EXPECT_EQ(records.last().at(0).value<NetworkEventRecord>(), events.first());
}

TEST(NetworkStatus, EventDescriptions)
{
    // An unknown old name is written as a bare question mark without quotes, while known names are
    // quoted. A lost connection reuses the verdict's own wording after "Internet lost: ".
    const std::vector<std::pair<NetworkEvent, QString>> cases{
        {NetworkEvent::online(PrimaryNetworkKind::wifi), QStringLiteral("Connected via Wi-Fi")},
        {NetworkEvent::switched(PrimaryNetworkKind::wifi, PrimaryNetworkKind::wiredEthernet),
         QStringLiteral("Switched Wi-Fi \u2192 Ethernet")},
        {NetworkEvent::ssidChanged(QStringLiteral("Lobby"), QStringLiteral("Studio")),
         QStringLiteral("Wi-Fi changed \u201CLobby\u201D \u2192 \u201CStudio\u201D")},
        {NetworkEvent::ssidChanged(std::nullopt, QStringLiteral("Studio")),
         QStringLiteral("Wi-Fi changed ? \u2192 \u201CStudio\u201D")},
        {NetworkEvent::internetVerified(PrimaryNetworkKind::cellular), QStringLiteral("Internet OK via Cellular")},
        {NetworkEvent::internetLost(Verdict::captivePortal),
         QStringLiteral("Internet lost: Sign-in required (captive portal)")},
        {NetworkEvent::offline(), QStringLiteral("Offline")},
    };
    for (const auto &[event, text] : cases)
        EXPECT_EQ(event.description(), text);
    EXPECT_NE(NetworkEvent::online(PrimaryNetworkKind::wifi), NetworkEvent::online(PrimaryNetworkKind::cellular));
    // No name and an empty name are different values, so an event that goes from one to the other
    // must not equal one that starts with the empty name.
    EXPECT_NE(NetworkEvent::ssidChanged(std::nullopt, QString()), NetworkEvent::ssidChanged(QString(), QString()));
}

TEST(NetworkStatus, KindRawValuesRoundTrip)
{
    for (auto kind : {PrimaryNetworkKind::wifi, PrimaryNetworkKind::cellular, PrimaryNetworkKind::wiredEthernet,
                      PrimaryNetworkKind::other, PrimaryNetworkKind::unavailable})
        EXPECT_EQ(primaryNetworkKindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(PrimaryNetworkKind::wiredEthernet), QStringLiteral("wiredEthernet"));
    // The lookup is exact about case, and unknown text gives an empty result instead of falling
    // back to some kind.
    EXPECT_FALSE(primaryNetworkKindFromRawValue(QStringLiteral("Wifi")));
}
