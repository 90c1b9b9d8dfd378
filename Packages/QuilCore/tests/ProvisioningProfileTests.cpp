/*
 * Checks how a provisioning profile is taken out of a CMS container, turned into typed fields, and
 * then used to derive a kind, a distribution channel, device classes and the days left. The
 * fixtures build one sample dictionary, write it as an XML property list and wrap that in signed
 * data, so a test can spoil a single stage and see what comes back. Tests that call fromData run
 * the whole path from container to fields, while those that call fromDictionary or fill in a
 * profile directly skip the outer stages. The bundle test puts files in a temporary folder to fix
 * the order in which embedded profiles are tried.
 */
#include <QuilCore/Bundle.h>
#include <QuilCore/DistributionChannel.h>
#include <QuilCore/ProvisioningProfile.h>

#include <QuilPlatform/CmsSignedData.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilTestSupport/SignedDataFixtures.h>
#include <QuilTestSupport/TestFiles.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <random>

using quil::test::writeFile;

using namespace quil;
using Class = ProvisionedDevice::DeviceClass;

namespace {

// Whole seconds in UTC, because dates in an XML property list carry no fractions and no local
// offset. The value can then survive the round trip and still compare equal in any time zone.
const QDateTime kCreated(QDate(2025, 2, 1), QTime(9, 30), Qt::UTC);
const QDateTime kExpires(QDate(2026, 2, 1), QTime(9, 30), Qt::UTC);

// Each call returns a fresh map, so a test may change or remove entries without touching the input
// of another. There is no ProvisionsAllDevices entry, which is why the expected profile has false
// in that place. The three devices cover an upper-case chip prefix, a lower-case tail and an
// identifier of 40 digits without a prefix.
QVariantMap sampleDictionary()
{
    return {
        {QStringLiteral("Name"), QStringLiteral("QuilVideo AdHoc")},
        {QStringLiteral("TeamName"), QStringLiteral("Quil Studios")},
        {QStringLiteral("TeamIdentifier"), QVariantList{QStringLiteral("AB12CD34EF")}},
        {QStringLiteral("CreationDate"), kCreated},
        {QStringLiteral("ExpirationDate"), kExpires},
        {QStringLiteral("ProvisionedDevices"),
         QVariantList{QStringLiteral("00008110-001A2B3C4D5E6F70"), QStringLiteral("00008027-000a11b22c33d44e"),
                      QStringLiteral("0123456789abcdef0123456789abcdef01234567")}},
        {QStringLiteral("Entitlements"),
         QVariantMap{{QStringLiteral("get-task-allow"), false},
                     {QStringLiteral("beta-reports-active"), true},
                     {QStringLiteral("application-identifier"), QStringLiteral("AB12CD34EF.org.quil.QuilVideo")}}},
    };
}

// The payload without any signature. It serves both as the content to be signed and, on its own,
// as an input that must be refused.
QByteArray xml(const QVariant &value)
{
    return PropertyList::toData(value, PropertyList::Format::Xml);
}

// The default argument is evaluated anew on each call. Tests that need a faulty dictionary pass a
// changed copy and still get a well-formed container around it.
QByteArray signedProfile(const QVariantMap &dictionary = sampleDictionary())
{
    return test::makeSignedData(xml(dictionary));
}

} // namespace

