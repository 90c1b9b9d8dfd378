/*
 * Tests the build information widgets: the summary row, the sheet it opens, the view with its
 * profile, signing and device sections, and the device list with its sorting and copied report.
 * Fixtures come from signing(), which assembles a SigningInfo in memory, and from thisBuild(),
 * which describes the running binary. Time is held at kNow, through a ManualClock or as a plain
 * argument, so day counts and click gaps are exact. Widgets are looked up by object name, which
 * makes those names part of what the tests fix in place.
 */
#include <QuilBuildInfoKit/BuildInfoRow.h>
#include <QuilBuildInfoKit/BuildInfoSheet.h>
#include <QuilBuildInfoKit/BuildInfoView.h>
#include <QuilBuildInfoKit/DeviceListSection.h>
#include <QuilCore/BuildStamp.h>
#include <QuilCore/Bundle.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Expected dates and day counts below are worked out from this moment: 45 days after January 15,
// 2026 is March 1, 2026.
const QDateTime kNow(QDate(2026, 1, 15), QTime(10, 0));

const QString kIPhone = QStringLiteral("00008015-000000000000AAAA");   // A11, iPhone
const QString kIPad = QStringLiteral("00008027-000000000000BBBB");     // A12X/A12Z, iPad
const QString kEither = QStringLiteral("00008110-000000000000CCCC");   // A15, iPhone/iPad
const QString kMac = QStringLiteral("00008103-000000000000DDDD");      // M1, iPad/Mac
// The 40-digit form without a dash has no chip ID to read, so it appears as "Legacy UDID" with a
// dash for its prefix. Its lower-case digits also show that tails are put in upper case: the
// report prints 123EEEE.
const QString kLegacy = QStringLiteral("0123456789abcdef0123456789abcdef0123eeee");

// The defaults describe an ad hoc profile whose App ID prefix equals its team. Passing nullopt for
// the expiry, App ID or team leaves that field unset; an empty device list without allDevices
// gives an App Store profile.
SigningInfo signing(QStringList udids, std::optional<int> expiresInDays = 45, bool allDevices = false,
                    std::optional<QString> appID = QStringLiteral("AB12CD34EF.org.quil.QuilVideo"),
                    std::optional<QString> team = QStringLiteral("AB12CD34EF"))
{
    SigningInfo info;
    info.profile.name = QStringLiteral("QuilVideo Profile");
    info.profile.teamName = QStringLiteral("Quil Studios");
    // The expiry is at 08:00, earlier in the day than kNow at 10:00, so the expected texts hold
    // only if calendar days are counted. With 0 days the time has already passed, yet the text
    // must be "expires today"; with 45 days fewer than 45 full days remain.
    if (expiresInDays)
        info.profile.expirationDate = QDateTime(kNow.date().addDays(*expiresInDays), QTime(8, 0));
    for (const QString &udid : udids)
        info.profile.devices.append(ProvisionedDevice{udid});
    info.profile.provisionsAllDevices = allDevices;
    info.grantedApplicationIdentifier = std::move(appID);
    info.teamID = std::move(team);
    info.bundleIdentifier = QStringLiteral("org.quil.QuilVideo");
    return info;
}

// The commit hash provider is set through a static function and so is shared by the whole process.
// It is installed just for this call and cleared again so that it does not carry over into other
// tests.
AppVersionInfo thisBuild()
{
    AppVersionInfo::setCommitHashProvider(&BuildStamp::commitHash);
    AppVersionInfo info = AppVersionInfo::makeCurrent(Bundle::main());
    AppVersionInfo::setCommitHashProvider({});
    return info;
}

QString text(const QWidget *root, const char *name)
{
    const auto *label = root->findChild<QLabel *>(QString::fromUtf8(name));
    // A missing label gives a marker text instead of a null dereference, so the failed comparison
    // names the widget. It also lets a comparison with an empty string prove that the label exists
    // and is empty.
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
}

