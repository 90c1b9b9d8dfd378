/*
 * Drives the AppPrefs functions with stored values and with real folders, and compares the results
 * with tables. The reader tests share a fixture whose defaults domain is emptied before each test,
 * and each table row overwrites the same key before reading it back. The migration tests lay out
 * old folders under the application support folder, run the migration, then check the files, the
 * log lines and what a second run does. The rest covers path rewriting, folder sizes and the
 * application palette, which is shared by the whole process and so is reset at the end of its
 * test.
 */
#include "Common/AppPrefs.h"

#include <QuilTestSupport/LogCapture.h>

#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>

#include <QApplication>
#include <QPalette>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <unistd.h>

using quil::test::readFile;
using quil::test::writeFile;

using namespace quil;

namespace {

// A program name with no options after it, handed to the defaults objects in place of the test
// run's own command line.
const QStringList kNoArguments{QStringLiteral("QuilVideoAppTests")};

// Gives each reader test a writable defaults domain that starts empty. GoogleTest builds a new
// fixture object per test, so the clearing in the constructor runs before each one.
class AppPrefsReaders : public ::testing::Test {
protected:
    AppPrefsReaders() : defaults(QStringLiteral("test.AppPrefs"), UserDefaults::Access::ReadWrite, kNoArguments)
    {
        // The domain name is the same for all these tests, so values left by an earlier one could
        // otherwise reach the "missing" rows.
        defaults.setPersistentDomain({});
    }
    // An invalid QVariant goes through set() as well; the "missing" rows rely on that leaving no
    // value under the key.
    void store(const char *key, const QVariant &value) { defaults.set(QString::fromLatin1(key), value); }

    UserDefaults defaults;
};

// The input half of a table row: a label for failure messages and the value to store. The expected
// result is paired with it from outside, because its type differs from test to test.
struct ValueCase {
    const char *what;
    QVariant stored; // invalid: the key is missing
};

// Whole numbers are clamped to 0..1439, the minutes of one day, so 2000 gives 1439 and -5 gives 0.
// Values of another type are not converted but replaced by 120. The "text 120" row could not tell
// parsing from the fallback; "text 500" can, since a parsed 500 would be in range and come back as
// 500.
TEST_F(AppPrefsReaders, WorkingDayCutoffIsAnIntegerClampedToTheDay)
{
    // The largest qlonglong shows that clamping happens before narrowing to int: cut to 32 bits it
    // would be -1 and would clamp to 0 instead of 1439.
    const std::pair<ValueCase, int> cases[] = {
        {{"missing", {}}, 120},
        {{"2000", qlonglong(2000)}, 1439},
        {{"-5", qlonglong(-5)}, 0},
        {{"45", qlonglong(45)}, 45},
        {{"text 120", QStringLiteral("120")}, 120},
        {{"text 500", QStringLiteral("500")}, 120},
        {{"a real", 500.5}, 120},
        {{"a Bool", true}, 120},
        {{"most negative", std::numeric_limits<qlonglong>::min()}, 0},
        {{"most positive", std::numeric_limits<qlonglong>::max()}, 1439},
        {{"a list", QVariantList{1, 2}}, 120},
    };
    for (const auto &[input, expected] : cases) {
        // A failed EXPECT does not stop the loop, so this label is what tells which row failed.
        SCOPED_TRACE(input.what);
        store("prefWorkingDayCutoffMinutes", input.stored);
        EXPECT_EQ(AppPrefs::workingDayCutoffMinutes(defaults), expected);
    }
}

// A QVariant holding the number 0 converts to false, so expecting true there shows that the stored
// type is checked first. The "false" row is the one that proves the key is read, because the
// others expect the same answer as the default.
TEST_F(AppPrefsReaders, BooleansDefaultWhenTheValueIsNoBool)
{
    const std::pair<ValueCase, bool> cases[] = {
        {{"missing", {}}, true},
        {{"text NO", QStringLiteral("NO")}, true},
        {{"number 0", qlonglong(0)}, true},
        {{"false", false}, false},
        {{"true", true}, true},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input.what);
        store("prefInterfaceWithQuil", input.stored);
        EXPECT_EQ(AppPrefs::interfaceWithQuil(defaults), expected);
    }
}