TEST(ProvisioningProfile, ReadsASignedProfileIntoItsFields)
{
    const std::optional<ProvisioningProfile> profile = ProvisioningProfile::fromData(signedProfile());
    ASSERT_TRUE(profile);
    // The values go in by field order: name, team name, creation date, expiration date, devices,
    // then getTaskAllow, provisionsAllDevices and betaReportsActive. The last three are plain
    // booleans, so swapping them would still compile; here only the beta flag is true, as in the
    // entitlements.
    const ProvisioningProfile expected{
        QStringLiteral("QuilVideo AdHoc"),
        QStringLiteral("Quil Studios"),
        kCreated,
        kExpires,
        {ProvisionedDevice{QStringLiteral("00008110-001A2B3C4D5E6F70")},
         ProvisionedDevice{QStringLiteral("00008027-000a11b22c33d44e")},
         ProvisionedDevice{QStringLiteral("0123456789abcdef0123456789abcdef01234567")}},
        false,
        false,
        true};
    EXPECT_EQ(*profile, expected);
    EXPECT_EQ(profile->creationDate, kCreated);
    EXPECT_EQ(profile->devices.at(1).udid, QStringLiteral("00008027-000a11b22c33d44e"));
    EXPECT_EQ(profile->kind(), ProvisioningProfile::Kind::AdHoc);
    EXPECT_TRUE(profile->isAdHoc());
    // Only a chip found in iPads alone counts as an iPad. 00008027 is such a chip, 00008110 may be
    // an iPhone or an iPad, and the 40-digit identifier has no class, so the three devices split
    // into 1, 0 and 2.
    EXPECT_EQ(profile->iPadDeviceCount(), 1);
    EXPECT_EQ(profile->iPhoneDeviceCount(), 0);
    EXPECT_EQ(profile->otherDeviceCount(), 2);
}

TEST(ProvisioningProfile, ContentAroundThePropertyListIsIgnored)
{
    // The extra text is inside the signed content, so the container itself stays intact. What is
    // tested is that the reader cuts out the part from <?xml to </plist> before parsing it.
    const QByteArray wrapped = "garbage before\n" + xml(sampleDictionary()) + "\ntrailing bytes";
    EXPECT_TRUE(ProvisioningProfile::fromData(test::makeSignedData(wrapped)));
}

TEST(ProvisioningProfile, BrokenContainersAndContentsGiveNoProfile)
{
    const QByteArray good = signedProfile();
    const QByteArray plist = xml(sampleDictionary());
    const QByteArray endTag = "</plist>";
    QByteArray noEnd = plist;
    // The closing tag is spoiled before signing, so the container is still well formed and the
    // refusal has to come from the property list inside it.
    noEnd.replace(endTag, "</plisx>");
    struct Case { const char *name; QByteArray data; };
    // The cases follow the path inwards: damaged or unsigned containers first, then missing or
    // misplaced markers, then a wrong format or top-level type, then a missing or non-string Name.
    // A closing tag that stands only before <?xml must not count as the end. The last case appends
    // kMaxContainerBytes zeros to a valid profile, which puts it over the limit by the size of
    // that profile.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"bare property list", plist},
        {"unsigned CMS data", test::makeUnsignedCmsData(plist)},
        {"truncated to half", good.left(good.size() / 2)},
        {"last byte cut", good.chopped(1)},
        {"header only", good.left(16)},
        {"random bytes", QByteArray(2048, '\x5a')},
        {"no </plist>", test::makeSignedData(noEnd)},
        {"</plist> only before <?xml", test::makeSignedData("</plist>" + plist.mid(plist.indexOf("<?xml")).replace(endTag, ""))},
        {"no <?xml", test::makeSignedData(plist.mid(plist.indexOf("<plist")))},
        {"binary property list", test::makeSignedData(PropertyList::toData(sampleDictionary(), PropertyList::Format::Binary))},
        {"malformed XML", test::makeSignedData("<?xml version=\"1.0\"?><plist><dict><key>Name</key></plist>")},
        {"array at the top", test::makeSignedData(xml(QVariantList{QStringLiteral("Name")}))},
        {"no Name", signedProfile([] { QVariantMap d = sampleDictionary(); d.remove(QStringLiteral("Name")); return d; }())},
        {"numeric Name", signedProfile([] { QVariantMap d = sampleDictionary(); d[QStringLiteral("Name")] = 7; return d; }())},
        {"too large", good + QByteArray(CmsSignedData::kMaxContainerBytes, '\0')},
    };
    for (const Case &c : cases) {
        // Names the case in the failure message, since the assertion below is the same line for
        // the whole table.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProvisioningProfile::fromData(c.data), std::nullopt);
    }
}