// The label must exist, since the result of the lookup is used directly.
QColor textColor(const QWidget *root, const char *name)
{
    return root->findChild<QLabel *>(QString::fromUtf8(name))->palette().color(QPalette::WindowText);
}

bool shown(const QWidget *root, const char *name)
{
    const auto *widget = root->findChild<QWidget *>(QString::fromUtf8(name));
    // isVisibleTo asks whether the widget would be visible if root were shown, so it works for
    // views that are not on screen. A missing widget counts as not shown.
    return widget && widget->isVisibleTo(root);
}

// Four characters are enough to tell the fixture devices apart, and they keep the expected lists
// short.
QStringList tails(const QList<ProvisionedDevice> &devices)
{
    QStringList result;
    for (const ProvisionedDevice &device : devices)
        result.append(device.tail(4));
    return result;
}

} // namespace

// Covers the row with nothing to show: it hides itself and creates no labels, and a request to
// open the details has no effect.
TEST(BuildInfoRow, WithoutSigningInformationShowsNothing)
{
    ManualClock clock(kNow);
    QWidget host;
    auto *row = new BuildInfoRow(std::nullopt, clock, &host);
    host.show();
    EXPECT_FALSE(row->isVisible());
    EXPECT_EQ(row->findChild<QLabel *>(), nullptr);
    row->openDetails();
    EXPECT_FALSE(row->showDetails());
    // The running build carries no profile, so the default row is hidden too.
    auto *current = new BuildInfoRow(&host);
    EXPECT_FALSE(current->isVisible());
}

// Each case pairs a signing state with its two texts. The warning sign appears only when both
// prefix and team are known and differ, so "no team" has none in spite of its foreign prefix. In
// "enterprise" the flag for all devices outweighs the listed device, and a missing expiry drops
// the separator along with the day count.
TEST(BuildInfoRow, LabelAndSummaryTexts)
{
    struct Case { const char *name; SigningInfo info; const char *label; const char *summary; };
    const Case cases[] = {
        {"adHoc", signing({kIPhone, kIPad, kLegacy}), "AdHoc Devices", "3 \u00B7 45 days left"},
        {"appStore", signing({}, 45), "Provisioning", "App Store / TestFlight \u00B7 45 days left"},
        {"enterprise", signing({kIPhone}, 0, true), "Provisioning", "Enterprise \u00B7 expires today"},
        {"no expiry", signing({kIPhone}, std::nullopt), "AdHoc Devices", "1"},
        {"other team", signing({kIPhone}, -2, false, QStringLiteral("ZZ99.org.x")), "AdHoc Devices",
         "\u26A0\uFE0F 1 \u00B7 expired 2 days ago"},
        {"other team, no expiry", signing({kIPhone}, std::nullopt, false, QStringLiteral("ZZ99.org.x")),
         "AdHoc Devices", "\u26A0\uFE0F 1"},
        {"no team", signing({kIPhone}, 1, false, QStringLiteral("ZZ99.org.x"), std::nullopt), "AdHoc Devices",
         "1 \u00B7 1 day left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildInfoRow::labelText(c.info), QString::fromUtf8(c.label));
        EXPECT_EQ(BuildInfoRow::summaryText(c.info, kNow), QString::fromUtf8(c.summary));
    }
    // The same devices count as a development profile once getTaskAllow is set.
    SigningInfo development = signing({kIPhone});
    development.profile.getTaskAllow = true;
    EXPECT_EQ(BuildInfoRow::labelText(development), QStringLiteral("Development Devices"));
}

// The cases sit on both sides of each limit: 13 days is still red and 14 is orange, 59 is still
// orange and 60 is back to the secondary colour. Expired is red, and no expiry is secondary.
TEST(BuildInfoRow, SummaryColourFollowsTheExpiry)
{
    ManualClock clock(kNow);
    QWidget host;
    const QRgb red = QColor(0xd7, 0x00, 0x15).rgb();
    const QRgb orange = QColor(0xf0, 0x8c, 0x00).rgb();
    enum class Tone { Secondary, Orange, Red };
    struct Case { std::optional<int> days; Tone tone; };
    const Case cases[] = {{std::nullopt, Tone::Secondary}, {-1, Tone::Red},     {13, Tone::Red},
                          {14, Tone::Orange},              {59, Tone::Orange}, {60, Tone::Secondary}};
    for (const Case &c : cases) {
        // -999 merely labels the case without an expiry in the trace output.
        SCOPED_TRACE(c.days.value_or(-999));
        BuildInfoRow row(signing({kIPhone}, c.days), clock, &host);
        // Gives the summary label room to be laid out before it is grabbed as an image.
        row.resize(400, 40);
        // Rendered, not just set: a palette can be overridden by a parent's style.
        const QImage image = row.findChild<QLabel *>(QStringLiteral("buildInfoRowSummary"))->grab().toImage();
        int redPixels = 0;
        int orangePixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Adds 1 for each pixel that matches exactly. Blended pixels at the edges of the
                // glyphs do not match, so the checks below ask for more than 5 hits rather than a
                // precise number.
                redPixels += image.pixel(x, y) == red;
                orangePixels += image.pixel(x, y) == orange;
            }
        }
        EXPECT_EQ(redPixels > 5, c.tone == Tone::Red);
        EXPECT_EQ(orangePixels > 5, c.tone == Tone::Orange);
        // The secondary colour comes from the palette rather than from a fixed value, so it is
        // compared with the host's placeholder colour instead of being counted in pixels.
        if (c.tone == Tone::Secondary) {
            EXPECT_EQ(row.findChild<QLabel *>(QStringLiteral("buildInfoRowSummary"))->palette().color(QPalette::WindowText),
                      host.palette().color(QPalette::PlaceholderText));
        }
    }
}