// White space around the format is trimmed, and what remains must give a usable folder name, or
// yyyyMMdd is used. Quoted parts count too, because a date format copies them literally: "'..'"
// would come out as "..", the parent folder. A backslash is an ordinary character in a name here
// and is kept.
TEST_F(AppPrefsReaders, DailyDateFormatIsTrimmedAndMustNameAFolder)
{
    test::LogCapture log;
    const std::pair<ValueCase, const char *> cases[] = {
        {{"missing", {}}, "yyyyMMdd"},
        {{"two spaces", QStringLiteral("  ")}, "yyyyMMdd"},
        {{"padded", QStringLiteral(" yyyy-MM-dd \n")}, "yyyy-MM-dd"},
        {{"a number", qlonglong(20240101)}, "yyyyMMdd"},
        {{"a separator", QStringLiteral("yyyy/MM/dd")}, "yyyyMMdd"},
        {{"a backslash", QStringLiteral("yyyy\\MM")}, "yyyy\\MM"},
        {{"a control character", QStringLiteral("yyyy\tMM")}, "yyyyMMdd"},
        {{"a quoted parent", QStringLiteral("'..'")}, "yyyyMMdd"},
        {{"a quoted separator", QStringLiteral("yyyy'/'MM")}, "yyyyMMdd"},
        {{"quoted text", QStringLiteral("yyyy'-day-'MM")}, "yyyy'-day-'MM"},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input.what);
        store("prefDailyDateFormat", input.stored);
        EXPECT_EQ(AppPrefs::dailyDateFormat(defaults), QString::fromUtf8(expected));
    }
    // Four matches the rows whose text is refused for its content: the plain separator, the
    // control character, the quoted parent and the quoted separator. That leaves no message for
    // the missing, blank and number rows, which also fall back.
    EXPECT_EQ(log.messages(QStringLiteral("prefs")).size(), 4);
}

// Matching is case sensitive, so "Dark" ends up as system, the same as a missing value or a
// number.
TEST_F(AppPrefsReaders, AppearanceTakesOnlyTheExactNames)
{
    const std::pair<ValueCase, AppPrefs::Appearance> cases[] = {
        {{"missing", {}}, AppPrefs::Appearance::system},
        {{"light", QStringLiteral("light")}, AppPrefs::Appearance::light},
        {{"dark", QStringLiteral("dark")}, AppPrefs::Appearance::dark},
        {{"Dark", QStringLiteral("Dark")}, AppPrefs::Appearance::system},
        {{"system", QStringLiteral("system")}, AppPrefs::Appearance::system},
        {{"a number", qlonglong(2)}, AppPrefs::Appearance::system},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input.what);
        store("prefAppearance", input.stored);
        EXPECT_EQ(AppPrefs::appearance(defaults), expected);
    }
    // Sends each listed appearance to its raw text and back, so one added to the list without a
    // matching name fails here.
    for (const auto appearance : AppPrefs::allAppearances())
        EXPECT_EQ(AppPrefs::appearanceFromRaw(AppPrefs::rawValue(appearance)), appearance);
}