// Passes as long as no mutated input crashes the reader or makes it throw. Whether a given
// mutation still parses is not asserted, because an edit may well leave a readable profile.
TEST(ProvisioningProfile, SurvivesRandomMutationsOfAValidProfile)
{
    const QByteArray good = signedProfile();
    // A fixed seed repeats the same sequence of edits with the same standard library. The time
    // limit decides how far into that sequence a run gets, so a slower machine covers a shorter
    // beginning of it.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int rounds = 0;
    int parsed = 0;
    // Whichever limit comes first ends the loop: one and a half seconds or 200000 rounds.
    while (std::chrono::steady_clock::now() < deadline && rounds < 200000) {
        QByteArray data = good;
        // Between one and eight edits per round, applied one after the other to the same copy.
        const int edits = 1 + static_cast<int>(random() % 8);
        // Truncating at position 0 leaves nothing, and the next remainder by size would then
        // divide by zero. The check on isEmpty ends the round before that can happen.
        for (int i = 0; i < edits && !data.isEmpty(); ++i) {
            // The position is taken from the current size, which earlier edits may have changed,
            // and lies between 0 and size - 1.
            const qsizetype at = static_cast<qsizetype>(random() % static_cast<unsigned>(data.size()));
            switch (random() % 4) {
            case 0:
                data[at] = static_cast<char>(byte(random));
                break;
            case 1:
                // Flips exactly one bit, so unlike the overwrite above, which may happen to pick
                // the same value, this edit does change the byte.
                data[at] = static_cast<char>(data[at] ^ (1 << (random() % 8)));
                break;
            case 2:
                // Inserting goes in front of an existing byte, which shifts the rest and puts the
                // lengths stored in the container out of step with its contents.
                data.insert(at, static_cast<char>(byte(random)));
                break;
            default:
                // Since the position is below the size, at least one byte is lost.
                data.truncate(at);
                break;
            }
        }
        if (ProvisioningProfile::fromData(data))
            ++parsed;
        ++rounds;
    }
    // Guards against a run that passes without having tested much, for instance because one parse
    // takes most of the time allowed.
    EXPECT_GT(rounds, 50);
    // Both counts go into the test report only; the number of profiles that still parsed has no
    // expected value.
    RecordProperty("rounds", rounds);
    RecordProperty("parsed", parsed);
}

// A wrong type in an optional entry makes that field absent or false and does not reject the
// profile. Name is the one entry whose absence or wrong type does, as the broken cases above show.
TEST(ProvisioningProfile, ReadsTheDictionaryByItsTypes)
{
    QVariantMap dictionary = sampleDictionary();
    dictionary[QStringLiteral("TeamName")] = 3;
    dictionary[QStringLiteral("CreationDate")] = QStringLiteral("2025-02-01");
    // One element that is not a string empties the whole list. The valid first identifier is not
    // kept, so devices comes out empty below.
    dictionary[QStringLiteral("ProvisionedDevices")] = QVariantList{QStringLiteral("00008110-001A2B3C4D5E6F70"), 42};
    // The text "true" is not taken as a boolean, so the flag stays false.
    dictionary[QStringLiteral("ProvisionsAllDevices")] = QStringLiteral("true");
    // Numbers do count as booleans here: 1 reads as true and 0.0 as false.
    dictionary[QStringLiteral("Entitlements")] = QVariantMap{{QStringLiteral("get-task-allow"), 1},
                                                             {QStringLiteral("beta-reports-active"), 0.0}};
    const std::optional<ProvisioningProfile> profile = ProvisioningProfile::fromDictionary(dictionary);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->teamName, std::nullopt);
    EXPECT_EQ(profile->creationDate, std::nullopt);
    EXPECT_EQ(profile->expirationDate, kExpires);
    EXPECT_TRUE(profile->devices.isEmpty());
    EXPECT_FALSE(profile->provisionsAllDevices);
    EXPECT_TRUE(profile->getTaskAllow);
    EXPECT_FALSE(profile->betaReportsActive);

    // Entitlements of the wrong type act like missing ones, so a flag that was true a moment ago
    // falls back to false.
    dictionary[QStringLiteral("Entitlements")] = QStringLiteral("not a dictionary");
    EXPECT_FALSE(ProvisioningProfile::fromDictionary(dictionary)->getTaskAllow);
    // A name alone is enough for a profile; the other fields stay empty or false.
    EXPECT_EQ(ProvisioningProfile::fromDictionary({{QStringLiteral("Name"), QStringLiteral("Bare")}}),
              (ProvisioningProfile{QStringLiteral("Bare"), {}, {}, {}, {}, false, false, false}));
}

