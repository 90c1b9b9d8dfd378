/*
 * Checks how a folder of uploaded files is turned into entries and counts, and when the model
 * scans it again. The first tests call the static scan on temporary folders and compare its whole
 * result. The later ones drive a model through requestRescan, with a ManualClock for the spacing,
 * while the scans themselves run in real time. They therefore wait until the model is idle before
 * they look at scanCount, the file names or the signals.
 */
#include "QuilRQ7Upload/DoneUploadsModel.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Turns an entry into one readable line, such as "A_1.mp4 movie+ A", where the plus marks a movie
// whose thumbnail was found.
QString entryText(const DoneUploadEntry &entry)
{
    QString text = entry.fileName;
    switch (entry.kind) {
    case RQ7ItemKind::Photo:
        text += QStringLiteral(" photo");
        break;
    case RQ7ItemKind::Movie:
        text += entry.hasPartner ? QStringLiteral(" movie+") : QStringLiteral(" movie");
        break;
    case RQ7ItemKind::MovieThumbnail:
        text += QStringLiteral(" thumbnail");
        break;
    }
    return text + QLatin1Char(' ') + entry.code;
}

QStringList entryTexts(const QList<DoneUploadEntry> &entries)
{
    QStringList texts;
    for (const DoneUploadEntry &entry : entries)
        texts << entryText(entry);
    // Sorted because these cases do not test the order of entries. The expected lists must be in
    // sorted order too, with capitals before small letters.
    texts.sort();
    return texts;
}

// The numbers in the cases below follow this order, and breakdown passes them on by position.
struct Counts {
    int photos, moviePairs, unpaired, other, files, customers;
};

DoneUploadsBreakdown breakdown(Counts c)
{
    return DoneUploadsBreakdown{c.photos, c.moviePairs, c.unpaired, c.other, c.files, c.customers};
}

// Each case lists the files to create, the expected entries and the expected counts. A pair is one
// entry but two files. Codes that differ in case alone, such as ABC and abc, count as one
// customer, and a file of an unknown type counts under other without making an entry.
TEST(DoneUploadsModel, AScanPairsMoviesWithTheirThumbnailsAndCountsByKind)
{
    struct Case {
        QStringList files;
        QStringList entries;
        Counts counts;
    };
    const QList<Case> cases{
        {{}, {}, {0, 0, 0, 0, 0, 0}},
        {{"A_1.mp4", "A_1.mp4.jpg"}, {"A_1.mp4 movie+ A"}, {0, 1, 0, 0, 2, 1}},
        {{"A_1.mp4.jpg"}, {"A_1.mp4.jpg thumbnail A"}, {0, 0, 1, 0, 1, 1}},
        {{"A_1.mp4"}, {"A_1.mp4 movie A"}, {0, 0, 1, 0, 1, 1}},
        {{"A_1.mp4", "A_1.mp4.jpeg"}, {"A_1.mp4 movie+ A"}, {0, 1, 0, 0, 2, 1}},
        // The ".jpg" one pairs; the ".jpeg" one makes no entry and no count beyond files.
        {{"A_1.mp4", "A_1.mp4.jpg", "A_1.mp4.jpeg"}, {"A_1.mp4 movie+ A"}, {0, 1, 0, 0, 3, 1}},
        {{"CLIP.MOV", "clip.mov.JPG"}, {"CLIP.MOV movie+ CLIP"}, {0, 1, 0, 0, 2, 1}},
        {{"notes.txt", ".DS_Store", "sub/B_1.jpg"}, {}, {0, 0, 0, 1, 1, 0}},
        {{"clip.avi", "shot.png"}, {"shot.png photo shot"}, {1, 0, 0, 1, 2, 1}},
        {{"ABC_1.jpg", "abc_2.mp4"}, {"ABC_1.jpg photo ABC", "abc_2.mp4 movie abc"}, {1, 0, 1, 0, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files.join(QLatin1Char(' ')).toStdString());
        QTemporaryDir folder;
        for (const QString &name : c.files)
            writeFile(folder.filePath(name), "bytes");
        const auto result = DoneUploadsModel::scan(folder.path(), 100, QDateTime::currentDateTime());
        EXPECT_EQ(entryTexts(result.entries), c.entries);
        EXPECT_EQ(result.breakdown, breakdown(c.counts));
        // The limit of 100 is above the size of each case, so nothing is cut off and the total
        // equals the entries.
        EXPECT_EQ(result.total, c.entries.size());
        QSet<QString> names;
        for (const QString &name : c.files) {
            // Hidden files and files in subfolders are expected to be missing from the names, as
            // they are from the counts.
            if (!name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/')))
                names.insert(name);
        }
        EXPECT_EQ(result.names, names);
    }
    // A missing folder gives the same result as a default one, not an error.
    EXPECT_EQ(DoneUploadsModel::scan(QStringLiteral("/no/such/folder"), 100, QDateTime::currentDateTime()),
              DoneUploadsModel::ScanResult{});
}

TEST(DoneUploadsModel, APairTakesTheLaterDateAndBothSizes)
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("A_1.mp4")), "movie");
    const QString thumbnail = writeFile(folder.filePath(QStringLiteral("A_1.mp4.jpg")), "jpg");
    const QDateTime now = QDateTime::currentDateTime();
    const auto result = DoneUploadsModel::scan(folder.path(), 100, now);
    ASSERT_EQ(result.entries.size(), 1);
    // The 5 bytes of "movie" and the 3 of "jpg" add up to 8.
    EXPECT_EQ(result.entries.first().size, 8);
    // The thumbnail is written second, so its change time is the later of the two.
    EXPECT_EQ(result.entries.first().date, QFileInfo(thumbnail).metadataChangeTime());
    // The pair counts once for today although it is two files. Seen from the next day, the same
    // files no longer count.
    EXPECT_EQ(result.today, 1);
    EXPECT_EQ(DoneUploadsModel::scan(folder.path(), 100, now.addDays(1)).today, 0);
}

