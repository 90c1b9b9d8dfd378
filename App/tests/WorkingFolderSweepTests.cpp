/*
 * Checks which files a sweep of a working folder removes and which it spares. Two tests hand
 * expiredItems made-up listings and fixed times, so they exercise the age and protection rules
 * without touching the disk. The other two build real files under a temporary folder, run sweep on
 * them and compare both its counts and what is left on disk. Times come from at() or from one
 * reading of the current time, so a file's age never shifts within a test.
 */
#include "Uploads/WorkingFolderSweep.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "MadeFile.h"

#include <gtest/gtest.h>

using namespace quil;
using quil::test::makeFile;

namespace {

// A local time in December 2026, so that a case reads as a day number and an hour.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute));
}

// Keeps the order of the items, so comparing the result with a list checks the order as well as
// the membership.
QStringList paths(const QList<WorkingFolderSweep::Item> &items)
{
    QStringList out;
    for (const auto &item : items)
        out << item.path;
    return out;
}

TEST(WorkingFolderSweep, ExpiryCountsWorkingDaysThatStartAtTheCutoff)
{
    // Lies after any "now" in the table, so a file with this time must stay even at 0 days.
    const QDateTime never(QDate(9999, 12, 31), QTime(0, 0));
    struct Case {
        QDateTime now;
        int days;
        QDateTime modified;
        bool expired;
    };
    // The last argument of the call below, 120, is the cut-off in minutes after midnight: 01:30 on
    // the 15th still belongs to the 14th, 02:00 already to the 15th. With 1 day and now on the
    // 15th, the 14th is kept and the 13th expires.
    const Case cases[] = {
        {at(15, 10), 0, at(14, 23), true},   // yesterday's working day
        {at(15, 10), 0, at(15, 1, 30), true}, // before the cut-off: still yesterday's
        {at(15, 10), 0, at(15, 2), false},
        {at(15, 1), 0, at(14, 23), false}, // now is still yesterday's working day
        {at(15, 1), 0, at(13, 23), true},
        {at(15, 10), -3, at(14, 23), true}, // below 0 counts as 0
        {at(15, 10), 1, at(14, 23), false},
        {at(15, 10), 1, at(13, 23), true},
        {at(15, 10), 0, never, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString() + " / " + c.modified.toString(Qt::ISODate).toStdString());
        const QList<WorkingFolderSweep::Item> items{{QStringLiteral("/w/a.mp4"), c.modified, 4}};
        // One item goes in, so the size of the result is 1 when it expired and 0 when it did not.
        EXPECT_EQ(WorkingFolderSweep::expiredItems(items, {}, c.now, c.days, 120).size(), c.expired ? 1 : 0);
    }
}

TEST(WorkingFolderSweep, TicketsAndGivenPathsAreProtected)
{
    // Two weeks before the "now" used below, so age alone would expire each item; one absent from
    // the result was spared by a protection rule.
    const auto old = at(1, 12);
    // A ticket spares itself and the file it is named after, also when it ends in
    // ".ticket.damaged" or ".ticket.damaged-2". The last two names only resemble tickets and get
    // no protection.
    const QList<WorkingFolderSweep::Item> items{
        {QStringLiteral("/w/take.mov"), old, 1},        {QStringLiteral("/w/take.mov.ticket"), old, 1},
        {QStringLiteral("/w/recording.mov"), old, 1},   {QStringLiteral("/w/sub/feature.mov"), old, 1},
        {QStringLiteral("/w/leftover.mov"), old, 1},
        {QStringLiteral("/w/bad.mov"), old, 1},         {QStringLiteral("/w/bad.mov.ticket.damaged"), old, 1},
        {QStringLiteral("/w/worse.mov"), old, 1},       {QStringLiteral("/w/worse.mov.ticket.damaged-2"), old, 1},
        {QStringLiteral("/w/notes.ticket.txt"), old, 1}, {QStringLiteral("/w/x.mov.ticket.damagedx"), old, 1},
    };
    // Written with "." and ".." on purpose: they must still match the plain paths in the listing,
    // so a comparison of raw strings would fail here.
    const QSet<QString> given{QStringLiteral("/w/./recording.mov"), QStringLiteral("/w/x/../sub/feature.mov")};
    EXPECT_EQ(paths(WorkingFolderSweep::expiredItems(items, given, at(15, 12), 0, 120)),
              (QStringList{QStringLiteral("/w/leftover.mov"), QStringLiteral("/w/notes.ticket.txt"),
                           QStringLiteral("/w/x.mov.ticket.damagedx")}));
}