TEST(ProvisioningProfile, KindAndImpliedChannel)
{
    const QList<ProvisionedDevice> devices{ProvisionedDevice{QStringLiteral("00008110-001A2B3C4D5E6F70")}};
    struct Case { bool allDevices; bool hasDevices; bool taskAllow; bool beta; ProvisioningProfile::Kind kind; DistributionChannel channel; };
    using Kind = ProvisioningProfile::Kind;
    // The rows fix the order of the decisions. Provisioning all devices wins over everything else,
    // then a device list means Development or AdHoc depending on the task flag, and without a list
    // the kind is AppStore whatever that flag says. The beta flag only matters for the AppStore
    // kind, where it turns the channel into TestFlight; the AdHoc row has it set and keeps its
    // channel.
    const Case cases[] = {
        {true, true, true, true, Kind::Enterprise, DistributionChannel::Enterprise},
        {false, true, true, false, Kind::Development, DistributionChannel::Xcode},
        {false, true, false, true, Kind::AdHoc, DistributionChannel::AdHoc},
        {false, false, false, true, Kind::AppStore, DistributionChannel::TestFlight},
        {false, false, true, false, Kind::AppStore, DistributionChannel::AppStore},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.kind).toStdString());
        const ProvisioningProfile profile{QStringLiteral("P"), {}, {}, {}, c.hasDevices ? devices : QList<ProvisionedDevice>(),
                                          c.taskAllow, c.allDevices, c.beta};
        EXPECT_EQ(profile.kind(), c.kind);
        EXPECT_EQ(distributionChannelForProfile(profile), c.channel);
    }
    // Having no profile at all counts as an App Store install.
    EXPECT_EQ(distributionChannelForProfile(std::nullopt), DistributionChannel::AppStore);
    for (const char *raw : {"adHoc", "development", "appStore", "enterprise"})
        EXPECT_EQ(rawValue(*profileKindFromRaw(QString::fromUtf8(raw))), QString::fromUtf8(raw));
    // Raw names are matched with their exact case.
    EXPECT_EQ(profileKindFromRaw(QStringLiteral("AdHoc")), std::nullopt);
}