// Follows one sheet from the click on the row to the Done button, then opens a second one to prove
// that revealed devices do not carry over.
TEST(BuildInfoRow, ClickOpensAFreshSheetAndDoneClosesIt)
{
    ManualClock clock(kNow);
    QWidget host;
    auto *row = new BuildInfoRow(signing({kIPhone, kIPad}), clock, &host);
    host.show();
    ASSERT_TRUE(row->isVisible());
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(row->showDetails());
    auto *sheet = row->findChild<BuildInfoSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Build & Signing"));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet->minimumWidth(), 560);
    EXPECT_GE(sheet->minimumHeight(), 520);
    EXPECT_FALSE(sheet->view()->showDevices());
    // Reveals the device list in this first sheet, so that the check on the second sheet has a
    // state that could leak.
    for (int i = 0; i < 7; ++i)
        sheet->view()->tapTotal();
    EXPECT_TRUE(sheet->view()->showDevices());

    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("doneButton")), Qt::LeftButton);
    EXPECT_FALSE(row->showDetails());
    // The sheet may still exist right after the click, so the test polls until it is gone.
    // Otherwise the lookup after reopening could find the old sheet, whose devices are revealed.
    EXPECT_TRUE(test::waitFor([&] { return row->findChild<BuildInfoSheet *>() == nullptr; }));

    row->openDetails();
    ASSERT_TRUE(row->showDetails());
    EXPECT_FALSE(row->findChild<BuildInfoSheet *>()->view()->showDevices());
}

