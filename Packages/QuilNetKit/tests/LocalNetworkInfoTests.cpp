/*
 * Checks how a network path and a list of interface addresses become the snapshot that names the
 * current network. The steps are tested apart with handmade data: primaryKind() reduces a path to
 * a kind, gather() picks an interface and its addresses from the entries and the default route,
 * and merge() joins that pick, the Wi-Fi name and the earlier snapshot. The closing test starts a
 * real LocalNetworkInfo, so it compares the parts with each other instead of with fixed values.
 */
#include <QuilNetKit/LocalNetworkInfo.h>

#include <QuilPlatform/PathMonitor.h>
#include <QuilTestSupport/WaitFor.h>

#include <gtest/gtest.h>

#include <net/if.h>
#include <sys/socket.h>

using namespace quil;
using namespace quil::test;
using Type = NetworkInterface::Type;
using Entry = InterfaceAddresses::Entry;

namespace {

// A usable link carries both flags: gather() leaves out the eth0 entry below that has IFF_UP
// without IFF_RUNNING.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

// An empty available list means the same as the used one, so path(true, {kWired}) offers eth0 in
// both. A path that uses nothing but still has links must therefore name them, as path(true, {},
// {kLoop}) does.
NetworkPath path(bool satisfied, QList<NetworkInterface> used, QList<NetworkInterface> available = {})
{
    NetworkPath made;
    made.status = satisfied ? NetworkPath::Status::satisfied : NetworkPath::Status::unsatisfied;
    made.usedInterfaces = used;
    made.availableInterfaces = available.isEmpty() ? used : available;
    return made;
}

const NetworkInterface kWifi{QStringLiteral("wlan0"), Type::wifi, 3};
const NetworkInterface kWired{QStringLiteral("eth0"), Type::wiredEthernet, 2};
const NetworkInterface kTunnel{QStringLiteral("tun0"), Type::other, 7};
const NetworkInterface kLoop{QStringLiteral("lo"), Type::loopback, 1};

// Passed to merge() as its type lookup. wwan0 starts with neither wl, eth nor en, so it comes out
// as other here; the cellular kind expected for it further down has to come from merge() itself.
Type typeByName(const QString &name)
{
    if (name.startsWith(QLatin1String("wl")))
        return Type::wifi;
    if (name.startsWith(QLatin1String("eth")) || name.startsWith(QLatin1String("en")))
        return Type::wiredEthernet;
    return Type::other;
}

} // namespace

TEST(LocalNetworkInfo, TitlesAndSymbolsAreExact)
{
    struct Row {
        PrimaryNetworkKind kind;
        std::optional<QString> ssid;
        const char *title;
        const char *symbol;
        bool nameMissing;
    };
    // The literal is split before Fi because F is a hex digit: joined, \x91F would be read as one
    // escape too large for a char. The bytes are the UTF-8 form of the non-breaking hyphen. A name
    // that is present but null counts as missing just like nullopt, while the Ethernet row shows
    // that a stray Wi-Fi name does not change its title.
    const Row rows[] = {
        {PrimaryNetworkKind::wifi, QStringLiteral("Lobby"), "Wi\xE2\x80\x91" "Fi: Lobby", "wifi", false},
        {PrimaryNetworkKind::wifi, QString(), "Wi\xE2\x80\x91" "Fi (name needs Location)", "wifi", true},
        {PrimaryNetworkKind::wifi, std::nullopt, "Wi\xE2\x80\x91" "Fi (name needs Location)", "wifi", true},
        {PrimaryNetworkKind::cellular, std::nullopt, "Cellular", "antenna.radiowaves.left.and.right", false},
        {PrimaryNetworkKind::wiredEthernet, QStringLiteral("Lobby"), "Ethernet", "point.3.connected.trianglepath.dotted", false},
        {PrimaryNetworkKind::other, std::nullopt, "Other network", "network", false},
        {PrimaryNetworkKind::unavailable, std::nullopt, "Offline", "wifi.slash", false},
    };
    for (const Row &row : rows) {
        LocalNetworkSnapshot snapshot;
        snapshot.primaryKind = row.kind;
        snapshot.ssid = row.ssid;
        EXPECT_EQ(snapshot.displayTitle().toUtf8(), QByteArray(row.title));
        EXPECT_EQ(snapshot.symbolName(), QString::fromUtf8(row.symbol));
        EXPECT_EQ(snapshot.wifiNameMissing(), row.nameMissing);
    }
    EXPECT_EQ(LocalNetworkSnapshot::empty().displayTitle(), QStringLiteral("Offline"));

    using Status = LocalNetworkInfo::AuthorizationStatus;
    const std::pair<Status, const char *> texts[] = {{Status::notDetermined, "not determined"}, {Status::restricted, "restricted"},
                                                     {Status::denied, "denied"}, {Status::authorizedAlways, "always"},
                                                     {Status::authorizedWhenInUse, "when in use"}};
    for (const auto &[status, text] : texts)
        EXPECT_EQ(LocalNetworkInfo::authorizationText(status), QString::fromUtf8(text));

    // Linux asks for no location permission: access is granted, and Wi-Fi without a name says just "Wi‑Fi".
    LocalNetworkInfo info;
    EXPECT_TRUE(info.isLocationAuthorized());
    EXPECT_FALSE(info.canRequestWiFiAccess());
    EXPECT_EQ(await(info.requestWiFiAccess()), Status::authorizedAlways);
}