TEST(ProvisionedDevice, ClassifiesByChipPrefix)
{
    struct Case { const char *udid; bool prefix; std::optional<QString> chipID; Class deviceClass; const char *chipName; };
    // A chip prefix needs eight digits, a hyphen and sixteen digits. The rows with an underscore
    // or only fifteen digits fall back to "Legacy UDID", and so does the empty string. A
    // well-formed prefix that the table does not know still yields its chipID, but has class
    // Unknown and shows the identifier in its name.
    const Case cases[] = {
        {"00008110-001A2B3C4D5E6F70", true, QStringLiteral("00008110"), Class::Either, "A15"},
        {"00008027-000a11b22c33d44e", true, QStringLiteral("00008027"), Class::IPad, "A12X/A12Z"},
        {"00008015-000000000000abcd", true, QStringLiteral("00008015"), Class::IPhone, "A11"},
        {"00006034-000000000000abcd", true, QStringLiteral("00006034"), Class::IPadOrMac, "M4"},
        {"0000abcd-000000000000abcd", true, QStringLiteral("0000abcd"), Class::Unknown, "Unknown (0000abcd)"},
        {"0000803a-000000000000abcd", true, QStringLiteral("0000803a"), Class::Unknown, "Unknown (0000803a)"},
        {"0123456789abcdef0123456789abcdef01234567", false, std::nullopt, Class::Unknown, "Legacy UDID"},
        {"00008110_001A2B3C4D5E6F70", false, std::nullopt, Class::Unknown, "Legacy UDID"},
        {"00008110-001A2B3C4D5E6F7", false, std::nullopt, Class::Unknown, "Legacy UDID"},
        {"", false, std::nullopt, Class::Unknown, "Legacy UDID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.udid);
        const ProvisionedDevice device{QString::fromUtf8(c.udid)};
        EXPECT_EQ(device.hasChipPrefix(), c.prefix);
        EXPECT_EQ(device.chipID(), c.chipID);
        EXPECT_EQ(device.deviceClass(), c.deviceClass);
        EXPECT_EQ(device.chipName(), QString::fromUtf8(c.chipName));
    }
    // A lower-case chip identifier the table knows is matched upper-cased.
    const ProvisionedDevice lower{QStringLiteral("0000803a-000000000000abcd")};
    EXPECT_EQ(ProvisionedDevice{QStringLiteral("00008103-000000000000abcd")}.chip(),
              (ProvisionedDevice::Chip{QStringLiteral("M1"), Class::IPadOrMac}));
    EXPECT_EQ(lower.chip(), std::nullopt);
    // Adding or removing a chip in the table has to be matched by this count.
    EXPECT_EQ(ProvisionedDevice::knownChips().size(), 14);
    for (auto it = ProvisionedDevice::knownChips().cbegin(); it != ProvisionedDevice::knownChips().cend(); ++it) {
        // Lower-casing tests the lookup wherever a key contains a letter; a key made only of
        // digits is looked up unchanged.
        const ProvisionedDevice device{it.key().toLower() + QStringLiteral("-000000000000abcd")};
        EXPECT_EQ(device.chip(), it.value()) << it.key().toStdString();
    }
}

TEST(ProvisionedDevice, TailLabelsAndEquality)
{
    const ProvisionedDevice device{QStringLiteral("00008110-001a2b3c4d5e6f70")};
    // The last seven characters are returned in upper case, so "d5e6f70" becomes "D5E6F70". An
    // identifier shorter than that is returned whole, as the next line shows.
    EXPECT_EQ(device.tail(7), QStringLiteral("D5E6F70"));
    EXPECT_EQ(ProvisionedDevice{QStringLiteral("abc")}.tail(7), QStringLiteral("ABC"));
    EXPECT_EQ(device, ProvisionedDevice{QStringLiteral("00008110-001a2b3c4d5e6f70")});
    // Equality compares the identifier as written, although the chip lookup and the tail disregard
    // case.
    EXPECT_NE(device, ProvisionedDevice{QStringLiteral("00008110-001A2B3C4D5E6F70")});
    struct Case { Class deviceClass; const char *raw; const char *label; };
    const Case cases[] = {{Class::IPad, "iPad", "iPad"},
                          {Class::IPhone, "iPhone", "iPhone"},
                          {Class::Either, "either", "iPhone/iPad"},
                          {Class::IPadOrMac, "iPadOrMac", "iPad/Mac"},
                          {Class::Unknown, "unknown", "Unclassified"}};
    // Each class is written to its raw name and read back. The label is separate text for display
    // and differs from the raw name for Either, IPadOrMac and Unknown.
    for (const Case &c : cases) {
        EXPECT_EQ(rawValue(c.deviceClass), QString::fromUtf8(c.raw));
        EXPECT_EQ(deviceClassFromRaw(QString::fromUtf8(c.raw)), c.deviceClass);
        EXPECT_EQ(label(c.deviceClass), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(deviceClassFromRaw(QStringLiteral("ipad")), std::nullopt);
    // The order of the classes is part of what is tested, with Unknown placed after IPadOrMac.
    EXPECT_LT(Class::IPad, Class::IPhone);
    EXPECT_LT(Class::IPadOrMac, Class::Unknown);
}

TEST(ProvisioningProfile, DaysUntilExpirationCountsCalendarDays)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(10, 0));
    struct Case { QDateTime expiry; int days; };
    // The count compares dates, not elapsed time. One minute past midnight on the next day is
    // about 14 hours away and counts as 1, while late the evening before already counts as -1. The
    // last row has 21 days left in March plus 24 in April, which makes 45, although its time of
    // day is earlier than that of now.
    const Case cases[] = {
        {QDateTime(QDate(2026, 3, 10), QTime(23, 59)), 0},
        {QDateTime(QDate(2026, 3, 10), QTime(0, 0)), 0},
        {QDateTime(QDate(2026, 3, 9), QTime(23, 59)), -1},
        {QDateTime(QDate(2026, 3, 11), QTime(0, 1)), 1},
        {QDateTime(QDate(2026, 4, 24), QTime(8, 0)), 45},
    };
    for (const Case &c : cases) {
        ProvisioningProfile profile{QStringLiteral("P"), {}, {}, c.expiry, {}, false, false, false};
        EXPECT_EQ(profile.daysUntilExpiration(now), c.days) << c.expiry.toString().toStdString();
    }
    // Without an expiration date there is no count, which is different from a count of 0 for a
    // profile that expires today.
    EXPECT_EQ((ProvisioningProfile{QStringLiteral("P"), {}, {}, {}, {}, false, false, false}.daysUntilExpiration(now)),
              std::nullopt);
}

TEST(ProvisioningProfile, LoadsTheFirstEmbeddedProfileThatReads)
{
    QTemporaryDir dir;
    Bundle bundle;
    bundle.bundlePath = dir.path();
    bundle.resourcePath = dir.filePath(QStringLiteral("share/QuilVideo"));
    // The two places that load tries, in this order: the resource folder first, then Contents
    // below the bundle path. The test creates neither folder itself, so writeFile has to.
    const QString resource = bundle.resourcePath + QStringLiteral("/embedded.mobileprovision");
    const QString contents = dir.filePath(QStringLiteral("Contents/embedded.provisionprofile"));

    EXPECT_EQ(ProvisioningProfile::load(bundle), std::nullopt);

    QVariantMap second = sampleDictionary();
    second[QStringLiteral("Name")] = QStringLiteral("Second");
    writeFile(contents, signedProfile(second));
    EXPECT_EQ(ProvisioningProfile::load(bundle)->name, QStringLiteral("Second"));

    // With both files in place the one in the resource folder wins, so the name changes although
    // the other file is untouched.
    writeFile(resource, signedProfile());
    EXPECT_EQ(ProvisioningProfile::load(bundle)->name, QStringLiteral("QuilVideo AdHoc"));
    // The dictionary gives access to entries that have no field in ProvisioningProfile, such as
    // the team identifier.
    EXPECT_EQ(ProvisioningProfile::embeddedDictionary(bundle)->value(QStringLiteral("TeamIdentifier")),
              QVariantList{QStringLiteral("AB12CD34EF")});

    writeFile(resource, xml(sampleDictionary())); // unsigned: passed over
    EXPECT_EQ(ProvisioningProfile::load(bundle)->name, QStringLiteral("Second"));
}

TEST(ProvisioningProfile, ThisInstallCarriesNone)
{
    // This looks at the real installation the test program runs from, not at a prepared bundle, so
    // a profile embedded there would make it fail.
    EXPECT_EQ(ProvisioningProfile::current(), std::nullopt);
}
