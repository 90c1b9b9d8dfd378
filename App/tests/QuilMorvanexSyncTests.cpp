/*
 * Checks how the companion program's saved settings become a main images folder, a date pattern
 * for day folders and a cutoff in minutes. tokenData() builds the archives that pieces() and
 * dailyFormat() decode, and dailyFormat() answers with either a pattern or a reason.
 * cutoffMinutes() converts the stored midnight. readSettings() combines the three from a
 * preferences file or throws a Failure, so its tests use a fixture that writes that file and
 * removes it afterwards.
 */
#include "Settings/QuilMorvanexSync.h"

#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>

#include <QuilTestSupport/Fuzz.h>
#include <QuilTestSupport/KeyedArchiveBuilder.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::QuilMorvanexSync;
using test::KeyedArchiveBuilder;
using Kind = Piece::Kind;

namespace {

// The companion's sitting-folder tokens: a text is a literal, a map a token's values.
QByteArray tokenData(const QVariantList &elements)
{
    KeyedArchiveBuilder archive;
    QVariantList items;
    for (const QVariant &element : elements) {
        // Only a map is wrapped as a token object. Other values go in bare, so a number such as 5
        // becomes an element the decoder has to report as unknown.
        if (element.typeId() == QMetaType::QVariantMap)
            items.append(archive.addObject(QStringLiteral("QUIL_Token"),
                                           {{QStringLiteral("self.valuesDict"), archive.encode(element)}}));
        else
            items.append(archive.encode(element));
    }
    // The array is added last, since it refers to the elements already in the archive, and it
    // becomes the root.
    return archive.data(archive.addObject(QStringLiteral("NSArray"), {{QStringLiteral("NS.objects"), items}}));
}

QVariantMap date(const char *format)
{
    return {{QStringLiteral("kind"), 0}, {QStringLiteral("format"), QString::fromLatin1(format)}};
}

// Carries no format and no text: token(0) therefore reads as an empty date and token(2) as an
// empty literal.
QVariantMap token(int kind)
{
    return {{QStringLiteral("kind"), kind}};
}

} // namespace