// The kind follows a ranking and not the order of the used list: with eth0 listed first, Wi-Fi and
// cellular still win over it. A path that is not satisfied is unavailable even when it lists a
// used interface.
TEST(LocalNetworkInfo, KindOfAPath)
{
    const NetworkInterface cellular{QStringLiteral("wwan0"), Type::cellular, 5};
    EXPECT_EQ(LocalNetworkInfo::primaryKind(path(false, {kWifi})), PrimaryNetworkKind::unavailable);
    EXPECT_EQ(LocalNetworkInfo::primaryKind(path(true, {kWired, kWifi})), PrimaryNetworkKind::wifi);
    EXPECT_EQ(LocalNetworkInfo::primaryKind(path(true, {kWired, cellular})), PrimaryNetworkKind::cellular);
    EXPECT_EQ(LocalNetworkInfo::primaryKind(path(true, {kWired})), PrimaryNetworkKind::wiredEthernet);
    // A tunnel counts as a network, but loopback does not: a satisfied path that uses nothing and
    // has just lo available is still unavailable.
    EXPECT_EQ(LocalNetworkInfo::primaryKind(path(true, {kTunnel}, {kTunnel, kLoop})), PrimaryNetworkKind::other);
    EXPECT_EQ(LocalNetworkInfo::primaryKind(path(true, {}, {kLoop})), PrimaryNetworkKind::unavailable);
}