TEST(DoneUploadsModel, TheLimitKeepsTheNewestAndTheCountsCoverAll)
{
    QTemporaryDir folder;
    for (int i = 0; i < 7; ++i)
        writeFile(folder.filePath(QStringLiteral("P_%1.jpg").arg(i)), "p");
    const QDateTime now = QDateTime::currentDateTime();
    const auto all = DoneUploadsModel::scan(folder.path(), 100, now);
    const auto three = DoneUploadsModel::scan(folder.path(), 3, now);
    // The limited list must be the front of the full one. The loop below then shows that the full
    // list runs from newest to oldest, equal dates allowed.
    EXPECT_EQ(three.entries, all.entries.mid(0, 3));
    for (int i = 1; i < all.entries.size(); ++i)
        EXPECT_GE(all.entries.at(i - 1).date, all.entries.at(i).date);
    EXPECT_EQ(three.total, 7);
    EXPECT_EQ(three.today, 7);
    // With a limit of 0 the entries are empty, yet the totals still cover the seven files.
    const auto none = DoneUploadsModel::scan(folder.path(), 0, now);
    EXPECT_TRUE(none.entries.isEmpty());
    EXPECT_EQ(none.total, 7);
    EXPECT_EQ(none.breakdown, all.breakdown);
}

// The spacing of rescans, on a clock the test moves. Each step moves the clock
// to `at`, optionally requests (with `folder` and `force`), and expects the
// number of scans started by then.
struct Step {
    // Measured from the start of the timeline, not from the step before, so the steps must be in
    // rising order; equal times are allowed.
    std::chrono::milliseconds at;
    // Otherwise the name of a subfolder of the root, which need not exist.
    const char *request; // nullptr: only move the clock
    bool force;
    // Counts from the creation of the model, so a scan started before the timeline is included.
    int scans;
};

void runTimeline(const std::vector<Step> &steps, const QString &root, DoneUploadsModel &model, ManualClock &clock)
{
    std::chrono::milliseconds now{0};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.at.count());
        // Moves by the difference alone: going from 1900 to 1999 ms advances the clock by 99 ms.
        clock.advance(step.at - now);
        now = step.at;
        if (step.request)
            model.requestRescan(root + QLatin1Char('/') + QString::fromUtf8(step.request), 100, step.force);
        // The clock stands still while a scan runs, so on the model's clock a scan ends at the
        // moment it began.
        ASSERT_TRUE(waitFor([&] { return !model.isScanning(); }));
        // A finished scan hands a request made meanwhile on through the event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(model.scanCount(), step.scans);
    }
}

