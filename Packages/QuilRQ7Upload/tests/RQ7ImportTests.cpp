/*
 * Runs the upload queue's importFiles on real folders and checks what lands in forUpload, what the
 * result reports and what is logged. Each test writes its files first, builds the queue with
 * make(), awaits the import and then compares names and bytes. Files get different contents by
 * origin, so a check can tell which one survived. Besides name collisions, the tests cover
 * cancelling, overlapping imports, a copy that fails halfway through a pair, and the clearing of
 * leftovers when a queue starts.
 */
#include "QuilRQ7Upload/RQ7ImportError.h"
#include "QuilRQ7Upload/RQ7UploadQueue.h"

#include "QueueFixture.h"

#include <QuilTestSupport/WaitFor.h>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Lists folders and hidden files as well, so that nothing left behind by an import escapes the
// comparisons.
QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Keeps the order of the paths, so comparing the result also checks the order in which files were
// imported.
QStringList baseNames(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    return names;
}

// Writes each rename as "from>to", the form used in the case table.
QStringList renames(const RQ7ImportResult &result)
{
    QStringList out;
    for (const auto &rename : result.renamed)
        out << rename.from + QLatin1Char('>') + rename.to;
    return out;
}

// Skipping empty parts turns "" into an empty list instead of a list with one empty name. Names in
// the table therefore can't contain spaces.
QStringList split(const char *text)
{
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(RQ7Import, CollisionPolicies)
{
    // The text fields are lists of names separated by spaces, compared in order with the result's
    // lists.
    struct Case {
        const char *title;
        RQ7ImportCollision policy;
        const char *waiting; // names in forUpload
        const char *inDone;
        const char *dropped; // paths under the sources folder
        const char *imported;
        const char *renamed;
        const char *skipped;
        const char *loneHalves;
        const char *replaced;
        const char *notMedia;
    };
    const auto D = RQ7ImportCollision::Duplicate;
    const auto S = RQ7ImportCollision::Skip;
    const auto R = RQ7ImportCollision::Replace;
    // Some cases traced: with m.mp4 waiting, a dropped m.mp4 and m.mp4.jpg both take number 1 and
    // so still match each other. IMG-2-3.jpg loses "-2" and "-3" before it is numbered, which
    // gives IMG-1.jpg. Replace overwrites only a file that waited before the import: of two
    // dropped p.jpg the second becomes p-1.jpg.
    const Case cases[] = {
        {"names compare ignoring case", D, "A.JPG", "", "a.jpg", "a-1.jpg", "a.jpg>a-1.jpg", "", "", "", ""},
        {"second of a name, skip", S, "", "", "1/p.jpg 2/p.jpg", "p.jpg", "", "p.jpg", "", "", ""},
        {"second of a name, duplicate", D, "", "", "1/p.jpg 2/p.jpg", "p.jpg p-1.jpg", "p.jpg>p-1.jpg", "", "", "", ""},
        {"second of a name never replaces the first", R, "", "", "1/p.jpg 2/p.jpg", "p.jpg p-1.jpg", "p.jpg>p-1.jpg",
         "", "", "", ""},
        {"replace in place", R, "x.jpg", "", "x.jpg", "x.jpg", "", "", "", "x.jpg", ""},
        {"a pair shares its number", D, "m.mp4", "", "m.mp4.jpg m.mp4", "m-1.mp4 m-1.mp4.jpg",
         "m.mp4>m-1.mp4 m.mp4.jpg>m-1.mp4.jpg", "", "", "", ""},
        {"a lone half keeps its name or stays out", D, "m.mp4", "", "m.mp4", "", "", "", "m.mp4", "", ""},
        {"skip decides file by file", S, "m.mp4", "", "m.mp4 m.mp4.jpg", "m.mp4.jpg", "", "m.mp4", "", "", ""},
        {"trailing number groups go", D, "IMG-2-3.jpg", "", "IMG-2-3.jpg", "IMG-1.jpg", "IMG-2-3.jpg>IMG-1.jpg", "",
         "", "", ""},
        {"a base of only numbers stays whole", D, "-5.jpg", "", "-5.jpg", "-5-1.jpg", "-5.jpg>-5-1.jpg", "", "", "", ""},
        {"names in done are passed over", D, "x.jpg", "x-1.jpg", "x.jpg", "x-2.jpg", "x.jpg>x-2.jpg", "", "", "", ""},
        {"a numbered movie must not meet a waiting thumbnail", D, "x.mp4 x-1.mp4.jpeg", "", "1/X.mp4 2/x.MP4",
         "X-2.mp4 x-2.MP4", "X.mp4>X-2.mp4 x.MP4>x-2.MP4", "", "", "", ""},
        {"only in done goes in under its name", D, "", "n.jpg", "n.jpg", "n.jpg", "", "", "", "", ""},
        {"not media", D, "", "", "readme.txt .directory folder", "", "", "", "", "", "readme.txt .directory folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        QueueFixture f;
        for (const QString &name : split(c.waiting))
            writeBytes(f.forUpload + QLatin1Char('/') + name, "waiting");
        // A name in done doesn't keep a file out, so n.jpg goes in unchanged, but it is passed
        // over when a number is chosen. With x.jpg waiting and x-1.jpg in done, a dropped x.jpg
        // becomes x-2.jpg.
        for (const QString &name : split(c.inDone))
            writeBytes(f.done + QLatin1Char('/') + name, "done");
        QStringList sources;
        for (const QString &path : split(c.dropped)) {
            sources << f.sources + QLatin1Char('/') + path;
            // The name "folder" is the one made as a directory, to show that a dropped directory
            // is reported as not media.
            if (path != QLatin1String("folder"))
                writeBytes(sources.last(), "new " + path.toUtf8());
            else
                QDir().mkpath(sources.last());
        }
        auto config = f.config();
        config.importCollision = c.policy;
        auto &queue = f.make(config);
        const RQ7ImportResult result = await(queue.importFiles(sources));
        QStringList imported = baseNames(result.imported);
        EXPECT_EQ(imported, split(c.imported));
        EXPECT_EQ(renames(result), split(c.renamed));
        EXPECT_EQ(result.skipped, split(c.skipped));
        EXPECT_EQ(result.skippedLoneHalf, split(c.loneHalves));
        EXPECT_EQ(result.replaced, split(c.replaced));
        EXPECT_EQ(result.notMedia, split(c.notMedia));
        EXPECT_TRUE(result.failed.isEmpty());
        EXPECT_FALSE(result.cancelled);
        // Every reported path must hold the dropped bytes. In the replace case this shows that
        // x.jpg no longer holds "waiting".
        for (const QString &path : result.imported)
            EXPECT_TRUE(readBytes(path).startsWith("new ")) << path.toStdString();
        // Copies in progress carry the .part ending, and none may be left once the import is over.
        for (const QString &name : namesIn(f.forUpload))
            EXPECT_FALSE(name.endsWith(QLatin1String(".part"))) << name.toStdString();
        // There is progress only while an import runs.
        EXPECT_EQ(queue.importProgress(), std::nullopt);
    }
}

TEST(RQ7Import, ImportedFilesAreListedAtOnceButWaitToBecomeStable)
{
    QueueFixture f;
    writeBytes(f.sources + QStringLiteral("/a.jpg"), "a");
    auto config = f.config();
    // With two seconds to become stable, the new file can be seen as queued right after the
    // import.
    config.stableSeconds = 2;
    auto &queue = f.make(config);
    // The queue lists the still empty folder first, so the row checked below comes from the
    // import.
    f.listAndSettle();
    const auto result = await(queue.importFiles({f.sources + QStringLiteral("/a.jpg")}));
    EXPECT_EQ(baseNames(result.imported), QStringList{QStringLiteral("a.jpg")});
    EXPECT_EQ(f.rowSummary(), QStringList{QStringLiteral("a.jpg queued")});
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 imported")), QStringList{QStringLiteral("RQ7 imported a.jpg")});
    // The queue must be idle before its folder is taken away.
    ASSERT_TRUE(waitFor([&] { return !queue.isProcessing(); }));

    // An empty drop still makes the folder and changes nothing.
    QDir(f.forUpload).removeRecursively();
    const auto empty = await(queue.importFiles({}));
    // With nothing to import, the result equals a default-made one: no names in its lists and not
    // cancelled.
    EXPECT_EQ(empty, RQ7ImportResult{});
    EXPECT_TRUE(QFileInfo(f.forUpload).isDir());
}

TEST(RQ7Import, CancelTakesEffectBetweenUnits)
{
    QueueFixture f;
    QStringList sources;
    for (int i = 1; i <= 5; ++i) {
        // Five unrelated photos make five units, which gives the "of 5" in the log line.
        sources << f.sources + QStringLiteral("/p%1.jpg").arg(i);
        writeBytes(sources.last(), "p");
    }
    auto &queue = f.make(f.config());
    QObject::connect(&queue, &RQ7UploadQueue::importProgressChanged, [&] {
        // The cancel arrives while p2.jpg is the current file. That unit is still completed and
        // p3.jpg is not begun, so two files are imported.
        if (queue.importProgress() && queue.importProgress()->current == QStringLiteral("p2.jpg"))
            queue.cancelImport();
    });
    const auto result = await(queue.importFiles(sources));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(baseNames(result.imported), (QStringList{QStringLiteral("p1.jpg"), QStringLiteral("p2.jpg")}));
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 import cancelled")),
              QStringList{QStringLiteral("RQ7 import cancelled after 2 of 5")});

    // A cancel during the last unit comes too late to matter.
    QObject::disconnect(&queue, &RQ7UploadQueue::importProgressChanged, nullptr, nullptr);
    // The earlier handler had to be disconnected first, or it would cancel this import at p2.jpg
    // again.
    QObject::connect(&queue, &RQ7UploadQueue::importProgressChanged, [&] {
        if (queue.importProgress() && queue.importProgress()->current == QStringLiteral("p5.jpg"))
            queue.cancelImport();
    });
    queue.cancelImport(); // no import runs: nothing happens
    auto config = queue.config();
    // p1.jpg and p2.jpg went in during the first import; with Duplicate they go in again under new
    // names, so all five count as imported.
    config.importCollision = RQ7ImportCollision::Duplicate;
    queue.setConfig(config);
    const auto late = await(queue.importFiles(sources));
    // Shows two things: the cancel sent while no import ran was not kept for this one, and a
    // cancel during the last unit leaves the result uncancelled.
    EXPECT_FALSE(late.cancelled);
    EXPECT_EQ(late.imported.size(), 5);
}

TEST(RQ7Import, ASecondImportWhileOneRunsIsRefused)
{
    QueueFixture f;
    // 4 << 20 bytes is 4 MiB, which gives the first import some work to do while the second is
    // asked for.
    writeBytes(f.sources + QStringLiteral("/big.jpg"), QByteArray(4 << 20, 'b'));
    auto &queue = f.make(f.config());
    auto first = queue.importFiles({f.sources + QStringLiteral("/big.jpg")});
    // Progress is set by the time importFiles returns, before anything awaits it, so the next call
    // meets a running import.
    ASSERT_TRUE(queue.importProgress().has_value());
    // The refusal reaches the caller as an exception, and the first import still ends normally
    // below.
    EXPECT_THROW(await(queue.importFiles({f.sources + QStringLiteral("/big.jpg")})), RQ7ImportError);
    const auto result = await(std::move(first));
    EXPECT_EQ(baseNames(result.imported), QStringList{QStringLiteral("big.jpg")});
}

TEST(RQ7Import, AFailedUnitPlacesNothingAndLosesNoWaitingFile)
{
    QueueFixture f;
    writeBytes(f.forUpload + QStringLiteral("/m.mp4"), "waiting movie");
    writeBytes(f.forUpload + QStringLiteral("/m.mp4.jpg"), "waiting thumb");
    // Only the movie is written to the sources. The thumbnail named in the import doesn't exist,
    // and that makes the second copy of the pair fail.
    writeBytes(f.sources + QStringLiteral("/m.mp4"), "new movie");
    auto config = f.config();
    config.importCollision = RQ7ImportCollision::Replace;
    auto &queue = f.make(config);
    // The thumbnail's copy fails after the movie's copy succeeded.
    const auto result =
        await(queue.importFiles({f.sources + QStringLiteral("/m.mp4"), f.sources + QStringLiteral("/m.mp4.jpg")}));
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(result.failed.size(), 1);
    // The failure is reported under the file that failed, not under the movie it belongs to.
    EXPECT_EQ(result.failed.first().name, QStringLiteral("m.mp4.jpg"));
    EXPECT_EQ(result.failed.first().reason, QStringLiteral("No such file or directory"));
    EXPECT_TRUE(result.imported.isEmpty());
    // Even under Replace, both waiting files keep their bytes, since the pair goes in as a whole
    // or not at all.
    EXPECT_EQ(readBytes(f.forUpload + QStringLiteral("/m.mp4")), "waiting movie");
    EXPECT_EQ(readBytes(f.forUpload + QStringLiteral("/m.mp4.jpg")), "waiting thumb");
    // The exact list also shows that no temporary and no moved-aside file remains.
    EXPECT_EQ(namesIn(f.forUpload), (QStringList{QStringLiteral("m.mp4"), QStringLiteral("m.mp4.jpg")}));
    EXPECT_EQ(f.linesStartingWith(QStringLiteral("RQ7 import FAILED")),
              QStringList{QStringLiteral("RQ7 import FAILED m.mp4.jpg: No such file or directory")});
}

TEST(RQ7Import, TheSweepRemovesTemporariesAndPutsBackWhatWasMovedAside)
{
    QueueFixture f;
    writeBytes(f.forUpload + QStringLiteral("/a.jpg.part"), "half a copy");
    // An .old.part file is a waiting file moved aside for a replacement. With no w.mp4 present it
    // gets its name back; v.mp4 exists, so v.mp4.old.part is deleted instead.
    writeBytes(f.forUpload + QStringLiteral("/w.mp4.old.part"), "waiting movie moved aside");
    writeBytes(f.forUpload + QStringLiteral("/v.mp4.old.part"), "old, already replaced");
    writeBytes(f.forUpload + QStringLiteral("/v.mp4"), "new");
    // This one and notes.part must survive: the sweep may not delete every file that ends in
    // .part.
    writeBytes(f.forUpload + QStringLiteral("/.other.mp4.part"), "another writer's temporary");
    writeBytes(f.forUpload + QStringLiteral("/notes.part"), "not ours");
    writeBytes(f.bodies + QStringLiteral("/rq7-1234.body"), "keypw");
    const auto &queue = f.make(f.config());
    // Off the main thread, and before anything else of the queue.
    ASSERT_TRUE(waitFor([&] { return queue.hasSweptLeftovers(); }));
    EXPECT_EQ(namesIn(f.forUpload), (QStringList{QStringLiteral(".other.mp4.part"), QStringLiteral("notes.part"),
                                                 QStringLiteral("v.mp4"), QStringLiteral("w.mp4")}));
    EXPECT_EQ(readBytes(f.forUpload + QStringLiteral("/w.mp4")), "waiting movie moved aside");
    // The new file wins over the older one that had been moved aside.
    EXPECT_EQ(readBytes(f.forUpload + QStringLiteral("/v.mp4")), "new");
    EXPECT_TRUE(namesIn(f.bodies).isEmpty());
}

} // namespace