// Extra separators at the ends or doubled in the middle are ignored, so "x1280xx720x" still gives
// 1280 by 720, while "1920x1080x2" has three numbers and is refused. Spaces around the separator
// are refused as well.
TEST_F(AppPrefsReaders, OutputMovieSizeNeedsExactlyTwoSaneNumbers)
{
    struct SizeCase {
        QVariant stored;
        std::optional<QSizeF> expected;
    };
    // Parsing as a number is not enough: "inf" and "nan" are refused, 1e309 is beyond the largest
    // double (about 1.8e308), and 99999 is finite and positive but still too large to be accepted.
    const SizeCase cases[] = {
        {QStringLiteral("1920x1080"), QSizeF(1920, 1080)},
        {QStringLiteral("1920X1080"), QSizeF(1920, 1080)},
        {QStringLiteral("x1280xx720x"), QSizeF(1280, 720)},
        {QStringLiteral("1920 x 1080"), std::nullopt},
        {QStringLiteral("1920x1080x2"), std::nullopt},
        {QStringLiteral("0x1080"), std::nullopt},
        {QStringLiteral("-640x480"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("infxinf"), std::nullopt},
        {QStringLiteral("1920xinf"), std::nullopt},
        {QStringLiteral("nanx1080"), std::nullopt},
        {QStringLiteral("1e309x1080"), std::nullopt},
        {QStringLiteral("99999x1080"), std::nullopt},
        {qlonglong(1920), std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        store("prefOutputMovieSize", c.stored);
        EXPECT_EQ(AppPrefs::outputMovieSize(defaults), c.expected);
    }
}

// Compares texts only; no folder has to exist. Keys are matched by exact case, so the lower-case
// twin of prefRQ7UploadDoneFolder gets the general /QuilVideo folder, just like an unknown key.
TEST_F(AppPrefsReaders, DefaultFolderPathsLieInTheSharedFolder)
{
    const auto shared = StandardPaths::sharedFolder();
    const std::pair<const char *, const char *> cases[] = {
        {"prefOriginalVideosFolder", "/QuilOriginalVideos"},
        {"prefToBeBurnedFolder", "/QuilVideosToBeProcessed"},
        {"prefForWebUploadFolder", "/ForUpload"},
        {"prefMasterDvdFolderFolder", "/MasterDvdContentFolder"},
        {"prefRQ7UploadForUploadFolder", "/QuilVideo/Uploads/forUpload"},
        {"prefRQ7UploadDoneFolder", "/QuilVideo/Uploads/doneUpload"},
        {"prefrq7uploaddonefolder", "/QuilVideo"},
        {"prefSomethingElse", "/QuilVideo"},
    };
    for (const auto &[key, tail] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(AppPrefs::defaultFolderPath(QString::fromLatin1(key)), shared + QString::fromLatin1(tail));
    }
}

// A stored path has its tilde expanded and is cleaned before it is judged. The order matters:
// "/tmp/../" turns out to be the root only after cleaning, and "~/" to be the home folder only
// after expansion, so a check of the raw text would let both through. Only "~" alone or followed
// by a slash means the home folder, so "~root/x" is refused.
TEST_F(AppPrefsReaders, FolderPathsExpandTheHomeAndRefuseUnusableFolders)
{
    test::LogCapture log;
    const auto home = StandardPaths::home();
    // The default for the key used in the loop below; a different key would need a different
    // fallback.
    const auto fallback = StandardPaths::sharedFolder() + QStringLiteral("/QuilOriginalVideos");
    struct FolderCase {
        const char *what;
        QVariant stored;
        QString expected;
        // True when the row must add one log message. A missing value or one that is not text
        // falls back without a message.
        bool refused;
    };
    const FolderCase cases[] = {
        {"missing", {}, fallback, false},
        {"absolute", QStringLiteral("/srv/movies/"), QStringLiteral("/srv/movies"), false},
        {"in home", QStringLiteral("~/Movies/Quil"), home + QStringLiteral("/Movies/Quil"), false},
        {"the root", QStringLiteral("/"), fallback, true},
        {"the root, disguised", QStringLiteral("/tmp/../"), fallback, true},
        {"the home folder", QStringLiteral("~"), fallback, true},
        {"the home folder with a slash", QStringLiteral("~/"), fallback, true},
        {"empty", QStringLiteral(""), fallback, true},
        {"relative", QStringLiteral("Movies"), fallback, true},
        {"another user's home", QStringLiteral("~root/x"), fallback, true},
        {"a control character", QStringLiteral("/srv/a\nb"), fallback, true},
        {"a number", qlonglong(5), fallback, false},
    };
    qsizetype refusals = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store("prefOriginalVideosFolder", c.stored);
        EXPECT_EQ(AppPrefs::folderURL(QStringLiteral("prefOriginalVideosFolder"), defaults), c.expected);
        // The bool adds 0 or 1, so the total is compared after each row and a surplus or absent
        // message is pinned to the row that caused it.
        refusals += c.refused;
        EXPECT_EQ(log.messages(QStringLiteral("prefs")).size(), refusals);
    }
}

TEST(AppPrefsWorkingDay, StartTextIsATimeOfDayToTheMinute)
{
    // Minutes outside the day are clamped: 5000 reads like 1439, one minute before midnight, and
    // -1 reads like 0.
    EXPECT_EQ(AppPrefs::workingDayStartText(5000), AppPrefs::workingDayStartText(23 * 60 + 59));
    EXPECT_EQ(AppPrefs::workingDayStartText(-1), AppPrefs::workingDayStartText(0));
    // 361 minutes after midnight is 6:01. Looking for "6" and "01" accepts both "06:01" and "6:01
    // AM", so the check does not demand one clock style.
    const QString text = AppPrefs::workingDayStartText(6 * 60 + 1);
    EXPECT_TRUE(text.contains(u'6') && text.contains(QStringLiteral("01"))) << text.toStdString();
    // The C locale's short format would add ":00" seconds.
    EXPECT_FALSE(text.contains(QStringLiteral("01:00")) || text.contains(QStringLiteral("01.00"))) << text.toStdString();
}

// A text changes where the old folder is followed by a slash, also in the middle of a file URL.
// "sibling" merely begins with the same letters and "self" has no slash after the folder, so both
// stay. Arrays are searched at any depth shown here, object keys are left alone, and numbers,
// booleans and null pass through.
TEST(AppPrefsPaths, RewritingChangesOnlyPathsInsideTheOldFolder)
{
    const auto oldPath = QStringLiteral("/a/QuilVideo/WorkingFolderForCamera");
    const auto newPath = QStringLiteral("/a/QuilVideo/Recording");
    const auto record = QJsonDocument::fromJson(R"({
        "rawURL": "file:///a/QuilVideo/WorkingFolderForCamera/C1_m001.mov",
        "nested": [["/a/QuilVideo/WorkingFolderForCamera/x.mov", 3], true, null],
        "sibling": "/a/QuilVideo/WorkingFolderForCameraOld/y.mov",
        "self": "/a/QuilVideo/WorkingFolderForCamera",
        "/a/QuilVideo/WorkingFolderForCamera/key": 1
    })").object();
    const auto expected = QJsonDocument::fromJson(R"({
        "rawURL": "file:///a/QuilVideo/Recording/C1_m001.mov",
        "nested": [["/a/QuilVideo/Recording/x.mov", 3], true, null],
        "sibling": "/a/QuilVideo/WorkingFolderForCameraOld/y.mov",
        "self": "/a/QuilVideo/WorkingFolderForCamera",
        "/a/QuilVideo/WorkingFolderForCamera/key": 1
    })").object();
    EXPECT_EQ(AppPrefs::rewritingPaths(record, oldPath, newPath), QJsonValue(expected));
    // With an empty old path, the text to look for would be a bare "/" and would match twice in
    // "/x/"; the value must come back unchanged instead.
    EXPECT_EQ(AppPrefs::rewritingPaths(QJsonValue(QStringLiteral("/x/")), QString(), newPath), QJsonValue(QStringLiteral("/x/")));
}