TEST(QuilMorvanexSync, BuildsTheDailyFormatFromTheTokens)
{
    struct Case {
        const char *what;
        // No value means that nothing was saved, which gives the default pattern. Data that is
        // present but unreadable is a failure instead.
        std::optional<QByteArray> data;
        std::optional<QString> pattern;
        QString reason;
    };
    // Letters in a date pattern stand for date fields, so a literal that contains letters is put
    // in quotes, while "-" and "_" stay bare. An apostrophe inside the quotes is doubled: it's
    // becomes 'it''s'. A lone y is widened to yyyy. A pattern without a date is refused, since it
    // would give the same folder name every day.
    const Case cases[] = {
        {"dashed date", tokenData({date("yyyy"), QStringLiteral("-"), date("MM"), QStringLiteral("-"), date("dd")}),
         QStringLiteral("yyyy-MM-dd"), {}},
        {"lone y", tokenData({date("y"), QStringLiteral("_"), date("MMdd")}), QStringLiteral("yyyy_MMdd"), {}},
        {"literal with letters", tokenData({QStringLiteral("Day "), date("dd")}), QStringLiteral("'Day 'dd"), {}},
        {"literal with an apostrophe", tokenData({QStringLiteral("it's"), date("dd")}), QStringLiteral("'it''s'dd"), {}},
        {"non-ASCII letter", tokenData({date("dd"), QStringLiteral("é")}), QStringLiteral("dd'é'"), {}},
        {"kind 2 literal", tokenData({QVariantMap{{QStringLiteral("kind"), 2}, {QStringLiteral("stringValue"), QStringLiteral("x")}}, date("dd")}),
         QStringLiteral("'x'dd"), {}},
        {"no tokens", std::nullopt, QStringLiteral("yyyy-MM-dd"), {}},
        {"literals only", tokenData({QStringLiteral("A"), QStringLiteral("1")}), std::nullopt, QStringLiteral("it has no date in it")},
        {"random number", tokenData({date("dd"), token(1)}), std::nullopt, QStringLiteral("it contains a random number token")},
        {"file name", tokenData({date("dd"), token(7)}), std::nullopt, QStringLiteral("it contains a file name token")},
        {"empty date", tokenData({token(0)}), std::nullopt, QStringLiteral("it contains a empty date token")},
        {"unknown element", tokenData({date("dd"), 5}), std::nullopt, QStringLiteral("it contains a unknown token")},
        {"empty array", tokenData({}), std::nullopt, QStringLiteral("its saved tokens couldn't be read")},
        {"no archive", QByteArray("plain bytes"), std::nullopt, QStringLiteral("its saved tokens couldn't be read")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const DailyFormat format = dailyFormat(c.data);
        EXPECT_EQ(format.pattern, c.pattern);
        EXPECT_EQ(format.failureReason, c.reason);
    }
}

TEST(QuilMorvanexSync, MapsTokensToPieces)
{
    // The kind only counts when it is a number: the text "1" is ignored and its format makes it a
    // date, as with a missing kind. A literal without stringValue falls back on format. A date
    // whose format is not text counts as empty.
    const std::pair<QVariantMap, Piece> cases[] = {
        {token(1), {Kind::other, QStringLiteral("random number")}},
        {{{QStringLiteral("kind"), 2}, {QStringLiteral("format"), QStringLiteral("f")}}, {Kind::literal, QStringLiteral("f")}},
        {token(2), {Kind::literal, QString()}},
        {token(-1), {Kind::other, QStringLiteral("file name")}},
        {{{QStringLiteral("kind"), QStringLiteral("1")}, {QStringLiteral("format"), QStringLiteral("MM")}}, {Kind::date, QStringLiteral("MM")}},
        {{{QStringLiteral("format"), QStringLiteral("dd")}}, {Kind::date, QStringLiteral("dd")}},
        {{{QStringLiteral("format"), 3}}, {Kind::other, QStringLiteral("empty date")}},
        {{{QStringLiteral("kind"), 1}, {QStringLiteral("bad"), QVariantList{1}}}, {Kind::other, QStringLiteral("empty date")}}, // values with a list read as empty
    };
    for (const auto &[values, expected] : cases) {
        const auto decoded = pieces(tokenData({values}));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, QList<Piece>{expected});
    }
    // piece() takes a single decoded element. A bare empty map has no token around it and is
    // unknown, unlike a token whose values read as empty.
    EXPECT_EQ(piece(QStringLiteral("-")), (Piece{Kind::literal, QStringLiteral("-")}));
    EXPECT_EQ(piece(QVariantMap{}), (Piece{Kind::other, QStringLiteral("unknown")}));
}

TEST(QuilMorvanexSync, MutatedTokensGiveAPatternOrAReason)
{
    // The first seed ends in a reason because of token(1), the second in the pattern dd'A', so the
    // mutations start from both outcomes.
    const QList<QByteArray> seeds{
        tokenData({date("yyyy"), QStringLiteral("-'x"), token(2), token(1), QVariantMap{{QStringLiteral("kind"), 2.5}}}),
        tokenData({date("dd"), QVariantMap{{QStringLiteral("kind"), 2}, {QStringLiteral("stringValue"), QStringLiteral("A")}}})};
    test::fuzz(seeds, [](const QByteArray &bytes) {
        const DailyFormat format = dailyFormat(bytes);
        // Exactly one of the two must be present: a pattern without a reason, or a reason without
        // a pattern.
        EXPECT_NE(format.pattern.has_value(), !format.failureReason.isEmpty());
    }, {"QUIL_Token", "self.valuesDict", "kind", "format", "CF$UID"});
}

TEST(QuilMorvanexSync, CutoffMinutesFromTheWorkingMidnight)
{
    const QTimeZone zone(QByteArrayLiteral("Europe/Berlin"));
    const QDateTime halfPastTwo(QDate(2026, 12, 16), QTime(2, 30), zone);
    // In December this zone is one hour ahead of UTC, so the value passed in is 01:30 UTC.
    // Converted back to 02:30 it gives 2 * 60 + 30 = 150; without the zone it would be 90. A
    // missing midnight counts as 03:00, which is 180.
    EXPECT_EQ(cutoffMinutes(halfPastTwo.toUTC(), zone), 150);
    EXPECT_EQ(cutoffMinutes(std::nullopt, zone), 180);
}

