/*
 * Checks how signing details are read from a provisioning profile, what is derived from them and
 * where the profile is looked for. One helper builds a profile dictionary, which tests pass
 * straight to the dictionary parser or serialize as XML and wrap as signed data for the parser
 * that takes bytes or for a file on disk. A second helper fills the fields directly, so the app ID
 * rules can be tried without parsing. The tests share no state; the one for loading depends on the
 * order in which it writes its files.
 */
#include <QuilBuildInfoKit/SigningInfo.h>
#include <QuilCore/Bundle.h>

#include <QuilPlatform/PropertyList.h>
#include <QuilTestSupport/SignedDataFixtures.h>
#include <QuilTestSupport/TestFiles.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quil::test::writeFile;

using namespace quil;

namespace {

// The defaults describe a profile with one team and one device, and no expiration date. Callers
// vary the entitlements and teams through the arguments and remove a key from the result when they
// need it missing.
QVariantMap profileDictionary(QVariantMap entitlements, QVariant teams = QVariantList{QStringLiteral("AB12CD34EF")})
{
    QVariantMap dictionary{
        {QStringLiteral("Name"), QStringLiteral("QuilVideo Dev")},
        {QStringLiteral("ProvisionedDevices"), QVariantList{QStringLiteral("00008110-001A2B3C4D5E6F70")}},
        {QStringLiteral("Entitlements"), entitlements},
    };
    // An empty list is still a valid QVariant, so it stores the key with no teams in it. Passing a
    // default-constructed QVariant leaves the key out altogether.
    if (teams.isValid())
        dictionary.insert(QStringLiteral("TeamIdentifier"), teams);
    return dictionary;
}

// Takes each value as optional so that a test can tell an absent field from one that is present
// but odd, such as an app ID made of dots.
SigningInfo withAppID(std::optional<QString> appID, std::optional<QString> team, std::optional<QString> bundleID)
{
    SigningInfo info;
    info.profile.name = QStringLiteral("P");
    info.grantedApplicationIdentifier = std::move(appID);
    info.teamID = std::move(team);
    info.bundleIdentifier = std::move(bundleID);
    return info;
}

} // namespace