// Works in the folder that AppPrefs itself reports and removes it before and after each test, so
// that leftovers cannot show up as name collisions or extra log lines.
class AppPrefsMigration : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(AppPrefs::appSupportFolder()).removeRecursively();
        // Asked for again after the removal. The test with a linked old folder places its link
        // straight into this folder without creating it first, so it counts on the folder being
        // there.
        app = AppPrefs::appSupportFolder();
    }
    void TearDown() override { QDir(app).removeRecursively(); }
    QString at(const QString &relative) const { return app + u'/' + relative; }

    QString app;
};

// C1_m001.mov and .hidden are free to move, while C2_m001.mov exists in both folders with
// different content. Neither copy of C2 may be overwritten or deleted, which gives the "Moved 2
// item(s), 1 left" line.
TEST_F(AppPrefsMigration, ANameCollisionStaysWhereItIsAndNothingIsLost)
{
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("keep.txt")), "outside");
    writeFile(at(QStringLiteral("WorkingFolderForCamera/C1_m001.mov")), "first take");
    writeFile(at(QStringLiteral("WorkingFolderForCamera/C2_m001.mov")), "old second");
    writeFile(at(QStringLiteral("WorkingFolderForCamera/.hidden")), "hidden");
    writeFile(at(QStringLiteral("Recording/C2_m001.mov")), "new second");
    writeFile(at(QStringLiteral("ChapterCacheAVF/chapter.mov")), "cache");
    // A cache name that is a link to a folder elsewhere: only the link goes.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(at(QStringLiteral("ChapterCache"))).constData()),
              0);
    const auto oldFolder = at(QStringLiteral("WorkingFolderForCamera"));
    writeFile(at(QStringLiteral("RecordingJobs/job.json")),
              QStringLiteral(R"({"rawURL":"%1/C1_m001.mov"})").arg(oldFolder).toUtf8());
    // Neither this file nor notes.txt may be rewritten: this one cannot be parsed, and the other
    // contains the old path but is not a .json file. Both are compared byte for byte later.
    writeFile(at(QStringLiteral("RecordingJobs/broken.json")), "{not json");
    writeFile(at(QStringLiteral("RecordingJobs/notes.txt")), QStringLiteral("%1/C1_m001.mov").arg(oldFolder).toUtf8());

    test::LogCapture log;
    AppPrefs::migrateLegacyFolders();

    // Comparing the whole list also fixes the order, cache folders before the move, and shows that
    // the unparsable job file adds no message.
    EXPECT_EQ(log.messages(), (QStringList{
                                  QStringLiteral("Folder migration: Deleted old cache folder ChapterCacheAVF (now "
                                                 "ChapterCacheForAVFoundation, made when the AVFoundation engine runs)"),
                                  QStringLiteral("Folder migration: Deleted old cache folder ChapterCache (now "
                                                 "ChapterCacheForAVFoundation, made when the AVFoundation engine runs)"),
                                  QStringLiteral("Folder migration: Moved 2 item(s) from WorkingFolderForCamera to "
                                                 "Recording, 1 left (name already taken)"),
                              }));
    for (const auto &entry : log.entries())
        EXPECT_EQ(entry.category, QStringLiteral("jobs"));
    EXPECT_EQ(readFile(at(QStringLiteral("Recording/C1_m001.mov"))), "first take");
    EXPECT_EQ(readFile(at(QStringLiteral("Recording/.hidden"))), "hidden");
    EXPECT_EQ(readFile(at(QStringLiteral("Recording/C2_m001.mov"))), "new second");
    EXPECT_EQ(readFile(at(QStringLiteral("WorkingFolderForCamera/C2_m001.mov"))), "old second");
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("ChapterCacheAVF"))));
    EXPECT_FALSE(QFileInfo(at(QStringLiteral("ChapterCache"))).isSymLink());
    // A recursive delete that went through the ChapterCache link would have taken this file with
    // it.
    EXPECT_EQ(readFile(outside.filePath(QStringLiteral("keep.txt"))), "outside");
    // The take was moved, so its job record must point to the new place, or the record would name
    // a file that is no longer there.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(at(QStringLiteral("RecordingJobs/job.json"))))[u"rawURL"].toString(),
              at(QStringLiteral("Recording/C1_m001.mov")));
    EXPECT_EQ(readFile(at(QStringLiteral("RecordingJobs/broken.json"))), "{not json");
    EXPECT_EQ(readFile(at(QStringLiteral("RecordingJobs/notes.txt"))), QStringLiteral("%1/C1_m001.mov").arg(oldFolder).toUtf8());

    // The next start finds the collision again, and only that.
    test::LogCapture again;
    AppPrefs::migrateLegacyFolders();
    EXPECT_EQ(again.messages(), QStringList{QStringLiteral("Folder migration: Moved 0 item(s) from "
                                                           "WorkingFolderForCamera to Recording, 1 left (name already taken)")});
    EXPECT_EQ(readFile(at(QStringLiteral("WorkingFolderForCamera/C2_m001.mov"))), "old second");
}