// Without signing information the sheet still shows version, build, commit and toolchain, calls
// the channel "Unsigned" and leaves out the profile and signing sections.
TEST(BuildInfoSheet, ShowsTheVersionBuildAndCommitOfThisBinary)
{
    ManualClock clock(kNow);
    const AppVersionInfo version = thisBuild();
    BuildInfoSheet sheet(std::nullopt, version, clock, nullptr);
    EXPECT_EQ(text(&sheet, "versionValue"), BuildStamp::version());
    EXPECT_EQ(text(&sheet, "buildValue"), BuildStamp::buildNumber());
    // A build stamp without a commit holds the word "unknown", which the sheet must show as a
    // dash.
    const QString commit = BuildStamp::commitHash() == QLatin1String("unknown") ? QStringLiteral("\u2014")
                                                                                 : BuildStamp::commitHash();
    EXPECT_EQ(text(&sheet, "commitValue"), commit);
    EXPECT_EQ(text(&sheet, "channelValue"), QStringLiteral("Unsigned"));
    EXPECT_EQ(text(&sheet, "toolchainValue"), version.toolchainLine());
    EXPECT_TRUE(shown(&sheet, "noProfileFooter"));
    EXPECT_EQ(sheet.findChild<QGroupBox *>(QStringLiteral("profileSection")), nullptr);
    EXPECT_EQ(sheet.findChild<QGroupBox *>(QStringLiteral("signingSection")), nullptr);
}

// Covers a complete profile whose prefix matches its team: each value is filled in, the check mark
// is shown, and neither footer with a warning or a missing-profile note is created.
TEST(BuildInfoView, ProfileAndSigningSections)
{
    ManualClock clock(kNow);
    SigningInfo info = signing({kIPhone}, 45);
    info.profile.creationDate = QDateTime(QDate(2025, 2, 1), QTime(12, 0));
    info.keychainAccessGroups = {QStringLiteral("AB12CD34EF.one"), QStringLiteral("AB12CD34EF.two")};
    BuildInfoView view(info, thisBuild(), clock);
    EXPECT_EQ(text(&view, "typeValue"), QStringLiteral("AdHoc"));
    // 45 days after January 15: 16 days lead to January 31, 28 more to February 28, and the last
    // one to March 1.
    EXPECT_EQ(text(&view, "expiresValue"), QStringLiteral("Mar 1, 2026"));
    EXPECT_EQ(text(&view, "expiryCaption"), QStringLiteral("45 days left"));
    EXPECT_EQ(text(&view, "createdValue"), QStringLiteral("Feb 1, 2025"));
    EXPECT_EQ(text(&view, "teamValue"), QStringLiteral("Quil Studios (AB12CD34EF)"));
    EXPECT_EQ(text(&view, "profileFooter"), QStringLiteral("QuilVideo Profile"));
    EXPECT_EQ(text(&view, "appIDValue"), QStringLiteral("AB12CD34EF.org.quil.QuilVideo"));
    EXPECT_EQ(text(&view, "appIDPrefixValue"), QStringLiteral("AB12CD34EF \u2014 matches team"));
    EXPECT_EQ(textColor(&view, "appIDPrefixValue"), QColor(0x24, 0x8a, 0x3d));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("appIDPrefixIcon"))->property("symbolName"),
              QStringLiteral("checkmark.circle.fill"));
    // The separate row for the profile's own App ID belongs to wildcard identifiers; this one is
    // exact, so the effective value above already says it all.
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("profileAppIDValue")), nullptr);
    EXPECT_EQ(text(&view, "keychainGroupsValue"), QStringLiteral("AB12CD34EF.one\nAB12CD34EF.two"));
    EXPECT_EQ(text(&view, "debuggableValue"), QStringLiteral("No"));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("signingFooter")), nullptr);
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("noProfileFooter")), nullptr);
}