TEST(SigningInfo, ReadsTeamAppIDAndKeychainGroupsFromASignedProfile)
{
    const QVariantMap dictionary = profileDictionary({
        {QStringLiteral("application-identifier"), QStringLiteral("AB12CD34EF.org.quil.QuilVideo")},
        {QStringLiteral("keychain-access-groups"), QVariantList{QStringLiteral("AB12CD34EF.*"), QStringLiteral("AB12CD34EF.shared")}},
        {QStringLiteral("get-task-allow"), true},
    });
    const QByteArray data = test::makeSignedData(PropertyList::toData(dictionary, PropertyList::Format::Xml));
    const std::optional<SigningInfo> info = SigningInfo::fromProfileData(data, QStringLiteral("org.quil.QuilVideo"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->profile, *ProvisioningProfile::fromDictionary(dictionary));
    EXPECT_EQ(info->teamID, QStringLiteral("AB12CD34EF"));
    EXPECT_EQ(info->grantedApplicationIdentifier, QStringLiteral("AB12CD34EF.org.quil.QuilVideo"));
    EXPECT_EQ(info->keychainAccessGroups, QStringList({QStringLiteral("AB12CD34EF.*"), QStringLiteral("AB12CD34EF.shared")}));
    EXPECT_EQ(info->bundleIdentifier, QStringLiteral("org.quil.QuilVideo"));
    EXPECT_EQ(info->appIDPrefixMatchesTeam(), true);
    // The dictionary both lists a device and sets get-task-allow to true, and this combination
    // must be classed as Development.
    EXPECT_EQ(info->profile.kind(), ProvisioningProfile::Kind::Development);

    // The same property list without its signed wrapping must be refused, even though its content
    // is a usable profile.
    EXPECT_EQ(SigningInfo::fromProfileData(PropertyList::toData(dictionary, PropertyList::Format::Xml), std::nullopt),
              std::nullopt);
    // Dropping the last 40 bytes cuts the signed data short; the result must be no value, not a
    // partly filled one.
    EXPECT_EQ(SigningInfo::fromProfileData(data.left(data.size() - 40), std::nullopt), std::nullopt);
}

TEST(SigningInfo, MissingOrMistypedKeysLeaveFieldsAbsent)
{
    // No team is not a failure: the profile still loads and just the team stays absent.
    const std::optional<SigningInfo> emptyTeams =
        SigningInfo::fromProfileDictionary(profileDictionary({}, QVariantList{}), std::nullopt);
    ASSERT_TRUE(emptyTeams);
    EXPECT_EQ(emptyTeams->teamID, std::nullopt);

    // One entry that is not a string spoils the whole list: the leading "A" must not be picked as
    // the team.
    const std::optional<SigningInfo> mixedTeams =
        SigningInfo::fromProfileDictionary(profileDictionary({}, QVariantList{QStringLiteral("A"), 2}), std::nullopt);
    EXPECT_EQ(mixedTeams->teamID, std::nullopt);

    // Removes the key itself, whereas the cases above keep it with an empty map.
    QVariantMap noEntitlements = profileDictionary({});
    noEntitlements.remove(QStringLiteral("Entitlements"));
    const std::optional<SigningInfo> bare = SigningInfo::fromProfileDictionary(noEntitlements, QStringLiteral("org.x"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->grantedApplicationIdentifier, std::nullopt);
    EXPECT_TRUE(bare->keychainAccessGroups.isEmpty());
    EXPECT_EQ(bare->appIDPrefix(), std::nullopt);
    // The answer has three states. A team is present here but there is no prefix to compare it
    // with, so the result is absent, not false.
    EXPECT_EQ(bare->appIDPrefixMatchesTeam(), std::nullopt);
    EXPECT_FALSE(bare->isWildcardAppID());
    EXPECT_EQ(bare->effectiveApplicationIdentifier(), std::nullopt);

    // QVariant could turn 5 into "5" and a lone string into a one-item list. Neither conversion
    // may happen; values of the wrong type count as missing.
    const std::optional<SigningInfo> mistyped = SigningInfo::fromProfileDictionary(
        profileDictionary({{QStringLiteral("application-identifier"), 5},
                           {QStringLiteral("keychain-access-groups"), QStringLiteral("one")}}),
        std::nullopt);
    EXPECT_EQ(mistyped->grantedApplicationIdentifier, std::nullopt);
    EXPECT_TRUE(mistyped->keychainAccessGroups.isEmpty());

    // Unlike teams and entitlements, the name is required: without it there is no result at all.
    QVariantMap noName = profileDictionary({});
    noName.remove(QStringLiteral("Name"));
    EXPECT_EQ(SigningInfo::fromProfileDictionary(noName, std::nullopt), std::nullopt);
}

TEST(SigningInfo, AppIDPrefixWildcardAndEffectiveAppID)
{
    // The first three members are inputs and the other four are the expected results.
    struct Case {
        std::optional<QString> appID;
        std::optional<QString> team;
        std::optional<QString> bundleID;
        std::optional<QString> prefix;
        std::optional<bool> matches;
        bool wildcard;
        std::optional<QString> effective;
    };
    const QString team = QStringLiteral("AB12CD34EF");
    // A wildcard takes the bundle ID in place of its star: "AB12CD34EF.*" with
    // "org.quil.QuilVideo" gives "AB12CD34EF.org.quil.QuilVideo", and stays as it is without a
    // bundle ID. An explicit app ID ignores the bundle ID, as "org.other" shows. Leading dots are
    // skipped when finding the prefix, so "..ZZ99.x" gives "ZZ99" and "..." gives none.
    const Case cases[] = {
        {QStringLiteral("AB12CD34EF.org.quil.QuilVideo"), team, QStringLiteral("org.other"), team, true, false,
         QStringLiteral("AB12CD34EF.org.quil.QuilVideo")},
        {QStringLiteral("AB12CD34EF.*"), team, QStringLiteral("org.quil.QuilVideo"), team, true, true,
         QStringLiteral("AB12CD34EF.org.quil.QuilVideo")},
        {QStringLiteral("AB12CD34EF.*"), team, std::nullopt, team, true, true, QStringLiteral("AB12CD34EF.*")},
        {QStringLiteral("ZZ99.org.quil.QuilVideo"), team, std::nullopt, QStringLiteral("ZZ99"), false, false,
         QStringLiteral("ZZ99.org.quil.QuilVideo")},
        {QStringLiteral("..ZZ99.x"), std::nullopt, std::nullopt, QStringLiteral("ZZ99"), std::nullopt, false,
         QStringLiteral("..ZZ99.x")},
        {QStringLiteral("NODOTS"), team, std::nullopt, QStringLiteral("NODOTS"), false, false, QStringLiteral("NODOTS")},
        {QString(), team, QStringLiteral("org.x"), std::nullopt, std::nullopt, false, QString()},
        {QStringLiteral("..."), team, QStringLiteral("org.x"), std::nullopt, std::nullopt, false, QStringLiteral("...")},
        {QStringLiteral(".*"), team, QStringLiteral("org.x"), QStringLiteral("*"), false, true, QStringLiteral("*.org.x")},
    };
    for (const Case &c : cases) {
        // Labels a failure with the row's app ID. The two "AB12CD34EF.*" rows get the same label
        // and differ in their bundle ID.
        SCOPED_TRACE(c.appID.value_or(QStringLiteral("<none>")).toStdString());
        const SigningInfo info = withAppID(c.appID, c.team, c.bundleID);
        EXPECT_EQ(info.appIDPrefix(), c.prefix);
        EXPECT_EQ(info.appIDPrefixMatchesTeam(), c.matches);
        EXPECT_EQ(info.isWildcardAppID(), c.wildcard);
        EXPECT_EQ(info.effectiveApplicationIdentifier(), c.effective);
    }
}

TEST(SigningInfo, KindNamesAndExpiryPhrases)
{
    EXPECT_EQ(displayName(ProvisioningProfile::Kind::AdHoc), QStringLiteral("AdHoc"));
    EXPECT_EQ(displayName(ProvisioningProfile::Kind::Development), QStringLiteral("Development"));
    // The one display name here that differs from its enumerator's spelling.
    EXPECT_EQ(displayName(ProvisioningProfile::Kind::AppStore), QStringLiteral("App Store / TestFlight"));
    EXPECT_EQ(displayName(ProvisioningProfile::Kind::Enterprise), QStringLiteral("Enterprise"));

    const QDateTime now(QDate(2026, 3, 10), QTime(10, 0));
    struct Case { int days; const char *text; };
    const Case cases[] = {{-1, "expired 1 day ago"}, {-3, "expired 3 days ago"}, {0, "expires today"},
                          {1, "1 day left"},         {45, "45 days left"}};
    for (const Case &c : cases) {
        ProvisioningProfile profile;
        // Expiry falls at 18:00 while now is 10:00, so the phrases must count calendar days, not
        // spans of 24 hours: for -1 the profile ended just 16 hours ago, yet the text is "expired
        // 1 day ago".
        profile.expirationDate = QDateTime(now.date().addDays(c.days), QTime(18, 0));
        EXPECT_EQ(expiryText(profile, now), QString::fromUtf8(c.text)) << c.days;
    }
    EXPECT_EQ(expiryText(ProvisioningProfile{}, now), QString());
}

TEST(SigningInfo, LoadsFromTheResourceFirstThenTheContentsFile)
{
    QTemporaryDir dir;
    Bundle bundle;
    bundle.bundlePath = dir.path();
    bundle.resourcePath = dir.filePath(QStringLiteral("share/QuilVideo"));
    bundle.infoDictionary.insert(QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.quil.QuilVideo"));
    // Must run before any file is written, while neither location holds a profile.
    EXPECT_EQ(SigningInfo::load(bundle), std::nullopt);

    // A different name shows which of the two files a later load used.
    QVariantMap second = profileDictionary({});
    second[QStringLiteral("Name")] = QStringLiteral("Second");
    writeFile(dir.filePath(QStringLiteral("Contents/embedded.provisionprofile")),
              test::makeSignedData(PropertyList::toData(second, PropertyList::Format::Xml)));
    const QString resource = bundle.resourcePath + QStringLiteral("/embedded.mobileprovision");
    // A resource file that exists but cannot be parsed must not end the search; the Contents file
    // is tried next.
    writeFile(resource, "not a profile");
    EXPECT_EQ(SigningInfo::load(bundle)->profile.name, QStringLiteral("Second"));
    EXPECT_EQ(SigningInfo::load(bundle)->bundleIdentifier, QStringLiteral("org.quil.QuilVideo"));

    // Both files are now valid and the resource must win. Since the same path is overwritten
    // between calls, load has to read the disk again rather than reuse its earlier answer.
    writeFile(resource, test::makeSignedData(PropertyList::toData(profileDictionary({}), PropertyList::Format::Xml)));
    EXPECT_EQ(SigningInfo::load(bundle)->profile.name, QStringLiteral("QuilVideo Dev"));
    EXPECT_EQ(SigningInfo::current(), std::nullopt); // this install carries no profile
}