// With nothing to move, the old folder is still removed, Recording exists afterwards, and the log
// says so once. The second run finds no old folder and stays silent.
TEST_F(AppPrefsMigration, AnEmptyOldFolderGoesAwayWithOneLine)
{
    QDir().mkpath(at(QStringLiteral("WorkingFolderForCamera")));
    {
        // The inner block ends this capture before the next one is installed.
        test::LogCapture log;
        AppPrefs::migrateLegacyFolders();
        EXPECT_EQ(log.messages(), QStringList{QStringLiteral(
                                      "Folder migration: Moved 0 item(s) from WorkingFolderForCamera to Recording")});
    }
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("WorkingFolderForCamera"))));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("Recording"))).isDir());
    test::LogCapture next;
    AppPrefs::migrateLegacyFolders();
    EXPECT_TRUE(next.messages().isEmpty());
}

// QFileInfo::isDir() follows links, so a plain folder check would accept this link and a move
// would carry the target's files into Recording. The migration must skip it without a message.
TEST_F(AppPrefsMigration, AnOldFolderThatIsALinkIsNotEmptied)
{
    QTemporaryDir outside;
    writeFile(outside.filePath(QStringLiteral("system.file")), "not ours");
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(at(QStringLiteral("WorkingFolderForCamera"))).constData()),
              0);
    test::LogCapture log;
    AppPrefs::migrateLegacyFolders();
    EXPECT_TRUE(log.messages().isEmpty());
    EXPECT_EQ(readFile(outside.filePath(QStringLiteral("system.file"))), "not ours");
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("Recording/system.file"))));
}

