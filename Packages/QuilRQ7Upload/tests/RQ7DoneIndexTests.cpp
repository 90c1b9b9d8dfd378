/*
 * Exercises the index of uploaded files, which keeps records in memory by relative path and writes
 * them to a JSON file after a delay. A manual clock fires the delayed save, so tests can look at
 * the file just before and just after it is due. Reading happens on construction, which is why
 * tests open a second index on the same path to see what was really stored. Pruning and the loss
 * of a pending save are covered as well.
 */
#include "QuilRQ7Upload/RQ7DoneIndex.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/TestFiles.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

const QDateTime kStart(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);

// The set ID is fixed; tests vary only the account, the location and the time.
RQ7DoneRecord record(const char *account, const char *location, QDateTime at = kStart)
{
    return RQ7DoneRecord{QStringLiteral("rq7"), QString::fromUtf8(account), QString::fromUtf8(location), at};
}

TEST(RQ7DoneIndex, ChangesWithinASecondAreSavedOnceSortedAndCompact)
{
    QTemporaryDir folder;
    // The index folder doesn't exist yet, so the save has to create it.
    const QString path = folder.filePath(QStringLiteral("index/done.json"));
    ManualClock clock(kStart);
    RQ7DoneIndex index(path, clock);
    EXPECT_TRUE(index.records().isEmpty());
    EXPECT_FALSE(QFile::exists(path));

    // The first change starts the delay and later ones don't extend it. Changes at 0, 400 and 900
    // ms all land in the one save at 1000 ms, and at 999 ms there is still no file.
    index.set(record("shop12", "3"), QStringLiteral("b.jpg"));
    clock.advance(400ms);
    index.set(record("shop12", "4"), QStringLiteral("a.jpg"));
    clock.advance(500ms);
    // A fraction of a second is written away.
    index.set(record("shop12", "3", kStart.addMSecs(1500)), QStringLiteral("sub/c.mp4"));
    clock.advance(99ms);
    EXPECT_FALSE(QFile::exists(path));
    clock.advance(1ms);
    // Set in the order b, a, sub/c but stored sorted by path, with sorted members and no spaces,
    // so the bytes can be compared exactly.
    EXPECT_EQ(readFile(path),
              QByteArray(R"({"a.jpg":{"account":"shop12","locationID":"4","setID":"rq7","uploadedAt":"2025-03-01T09:30:00Z"},)"
                         R"("b.jpg":{"account":"shop12","locationID":"3","setID":"rq7","uploadedAt":"2025-03-01T09:30:00Z"},)"
                         R"("sub/c.mp4":{"account":"shop12","locationID":"3","setID":"rq7","uploadedAt":"2025-03-01T09:30:01Z"}})"));
    EXPECT_FALSE(index.isSaveScheduled());
    // Three records give two labels, since equal account and location pairs are listed once.
    EXPECT_EQ(index.accountLabels(), (QStringList{QStringLiteral("shop12 / 3"), QStringLiteral("shop12 / 4")}));

    // Read back, the time holds no fraction.
    const RQ7DoneIndex again(path, clock);
    EXPECT_EQ(again.record(QStringLiteral("sub/c.mp4"))->uploadedAt, kStart.addSecs(1));
    EXPECT_EQ(again.record(QStringLiteral("none")), std::nullopt);
}

TEST(RQ7DoneIndex, AFileReadsInAnyOrderOrNotAtAll)
{
    QTemporaryDir folder;
    struct Case {
        const char *what;
        QByteArray json;
        int records;
    };
    // A record counts only with its members present and the time in exactly the form that a save
    // writes. Anything else leaves the index empty without an error.
    const Case cases[] = {
        {"members in any order",
         R"({"z.jpg":{"uploadedAt":"2025-03-01T09:30:00Z","setID":"rq7","locationID":"3","account":"a"}})", 1},
        {"a record lacking setID", R"({"z.jpg":{"uploadedAt":"2025-03-01T09:30:00Z","locationID":"3","account":"a"}})", 0},
        {"a date in another form", R"({"z.jpg":{"uploadedAt":"2025-03-01","setID":"rq7","locationID":"3","account":"a"}})", 0},
        {"a fractional second", R"({"z.jpg":{"uploadedAt":"2025-03-01T09:30:00.5Z","setID":"rq7","locationID":"3","account":"a"}})", 0},
        {"not JSON", "{nope", 0},
        {"an empty object", "{}", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeFile(folder.filePath(QStringLiteral("done.json")), c.json);
        const RQ7DoneIndex index(path);
        EXPECT_EQ(index.records().size(), c.records);
    }
    // A bad file stays until the next save replaces it.
    ManualClock clock(kStart);
    const QString path = writeFile(folder.filePath(QStringLiteral("done.json")), "{nope");
    RQ7DoneIndex index(path, clock);
    index.set(record("a", "1"), QStringLiteral("x.jpg"));
    clock.advance(RQ7DoneIndex::kSaveDelay);
    EXPECT_EQ(RQ7DoneIndex(path).records().keys(), QStringList{QStringLiteral("x.jpg")});
}

TEST(RQ7DoneIndex, PruneKeepsPresentFilesAndRecentRecords)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("done.json"));
    ManualClock clock(kStart);
    RQ7DoneIndex index(path, clock);
    const QDateTime now = clock.now();
    // Only a.jpg is passed as present, so it stays at 1000 s old. The others depend on age against
    // 300 s: b.jpg at 10 s stays, while c.jpg at 301 s and d.jpg at exactly 300 s go.
    index.set(record("a", "1", now.addSecs(-1000)), QStringLiteral("a.jpg"));
    index.set(record("a", "1", now.addSecs(-10)), QStringLiteral("b.jpg"));
    index.set(record("a", "1", now.addSecs(-301)), QStringLiteral("c.jpg"));
    index.set(record("a", "1", now.addSecs(-300)), QStringLiteral("d.jpg"));
    // Lets the save for the four changes happen, so that a save scheduled later can only come from
    // prune().
    clock.advance(RQ7DoneIndex::kSaveDelay);
    // The advance also aged the records; setting the time back keeps d.jpg exactly on the limit.
    clock.setNow(now);
    index.prune({QStringLiteral("a.jpg")}, 300s);
    EXPECT_EQ(index.records().keys(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    EXPECT_TRUE(index.isSaveScheduled());
    clock.advance(RQ7DoneIndex::kSaveDelay);
    clock.setNow(now);
    // Nothing dropped: no save.
    index.prune({QStringLiteral("a.jpg")}, 300s);
    EXPECT_FALSE(index.isSaveScheduled());
}

TEST(RQ7DoneIndex, ASaveDueAfterTheIndexWentNeverHappens)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("done.json"));
    ManualClock clock(kStart);
    {
        // The inner scope ends the index while its save is pending. The clock outlives it, and the
        // change is lost.
        RQ7DoneIndex index(path, clock);
        index.set(record("a", "1"), QStringLiteral("a.jpg"));
    }
    clock.advance(5s);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
