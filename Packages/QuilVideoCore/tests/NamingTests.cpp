/*
 * Pins how day folders, movies and thumbnails are named and read back, and then how those rules
 * behave on a real disk. The first tests call pure naming functions with fixed dates and tables of
 * names. The later ones share a fixture with a temporary masters folder, fill it with empty files,
 * and ask the folder manager or the local library what it finds or which name comes next. Those
 * calls return asynchronous results, so each is awaited before its value is checked. Throughout,
 * customer IDs are compared regardless of letter case and Unicode normal form, while listings are
 * ordered strictly by code point.
 */
#include <QuilVideoCore/DailyFolderManager.h>
#include <QuilVideoCore/LocalFolderLibrary.h>
#include <QuilVideoCore/NamingError.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace quil;
namespace naming = quil::QuilVideoNaming;

namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Creates an empty file, or empties an existing one; the handle closes when the function returns.
// ASSERT_TRUE needs a void function and leaves only this one, so after a failure the calling test
// is marked failed but runs on.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Strips the folders but keeps the order, so a comparison with the result also checks how the
// listing was sorted.
QStringList fileNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &p : paths)
        names.append(QFileInfo(p).fileName());
    return names;
}

} // namespace

// The offset lets work after midnight count for the evening before: 02:30 on the 10th less 3 hours
// is 23:30 on the 9th, hence 20260309. With offset 0 the calendar day stands.
TEST(QuilVideoNaming, DayFolderNameMovesBackByTheHourOffset)
{
    const QDateTime date = local(2026, 3, 10, 2, 30);
    EXPECT_EQ(naming::dayFolderName(date, naming::defaultDayFolderFormat, 3), QStringLiteral("20260309"));
    EXPECT_EQ(naming::dayFolderName(date, naming::defaultDayFolderFormat, 0), QStringLiteral("20260310"));
}

// Day and month names come out in English whatever the machine's locale, text in single quotes is
// copied as it is, and a pattern letter that can't be handled throws instead of ending up in a
// folder name.
TEST(QuilVideoNaming, DayFolderNameUsesTheUnicodePatternInThePosixLocale)
{
    const QDateTime date = local(2026, 3, 10, 14, 5, 9);
    EXPECT_EQ(naming::dayFolderName(date, QStringLiteral("yyyy-MM-dd EEE MMM"), 0), QStringLiteral("2026-03-10 Tue Mar"));
    EXPECT_EQ(naming::dayFolderName(date, QStringLiteral("'Day' d a"), 0), QStringLiteral("Day 10 PM"));
    EXPECT_THROW(naming::dayFolderName(date, QStringLiteral("yyyyj"), 0), NamingError);
}

