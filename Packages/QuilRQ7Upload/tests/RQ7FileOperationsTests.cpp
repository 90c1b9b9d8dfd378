/*
 * Tests what the user's file commands do between dropped files, forUpload and doneUpload: adding,
 * moving to the Trash and uploading again. Operations joins a real queue in temporary folders to
 * the object under test and records its log lines and reload requests. Commands run
 * asynchronously, so a test awaits each one and then compares the one-line message, the log and
 * the names left in the folders. Movies and their thumbnails are a recurring case, because a pair
 * has to travel together. The static helpers that expand a drop and find partners are tested
 * without a queue.
 */
#include "QuilRQ7Upload/RQ7FileOperations.h"

#include "QuilRQ7Upload/RQ7UploadQueue.h"

#include "QueueFixture.h"

#include <QuilPlatform/PlatformError.h>
#include <QuilTestSupport/WaitFor.h>

#include <QLocale>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Paths become relative to the temporary folder, whose name differs on each run, and are sorted so
// that the order found on disk doesn't matter.
QStringList sortedNames(const QStringList &paths, const QString &below)
{
    QStringList names;
    for (const QString &path : paths)
        names << QDir(below).relativeFilePath(path);
    names.sort();
    return names;
}

// Hidden files are listed too, so a leftover with a leading dot would fail a comparison.
QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

// The fourth field is the name up to its first underscore: "A_1.mp4" gives "A", and "a.jpg", which
// has none, gives the whole name. hasPartner says what the list believed, which need not match the
// folder.
DoneUploadEntry entry(const QString &name, RQ7ItemKind kind, bool hasPartner = false)
{
    return DoneUploadEntry{name, name, kind, name.section(QLatin1Char('_'), 0, 0), QDateTime(), 0, hasPartner};
}

// Declares the queue's fixture first and ops last, since ops works on the queue and its callbacks
// write to log and reloads.
struct Operations {
    QueueFixture f;
    QList<std::pair<RQ7UploadLogLevel, QString>> log;
    int reloads = 0;
    std::unique_ptr<RQ7FileOperations> ops;

    // A clock passed in serves only the file operations; the queue stays on the fixture's own.
    explicit Operations(Clock *clock = nullptr)
    {
        // The queue must exist before the next statement, which dereferences it.
        f.make(f.config());
        ops = std::make_unique<RQ7FileOperations>(
            *f.queue, [this](RQ7UploadLogLevel level, const QString &line) { log.append({level, line}); },
            [this] { ++reloads; }, clock ? *clock : f.clock);
    }
    ~Operations() { ops.reset(); }

    QStringList lines(RQ7UploadLogLevel level) const
    {
        QStringList out;
        for (const auto &[lineLevel, line] : log) {
            if (lineLevel == level)
                out << line;
        }
        return out;
    }
    QString message() const { return ops->importMessage().value_or(QStringLiteral("<none>")); }
};

TEST(RQ7FileOperations, DroppedFoldersGiveTheirVisibleRegularFilesWithoutFollowingFolderLinks)
{
    QTemporaryDir root;
    // Holds three plain files and one nested file that should be found, one hidden file, and one
    // visible file inside a hidden folder.
    const QString drop = root.filePath(QStringLiteral("drop"));
    for (const char *name : {"a.mp4", "a.mp4.jpg", "b.jpg", ".hidden.jpg", ".cache/c.jpg", "sub/deep/d.png"})
        writeBytes(drop + QLatin1Char('/') + QString::fromUtf8(name), "x");
    writeBytes(root.filePath(QStringLiteral("elsewhere/e.jpg")), "x");
    // Two links lead to the same folder, one inside the drop and one dropped itself. Neither may
    // be followed, so e.jpg can only come from being dropped directly.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), drop + QStringLiteral("/linked")));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("elsewhere")), root.filePath(QStringLiteral("top-link"))));

    // The missing path is passed over silently and doesn't stop the items after it.
    const QStringList files = RQ7FileOperations::expandDroppedItems(
        {drop, root.filePath(QStringLiteral("missing.jpg")), root.filePath(QStringLiteral("top-link")),
         root.filePath(QStringLiteral("elsewhere/e.jpg"))});
    EXPECT_EQ(sortedNames(files, root.path()),
              (QStringList{QStringLiteral("drop/a.mp4"), QStringLiteral("drop/a.mp4.jpg"), QStringLiteral("drop/b.jpg"),
                           QStringLiteral("drop/sub/deep/d.png"), QStringLiteral("elsewhere/e.jpg")}));
}

