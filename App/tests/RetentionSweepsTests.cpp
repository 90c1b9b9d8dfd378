/*
 * Checks which old files and folders the retention sweeps delete, and above all what they must
 * leave alone. RetentionSweeps picks expired day folders or items and reports an Outcome of
 * deleted count, bytes and an optional reason for skipping; a WorkingFolderSweep::Context carries
 * the cut-off, the kept folders and the companion's roots into the sweeps. SweepGuard decides
 * whether a folder may be swept at all, and its refusal comes back as the skip reason. The tests
 * work on real files in temporary folders, with fixed dates where the working day matters. The
 * last two cover the day folder's path and showing a folder to the user.
 */
#include "Jobs/RetentionSweeps.h"

#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"
#include "Uploads/SweepGuard.h"

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/OpenedUrls.h>
#include <QuilTestSupport/WaitFor.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include "MadeFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace quil;
using quil::test::makeFile;

namespace {

// A Qt date pattern: 7 December 2026 becomes 20261207.
const QString kFormat = QStringLiteral("yyyyMMdd");

TEST(RetentionSweeps, DayFoldersExpireByWorkingDayInTheExactFormat)
{
    // Besides true day names the list holds near misses: a date with a suffix, a date with dashes
    // and a plain word. They must not be taken for day folders, however old they look.
    const QStringList names{QStringLiteral("20261208"),   QStringLiteral("20261207"), QStringLiteral("20261207_extra"),
                            QStringLiteral("2026-12-07"), QStringLiteral("Notes"),    QStringLiteral("20261130"),
                            QStringLiteral("20261201")};
    // Old enough to expire, so its absence from the results is due to the protection alone.
    const QSet<QString> protectedNames{QStringLiteral("20261201")};
    const QStringList expected{QStringLiteral("20261207"), QStringLiteral("20261130")};
    struct Case {
        QDateTime now;
        int days;
        QStringList expired;
    };
    // With 7 days and working day 15 December, the folder of the 8th is exactly 7 days old and
    // stays, while the 7th is 8 days old and goes. At 02:00 on the 16th the working day moves on
    // and the 8th expires too. Zero days means nothing expires.
    const Case cases[] = {
        {QDateTime(QDate(2026, 12, 15), QTime(12, 0)), 7, expected},
        // Between midnight and the cut-off the working day is still the 15th.
        {QDateTime(QDate(2026, 12, 16), QTime(1, 59)), 7, expected},
        {QDateTime(QDate(2026, 12, 16), QTime(2, 0)), 7, {QStringLiteral("20261208"), QStringLiteral("20261207"), QStringLiteral("20261130")}},
        {QDateTime(QDate(2026, 12, 15), QTime(12, 0)), 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        // The 120 is the cut-off in minutes after midnight, so the working day changes at 02:00.
        // The results keep the order of the given names.
        EXPECT_EQ(RetentionSweeps::expiredDayFolderNames(names, kFormat, c.now, c.days, protectedNames, 120), c.expired);
    }
}

// GoogleTest builds a new fixture object for each test, so the temporary folder and any change to
// the context stay within one test.
class CustomerMoviesSweep : public ::testing::Test {
protected:
    CustomerMoviesSweep() { context.cutoffMinutes = 120; }

    QString masters() const { return root.filePath(QStringLiteral("Masters")); }

    QTemporaryDir root;
    WorkingFolderSweep::Context context;
    // Noon is well past the two-hour cut-off, so the working day equals the calendar day and
    // 20261208 is the youngest folder that 7 days still keep.
    const QDateTime now{QDate(2026, 12, 15), QTime(12, 0)};
};

TEST_F(CustomerMoviesSweep, DeletesOldDayFoldersAndKeepsWhatIsStillNeeded)
{
    // The contents give known sizes: 5 bytes here and 2 in the thumbnail make the 7 expected in
    // the outcome.
    makeFile(masters() + QStringLiteral("/20261207/A1_m001.mp4"), "12345");
    makeFile(masters() + QStringLiteral("/20261207/A1_m001.mp4.jpg"), "12");
    makeFile(masters() + QStringLiteral("/20261206/.C3_m001.mp4.part"), "1");
    makeFile(masters() + QStringLiteral("/20261205/B2_m001.mp4"));
    makeFile(masters() + QStringLiteral("/20261204/D4_m001.mp4"));
    makeFile(masters() + QStringLiteral("/20261208/E5_m001.mp4"));
    makeFile(masters() + QStringLiteral("/Notes/old.txt"));

    // B2's movie waits in forUpload (another case, hidden counts too); the 4th holds a queued job.
    const auto outcome = RetentionSweeps::sweepCustomerMovies(masters(), kFormat, 7, {QStringLiteral("20261204")},
                                                              {QStringLiteral("b2_M001.MP4"), QStringLiteral(".c3_m001.mp4.part")},
                                                              now, context);
    // The count is of day folders, not files: 20261207 held two files but counts once.
    EXPECT_EQ(outcome, (RetentionSweeps::Outcome{1, 7, std::nullopt}));
    EXPECT_FALSE(QFileInfo::exists(masters() + QStringLiteral("/20261207")));
    // Each survivor has its own reason: a hidden partial file still waiting, a waiting movie
    // matched regardless of case, a protected name, an age of exactly 7 days, and a name that is
    // no date.
    for (const char *kept : {"20261206", "20261205", "20261204", "20261208", "Notes"})
        EXPECT_TRUE(QFileInfo::exists(masters() + u'/' + QLatin1String(kept))) << kept;
}

TEST_F(CustomerMoviesSweep, OffAndCompanionFoldersAreSkippedByRule)
{
    // At 38 days this folder would expire under the 7-day rule, so it survives below just because
    // the sweep is skipped.
    makeFile(masters() + QStringLiteral("/20261107/A1_m001.mp4"));
    EXPECT_EQ(RetentionSweeps::sweepCustomerMovies(masters(), kFormat, 0, {}, {}, now, context),
              (RetentionSweeps::Outcome{0, 0, QStringLiteral("off")}));

    // The companion's root is tried as the masters folder itself, as its parent and as a day
    // folder inside it. Any such overlap skips the whole sweep, not merely the shared part.
    for (const auto &companionRoot : {masters(), root.path(), masters() + QStringLiteral("/20261107")}) {
        SCOPED_TRACE(companionRoot.toStdString());
        context.companionRoots = {companionRoot};
        EXPECT_EQ(RetentionSweeps::sweepCustomerMovies(masters(), kFormat, 7, {}, {}, now, context),
                  (RetentionSweeps::Outcome{0, 0, QStringLiteral("folder is QUIL-Morvanex's — QUIL cleans it")}));
    }
    EXPECT_TRUE(QFileInfo::exists(masters() + QStringLiteral("/20261107/A1_m001.mp4")));
}

TEST(RetentionSweeps, EmptyFolderNowAndMeasureLeaveDsStoreUncounted)
{
    QTemporaryDir root;
    const auto folder = root.filePath(QStringLiteral("doneUpload"));
    makeFile(folder + QStringLiteral("/A_1.mp4"), "12345");
    makeFile(folder + QStringLiteral("/.DS_Store"), "123");
    makeFile(folder + QStringLiteral("/sub/deeper/B_1.mp4"), "1");
    makeFile(folder + QStringLiteral("/sub/.DS_Store"), "12");

    // Two movies of 5 and 1 bytes; the .DS_Store files add neither to the count nor to the size.
    EXPECT_EQ(RetentionSweeps::measureFolder(folder), (RetentionSweeps::Measure{2, 6}));
    // Emptying does remove the .DS_Store files and adds their bytes, 5 + 3 + 1 + 2 = 11, but the
    // count stays at the two movies.
    EXPECT_EQ(RetentionSweeps::emptyFolderNow(folder, {}), (RetentionSweeps::Outcome{2, 11, std::nullopt}));
    // Hidden and system entries have to be asked for, or a leftover .DS_Store would go unnoticed.
    // Subfolders are gone as well, while the folder itself remains.
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(RetentionSweeps, SweepFolderPicksWithTheGivenRule)
{
    QTemporaryDir root;
    const auto folder = root.filePath(QStringLiteral("doneUpload"));
    const auto now = QDateTime::currentDateTime();
    makeFile(folder + QStringLiteral("/old.mp4"), "12345", now.addDays(-3));
    makeFile(folder + QStringLiteral("/new.mp4"), "1", now);
    // The rule receives the items found and returns those to delete. It captures the same moment
    // that dated the files, so with 0 days the file from three days ago expires and the one from
    // the current working day stays.
    const auto pick = [now](const QList<WorkingFolderSweep::Item> &items) {
        return WorkingFolderSweep::expiredItems(items, {}, now, 0, 120);
    };
    EXPECT_EQ(RetentionSweeps::sweepFolder(folder, pick, {}), (RetentionSweeps::Outcome{1, 5, std::nullopt}));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/new.mp4")));

    // Emptying on demand obeys the companion rule too, here because its root holds the folder.
    WorkingFolderSweep::Context companion;
    companion.companionRoots = {root.path()};
    EXPECT_EQ(RetentionSweeps::emptyFolderNow(folder, companion),
              (RetentionSweeps::Outcome{0, 0, QStringLiteral("folder is QUIL-Morvanex's — QUIL cleans it")}));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/new.mp4")));
}

TEST(SweepGuard, RefusesTheDiskHomeSystemAndKeptFolders)
{
    // Taken from the running system, so the home cases hold for whichever user runs the test.
    const auto home = StandardPaths::home();
    const QString kept = QStringLiteral("/srv2/data/QuilVideo");
    // Paths are judged by what they resolve to, so // counts as the disk and home/.. as the parent
    // of home. Relative and empty paths are refused because they name no definite place. A kept
    // folder is refused itself, and so is a folder that holds it, but a subfolder such as
    // Recording may be swept.
    const struct {
        QString folder;
        bool refused;
    } cases[] = {
        {QStringLiteral("/"), true},
        {QStringLiteral("//"), true},
        {QStringLiteral("/tmp"), true},
        {QStringLiteral("/home"), true},
        {home, true},
        {home + QStringLiteral("/.."), true},
        {QFileInfo(home).path(), true},
        {QStringLiteral("/usr/share/x"), true},
        {QStringLiteral("/etc"), true},
        {QStringLiteral("/var/tmp/movies"), true},
        {QStringLiteral("/boot/x"), true},
        {QStringLiteral("/proc/self"), true},
        {QStringLiteral("/opt/quil"), true},
        {QStringLiteral("relative/folder"), true},
        {QString(), true},
        {QStringLiteral("/srv2/data"), true}, // holds a kept folder
        {kept, true},
        {kept + QStringLiteral("/Recording"), false},
        {home + QStringLiteral("/Movies/Done"), false},
        {QStringLiteral("/home/Shared/QuilVideo/Uploads/doneUpload"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // A refusal is an optional reason, so having a value means the folder must not be touched.
        EXPECT_EQ(SweepGuard::refusal(c.folder, {kept}).has_value(), c.refused);
    }
}

TEST(SweepGuard, AnotherWorkingFolderIsNeverEqualInsideOrHeld)
{
    const QString forUpload = QStringLiteral("/srv2/Uploads/forUpload");
    // Unlike a kept folder, another working folder also rules out what lies inside it. The /./
    // ending is cleaned before comparing, and forUploadOld passes although its text begins with
    // forUpload, so the comparison has to respect whole path parts.
    const struct {
        QString folder;
        std::optional<QString> reason;
    } cases[] = {
        {forUpload, QStringLiteral("/srv2/Uploads/forUpload is also the working folder /srv2/Uploads/forUpload")},
        {forUpload + QStringLiteral("/./"), QStringLiteral("/srv2/Uploads/forUpload is also the working folder /srv2/Uploads/forUpload")},
        {forUpload + QStringLiteral("/done"), QStringLiteral("/srv2/Uploads/forUpload/done lies inside the working folder /srv2/Uploads/forUpload")},
        {QStringLiteral("/srv2/Uploads"), QStringLiteral("/srv2/Uploads holds the working folder /srv2/Uploads/forUpload")},
        {QStringLiteral("/srv2/Uploads/doneUpload"), std::nullopt},
        {QStringLiteral("/srv2/Uploads/forUploadOld"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_EQ(SweepGuard::refusal(c.folder, {}, {forUpload}), c.reason);
    }
}

TEST(RetentionSweeps, LinksToOutsideAreNeitherFollowedNorDeleted)
{
    QTemporaryDir root;
    // Thirty days makes age no obstacle, so the files outside survive only if the links aren't
    // followed.
    const auto old = QDateTime::currentDateTime().addDays(-30);
    const auto outside = root.filePath(QStringLiteral("outside"));
    makeFile(outside + QStringLiteral("/old.mp4"), "data", old);
    makeFile(outside + QStringLiteral("/deep/old.jpg"), "data", old);
    const auto folder = root.filePath(QStringLiteral("doneUpload"));
    makeFile(folder + QStringLiteral("/old.mp4"), "data", old);
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/toFolder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/old.mp4"), folder + QStringLiteral("/toFile.mp4")));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    // A link one level down checks that the walk into real subfolders doesn't follow links either.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/sub/toFolder")));

    const std::function<int()> sweeps[] = {
        [&] { return WorkingFolderSweep::sweep(folder, {}, QDateTime::currentDateTime(), 0, {}).deleted; },
        [&] { return RetentionSweeps::emptyFolderNow(folder, {}).deleted; },
    };
    for (const auto &sweep : sweeps) {
        // The previous sweep deleted this file, so it is made anew to give each one exactly one
        // file to remove.
        makeFile(folder + QStringLiteral("/old.mp4"), "data", old);
        // Were links counted or their targets entered, the number would be higher than 1.
        EXPECT_EQ(sweep(), 1);
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/old.mp4")));
        EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/deep/old.jpg")));
        // isSymLink looks at the link itself, whereas exists would follow it and report on the
        // target.
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/toFile.mp4")).isSymLink());
        EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sub/toFolder")).isSymLink());
    }
}

TEST(SweepGuard, ALinkIsJudgedByWhereItLeads)
{
    QTemporaryDir root;
    const auto link = root.filePath(QStringLiteral("looksHarmless"));
    // The link's own path gives no hint of home, so the guard has to resolve it before judging.
    ASSERT_TRUE(QFile::link(StandardPaths::home(), link));
    EXPECT_TRUE(SweepGuard::refusal(link).has_value());
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr"), root.filePath(QStringLiteral("system"))));
    EXPECT_TRUE(SweepGuard::refusal(root.filePath(QStringLiteral("system"))).has_value());
}

TEST(RetentionSweeps, RefusedFoldersLoseNothing)
{
    const auto home = StandardPaths::home();
    makeFile(home + QStringLiteral("/canary.txt"));
    // The name is a valid, long expired day, so the customer movie sweep of home further down
    // would delete it if the guard let it through.
    makeFile(home + QStringLiteral("/20200101/canary.mp4"));
    const auto appData = AppPrefs::appSupportFolder();
    makeFile(appData + QStringLiteral("/canary.txt"));
    QTemporaryDir root;
    const auto masters = root.filePath(QStringLiteral("Movies/Masters"));
    makeFile(masters + QStringLiteral("/20200101/A_m001.mp4"));

    // The masters folder is added to the kept folders before the loop; this is what refuses both
    // masters and the Movies folder that holds it.
    auto context = RetentionSweeps::context(RetentionSweeps::Kept::AppDataAndMasters);
    context.keptFolders << masters;
    for (const auto &folder : {home, appData, root.filePath(QStringLiteral("Movies")), masters}) {
        SCOPED_TRACE(folder.toStdString());
        const auto outcome = RetentionSweeps::emptyFolderNow(folder, context);
        EXPECT_EQ(outcome.deleted, 0);
        // Stops here on failure, as the next line dereferences the reason.
        ASSERT_TRUE(outcome.skipped.has_value());
        EXPECT_TRUE(outcome.skipped->startsWith(QStringLiteral("refused: "))) << outcome.skipped->toStdString();
    }
    // A sweep by age must pass the same guard as emptying on demand, even with a limit of one day.
    EXPECT_EQ(RetentionSweeps::sweepCustomerMovies(home, kFormat, 1, {}, {}, QDateTime::currentDateTime(), context).deleted, 0);
    EXPECT_EQ(RetentionSweeps::sweepCustomerMovies(QStringLiteral("/"), kFormat, 1, {}, {}, QDateTime::currentDateTime(), context)
                  .skipped.value_or(QString()),
              QStringLiteral("refused: / is the whole disk"));
    // The outcome alone could be misreported, so the files themselves are checked last.
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/canary.txt")));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/20200101/canary.mp4")));
    EXPECT_TRUE(QFileInfo::exists(appData + QStringLiteral("/canary.txt")));
    EXPECT_TRUE(QFileInfo::exists(masters + QStringLiteral("/20200101/A_m001.mp4")));
}

TEST(RetentionSweeps, TodaysDayFolderFollowsTheWorkingDayOfTheStoreItIsGiven)
{
    // A form's own store, not the application's: the shared one says otherwise.
    UserDefaults defaults(QStringLiteral("test.retention.") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                          UserDefaults::Access::ReadWrite, {});
    QTemporaryDir root;
    defaults.set(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey), root.path());
    defaults.set(QStringLiteral("prefDailyDateFormat"), QStringLiteral("yyyy-MM-dd"));
    // This store sets no cut-off, and the day still changes at 02:00: at 01:59 on the 16th the
    // folder is that of the 15th. The name follows the store's own pattern with dashes.
    EXPECT_EQ(todayDayFolderURL(defaults, QDateTime(QDate(2026, 12, 16), QTime(1, 59))), root.path() + QStringLiteral("/2026-12-15"));
    EXPECT_EQ(todayDayFolderURL(defaults, QDateTime(QDate(2026, 12, 16), QTime(2, 0))), root.path() + QStringLiteral("/2026-12-16"));
    // Working out the path must not create the folder.
    EXPECT_FALSE(QFileInfo::exists(root.path() + QStringLiteral("/2026-12-16")));
    EXPECT_FALSE(todayDayFolderURL(StandardDefaults::shared()).startsWith(root.path()));
}

TEST(RetentionSweeps, RevealShowsAMissingFoldersParentOrMakesIt)
{
    QTemporaryDir root;
    test::OpenedUrls opened; // no file manager on the test bus: the folder of the item opens
    // Neither gone nor gone/deeper exists and nothing may be created, so root itself is what
    // opens.
    revealInFinder(root.filePath(QStringLiteral("gone/deeper")), false);
    // The opening arrives asynchronously, hence the wait before the list is read.
    ASSERT_TRUE(test::waitFor([&] { return opened.urls.size() == 1; }));
    EXPECT_EQ(opened.urls.value(0), QUrl::fromLocalFile(root.path()));

    // With true the missing folders are created first. The item then exists, so its direct parent,
    // made, is opened.
    revealInFinder(root.filePath(QStringLiteral("made/here")), true);
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("made/here"))).isDir());
    // The list keeps growing over the test, so the second opening is entry 1.
    ASSERT_TRUE(test::waitFor([&] { return opened.urls.size() == 2; }));
    EXPECT_EQ(opened.urls.value(1), QUrl::fromLocalFile(root.filePath(QStringLiteral("made"))));
}

} // namespace