TEST(QuilVideoNaming, DayFolderDateTakesOnlyExactNamesOfTheFormat)
{
    struct Case {
        const char *name;
        const char *format;
        QDate day;
    };
    const Case cases[] = {
        {"20261207", "yyyyMMdd", QDate(2026, 12, 7)},
        {"2026-12-07", "yyyy-MM-dd", QDate(2026, 12, 7)},
        {"20261207_extra", "yyyyMMdd", QDate()},
        {"2026-12-07", "yyyyMMdd", QDate()},
        {"20261307", "yyyyMMdd", QDate()},
        {"Notes", "yyyyMMdd", QDate()},
        {"", "yyyyMMdd", QDate()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto day = naming::dayFolderDate(QString::fromLatin1(c.name), QString::fromLatin1(c.format));
        // A name that doesn't fit gives no value, which value_or turns into the null QDate used in
        // the table. The name must fit completely: trailing text, other separators and a month 13
        // are all refused.
        EXPECT_EQ(day.value_or(QDate()), c.day);
    }
}

// Take numbers are padded to at least three digits and simply grow wider from 1000 on, so nothing
// is cut off or wrapped. A thumbnail name is the whole movie name, extension included, plus
// ".jpg".
TEST(QuilVideoNaming, MovieAndThumbnailNames)
{
    EXPECT_EQ(naming::movieFileName(QStringLiteral("A1234"), 1, QStringLiteral("mp4")), QStringLiteral("A1234_m001.mp4"));
    EXPECT_EQ(naming::movieFileName(QStringLiteral("A1234"), 7, QStringLiteral("mp4")), QStringLiteral("A1234_m007.mp4"));
    EXPECT_EQ(naming::movieFileName(QStringLiteral("A1234"), 99, QStringLiteral("mp4")), QStringLiteral("A1234_m099.mp4"));
    EXPECT_EQ(naming::movieFileName(QStringLiteral("A1234"), 100, QStringLiteral("mp4")), QStringLiteral("A1234_m100.mp4"));
    EXPECT_EQ(naming::movieFileName(QStringLiteral("A1234"), 1234, QStringLiteral("mp4")), QStringLiteral("A1234_m1234.mp4"));
    EXPECT_EQ(naming::movieFileName(QStringLiteral("A1234"), 1000, QStringLiteral("mov")), QStringLiteral("A1234_m1000.mov"));
    EXPECT_EQ(naming::thumbnailName(QStringLiteral("A1234_m001.mp4")), QStringLiteral("A1234_m001.mp4.jpg"));
    EXPECT_EQ(naming::fallbackMovieName(local(2026, 12, 15, 9, 41, 7), naming::movieExtension),
              QStringLiteral("myRecordedMovie_20261215_094107.mp4"));
}

TEST(QuilVideoNaming, TakeIndexTable)
{
    struct Case {
        const char *name;
        std::optional<qint64> take;
    };
    // A take needs a lower-case "_m", three or more digits, and at most one extension after them.
    // Two digits are too few, ".mp4.jpg" is a thumbnail and not a movie, and twenty nines don't
    // fit in a qint64, which gives no value instead of a wrapped number.
    const Case cases[] = {
        {"A1234_m007.mp4", 7},
        {"A1234_m0012.mov", 12},
        {"A1234_m1234", 1234},
        {"A1234_m07.mp4", std::nullopt},
        {"A1234_M007.mp4", std::nullopt},
        {"A1234_m001.mp4.jpg", std::nullopt},
        {"A1234_m99999999999999999999.mp4", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(naming::takeIndex(QString::fromUtf8(c.name)), c.take);
    }
}

TEST(QuilVideoNaming, CustomerIDTable)
{
    struct Case {
        const char *name;
        std::optional<QString> id;
    };
    // Leading underscores are skipped and blanks around the ID trimmed. A name made only of
    // underscores is kept whole, while a hidden file or an ID that is blank after trimming has no
    // customer.
    const Case cases[] = {
        {"A1234_m001.mp4", QStringLiteral("A1234")},
        {"_A1234_m001.mp4", QStringLiteral("A1234")},
        {"A1234.mp4", QStringLiteral("A1234")},
        {" A1234 _m001.mp4", QStringLiteral("A1234")},
        {".A1234_m001.mp4", std::nullopt},
        {"", std::nullopt},
        {"___", QStringLiteral("___")},
        {"   _m001.mp4", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(naming::customerID(QString::fromUtf8(c.name)), c.id);
    }
}

// Every placeholder is replaced, not just the first, and a template without one comes back
// unchanged.
TEST(QuilVideoNaming, SubstituteID)
{
    EXPECT_EQ(naming::substituteID(QStringLiteral("Movie_[id]_[id].mov"), QStringLiteral("A1234")),
              QStringLiteral("Movie_A1234_A1234.mov"));
    EXPECT_EQ(naming::substituteID(QStringLiteral("Movie.mov"), QStringLiteral("A1234")), QStringLiteral("Movie.mov"));
}

TEST(QuilVideoNaming, RefusesCustomerIDsThatWouldLeaveTheirFolder)
{
    struct Case {
        QString id;
        bool ok;
    };
    // The length limit counts UTF-8 bytes, not characters: 128 times "x" passes and 129 fails,
    // while "é" takes two bytes, so 64 of them reach the limit and 65 make 130. Separators of both
    // kinds, a leading dot and control characters are refused whatever the length.
    const Case cases[] = {
        {QStringLiteral("A1234"), true},
        {QStringLiteral("Blue Team"), true},
        {QStringLiteral("Zoë"), true},
        {QString(), false},
        {QStringLiteral("."), false},
        {QStringLiteral(".."), false},
        {QStringLiteral(".hidden"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a\tb"), false},
        {QStringLiteral("a\nb"), false},
        {QString(QChar(0x7f)), false},
        {QString(128, QLatin1Char('x')), true},
        {QString(129, QLatin1Char('x')), false},
        {QString(64, QChar(0x00e9)), true}, // 128 bytes in UTF-8
        {QString(65, QChar(0x00e9)), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(naming::isSafeCustomerID(c.id), c.ok);
    }
}

// Members are initialised in the order written, so dir must come before base, and base before
// manager and dayFolder. The Masters folder is deliberately not created here: some tests check
// that it stays absent, and the others make it themselves. The temporary folder is deleted with
// the fixture.
class DailyFolderManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString base = dir.path() + QStringLiteral("/Masters");
    DailyFolderManager manager{base, naming::defaultDayFolderFormat};
    QDateTime day = local(2026, 3, 10, 12, 0);
    QString dayFolder = base + QStringLiteral("/20260310");
};

TEST_F(DailyFolderManagerTest, ListsACustomersMoviesInCodePointOrder)
{
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    // Four of these ten belong to the customer. The rest fall out for a longer ID, a thumbnail,
    // hidden or unfinished file, another customer, or an extension that is no movie's.
    for (const char *name : {"A1234_m001.mp4", "a1234_m002.MOV", "A12345_m001.mp4", "A1234_m001.mp4.jpg",
                             ".A1234_m003.mp4", "A1234_m003.mp4.part", "A1234_m1000.mp4", "A1234_m101.m4v",
                             "B1_m001.mp4", "A1234_m004.txt"})
        touch(dayFolder + QLatin1Char('/') + QString::fromUtf8(name));
    const QStringList found = test::await(manager.movies(QStringLiteral("a1234"), day));
    // Code-point order is not take order: "m1000" comes before "m101" because the third digit 0 is
    // below 1, and "A" sorts before "a", which puts take 2 last.
    EXPECT_EQ(fileNames(found), (QStringList{QStringLiteral("A1234_m001.mp4"), QStringLiteral("A1234_m1000.mp4"),
                                             QStringLiteral("A1234_m101.m4v"), QStringLiteral("a1234_m002.MOV")}));
    EXPECT_EQ(found.first(), dayFolder + QStringLiteral("/A1234_m001.mp4"));
    EXPECT_EQ(test::await(manager.movieCount(QStringLiteral("A1234"), day)), 4);
    // The day can be given as a date or as the folder's name, and both must lead to the same
    // folder.
    EXPECT_EQ(test::await(manager.movieCount(QStringLiteral("A1234"), QStringLiteral("20260310"))), 4);
    // The requested ID is compared as given, blanks included.
    EXPECT_EQ(test::await(manager.movieCount(QStringLiteral(" A1234"), day)), 0);
}

TEST_F(DailyFolderManagerTest, OrdersBeyondTheBasicPlaneByCodePoint)
{
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    // U+1F600 sorts after U+FF21 by code point, though its UTF-16 units sort before.
    const QString emoji = QStringLiteral("X_m001") + QString::fromUcs4(U"\U0001F600") + QStringLiteral(".mp4");
    const QString wide = QStringLiteral("X_m001") + QChar(0xFF21) + QStringLiteral(".mp4");
    touch(dayFolder + QLatin1Char('/') + emoji);
    touch(dayFolder + QLatin1Char('/') + wide);
    // Here movies gets the folder's full path instead of a date.
    EXPECT_EQ(fileNames(test::await(manager.movies(QStringLiteral("X"), dayFolder))), (QStringList{wide, emoji}));
}

// Many names that share starts of every length, with units from every range
// that orders differently as UTF-16: the listing is the names sorted by code point.
TEST_F(DailyFolderManagerTest, ManyNamesComeInCodePointOrder)
{
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    const std::vector<char32_t> pieces = {U'0', U'1', U'9', U'a', U'Z', U'_', U'\u00e9', U'\uff21', U'\U0001F600', U'.'};
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(7);
    QStringList expected;
    while (expected.size() < 300) {
        QString name = QStringLiteral("R_m");
        // Zero to eight pieces are added, so some names are the start of others and "R_m.mp4" can
        // occur. The listing takes such names even though they hold no valid take number.
        const int length = int(random() % 9);
        for (int i = 0; i < length; ++i) {
            const char32_t piece = pieces[random() % pieces.size()];
            name += QString::fromUcs4(&piece, 1);
        }
        name += random() % 2 ? QStringLiteral(".mp4") : QStringLiteral(".MOV");
        // Draws can repeat, above all for short names. A repeat is skipped, or expected would list
        // one file twice. No piece occurs in both letter cases, so names never differ by case
        // alone.
        if (expected.contains(name))
            continue;
        touch(dayFolder + QLatin1Char('/') + name);
        expected.append(name);
    }
    // Two decoys left out of expected: the right customer with a wrong extension, and the right
    // extension with another customer.
    touch(dayFolder + QStringLiteral("/R_m001.txt"));
    touch(dayFolder + QStringLiteral("/S_m001.mp4"));
    // Comparing the UTF-32 forms gives true code-point order. QString's own comparison works on
    // UTF-16 units and would put U+1F600, stored as a surrogate pair starting with D83D, before
    // U+FF21.
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    EXPECT_EQ(fileNames(test::await(manager.movies(QStringLiteral("r"), dayFolder))), expected);
}

// Asking must not leave traces: a missing folder reads as no movies, and working out a day's path
// or name doesn't touch the disk. The second check of base covers those last two calls.
TEST_F(DailyFolderManagerTest, ListingAMissingDayFolderCreatesNothing)
{
    EXPECT_TRUE(test::await(manager.movies(QStringLiteral("A1234"), day)).isEmpty());
    EXPECT_EQ(test::await(manager.movieCount(QStringLiteral("A1234"), QStringLiteral("20260310"))), 0);
    EXPECT_FALSE(QFileInfo::exists(base));
    EXPECT_EQ(test::await(manager.dayFolderURL(day)), dayFolder);
    EXPECT_EQ(test::await(manager.dayName(day)), QStringLiteral("20260310"));
    EXPECT_FALSE(QFileInfo::exists(base));
}

TEST_F(DailyFolderManagerTest, NextMovieFillsGapsAndCreatesTheDayFolder)
{
    const auto next = [&](DailyFolderManager::Overwrite overwrite) {
        return QFileInfo(test::await(manager.nextMovieURL(QStringLiteral("A1234"), QStringLiteral("mp4"), overwrite,
                                                          QStringLiteral("20260310"))))
            .fileName();
    };
    EXPECT_EQ(next(DailyFolderManager::Overwrite::NextFreeTake), QStringLiteral("A1234_m001.mp4"));
    EXPECT_TRUE(QFileInfo(dayFolder).isDir());
    touch(dayFolder + QStringLiteral("/A1234_m001.mp4"));
    touch(dayFolder + QStringLiteral("/A1234_m003.mp4"));
    touch(dayFolder + QStringLiteral("/A1234_m002.mov"));
    touch(dayFolder + QStringLiteral("/A1234_m002.mp4.jpg"));
    // Take 1 exists, so the first gap is 2. The .mov and the .mp4.jpg with the same number don't
    // fill it, since only a file with the requested extension holds a take.
    EXPECT_EQ(next(DailyFolderManager::Overwrite::NextFreeTake), QStringLiteral("A1234_m002.mp4"));
    // Another letter case of the same name takes its place too.
    touch(dayFolder + QStringLiteral("/a1234_M002.MP4"));
    // Takes 1, 2 and 3 are now held, so the search moves past the existing 3 to 4. FirstTake
    // doesn't search and gives take 1 although that file exists.
    EXPECT_EQ(next(DailyFolderManager::Overwrite::NextFreeTake), QStringLiteral("A1234_m004.mp4"));
    EXPECT_EQ(next(DailyFolderManager::Overwrite::FirstTake), QStringLiteral("A1234_m001.mp4"));
    // Overwriting takes the place of take 1 as it is spelt on disk.
    ASSERT_TRUE(QFile::rename(dayFolder + QStringLiteral("/A1234_m001.mp4"), dayFolder + QStringLiteral("/a1234_M001.Mp4")));
    // The name on disk is returned, not the one that would be built from the ID. On a file system
    // that tells case apart, a newly built name would add a second take 1 beside the old one.
    EXPECT_EQ(next(DailyFolderManager::Overwrite::FirstTake), QStringLiteral("a1234_M001.Mp4"));
}

TEST_F(DailyFolderManagerTest, NextMovieByDateEnsuresThatDaysFolder)
{
    const QString path = test::await(manager.nextMovieURL(QStringLiteral("A1234"), QStringLiteral("mp4"),
                                                          DailyFolderManager::Overwrite::NextFreeTake, day));
    EXPECT_EQ(path, dayFolder + QStringLiteral("/A1234_m001.mp4"));
    EXPECT_TRUE(QFileInfo(dayFolder).isDir());
    // Ensuring a folder that already exists is no error and gives the same path again.
    EXPECT_EQ(test::await(manager.ensureDayFolder(day)), dayFolder);
}

TEST_F(DailyFolderManagerTest, DayFolderThatCannotBeCreatedFails)
{
    // A plain file sits where the masters folder should be, so no folder can be made beneath it.
    // That failure comes from the disk and arrives as PlatformError, unlike a refused name, which
    // is a NamingError.
    touch(dir.path() + QStringLiteral("/Masters"));
    EXPECT_THROW(test::await(manager.ensureDayFolder(day)), PlatformError);
    EXPECT_THROW(test::await(manager.nextMovieURL(QStringLiteral("A1234"), QStringLiteral("mp4"),
                                                  DailyFolderManager::Overwrite::NextFreeTake, day)),
                 PlatformError);
}

TEST_F(DailyFolderManagerTest, RefusesNamesThatLeaveTheMastersFolder)
{
    for (const QString &id : {QStringLiteral("../x"), QStringLiteral(".."), QStringLiteral("a/b"), QString()}) {
        SCOPED_TRACE(id.toStdString());
        // EXPECT_THROW checks only the type of an exception. The kind matters here too, so it is
        // caught by hand, and ADD_FAILURE reports the case where nothing was thrown.
        try {
            test::await(manager.nextMovieURL(id, QStringLiteral("mp4"), DailyFolderManager::Overwrite::NextFreeTake,
                                             QStringLiteral("20260310")));
            ADD_FAILURE() << "accepted";
        } catch (const NamingError &error) {
            EXPECT_EQ(error.kind(), NamingError::Kind::UnsafeCustomerID);
        }
    }
    EXPECT_THROW(test::await(manager.folderURL(QStringLiteral("../elsewhere"))), NamingError);
    EXPECT_THROW(test::await(manager.nextMovieURL(QStringLiteral("A1"), QStringLiteral("mp4"),
                                                  DailyFolderManager::Overwrite::NextFreeTake, QStringLiteral(".."))),
                 NamingError);
    // Counting is more lenient than the calls that hand out a path: a day name that leads outside
    // gives 0 movies and no exception.
    EXPECT_EQ(test::await(manager.movieCount(QStringLiteral("A1"), QStringLiteral("../x"))), 0);
    // A format with slashes would turn one day into nested folders, so the folder name it produces
    // is refused. The last check shows that none of the refused calls had already created the
    // masters folder.
    DailyFolderManager slashed(base, QStringLiteral("yyyy/MM/dd"));
    EXPECT_THROW(test::await(slashed.ensureDayFolder(day)), NamingError);
    EXPECT_FALSE(QFileInfo::exists(base));
}

TEST_F(DailyFolderManagerTest, NamesInAnotherNormalFormAreTheSameCustomer)
{
    // Another system wrote "Zoë" decomposed (e + combining diaeresis); the staff type it precomposed.
    const QString typed = QString::fromUtf16(u"Zo\u00eb");
    const QString decomposed = QString::fromUtf16(u"Zoe\u0308");
    const QString upper = QString::fromUtf16(u"ZO\u00cb");
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    touch(dayFolder + QLatin1Char('/') + decomposed + QStringLiteral("_m001.mp4"));
    touch(dayFolder + QLatin1Char('/') + decomposed + QStringLiteral("_m001.mp4.jpg"));
    touch(dayFolder + QLatin1Char('/') + upper + QStringLiteral("_m002.MP4"));
    touch(dayFolder + QStringLiteral("/Zoe_m003.mp4")); // another customer

    for (const QString &asked : {typed, decomposed}) {
        SCOPED_TRACE(asked.toStdString());
        // "ZOË" sorts first because "O" is below "o" in code points, so take 2 comes before take
        // 1. Both spellings of the question must give the same list.
        EXPECT_EQ(fileNames(test::await(manager.movies(asked, day))),
                  (QStringList{upper + QStringLiteral("_m002.MP4"), decomposed + QStringLiteral("_m001.mp4")}));
        EXPECT_EQ(test::await(manager.movieCount(asked, day)), 2);
        // Takes 1 and 2 are held under other spellings and "Zoe" is another customer, so 3 is
        // free, written with the ID as it was asked for. The call only proposes a name: a file
        // made in the first pass would raise the count to 3 in the second.
        EXPECT_EQ(QFileInfo(test::await(manager.nextMovieURL(asked, QStringLiteral("mp4"),
                                                             DailyFolderManager::Overwrite::NextFreeTake, day)))
                      .fileName(),
                  asked + QStringLiteral("_m003.mp4"));
    }
    const QList<BrowseClip> clips = test::await(LocalFolderLibrary(base, naming::defaultDayFolderFormat).clips(typed, day));
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips[1].thumbnailURL, dayFolder + QLatin1Char('/') + decomposed + QStringLiteral("_m001.mp4.jpg"));
}

// A plain ASCII customer's take can be taken by a name that is not plain
// ASCII (the Kelvin sign folds to k), and by one in other letter case.
TEST_F(DailyFolderManagerTest, NextMovieSkipsTakesSpeltWithOtherCharactersOfTheSameName)
{
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    touch(dayFolder + QStringLiteral("/\u212a7_m001.mp4"));
    touch(dayFolder + QStringLiteral("/k7_M002.MP4"));
    touch(dayFolder + QStringLiteral("/K77_m003.mp4")); // another customer
    // The Kelvin-sign file holds take 1 and the lower-case one take 2. K77 has a longer ID, so its
    // take 3 doesn't count and the answer is 3.
    EXPECT_EQ(QFileInfo(test::await(manager.nextMovieURL(QStringLiteral("K7"), QStringLiteral("mp4"),
                                                         DailyFolderManager::Overwrite::NextFreeTake, day)))
                  .fileName(),
              QStringLiteral("K7_m003.mp4"));
}

TEST_F(DailyFolderManagerTest, ThumbnailsUnderAnotherCaseOrFormAreFoundInTheSameReadOfTheFolder)
{
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    const QString composed = QStringLiteral("Z\u00e91_m001.mp4");    // "Zé1", é as one code point
    const QString decomposed = QStringLiteral("z\u0065\u03011_m001.MP4.jpg"); // "zé1", e and a combining accent
    for (const QString &name : {QStringLiteral("__B77_m001.mp4"), QStringLiteral("__b77_M001.MP4.jpg"),
                                QStringLiteral("B77_m002.mp4"), QStringLiteral("b77_M002.mp4.JPG"),
                                QStringLiteral("B77_m002.MP4.jpg"), QStringLiteral("B77_m003.mp4"),
                                QStringLiteral("C88_m003.mp4.jpg"), composed, decomposed})
        touch(dayFolder + u'/' + name);
    LocalFolderLibrary library(base, naming::defaultDayFolderFormat);

    // The optional keeps a movie without a thumbnail apart from a movie that wasn't listed at all.
    // Comparing whole hashes then also catches clips that shouldn't be there, and the order plays
    // no part.
    QHash<QString, std::optional<QString>> thumbnails; // movie name -> its thumbnail's name
    for (const BrowseClip &clip : test::await(library.clips(QStringLiteral("b77"), day)))
        thumbnails.insert(QFileInfo(clip.id).fileName(),
                          clip.thumbnailURL ? std::optional(QFileInfo(*clip.thumbnailURL).fileName()) : std::nullopt);
    const QHash<QString, std::optional<QString>> expected{
        // A leading piece of underscores is no part of the customer ID.
        {QStringLiteral("__B77_m001.mp4"), QStringLiteral("__b77_M001.MP4.jpg")},
        // Of two candidates, the first in code-point order.
        {QStringLiteral("B77_m002.mp4"), QStringLiteral("B77_m002.MP4.jpg")},
        // Another customer's thumbnail of the same take is not this one's.
        {QStringLiteral("B77_m003.mp4"), std::nullopt},
    };
    EXPECT_EQ(thumbnails, expected);

    // Question, movie and thumbnail all spell the ID differently here: capitals, a composed
    // accent, and lower case with a combining accent. The path returned must keep the thumbnail's
    // spelling on disk, or it would not open on a file system that compares names exactly.
    const QList<BrowseClip> accented = test::await(library.clips(QStringLiteral("ZÉ1"), day));
    ASSERT_EQ(accented.size(), 1);
    EXPECT_EQ(accented[0].thumbnailURL, dayFolder + u'/' + decomposed);
}

TEST_F(DailyFolderManagerTest, ClipsCarryThumbnailsWhenPresent)
{
    ASSERT_TRUE(QDir().mkpath(dayFolder));
    // Take 2 is created before take 1, so the order of the clips below can't come from the order
    // of creation.
    touch(dayFolder + QStringLiteral("/A1234_m002.mp4"));
    touch(dayFolder + QStringLiteral("/A1234_m001.mp4"));
    touch(dayFolder + QStringLiteral("/A1234_m001.mp4.JPG"));
    LocalFolderLibrary library(base, naming::defaultDayFolderFormat);
    const QList<BrowseClip> clips = test::await(library.clips(QStringLiteral("a1234"), day));
    ASSERT_EQ(clips.size(), 2);
    EXPECT_EQ(clips[0].id, dayFolder + QStringLiteral("/A1234_m001.mp4"));
    EXPECT_EQ(clips[0].url, clips[0].id);
    // A clip carries the ID as it was asked for, "a1234", not as the file name spells it. Its id
    // and url are both the movie's full path.
    EXPECT_EQ(clips[0].customerID, QStringLiteral("a1234"));
    EXPECT_EQ(clips[0].thumbnailURL, dayFolder + QStringLiteral("/A1234_m001.mp4.JPG"));
    EXPECT_TRUE(clips[0].capturedAt.has_value());
    EXPECT_EQ(clips[1].thumbnailURL, std::nullopt);
    // For a local clip the playback address is simply its own url, with or without a thumbnail. An
    // unknown customer gives an empty list, not an error.
    EXPECT_EQ(test::await(library.playbackURL(clips[1])), clips[1].url);
    EXPECT_TRUE(test::await(library.clips(QStringLiteral("nobody"), day)).isEmpty());
}