// The bounds separate the three contents. The hidden 100 KiB file must count, so the size is at
// least 102400 bytes. The sparse file is 64 MiB long but has hardly any blocks, and the 1 MiB file
// lies behind a link, so adding up lengths or following the link would break the upper bound of 1
// MiB.
TEST(AppPrefsFolderSize, CountsAllocatedBlocksOfEveryFileAndFollowsNoLink)
{
    QTemporaryDir folder;
    QTemporaryDir outside;
    // An empty folder gives 0, so the blocks of the folder itself are not counted.
    EXPECT_EQ(AppPrefs::allocatedSize(folder.path()), 0);
    writeFile(folder.filePath(QStringLiteral(".hidden/inner.bin")), QByteArray(100 * 1024, 'h'));
    {
        // Sparse: 64 MiB long, one block written.
        QFile sparse(folder.filePath(QStringLiteral("sparse.bin")));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        ASSERT_TRUE(sparse.resize(64 * 1024 * 1024));
        ASSERT_TRUE(sparse.seek(0));
        // The byte may sit in QFile's buffer until the object is destroyed at the end of this
        // block, which has to happen before the size is taken.
        sparse.write("x");
    }
    writeFile(outside.filePath(QStringLiteral("big.bin")), QByteArray(1024 * 1024, 'b'));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(folder.filePath(QStringLiteral("link"))).constData()),
              0);
    const auto size = AppPrefs::allocatedSize(folder.path());
    EXPECT_GE(size, 100 * 1024);
    EXPECT_LT(size, 1024 * 1024);
    EXPECT_EQ(AppPrefs::allocatedSize(folder.filePath(QStringLiteral("missing"))), 0);
}

// The size arrives as a pending result, which await() waits for. Only a lower bound is checked,
// because allocation goes by whole blocks and may exceed the 64 KiB written.
TEST(AppPrefsFolderSize, TheApplicationFolderIsMeasuredOffTheMainThread)
{
    QDir(AppPrefs::appSupportFolder()).removeRecursively();
    writeFile(AppPrefs::appSubfolder(QLatin1String(AppPrefs::kTrimmedFolderName)) + QStringLiteral("/take.mov"),
              QByteArray(64 * 1024, 't'));
    EXPECT_GE(test::await(AppPrefs::appFolderSizeInBackground()), 64 * 1024);
    QDir(AppPrefs::appSupportFolder()).removeRecursively();
}

} // namespace

namespace {

// Lightness runs from 0 to 255, so 128 separates a dark window colour from a light one.
TEST(AppPrefsAppearance, DarkGivesADarkWindowAndLightALightOne)
{
    UserDefaults defaults(QStringLiteral("test.AppPrefsAppearance"), UserDefaults::Access::ReadWrite, kNoArguments);
    defaults.set(QStringLiteral("prefAppearance"), QStringLiteral("dark"));
    AppPrefs::applyAppearance(defaults);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    defaults.set(QStringLiteral("prefAppearance"), QStringLiteral("light"));
    AppPrefs::applyAppearance(defaults);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 128);
    // The palette belongs to the whole application; without the key the system appearance is
    // applied again, so later tests do not inherit the light one.
    defaults.remove(QStringLiteral("prefAppearance"));
    AppPrefs::applyAppearance(defaults);
}

} // namespace