TEST(RQ7FileOperations, PartnersOfADropAreAddedOnceFromBesideIt)
{
    QTemporaryDir root;
    // A thumbnail is named after the whole movie name plus its own extension, as in a.mp4 and
    // a.mp4.jpg. d.mp4 has no thumbnail and e.jpg belongs to no movie.
    for (const char *name : {"a.mp4", "a.mp4.jpg", "b.mov", "b.mov.jpeg", "c.mp4", "C.MP4.JPG", "d.mp4", "e.jpg"})
        writeBytes(root.filePath(QString::fromUtf8(name)), "x");
    const QStringList movies{QStringLiteral("mp4"), QStringLiteral("mov")};
    struct Case {
        QStringList dropped;
        QStringList expected;
    };
    // Partners are looked up in both directions, from movie to thumbnail and back. When both are
    // dropped, nothing is added.
    const QList<Case> cases{
        {{"a.mp4"}, {"a.mp4", "a.mp4.jpg"}},
        {{"a.mp4.jpg"}, {"a.mp4.jpg", "a.mp4"}},
        {{"a.mp4", "a.mp4.jpg"}, {"a.mp4", "a.mp4.jpg"}},
        {{"a.mp4.jpg", "A.MP4"}, {"a.mp4.jpg", "A.MP4"}}, // the same file to a case-blind eye
        {{"b.mov"}, {"b.mov", "b.mov.jpeg"}},
        // Found whatever the case of its letters, under the name it is stored as.
        {{"c.mp4"}, {"c.mp4", "C.MP4.JPG"}},
        {{"d.mp4", "e.jpg"}, {"d.mp4", "e.jpg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dropped.join(QLatin1Char(' ')).toStdString());
        QStringList dropped;
        for (const QString &name : c.dropped)
            dropped << root.filePath(name);
        // Both sides are sorted, so the test fixes which files come back but not their order.
        EXPECT_EQ(sortedNames(RQ7FileOperations::addPairPartners(dropped, movies), root.path()).join(QLatin1Char(' ')),
                  [&] {
                      QStringList expected = c.expected;
                      expected.sort();
                      return expected.join(QLatin1Char(' '));
                  }());
    }
}

TEST(RQ7FileOperations, AddingReportsTheOutcomeInOneLine)
{
    Operations o;
    // Takes a copy of the current default locale, to be put back at the end. Messages group digits
    // by the default locale, so the expected text needs a fixed one.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const char *name : {"p1.jpg", "p2.jpg", "p3.jpg", "notes.txt"})
        writeBytes(o.f.sources + QLatin1Char('/') + QString::fromUtf8(name), "p");
    // Occupies the name p1.jpg, so the imported file of that name has to become p1-1.jpg.
    writeBytes(o.f.forUpload + QStringLiteral("/p1.jpg"), "waiting");

    // A web link is no file: nothing happens and the previous line stays.
    EXPECT_EQ(await(o.ops->importFiles({QUrl(QStringLiteral("https://example.com/p.jpg"))})), std::nullopt);
    EXPECT_EQ(o.message(), QStringLiteral("<none>"));

    // The folder expands to four files. Three photos are added, and the renamed p1.jpg is one of
    // those three, not a fourth; notes.txt is the skipped one.
    const auto result = await(o.ops->importFiles({QUrl::fromLocalFile(o.f.sources)}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(o.message(), QStringLiteral("Added 3 \u00b7 1 renamed \u00b7 1 skipped (not a photo or movie+thumbnail)"));
    const QStringList info = o.lines(RQ7UploadLogLevel::Info);
    ASSERT_EQ(info.size(), 1);
    EXPECT_TRUE(info.first().startsWith(QStringLiteral("Imported 3 file(s) into forUpload: "))) << info.first().toStdString();
    EXPECT_TRUE(info.first().contains(QStringLiteral("; not a photo/movie: notes.txt; renamed: p1.jpg \u2192 p1-1.jpg")))
        << info.first().toStdString();

    // An empty folder holds nothing to add.
    QDir().mkpath(o.f.root.filePath(QStringLiteral("empty")));
    await(o.ops->importFiles({QUrl::fromLocalFile(o.f.root.filePath(QStringLiteral("empty")))}));
    EXPECT_EQ(o.message(), QStringLiteral("Nothing to add \u2014 no files in what was dropped."));

    // While an add runs, another one is refused.
    writeBytes(o.f.sources + QStringLiteral("/big.jpg"), QByteArray(4 << 20, 'b'));
    // Started on the queue directly, so that its add is under way when the next one is asked for.
    // The 4 MiB file gives it some work to do.
    auto running = o.f.queue->importFiles({o.f.sources + QStringLiteral("/big.jpg")});
    ASSERT_TRUE(o.f.queue->importProgress().has_value());
    EXPECT_EQ(await(o.ops->importFiles({QUrl::fromLocalFile(o.f.sources)})), std::nullopt);
    EXPECT_EQ(o.message(), QStringLiteral("Still adding files \u2014 wait or cancel."));
    // The running add is awaited before the fixture and its folders go.
    await(std::move(running));
    QLocale::setDefault(previous);
}

TEST(RQ7FileOperations, MoveToTrashTakesAMovieWithItsThumbnail)
{
    struct Case {
        QList<DoneUploadEntry> entries;
        QString message;
    };
    const DoneUploadEntry movie = entry(QStringLiteral("A_1.mp4"), RQ7ItemKind::Movie, true);
    const DoneUploadEntry thumbnail = entry(QStringLiteral("A_1.mp4.JPG"), RQ7ItemKind::MovieThumbnail);
    // Both orders take the same two files, but the count is of rows that still found something.
    // With the movie first that is one; with the thumbnail first, the thumbnail goes alone and the
    // movie counts as a second.
    const QList<Case> cases{
        // The movie's row takes both files; the thumbnail's row then finds none.
        {{movie, thumbnail}, QStringLiteral("Moved 1 to the Trash")},
        {{thumbnail, movie}, QStringLiteral("Moved 2 to the Trash")},
    };
    // Qt keeps the Trash in the data folder, which a fresh home lacks.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(QDir().mkpath(dataHome));
    const QString trashFiles = dataHome + QStringLiteral("/Trash/files");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Operations o;
        writeBytes(o.f.done + QStringLiteral("/A_1.mp4"), "movie");
        writeBytes(o.f.done + QStringLiteral("/A_1.mp4.JPG"), "thumb");
        writeBytes(o.f.done + QStringLiteral("/B_1.jpg"), "stays");
        await(o.ops->moveToTrash(c.entries));
        EXPECT_EQ(o.message(), c.message);
        EXPECT_EQ(namesIn(o.f.done), QStringList{QStringLiteral("B_1.jpg")});
        // The second word of the message is its count, so "Moved 1 to the Trash" gives "1
        // doneUpload item(s)". The file count is 2 in either order.
        EXPECT_EQ(o.lines(RQ7UploadLogLevel::Info),
                  QStringList{QStringLiteral("Move to Trash: %1 doneUpload item(s), 2 file(s)")
                                  .arg(c.message.section(QLatin1Char(' '), 1, 1))});
        EXPECT_EQ(o.ops->removeProgress(), std::nullopt);
        // The refresh and the reload come once per removal, not once per file.
        EXPECT_EQ(o.ops->removalRefreshCount(), 1);
        EXPECT_EQ(o.reloads, 1);
        // The freedesktop Trash in the user's data folder holds them now (it may number a name).
        const QStringList trashed = QDir(trashFiles).entryList(QDir::Files);
        EXPECT_FALSE(trashed.filter(QStringLiteral("A_1")).isEmpty()) << trashed.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(RQ7FileOperations, AFileThatCannotGoIsLoggedAndCountedAndTheRestGoOn)
{
    Operations o;
    writeBytes(o.f.done + QStringLiteral("/A_1.jpg"), "a");
    writeBytes(o.f.done + QStringLiteral("/B_1.jpg"), "b");
    // Replaces the real move to the Trash, so that one file fails by throwing and the other is
    // simply deleted.
    o.ops->setRemoveDoneFile([](const QString &path) {
        if (path.endsWith(QStringLiteral("A_1.jpg")))
            throw PlatformError(QStringLiteral("Trash"), 5, QStringLiteral("no Trash here"));
        QFile::remove(path);
    });
    await(o.ops->moveToTrash({entry(QStringLiteral("A_1.jpg"), RQ7ItemKind::Photo),
                              entry(QStringLiteral("B_1.jpg"), RQ7ItemKind::Photo)}));
    EXPECT_EQ(o.message(), QStringLiteral("Moved 1 to the Trash \u00b7 1 failed (see log)"));
    // The log line carries the error's message text, and the file that failed stays in doneUpload.
    EXPECT_EQ(o.lines(RQ7UploadLogLevel::Error),
              QStringList{QStringLiteral("Move to Trash: could not remove A_1.jpg: no Trash here from doneUpload")});
    EXPECT_EQ(namesIn(o.f.done), QStringList{QStringLiteral("A_1.jpg")});
}

TEST(RQ7FileOperations, MoveToTrashProgressIsSpacedAndEndsAtTheTotal)
{
    // The clock never moves, so after the first report only the last one is due.
    ManualClock still;
    // Only the operations get the still clock, as it is they that space the progress reports.
    Operations o(&still);
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QList<DoneUploadEntry> entries;
    for (int i = 0; i < 2000; ++i) {
        const QString name = QStringLiteral("P_%1.jpg").arg(i);
        writeBytes(o.f.done + QLatin1Char('/') + name, "p");
        entries << entry(name, RQ7ItemKind::Photo);
    }
    o.ops->setRemoveDoneFile([](const QString &path) { QFile::remove(path); });
    QList<std::optional<RQ7FileOperations::RemoveProgress>> seen;
    QObject::connect(o.ops.get(), &RQ7FileOperations::removeProgressChanged,
                     [&] { seen << o.ops->removeProgress(); });
    // Kept without awaiting, so that the removal is still running when the second one is asked
    // for.
    auto removal = o.ops->moveToTrash(entries);
    // A second removal while one runs is refused.
    await(o.ops->moveToTrash({entries.first()}));
    EXPECT_EQ(o.message(), QStringLiteral("Still removing files \u2014 wait for it to finish."));
    await(std::move(removal));
    using P = RQ7FileOperations::RemoveProgress;
    // The start and the first file are reported, the next 1998 are held back because no time
    // passes, and the total is reported regardless. The empty value then marks the end, and the
    // refused removal adds nothing.
    const QList<std::optional<P>> expected{P{0, 2000}, P{1, 2000}, P{2000, 2000}, std::nullopt};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(o.message(), QStringLiteral("Moved 2,000 to the Trash"));
    QLocale::setDefault(previous);
}

TEST(RQ7FileOperations, UploadAgainPutsEntriesBackAndRemovesWhatCameThrough)
{
    Operations o;
    writeBytes(o.f.done + QStringLiteral("/a.jpg"), "again");
    // A different file with the same name is already waiting, and it must not be overwritten.
    writeBytes(o.f.forUpload + QStringLiteral("/a.jpg"), "waiting");
    writeBytes(o.f.done + QStringLiteral("/M_1.mp4"), "movie");
    writeBytes(o.f.done + QStringLiteral("/M_1.mp4.jpeg"), "thumb");

    // Lone thumbnails and movies without theirs are not sent on their own.
    await(o.ops->uploadAgain({entry(QStringLiteral("M_1.mp4.jpeg"), RQ7ItemKind::MovieThumbnail),
                              entry(QStringLiteral("M_1.mp4"), RQ7ItemKind::Movie, false)}));
    EXPECT_EQ(o.message(), QStringLiteral("<none>"));

    // The import's duplicate policy names it a-1.jpg; it came through all the same.
    await(o.ops->uploadAgain({entry(QStringLiteral("a.jpg"), RQ7ItemKind::Photo)}));
    EXPECT_EQ(o.message(), QStringLiteral("Uploading a.jpg again"));
    // The returning file was renamed and the waiting one kept its name.
    EXPECT_EQ(namesIn(o.f.forUpload), (QStringList{QStringLiteral("a-1.jpg"), QStringLiteral("a.jpg")}));
    EXPECT_EQ(o.lines(RQ7UploadLogLevel::Info).first(), QStringLiteral("Upload Again: a.jpg"));

    // The movie entry brings its .jpeg thumbnail along. The missing photo is counted in the
    // message and doesn't hold the movie back.
    await(o.ops->uploadAgain({entry(QStringLiteral("M_1.mp4"), RQ7ItemKind::Movie, true),
                              entry(QStringLiteral("gone.jpg"), RQ7ItemKind::Photo)}));
    EXPECT_EQ(o.message(), QStringLiteral("Uploading M_1.mp4 again \u00b7 1 no longer in doneUpload"));
    // An empty folder shows that a.jpg, the movie and the thumbnail were removed here after coming
    // through.
    EXPECT_EQ(namesIn(o.f.done), QStringList{});
    // The first call had nothing to send and asked for no reload; the two others asked for one
    // each.
    EXPECT_EQ(o.reloads, 2);
}

TEST(RQ7FileOperations, UploadAgainOfEntriesNoLongerThereSaysSo)
{
    Operations o;
    writeBytes(o.f.done + QStringLiteral("/M_1.mp4"), "movie");
    struct Case {
        QList<DoneUploadEntry> entries;
        QString message;
    };
    // The cases share one fixture, which works because none of them moves anything: M_1.mp4 stays
    // while its thumbnail is missing. A single entry is named in the message, several are counted.
    const QList<Case> cases{
        {{entry(QStringLiteral("M_1.mp4"), RQ7ItemKind::Movie, true)},
         QStringLiteral("Upload Again: M_1.mp4's thumbnail is no longer in doneUpload.")},
        {{entry(QStringLiteral("N_1.mp4"), RQ7ItemKind::Movie, true)},
         QStringLiteral("Upload Again: N_1.mp4 is no longer in doneUpload.")},
        {{entry(QStringLiteral("x.jpg"), RQ7ItemKind::Photo), entry(QStringLiteral("y.png"), RQ7ItemKind::Photo)},
         QStringLiteral("Upload Again: none of the 2 are still in doneUpload.")},
    };
    for (const Case &c : cases) {
        await(o.ops->uploadAgain(c.entries));
        EXPECT_EQ(o.message(), c.message);
    }
    // A reload is asked for even when nothing could be sent, since the entries no longer match the
    // folder.
    EXPECT_EQ(o.reloads, 3);
}

TEST(RQ7FileOperations, UploadAgainLogsCountsBeyondTwentyEntries)
{
    // Twenty is the last count whose names are spelled out, joined by " + "; from 21 the log gives
    // totals instead.
    for (int count : {20, 21}) {
        Operations o;
        QList<DoneUploadEntry> entries;
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("P_%1.jpg").arg(i);
            writeBytes(o.f.done + QLatin1Char('/') + name, "p");
            entries << entry(name, RQ7ItemKind::Photo);
        }
        await(o.ops->uploadAgain(entries));
        const QString first = o.lines(RQ7UploadLogLevel::Info).first();
        if (count == 21)
            EXPECT_EQ(first, QStringLiteral("Upload Again: 21 item(s), 21 file(s)"));
        else
            EXPECT_TRUE(first.startsWith(QStringLiteral("Upload Again: P_0.jpg + P_1.jpg + "))) << first.toStdString();
        // The message counts in both cases, whereas a single entry is shown by name.
        EXPECT_EQ(o.message(), QStringLiteral("Uploading %1 again").arg(count));
    }
}

} // namespace