// The first scan starts and ends at 0 ms, so the next unforced one is due at 2000 ms. The steps at
// 1999 and 2000 ms pin that limit from both sides.
TEST(DoneUploadsModel, UnforcedRescansAreSpacedTwoSecondsAfterTheLastScan)
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("a/A_1.jpg")), "a");
    writeFile(root.filePath(QStringLiteral("b/B_1.jpg")), "b");
    {
        ManualClock clock;
        DoneUploadsModel model(clock);
        // One trailing scan 2 s after the last one ended serves every request, with the newest folder.
        runTimeline({{0ms, "a", false, 1},
                     {1000ms, "x", false, 1},
                     {1400ms, "y", false, 1},
                     {1900ms, "b", false, 1},
                     {1999ms, nullptr, false, 1},
                     {2000ms, nullptr, false, 2},
                     {6000ms, nullptr, false, 2}},
                    root.path(), model, clock);
        // The folders x and y do not exist, so this name proves that the trailing scan took the
        // last folder asked for.
        EXPECT_EQ(model.fileNames(), QSet<QString>{QStringLiteral("B_1.jpg")});
    }
    {
        ManualClock clock;
        DoneUploadsModel model(clock);
        // A forced request scans at once and the waiting trailing scan never comes.
        runTimeline({{0ms, "a", false, 1},
                     {1000ms, "a", false, 1},
                     {1600ms, "b", true, 2},
                     {2000ms, nullptr, false, 2},
                     {9000ms, nullptr, false, 2},
                     // Long enough after: an unforced request scans at once.
                     {9000ms, "a", false, 3}},
                    root.path(), model, clock);
        // The last scan was of folder a, 7400 ms after the forced one and so well past the
        // spacing.
        EXPECT_EQ(model.fileNames(), QSet<QString>{QStringLiteral("A_1.jpg")});
    }
    {
        ManualClock clock;
        DoneUploadsModel model(clock);
        // Requests while a scan runs give one follow-up scan 2 s after it ended.
        // A listing can end before the first request returns (its thread was
        // quicker than the hand-over); then no request came while it ran.
        model.requestRescan(root.filePath(QStringLiteral("a")), 100, true);
        if (model.isScanning()) {
            model.requestRescan(root.filePath(QStringLiteral("a")), 100, true);
            model.requestRescan(root.filePath(QStringLiteral("b")), 100, false);
            // Even the forced request starts no second scan while one is running.
            EXPECT_EQ(model.scanCount(), 1);
            runTimeline({{0ms, nullptr, false, 1}, {1999ms, nullptr, false, 1}, {2000ms, nullptr, false, 2}},
                        root.path(), model, clock);
            // Both requests are served by the one follow-up scan, and the later one decides the
            // folder.
            EXPECT_EQ(model.fileNames(), QSet<QString>{QStringLiteral("B_1.jpg")});
        }
    }
    QCoreApplication::processEvents();
}

// Scans an unchanged folder twice and then a missing one, to see when the model signals a change.
TEST(DoneUploadsModel, AppliedResultsTellOnlyRealChanges)
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("A_1.mp4")), "m");
    ManualClock clock;
    DoneUploadsModel model(clock);
    QSignalSpy entries(&model, &DoneUploadsModel::entriesChanged);
    QSignalSpy names(&model, &DoneUploadsModel::fileNamesChanged);
    model.requestRescan(folder.path(), 100, true);
    ASSERT_TRUE(waitFor([&] { return model.isLoaded() && !model.isScanning(); }));
    EXPECT_EQ(model.totalCount(), 1);
    EXPECT_EQ(model.breakdown().unpaired, 1);
    model.requestRescan(folder.path(), 100, true);
    // Waiting for the count as well makes sure that it is the second scan that has ended.
    ASSERT_TRUE(waitFor([&] { return model.scanCount() == 2 && !model.isScanning(); }));
    // Still one signal each: the second scan found the same content and announced nothing.
    EXPECT_EQ(entries.size(), 1);
    EXPECT_EQ(names.size(), 1);

    // A folder that went empties the list; the model stays loaded.
    model.requestRescan(folder.filePath(QStringLiteral("gone")), 100, true);
    ASSERT_TRUE(waitFor([&] { return model.scanCount() == 3 && !model.isScanning(); }));
    EXPECT_TRUE(model.entries().isEmpty());
    EXPECT_EQ(model.breakdown(), DoneUploadsBreakdown{});
    EXPECT_TRUE(model.isLoaded());
}

} // namespace