TEST(WorkingFolderSweep, SweepDeletesOldFilesAndEmptyFoldersButNeverTheFolder)
{
    QTemporaryDir root;
    // One level below the temporary root, which leaves room for a sibling folder outside the
    // sweep.
    const auto folder = root.filePath(QStringLiteral("Recording"));
    const auto now = QDateTime::currentDateTime();
    const auto old = now.addDays(-10);
    makeFile(folder + QStringLiteral("/old.mov"), "12345", old);
    makeFile(folder + QStringLiteral("/.hidden-old"), "123", old);
    makeFile(folder + QStringLiteral("/new.mov"), "data", now);
    makeFile(folder + QStringLiteral("/a/b/c/deep-old.mov"), "1", old);
    makeFile(folder + QStringLiteral("/keep/new.mov"), "data", now);
    makeFile(folder + QStringLiteral("/onlyDsStore/.DS_Store"), "data", now);
    makeFile(folder + QStringLiteral("/protected.mov"), "data", old);
    // A link to a folder elsewhere is neither listed nor followed.
    makeFile(root.filePath(QStringLiteral("elsewhere/outside.mov")), "data", old);
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), folder + QStringLiteral("/link")));

    const auto outcome = WorkingFolderSweep::sweep(folder, {folder + QStringLiteral("/protected.mov")}, now, 0, {});
    // Three files go, with 5 + 3 + 1 = 9 bytes; four stay: the two new ones, .DS_Store and the
    // protected one. The last 3 is the folders a, a/b and a/b/c.
    EXPECT_EQ(outcome, (WorkingFolderSweep::Outcome{3, 9, 4, 0, 3}));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/old.mov")));
    // Only c held a file. Its parents become empty one after the other, so the whole chain goes
    // only if the deepest folder is handled first.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/a")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/keep/new.mov")));
    // The file is new, so it stays, and its folder with it.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/onlyDsStore/.DS_Store")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/protected.mov")));
    // Old enough to expire, so it would be gone had the sweep followed the link.
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("elsewhere/outside.mov"))));

    // Emptied completely, the swept folder itself stays.
    const auto empty = root.filePath(QStringLiteral("Empty"));
    makeFile(empty + QStringLiteral("/x/old.mov"), "data", old);
    // One file of 4 bytes and the folder x are removed.
    EXPECT_EQ(WorkingFolderSweep::sweep(empty, {}, now, 0, {}), (WorkingFolderSweep::Outcome{1, 4, 0, 0, 1}));
    EXPECT_TRUE(QFileInfo(empty).isDir());
}

TEST(WorkingFolderSweep, CompanionRootsAreNeverTouched)
{
    QTemporaryDir root;
    const auto now = QDateTime::currentDateTime();
    const auto old = now.addDays(-10);
    const auto folder = root.filePath(QStringLiteral("Main/Working"));
    makeFile(folder + QStringLiteral("/old.mov"), "data", old);
    QDir().mkpath(folder + QStringLiteral("/empty"));

    WorkingFolderSweep::Context context;
    // The companion root is the parent of the swept folder, not the folder itself: lying inside
    // one is enough to stop the sweep.
    context.companionRoots = {root.filePath(QStringLiteral("Main"))};
    // Even the count of kept files is 0, and the empty folder stays too.
    EXPECT_EQ(WorkingFolderSweep::sweep(folder, {}, now, 0, context), (WorkingFolderSweep::Outcome{0, 0, 0, 0, 0}));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/old.mov")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/empty")));
}

} // namespace