TEST(LocalNetworkInfo, ChoosesThePrimaryInterfaceByTheNameRules)
{
    const auto v4 = [](const char *name, const char *address, unsigned flags = kUp) {
        return Entry{QString::fromUtf8(name), AF_INET, QString::fromUtf8(address), flags};
    };
    const auto v6 = [](const char *name, const char *address) {
        return Entry{QString::fromUtf8(name), AF_INET6, QString::fromUtf8(address), kUp};
    };
    struct Row {
        const char *name;
        QList<Entry> entries;
        std::optional<QString> route;
        std::optional<QString> chosen;
    };
    // The order of the entries matters. In the second row tun0 comes first but has no Ethernet or
    // Wi-Fi name, so wlan0 is taken, ahead of the eth0 that follows it. The route decides only if
    // its interface has an IPv4 address: wg0 has IPv6 alone, so the choice falls back to eth0.
    // With no usable IPv4 entry nothing is chosen.
    const Row rows[] = {
        {"the default route's interface first", {v4("eth1", "10.0.0.2"), v4("eth0", "10.0.1.2")}, QStringLiteral("eth0"), QStringLiteral("eth0")},
        {"else the first Ethernet or Wi-Fi name", {v4("tun0", "10.8.0.2"), v4("wlan0", "10.0.0.2"), v4("eth0", "10.0.1.2")}, std::nullopt, QStringLiteral("wlan0")},
        {"before mobile broadband", {v4("wwan0", "10.9.0.2"), v4("enp3s0", "10.0.0.2")}, std::nullopt, QStringLiteral("enp3s0")},
        {"mobile broadband before others", {v4("tun0", "10.8.0.2"), v4("wwan0", "10.9.0.2")}, std::nullopt, QStringLiteral("wwan0")},
        {"a tunnel alone", {v4("tun0", "10.8.0.2")}, std::nullopt, QStringLiteral("tun0")},
        {"a route interface without IPv4 is passed over", {v4("eth0", "10.0.1.2"), v6("wg0", "fd00::2")}, QStringLiteral("wg0"), QStringLiteral("eth0")},
        {"IPv6 only", {v6("eth0", "fd00::2")}, std::nullopt, std::nullopt},
        {"loopback and down links left out", {v4("lo", "127.0.0.1", kUp | IFF_LOOPBACK), v4("eth0", "10.0.1.2", IFF_UP)}, std::nullopt, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto gathered = LocalNetworkInfo::gather(row.entries, row.route);
        EXPECT_EQ(gathered.interface, row.chosen);
    }

    // The maps hold one address per interface name, so the two IPv4 entries of eth0 leave a single
    // one in allIPv4. The link-local fe80::1 keeps its scope suffix and wins over fd00::2 by
    // coming first. wg0 is not the chosen interface, yet its address is still listed in allIPv6.
    const auto gathered = LocalNetworkInfo::gather(
        {v4("eth0", "10.0.1.2"), v4("eth0", "10.0.1.3"), v6("eth0", "fe80::1%eth0"), v6("eth0", "fd00::2"), v6("wg0", "fd01::2")},
        std::nullopt);
    EXPECT_EQ(gathered.ipv4, QStringLiteral("10.0.1.2")) << "the first address of a family wins";
    EXPECT_EQ(gathered.ipv6, QStringLiteral("fe80::1%eth0"));
    EXPECT_EQ(gathered.allIPv6.value(QStringLiteral("wg0")), QStringLiteral("fd01::2"));
    EXPECT_EQ(gathered.allIPv4.size(), 1);
}

TEST(LocalNetworkInfo, MergesByTheKindThePathGave)
{
    LocalNetworkInfo::Gathered wired;
    wired.interface = QStringLiteral("eth0");
    wired.ipv4 = QStringLiteral("192.0.2.2");
    wired.allIPv4 = {{QStringLiteral("eth0"), QStringLiteral("192.0.2.2")}};
    // The kind stays at its default, which stands for a path not yet heard from. The flag is set
    // to show that merge() carries it over from the earlier snapshot.
    LocalNetworkSnapshot unknown;
    unknown.isExpensive = true;

    // The path has not spoken yet: the interface's own kind decides; a wired link is never called Wi-Fi.
    auto merged = LocalNetworkInfo::merge(unknown, wired, QStringLiteral("Lobby"), std::nullopt, typeByName);
    EXPECT_EQ(merged.primaryKind, PrimaryNetworkKind::wiredEthernet);
    EXPECT_EQ(merged.interface, QStringLiteral("eth0"));
    EXPECT_TRUE(merged.isExpensive) << "only path updates change the flags";

    // Just the interface name differs in these copies. The address has to stay, because a pick
    // without a usable one is emptied instead of given a kind, as the link-local case below shows.
    LocalNetworkInfo::Gathered wireless = wired;
    wireless.interface = QStringLiteral("wlan0");
    EXPECT_EQ(LocalNetworkInfo::merge(unknown, wireless, std::nullopt, std::nullopt, typeByName).primaryKind, PrimaryNetworkKind::wifi);
    LocalNetworkInfo::Gathered mobile = wired;
    mobile.interface = QStringLiteral("wwan0");
    EXPECT_EQ(LocalNetworkInfo::merge(unknown, mobile, std::nullopt, std::nullopt, typeByName).primaryKind, PrimaryNetworkKind::cellular);

    // A 169.254 address is self-assigned and does not count as a network. What the pick brought is
    // dropped, interface and address maps included, and just the flag from the earlier snapshot is
    // left.
    LocalNetworkInfo::Gathered linkLocal = wired;
    linkLocal.ipv4 = QStringLiteral("169.254.3.4");
    merged = LocalNetworkInfo::merge(unknown, linkLocal, QStringLiteral("Lobby"), QStringLiteral("aa:bb"), typeByName);
    LocalNetworkSnapshot emptied;
    emptied.isExpensive = true;
    EXPECT_EQ(merged, emptied) << "the Wi-Fi name goes too";

    // Here the sources disagree: the path says wired, the pick is wlan0. The Wi-Fi name is stored
    // all the same, but the title does not use it, since the kind is not Wi-Fi.
    LocalNetworkSnapshot onWired;
    onWired.primaryKind = PrimaryNetworkKind::wiredEthernet;
    merged = LocalNetworkInfo::merge(onWired, wireless, QStringLiteral("Lobby"), QStringLiteral("aa:bb"), typeByName);
    EXPECT_EQ(merged.primaryKind, PrimaryNetworkKind::wiredEthernet) << "the path's kind stays";
    EXPECT_EQ(merged.ssid, QStringLiteral("Lobby"));
    EXPECT_EQ(merged.displayTitle(), QStringLiteral("Ethernet"));
}

TEST(LocalNetworkInfo, ReadsThisMachinesPathAndAddresses)
{
    // Read before the monitor starts, so that it can serve as the yardstick for the wait below.
    const NetworkPath machine = PathMonitor::currentPath();
    bool loopbackSeen = false;
    for (const NetworkInterface &interface : machine.availableInterfaces)
        loopbackSeen = loopbackSeen || interface.type == Type::loopback;
    EXPECT_TRUE(loopbackSeen) << "the loopback link is up in every test environment";

    LocalNetworkInfo info;
    info.start();
    // The monitor's first update comes at once; the snapshot then follows the machine.
    if (machine.isSatisfied())
        ASSERT_TRUE(waitFor([&] { return info.snapshot().primaryKind == LocalNetworkInfo::primaryKind(machine); }, 20s));
    // refresh() returns the same state that it leaves in snapshot(), so the two must be equal. The
    // test also holds on a machine without a network: with no interface chosen the last check is
    // skipped, and otherwise ipv4 must be that interface's entry in allIPv4.
    const LocalNetworkSnapshot snapshot = await(info.refresh());
    EXPECT_EQ(snapshot, info.snapshot());
    EXPECT_FALSE(snapshot.allIPv4.contains(QStringLiteral("lo")));
    if (snapshot.interface)
        EXPECT_EQ(snapshot.ipv4, snapshot.allIPv4.value(*snapshot.interface));
}