namespace {

class SyncSettings : public ::testing::Test {
protected:
    SyncSettings()
    {
        const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The test's name is part of the domain, so each test has a preferences file of its own
        // and cannot read another's settings.
        domains = {QStringLiteral("test.sync.") + test, QStringLiteral("test.sync.processor")};
        QDir().mkpath(StandardPaths::preferences());
    }
    // Leaves no file behind for a later run: FailsWithTheCaseThatApplies begins by expecting that
    // there is none.
    ~SyncSettings() override { QFile::remove(file()); }

    QString file() const { return StandardPaths::preferences() + u'/' + domains.photoStation + QStringLiteral(".plist"); }
    void write(const QVariantMap &settings) const { PropertyList::writeFile(file(), settings, PropertyList::Format::Xml); }
    // The enabled flag is false, yet the tests expect the path to be used, so the flag has no
    // influence on the result.
    static QByteArray folder(const char *path)
    {
        KeyedArchiveBuilder archive;
        return archive.data(archive.addObject(QStringLiteral("QUIL_SavedFolderPath"),
                                              {{QStringLiteral("self.URL"), archive.encode(QUrl::fromLocalFile(QString::fromLatin1(path)))},
                                               {QStringLiteral("self.enabled"), false}}));
    }

    QuilPrintToFileSets::CompanionDomains domains;
};

Failure::Kind failureOf(const QuilPrintToFileSets::CompanionDomains &domains)
{
    try {
        readSettings(domains);
    } catch (const Failure &failure) {
        return failure.kind();
    }
    // Reached only when nothing was thrown. The value returned next merely satisfies the
    // signature; the failure recorded here fails the test even if the caller expected
    // notInstalled.
    ADD_FAILURE() << "no failure";
    return Failure::Kind::notInstalled;
}

} // namespace

TEST_F(SyncSettings, ReadsTheCompanionsThreeValues)
{
    // Built in the system's zone because readSettings() is given none, and stored as UTC: 04:15
    // local time must come back as 4 * 60 + 15 = 255.
    const QDateTime midnight = QDateTime(QDate(2026, 1, 2), QTime(4, 15), QTimeZone::systemTimeZone()).toUTC();
    write({{QStringLiteral("prefSavedFolderMainImages"), folder("/srv/Images/")},
           {QStringLiteral("savedTokensSittingFolder"), tokenData({date("yyyyMMdd")})},
           {QStringLiteral("prefDateWorkingMidnight"), midnight}});
    // The trailing slash of /srv/Images/ is dropped.
    EXPECT_EQ(readSettings(domains), (Settings{QStringLiteral("/srv/Images"), QStringLiteral("yyyyMMdd"), 255}));

    // Tokens that are not data, and a midnight that is not a date, count as missing.
    write({{QStringLiteral("prefSavedFolderMainImages"), folder("/")},
           {QStringLiteral("savedTokensSittingFolder"), QStringLiteral("yyyy")},
           {QStringLiteral("prefDateWorkingMidnight"), QStringLiteral("04:15")}});
    // The root keeps its slash, as nothing would be left without it. The pattern and the 180
    // minutes are the defaults for missing values.
    EXPECT_EQ(readSettings(domains), (Settings{QStringLiteral("/"), QStringLiteral("yyyy-MM-dd"), 180}));
}

TEST_F(SyncSettings, FailsWithTheCaseThatApplies)
{
    EXPECT_EQ(failureOf(domains), Failure::Kind::notInstalled);
    // An empty settings file counts the same as no file. Any key at all, as in the next write, is
    // enough to get past this case to the missing folder.
    write({});
    EXPECT_EQ(failureOf(domains), Failure::Kind::notInstalled);
    write({{QStringLiteral("other"), 1}});
    EXPECT_EQ(failureOf(domains), Failure::Kind::noMainImagesFolder);
    write({{QStringLiteral("prefSavedFolderMainImages"), folder("/srv")},
           {QStringLiteral("savedTokensSittingFolder"), tokenData({token(1)})}});
    EXPECT_EQ(failureOf(domains), Failure::Kind::unsupportedSittingName);
    // failureOf() passes on only the kind, so the texts need a catch of their own; the check above
    // has shown that these settings throw. description() is a sentence for the operator, what()
    // the case's name with its reason.
    try {
        readSettings(domains);
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.description(),
                  QStringLiteral("QUIL-Morvanex's Sitting Folder Name can't be used as a day folder: it contains a random number token"));
        EXPECT_STREQ(failure.what(), "unsupportedSittingName(\"it contains a random number token\")");
    }
}