// Two profiles at the edges: the first has a wildcard App ID under a foreign prefix with no dates
// or team name, the second has no team to compare with.
TEST(BuildInfoView, SigningEdgeCases)
{
    ManualClock clock(kNow);
    {
        // The wildcard separates two values that are otherwise the same: the effective identifier,
        // filled in from the bundle identifier, and the granted one, shown with its asterisk.
        SigningInfo info = signing({}, std::nullopt, false, QStringLiteral("ZZ99.*"));
        info.profile.teamName.reset();
        info.profile.getTaskAllow = true;
        BuildInfoView view(info, thisBuild(), clock);
        EXPECT_EQ(text(&view, "expiresValue"), QStringLiteral("\u2014"));
        // Because text() returns a marker for a missing label, this proves that the caption exists
        // and is empty. The creation date below is different: its label is not created at all.
        EXPECT_EQ(text(&view, "expiryCaption"), QString());
        EXPECT_EQ(textColor(&view, "expiresValue"), view.palette().color(QPalette::PlaceholderText));
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("createdValue")), nullptr);
        // Without a team name the identifier stands alone but keeps its parentheses.
        EXPECT_EQ(text(&view, "teamValue"), QStringLiteral("(AB12CD34EF)"));
        EXPECT_EQ(text(&view, "appIDValue"), QStringLiteral("ZZ99.org.quil.QuilVideo"));
        EXPECT_EQ(text(&view, "appIDPrefixValue"), QStringLiteral("ZZ99 \u2260 team AB12CD34EF"));
        EXPECT_EQ(textColor(&view, "appIDPrefixValue"), QColor(0xf0, 0x8c, 0x00));
        EXPECT_EQ(text(&view, "profileAppIDValue"), QStringLiteral("ZZ99.* (wildcard)"));
        EXPECT_EQ(text(&view, "keychainGroupsValue"), QStringLiteral("none"));
        EXPECT_EQ(text(&view, "debuggableValue"), QStringLiteral("Yes (development build)"));
        EXPECT_TRUE(view.findChild<QLabel *>(QStringLiteral("signingFooter"))->text().startsWith(
            QStringLiteral("This build is signed with a different App ID prefix")));
        // No devices: no Devices section, so the reveal is unreachable.
        EXPECT_EQ(view.findChild<QGroupBox *>(QStringLiteral("devicesSection")), nullptr);
    }
    {
        // With no team the match is unknown rather than false, so the prefix stands without a
        // verdict, an icon or the warning footer, even though it is foreign to the other fixtures.
        BuildInfoView view(signing({kIPhone}, 45, false, QStringLiteral("ZZ99.org.x"), std::nullopt), thisBuild(), clock);
        EXPECT_EQ(text(&view, "appIDPrefixValue"), QStringLiteral("ZZ99"));
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("appIDPrefixIcon")), nullptr);
        EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("signingFooter")), nullptr);
        EXPECT_EQ(text(&view, "teamValue"), QStringLiteral("Quil Studios"));
    }
}

// Drives the gesture directly with made-up times. gaps[i] is the pause before click i, and toggles
// lists the indexes, counted from 0, of the clicks that must report a toggle; seven quick clicks
// therefore toggle at index 6.
TEST(BuildInfoView, RevealGestureCountsQuickSeriesOfSeven)
{
    const Clock::SteadyTime start{};
    struct Case { const char *name; std::vector<std::chrono::milliseconds> gaps; std::vector<int> toggles; };
    // With fourteen clicks the count starts again after the first toggle, giving 6 and 13. In
    // "pause restarts" the gap of 1501 ms makes click 3 the first of a new series, whose seventh
    // click is index 9. The last case shows that a gap of exactly 1500 ms still counts, and that
    // the limit applies between neighbouring clicks, as the whole series takes 9 seconds.
    const Case cases[] = {
        {"six quick clicks", {0ms, 100ms, 100ms, 100ms, 100ms, 100ms}, {}},
        {"seven", {0ms, 100ms, 100ms, 100ms, 100ms, 100ms, 100ms}, {6}},
        {"fourteen", std::vector<std::chrono::milliseconds>(14, 200ms), {6, 13}},
        {"pause restarts", {0ms, 100ms, 100ms, 1501ms, 100ms, 100ms, 100ms, 100ms, 100ms, 100ms}, {9}},
        {"exactly 1.5 s continues", {0ms, 1500ms, 1500ms, 1500ms, 1500ms, 1500ms, 1500ms}, {6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BuildInfoView::RevealGesture gesture;
        Clock::SteadyTime now = start;
        std::vector<int> toggles;
        for (size_t i = 0; i < c.gaps.size(); ++i) {
            now += c.gaps[i];
            if (gesture.tap(now))
                toggles.push_back(int(i));
        }
        EXPECT_EQ(toggles, c.toggles);
    }
}

// Goes through hidden, revealed, hidden and revealed again using real clicks and direct calls, and
// checks that the list widget is removed when hidden, not just made invisible.
TEST(BuildInfoView, SevenClicksOnTotalRevealTheBreakdownAndList)
{
    ManualClock clock(kNow);
    BuildInfoView view(signing({kIPhone, kIPad, kEither, kLegacy}), thisBuild(), clock);
    view.show();
    auto *total = view.findChild<QWidget *>(QStringLiteral("totalRow"));
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(text(&view, "totalValue"), QStringLiteral("4"));
    EXPECT_FALSE(shown(&view, "iPadValue"));
    EXPECT_FALSE(shown(&view, "unclassifiedValue"));
    EXPECT_FALSE(shown(&view, "devicesFooter"));
    EXPECT_EQ(view.findChild<DeviceListSection *>(), nullptr);

    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(total, Qt::LeftButton);
        // Moves the clock by hand, since the gesture's timing comes from it. The seventh click
        // falls 1800 ms after the first, which is fine because each single gap is 300 ms.
        clock.advance(300ms);
    }
    EXPECT_FALSE(view.showDevices());
    QTest::mouseClick(total, Qt::LeftButton);
    ASSERT_TRUE(view.showDevices());
    EXPECT_TRUE(shown(&view, "iPadValue"));
    EXPECT_EQ(text(&view, "iPadValue"), QStringLiteral("1"));
    EXPECT_EQ(text(&view, "iPhoneValue"), QStringLiteral("1"));
    // The A15 identifier fits both iPhone and iPad, so it counts as unclassified along with the
    // legacy one.
    EXPECT_EQ(text(&view, "unclassifiedValue"), QStringLiteral("2"));
    EXPECT_TRUE(shown(&view, "unclassifiedValue"));
    EXPECT_TRUE(shown(&view, "devicesFooter"));
    auto *list = view.findChild<DeviceListSection *>();
    ASSERT_NE(list, nullptr);
    // Moves the sort away from its default, so that the last check can tell a new list from the
    // old one.
    list->sortBy(DeviceListSection::SortKey::Chip);

    // The clock stands still here, so all gaps are zero and seven calls form one series. The
    // previous toggle started the count afresh, so none of the earlier clicks are included.
    for (int i = 0; i < 7; ++i)
        view.tapTotal();
    EXPECT_FALSE(view.showDevices());
    EXPECT_FALSE(shown(&view, "iPadValue"));
    EXPECT_EQ(view.findChild<DeviceListSection *>(), nullptr);
    for (int i = 0; i < 7; ++i)
        view.tapTotal();
    ASSERT_NE(view.findChild<DeviceListSection *>(), nullptr);
    // Back on the default column: the list is built anew on each reveal and does not remember its
    // sorting.
    EXPECT_EQ(view.findChild<DeviceListSection *>()->sortKey(), DeviceListSection::SortKey::Tail);
}

// With every device classified, the unclassified row and the footer stay hidden even after the
// reveal.
TEST(BuildInfoView, UnclassifiedRowOnlyWithUnclassifiedDevices)
{
    ManualClock clock(kNow);
    BuildInfoView view(signing({kIPhone, kIPad}), thisBuild(), clock);
    view.show();
    for (int i = 0; i < 7; ++i)
        view.tapTotal();
    EXPECT_TRUE(shown(&view, "iPhoneValue"));
    EXPECT_FALSE(shown(&view, "unclassifiedValue"));
    EXPECT_FALSE(shown(&view, "devicesFooter"));
}

// Checks the static sort on its own, with the input deliberately out of order for each column.
TEST(DeviceListSection, OrdersByEachColumn)
{
    const QList<ProvisionedDevice> devices{ProvisionedDevice{kIPhone}, ProvisionedDevice{kLegacy},
                                           ProvisionedDevice{kMac}, ProvisionedDevice{kIPad},
                                           ProvisionedDevice{kEither}};
    using Key = DeviceListSection::SortKey;
    // Types compare by code unit, and capitals come before small letters, so "Unclassified"
    // precedes "iPad". Then "iPad" comes before "iPad/Mac" as its prefix, and both come before
    // "iPhone" because a precedes h.
    EXPECT_EQ(tails(DeviceListSection::sortedDevices(devices, Key::Type, true)),
              QStringList({QStringLiteral("EEEE"), QStringLiteral("BBBB"), QStringLiteral("DDDD"),
                           QStringLiteral("AAAA"), QStringLiteral("CCCC")}));
    EXPECT_EQ(tails(DeviceListSection::sortedDevices(devices, Key::Tail, true)),
              QStringList({QStringLiteral("AAAA"), QStringLiteral("BBBB"), QStringLiteral("CCCC"),
                           QStringLiteral("DDDD"), QStringLiteral("EEEE")}));
    EXPECT_EQ(tails(DeviceListSection::sortedDevices(devices, Key::Tail, false)),
              QStringList({QStringLiteral("EEEE"), QStringLiteral("DDDD"), QStringLiteral("CCCC"),
                           QStringLiteral("BBBB"), QStringLiteral("AAAA")}));

    // Same chip name: class rank, then tail; equal keys keep the profile's order.
    const QList<ProvisionedDevice> sameChip{ProvisionedDevice{QStringLiteral("00008110-000000000000ZZZ2")},
                                            ProvisionedDevice{QStringLiteral("00008110-000000000000ZZZ1")},
                                            ProvisionedDevice{QStringLiteral("0000ffff-000000000000ZZZ0")},
                                            ProvisionedDevice{QStringLiteral("0000FFFF-000000000000ZZZ0")}};
    EXPECT_EQ(tails(DeviceListSection::sortedDevices(sameChip, Key::Chip, true)),
              QStringList({QStringLiteral("ZZZ1"), QStringLiteral("ZZZ2"), QStringLiteral("ZZZ0"),
                           QStringLiteral("ZZZ0")}));
    const QList<ProvisionedDevice> chipOrder = DeviceListSection::sortedDevices(sameChip, Key::Chip, true);
    EXPECT_EQ(chipOrder[2].udid, sameChip[3].udid); // "Unknown (0000FFFF)" < "Unknown (0000ffff)"
    // These two differ only in case, and tails are in upper case, so their keys are equal.
    // Ascending order keeps the input order; descending order reverses the finished list and so
    // puts the second one first.
    const QList<ProvisionedDevice> twins{ProvisionedDevice{QStringLiteral("aaaa")}, ProvisionedDevice{QStringLiteral("AAAA")}};
    EXPECT_EQ(DeviceListSection::sortedDevices(twins, Key::Tail, true)[0].udid, QStringLiteral("aaaa"));
    EXPECT_EQ(DeviceListSection::sortedDevices(twins, Key::Tail, false)[0].udid, QStringLiteral("AAAA"));
}

// Follows the chevron from its starting place: a second choice of the same column turns it round,
// and a new column takes it over pointing up, even though the previous column was descending.
TEST(DeviceListSection, SortButtonsFlipAndMoveTheChevron)
{
    ManualClock clock(kNow);
    DeviceListSection section(signing({kIPhone, kIPad}).profile, {}, thisBuild(), clock);
    auto chevron = [&](int column) {
        // The number in the button's name is the SortKey value: 0 for the tail, 1 for the type and
        // 2 for the chip. The property is read instead of the icon, so the check does not depend
        // on which images the platform offers.
        return section.findChild<QPushButton *>(QStringLiteral("sortButton%1").arg(column))->property("symbolName").toString();
    };
    EXPECT_EQ(chevron(0), QStringLiteral("chevron.up"));
    QTest::mouseClick(section.findChild<QPushButton *>(QStringLiteral("sortButton0")), Qt::LeftButton);
    EXPECT_FALSE(section.sortAscending());
    EXPECT_EQ(chevron(0), QStringLiteral("chevron.down"));
    QTest::mouseClick(section.findChild<QPushButton *>(QStringLiteral("sortButton2")), Qt::LeftButton);
    EXPECT_EQ(section.sortKey(), DeviceListSection::SortKey::Chip);
    EXPECT_TRUE(section.sortAscending());
    EXPECT_EQ(chevron(0), QString());
    EXPECT_EQ(chevron(1), QString());
    EXPECT_EQ(chevron(2), QStringLiteral("chevron.up"));
    EXPECT_EQ(text(&section, "deviceCell_0_0"), QStringLiteral("\u2026000AAAA")); // A11 before A12X/A12Z
    EXPECT_EQ(text(&section, "deviceCell_0_3"), QStringLiteral("00008015"));
}

// Compares the clipboard with the full report, after sorting by type so that the order differs
// from that of the profile.
TEST(DeviceListSection, CopiesTheReportInTheShownOrder)
{
    ManualClock clock(kNow);
    // The input order is legacy, iPhone, Mac, while by type it becomes Unclassified, iPad/Mac,
    // iPhone. Leaving out the expiry also covers the line with a dash and empty parentheses.
    SigningInfo info = signing({kLegacy, kIPhone, kMac}, std::nullopt);
    DeviceListSection section(info.profile, {}, thisBuild(), clock);
    auto *copy = section.findChild<QPushButton *>(QStringLiteral("copyListButton"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy List"));
    section.sortBy(DeviceListSection::SortKey::Type);
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    EXPECT_TRUE(section.copied());
    // The M1 device is listed as iPad/Mac but counted as unclassified, hence the 2. "Legacy UDID"
    // is one character wider than its column, so its dash stands one place to the right of the
    // other prefixes.
    const QString expected = thisBuild().shortDescription() + QStringLiteral(
        "\nProfile: QuilVideo Profile"
        "\nExpires: \u2014 ()"
        "\nDevices: 3 \u2014 iPad 0, iPhone 1, unclassified 2"
        "\n"
        "\nID        TYPE         CHIP       PREFIX"
        "\n\u2026123EEEE  Unclassified Legacy UDID \u2014"
        "\n\u2026000DDDD  iPad/Mac     M1         00008103"
        "\n\u2026000AAAA  iPhone       A11        00008015");
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    // The member function must give the same text as the clipboard; the manual clock has not
    // moved, so the expiry part cannot differ.
    EXPECT_EQ(section.reportText(), expected);
}

// Uses the static overload with a hand-made profile, so no widget is needed. With no devices the
// report stops after the column heads, without a trailing line break.
TEST(DeviceListSection, ReportOfAProfileWithoutDevicesEndsWithTheHeads)
{
    ProvisioningProfile profile;
    profile.name = QStringLiteral("Empty");
    // Expired 25 hours before kNow, on the previous calendar day, which also checks the singular
    // "1 day ago".
    profile.expirationDate = QDateTime(kNow.date().addDays(-1), QTime(9, 0));
    EXPECT_EQ(DeviceListSection::reportText(profile, {}, QStringLiteral("QuilVideo v3.0.0 (1) Unsigned"), kNow),
              QStringLiteral("QuilVideo v3.0.0 (1) Unsigned\nProfile: Empty\nExpires: Jan 14, 2026 (expired 1 day ago)"
                             "\nDevices: 0 \u2014 iPad 0, iPhone 0, unclassified 0\n\nID        TYPE         CHIP       PREFIX"));
}
