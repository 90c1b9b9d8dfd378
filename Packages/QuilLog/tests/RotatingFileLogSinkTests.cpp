/*
 * Tests the log sink that writes to a size-limited file and shifts full files to numbered names.
 * Writes are queued, so a test calls flush() or destroys the sink before it reads the files back.
 * Entries of an exact byte length make the moment of rotation predictable, and a manual clock does
 * the same for retry times and the stamps in notes. Failures are real ones from the system: a file
 * in a folder's place, /dev/full, an append-only file, a file size limit. Lines lost in such a
 * period are counted, and a note in the log reports them once writing works again.
 */
#include <QuilLog/LogEntry.h>
#include <QuilLog/RotatingFileLogSink.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <csignal>
#include <sys/resource.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using quil::test::readFile;
using quil::test::writeFile;

using namespace quil;
using namespace std::chrono_literals;

namespace {

// Stamp of the sized entries and start of the manual clocks, so whole lines and notes can be
// compared as text.
const QDateTime kStart(QDate(2024, 3, 5), QTime(7, 8, 9, 10));

// An entry whose line, with its line break, is exactly `bytes` long
// (at least 33): "2024-03-05 07:08:09.010 [I] [t] " is 32 bytes.
LogEntry entryOfSize(int bytes, char fill = 'x')
{
    LogEntry entry;
    entry.timestamp = kStart;
    entry.level = LogLevel::Info;
    entry.category = QStringLiteral("t");
    // The 33 are the 32-byte prefix and the line break; 40 bytes leave 7 fill characters. The fill
    // has to be ASCII, or one character would take more than one byte.
    entry.message = QString(bytes - 33, QLatin1Char(fill));
    return entry;
}

// The exact bytes the sink is expected to put in the file for this entry.
QByteArray lineOf(const LogEntry &entry)
{
    return (entry.lineText() + QLatin1Char('\n')).toUtf8();
}

QStringList names(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths)
        result.append(QFileInfo(path).fileName());
    return result;
}

// Whether the thread `tid` of this process sleeps (state S), as a thread
// blocked waiting on another does.
bool isSleeping(pid_t tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The thread's name stands in parentheses and may contain ")" itself, so the search runs from
    // the end. The state letter follows after one space, hence close + 2.
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "S";
}

QList<QByteArray> linesOf(const QByteArray &bytes)
{
    // A closing line break leaves an empty last piece, which is no line. Dropping it also means
    // that this helper cannot tell whether the final break was there; callers that care compare
    // with lineOf().
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(RotatingFileLogSink, RotatesExactlyWhenALineWouldPassTheLimit)
{
    struct Case {
        int existing;
        int line;
        bool rotates;
    };
    // 100 bytes may be reached, never passed.
    const Case cases[] = {{60, 40, false}, {61, 40, true}, {0, 100, false}, {0, 101, true}, {99, 33, true}, {67, 33, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.existing << " + " << c.line);
        QTemporaryDir dir;
        const QByteArray existing(c.existing, 'e');
        // Written before the sink exists, so the sink has to count bytes it finds on disk and not
        // just those it writes itself.
        if (c.existing > 0)
            writeFile(dir.path() + QStringLiteral("/q.log"), existing);
        ManualClock clock(kStart);
        RotatingFileLogSink sink(dir.path(), QStringLiteral("q"), 100, 5, clock);
        const LogEntry entry = entryOfSize(c.line);
        sink.write(entry);
        sink.flush();
        if (c.rotates) {
            EXPECT_EQ(readFile(dir.path() + QStringLiteral("/q-1.log")), existing);
            EXPECT_EQ(readFile(dir.path() + QStringLiteral("/q.log")), lineOf(entry));
        } else {
            EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/q-1.log")));
            EXPECT_EQ(readFile(dir.path() + QStringLiteral("/q.log")), existing + lineOf(entry));
        }
        EXPECT_EQ(sink.fileLoggingError(), std::nullopt);
    }
}

TEST(RotatingFileLogSink, ALineLongerThanTheLimitIsWrittenWhole)
{
    QTemporaryDir dir;
    RotatingFileLogSink sink(dir.path(), QStringLiteral("q"), 50, 3);
    // 120 bytes fit in no file of 50. The line is neither cut nor dropped; it goes to a fresh
    // file, and the empty one becomes q-1.log.
    const LogEntry big = entryOfSize(120);
    sink.write(big);
    sink.flush();
    EXPECT_EQ(readFile(dir.path() + QStringLiteral("/q-1.log")), QByteArray());
    EXPECT_EQ(readFile(dir.path() + QStringLiteral("/q.log")), lineOf(big));
}

TEST(RotatingFileLogSink, ShiftsNumberedFilesAndDropsTheOldest)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + QStringLiteral("/q.log"), QByteArray(90, 'c'));
    writeFile(d + QStringLiteral("/q-1.log"), "one");
    writeFile(d + QStringLiteral("/q-2.log"), "two");
    writeFile(d + QStringLiteral("/q-3.log"), "three");
    writeFile(d + QStringLiteral("/q-4.log"), "four");
    // The 5 include q.log itself, so the numbers end at 4. 90 + 40 passes 100 and causes one
    // rotation: "four" is dropped and the others move up by one.
    RotatingFileLogSink sink(d, QStringLiteral("q"), 100, 5);
    const LogEntry entry = entryOfSize(40);
    sink.write(entry);
    sink.flush();
    EXPECT_EQ(readFile(d + QStringLiteral("/q.log")), lineOf(entry));
    EXPECT_EQ(readFile(d + QStringLiteral("/q-1.log")), QByteArray(90, 'c'));
    EXPECT_EQ(readFile(d + QStringLiteral("/q-2.log")), "one");
    EXPECT_EQ(readFile(d + QStringLiteral("/q-3.log")), "two");
    EXPECT_EQ(readFile(d + QStringLiteral("/q-4.log")), "three");
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/q-5.log")));
    EXPECT_EQ(names(sink.logFiles()),
              (QStringList{"q.log", "q-1.log", "q-2.log", "q-3.log", "q-4.log"}));
}

TEST(RotatingFileLogSink, AMissingNumberedFileDoesNotStopTheRotation)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + QStringLiteral("/q.log"), QByteArray(90, 'c'));
    writeFile(d + QStringLiteral("/q-1.log"), "one");
    writeFile(d + QStringLiteral("/q-3.log"), "three");
    // With q-2.log missing, "three" moves to 4 and "one" to 2. Nothing moves into 3, so the gap
    // travels up instead of being closed.
    RotatingFileLogSink sink(d, QStringLiteral("q"), 100, 5);
    sink.write(entryOfSize(40));
    sink.flush();
    EXPECT_EQ(readFile(d + QStringLiteral("/q-1.log")), QByteArray(90, 'c'));
    EXPECT_EQ(readFile(d + QStringLiteral("/q-2.log")), "one");
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/q-3.log")));
    EXPECT_EQ(readFile(d + QStringLiteral("/q-4.log")), "three");
}

TEST(RotatingFileLogSink, FewFilesKeepOnlyWhatTheyMay)
{
    // 0 is treated like 1: the current file stays and no numbered one is kept.
    for (const int maxFiles : {2, 1, 0}) {
        SCOPED_TRACE(maxFiles);
        QTemporaryDir dir;
        const QString d = dir.path();
        RotatingFileLogSink sink(d, QStringLiteral("q"), 100, maxFiles);
        // Two of these lines make 120 bytes, so the second and the third write each rotate. With
        // two files, a is dropped, b is in q-1.log and c in q.log.
        const LogEntry a = entryOfSize(60, 'a');
        const LogEntry b = entryOfSize(60, 'b');
        const LogEntry c = entryOfSize(60, 'c');
        for (const LogEntry &entry : {a, b, c})
            sink.write(entry);
        sink.flush();
        EXPECT_EQ(readFile(d + QStringLiteral("/q.log")), lineOf(c));
        if (maxFiles == 2) {
            EXPECT_EQ(readFile(d + QStringLiteral("/q-1.log")), lineOf(b));
            EXPECT_EQ(names(sink.logFiles()), (QStringList{"q.log", "q-1.log"}));
        } else {
            EXPECT_EQ(names(sink.logFiles()), QStringList{"q.log"});
        }
    }
}

TEST(RotatingFileLogSink, ListsItsOwnFilesNewestFirst)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // Names that count are q.log and those of the form "q-" ... ".log", numbered or not: six of
    // these. A leading dot, another extension or a longer base such as "qq" rules a name out.
    for (const char *name : {"q.log", "q-1.log", "q-2.log", "q-10.log", "q-old.log", "q-.log", "q.txt", ".q-3.log",
                             "other.log", "q-5.txt", "qq-1.log"})
        writeFile(d + QLatin1Char('/') + QString::fromUtf8(name), "12345");
    // A folder with a fitting name must not be listed or add to the size.
    QDir(d).mkdir(QStringLiteral("q-7.log"));
    RotatingFileLogSink sink(d, QStringLiteral("q"), 1000, 5);
    const QStringList listed = names(sink.logFiles());
    ASSERT_EQ(listed.size(), 6);
    // Sorted by the value of the number, since by text "q-10" would come before "q-2". The two
    // names without a number are checked for presence, not for their order.
    EXPECT_EQ(listed.mid(0, 4), (QStringList{"q.log", "q-1.log", "q-2.log", "q-10.log"}));
    EXPECT_TRUE(listed.contains(QStringLiteral("q-old.log")));
    EXPECT_TRUE(listed.contains(QStringLiteral("q-.log")));
    EXPECT_EQ(sink.totalSize(), 6 * 5);
    EXPECT_EQ(sink.logFiles().first(), sink.currentFilePath());

    // With the folder gone, the list is empty and the size 0.
    ASSERT_TRUE(QDir(d).removeRecursively());
    EXPECT_TRUE(sink.logFiles().isEmpty());
    EXPECT_EQ(sink.totalSize(), 0);
}

TEST(RotatingFileLogSink, ClearRemovesListedFilesOnlyAndStartsAnEmptyFile)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + QStringLiteral("/q-1.log"), "one");
    // No rotation makes this name, but it fits the pattern of logFiles(), so clearing removes it
    // too. The two files below do not fit and have to survive.
    writeFile(d + QStringLiteral("/q-old.log"), "old");
    writeFile(d + QStringLiteral("/q.txt"), "keep");
    writeFile(d + QStringLiteral("/.q-2.log"), "hidden");
    RotatingFileLogSink sink(d, QStringLiteral("q"), 100, 5);
    // No flush here: the line may still be queued when the clearing is asked for, and it must not
    // turn up in the new file.
    sink.write(entryOfSize(90));
    sink.clearLogs();
    EXPECT_EQ(names(sink.logFiles()), QStringList{"q.log"});
    EXPECT_EQ(readFile(d + QStringLiteral("/q.log")), QByteArray());
    EXPECT_EQ(readFile(d + QStringLiteral("/q.txt")), "keep");
    EXPECT_EQ(readFile(d + QStringLiteral("/.q-2.log")), "hidden");
    // The size starts again from 0: 90 more bytes fit without a rotation.
    const LogEntry next = entryOfSize(90);
    sink.write(next);
    sink.flush();
    EXPECT_EQ(readFile(d + QStringLiteral("/q.log")), lineOf(next));
    EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/q-1.log")));
}

TEST(RotatingFileLogSink, LinesLoggedWhileAClearWaitsForTheQueueGoToTheNewFile)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // The current file is a pipe nobody reads yet, so the queue stalls in a
    // write with lines still waiting behind it.
    const QString pipe = d + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opened before the sink, because opening a pipe for writing blocks until it has a reader.
    // O_NONBLOCK lets this open return without a writer, and later lets read() return when the
    // pipe is empty.
    const int reader = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::symlink(QFile::encodeName(pipe).constData(), QFile::encodeName(d + QStringLiteral("/q.log")).constData()),
              0);
    // The limit is far above the 200 * 1000 bytes written here, so no rotation interferes. A Linux
    // pipe holds 64 KiB by default, less than these 200,000 bytes, so the queue has to stall.
    RotatingFileLogSink sink(d, QStringLiteral("q"), 1'000'000'000, 3);
    for (int i = 0; i < 200; ++i)
        sink.write(entryOfSize(1000));

    std::atomic<pid_t> clearer = 0;
    std::atomic<bool> cleared = false;
    std::thread clearing([&] {
        // /proc lists threads by their kernel id, which std::thread does not give, so the thread
        // stores its own before it calls clearLogs().
        clearer = ::gettid();
        sink.clearLogs();
        cleared = true;
    });
    // Once the thread sleeps it is taken to be waiting inside clearLogs(). Without this wait the
    // next line could be queued ahead of the clearing and be deleted with the old lines.
    ASSERT_TRUE(test::waitFor([&] { return clearer != 0 && isSleeping(clearer); }));
    // The clearing is asked for; this line comes after it.
    const LogEntry after = entryOfSize(40, 'n');
    sink.write(after);

    // The old current file goes away; what it still receives is drained.
    ASSERT_EQ(::unlink(QFile::encodeName(d + QStringLiteral("/q.log")).constData()), 0);
    char buffer[65536];
    const bool done = test::waitFor([&] {
        // Emptying the pipe again and again lets the stalled writes finish, and with them the
        // clearing. The loop ends when read() finds nothing and returns 0 or -1.
        while (::read(reader, buffer, sizeof buffer) > 0) {
        }
        return cleared.load();
    });
    // Joined before the result is asserted: a failing ASSERT returns from the test, and destroying
    // a thread that can still be joined ends the process.
    clearing.join();
    ::close(reader);
    ASSERT_TRUE(done);
    sink.flush();
    const QList<QByteArray> lines = linesOf(readFile(d + QStringLiteral("/q.log")));
    ASSERT_FALSE(lines.isEmpty());
    // The last line is compared and not the count, since what matters is that the later line
    // survived the clearing.
    EXPECT_EQ(lines.last() + '\n', lineOf(after));
}

TEST(RotatingFileLogSink, ReleaseWritesWhatIsQueued)
{
    QTemporaryDir dir;
    {
        // The inner scope ends without a flush, so the destructor alone has to get all 200 lines
        // to disk.
        RotatingFileLogSink sink(dir.path(), QStringLiteral("q"), 1'000'000, 5);
        for (int i = 0; i < 200; ++i)
            sink.write(entryOfSize(40));
    }
    EXPECT_EQ(linesOf(readFile(dir.path() + QStringLiteral("/q.log"))).size(), 200);
}

namespace {

// A message whose text is made only when the test lets it: while the sink's
// queue formats it, the queue takes no other line, as on a disk that stalls.
class HeldMessage final : public DeferredLogMessage {
public:
    QString text() const override
    {
        // A promise can be set just once and throws the second time, so the sink may ask each held
        // message for its text only one time.
        m_reached.set_value();
        m_release.wait();
        return QStringLiteral("held");
    }
    void waitUntilReached() const { m_reachedFuture.wait(); }
    void release() { m_go.set_value(); }

private:
    // Mutable because text() is const but has to report that it was reached. Each promise is
    // declared before the future made from it, as members are initialized in that order.
    mutable std::promise<void> m_reached;
    std::shared_future<void> m_reachedFuture = m_reached.get_future().share();
    std::promise<void> m_go;
    std::shared_future<void> m_release = m_go.get_future().share();
};

LogEntry heldEntry(const std::shared_ptr<HeldMessage> &message)
{
    LogEntry entry = entryOfSize(40);
    // The message is left empty so that the text has to come from the deferred one.
    entry.message.clear();
    entry.deferredMessage = message;
    return entry;
}

} // namespace

TEST(RotatingFileLogSink, LinesWaitingTogetherShareOneSyncAndAFullQueueCountsWhatItDrops)
{
    QTemporaryDir dir;
    // The last argument bounds the queue at 100 waiting lines. Of the 130 written below, 30 find
    // no room.
    RotatingFileLogSink sink(dir.path(), QStringLiteral("g"), 1'000'000, 5, Clock::system(), 100);
    const auto held = std::make_shared<HeldMessage>();
    sink.write(heldEntry(held));
    // The queue must have taken the held line first; otherwise it would use up one of the 100
    // places and the number of dropped lines would be uncertain.
    held->waitUntilReached();
    const qint64 syncsBefore = sink.counts().syncs;
    // Lengths run from 40 to 49, so neighbouring lines differ and a swapped pair is noticed.
    for (int i = 0; i < 130; ++i)
        sink.write(entryOfSize(40 + i % 10));
    EXPECT_EQ(sink.counts().droppedLines, 30);
    held->release();
    sink.flush();
    // The held line, then the note and the 100 lines kept: two syncs, not 102.
    EXPECT_EQ(sink.counts().syncs - syncsBefore, 2);
    const QList<QByteArray> lines = linesOf(readFile(sink.currentFilePath()));
    ASSERT_EQ(lines.size(), 102);
    EXPECT_TRUE(lines[0].endsWith("[t] held"));
    EXPECT_TRUE(lines[1].contains("[log] 30 lines dropped")) << lines[1].toStdString();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(lines[2 + i] + '\n', lineOf(entryOfSize(40 + i % 10))) << i;
    // Room again once the queue took them.
    sink.write(entryOfSize(40));
    sink.flush();
    // The count is a running total: finding room again does not reset it.
    EXPECT_EQ(sink.counts().droppedLines, 30);
    EXPECT_EQ(linesOf(readFile(sink.currentFilePath())).size(), 103);
}

TEST(RotatingFileLogSink, LinesFromManyThreadsAreTheirEntriesLinesInEachThreadsOrder)
{
    QTemporaryDir dir;
    constexpr int kThreads = 4;
    constexpr int kLines = 300;
    std::vector<std::vector<LogEntry>> entries(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            LogEntry entry;
            // Seconds and days change between lines; the texts hold every UTF-8 length.
            entry.timestamp = kStart.addMSecs(qint64(i) * 997 + t).addDays(i % 3);
            entry.level = i % 2 ? LogLevel::Debug : LogLevel::Error;
            entry.category = i % 5 ? QStringLiteral("c\u00e4t%1").arg(t) : QString();
            entry.message = i % 7 ? QStringLiteral("\u2713 %1 \U0001F3A5 %2").arg(t).arg(i) : QString();
            entries[t].push_back(entry);
        }
    }
    {
        RotatingFileLogSink sink(dir.path(), QStringLiteral("q"), 1'000'000, 5);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&sink, &entries, t] {
                for (const LogEntry &entry : entries[t])
                    sink.write(entry);
            });
        }
        // All writers have finished before the scope destroys the sink, which then writes what is
        // still queued.
        for (auto &thread : threads)
            thread.join();
    }
    const QList<QByteArray> lines = linesOf(readFile(dir.path() + QStringLiteral("/q.log")));
    ASSERT_EQ(lines.size(), kThreads * kLines);
    std::vector<std::size_t> next(kThreads, 0);
    // Threads may interleave freely, so each line is matched against the next expected entry of
    // each thread. A lost, mangled, doubled or reordered line matches none of them.
    for (const QByteArray &line : lines) {
        int thread = -1;
        for (int t = 0; t < kThreads && thread < 0; ++t) {
            const std::size_t i = next[t];
            if (i < entries[t].size() && line + '\n' == lineOf(entries[t][i]))
                thread = t;
        }
        ASSERT_GE(thread, 0) << "a line out of its thread's order: " << line.toStdString();
        ++next[thread];
    }
}

TEST(RotatingFileLogSink, OpenFailureLosesCountedLinesRetriesEveryFiveSecondsAndNotesRecovery)
{
    QTemporaryDir dir;
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    // An ordinary file where a parent folder is needed makes creating the folder fail with "Not a
    // directory", even for root, whom permissions would not stop.
    writeFile(blocker, "file, not a folder");
    const QString folder = blocker + QStringLiteral("/logs");
    ManualClock clock(kStart);
    RotatingFileLogSink sink(folder, QStringLiteral("q"), 10'000, 5, clock);
    const QString expectedError = QStringLiteral("log file cannot be opened: ") + folder
        + QStringLiteral("/q.log — POSIX#20 — Not a directory; creating ") + folder
        + QStringLiteral(" failed: POSIX#20 — Not a directory; file logging is OFF");
    // The error is known right after construction, before a line has been written.
    EXPECT_EQ(sink.fileLoggingError(), expectedError);
    const QDateTime failedAt = clock.now();

    // The first line retries at once and is lost; so are the next ones.
    sink.write(entryOfSize(40));
    sink.flush();
    clock.advance(1s);
    sink.write(entryOfSize(40));
    sink.write(entryOfSize(40));
    sink.flush();

    // Repaired, but no retry before 5 seconds have passed since the last one.
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(folder));
    // 1 + 3 = 4 seconds since the retry made by the first line. The folder is fine by now, but
    // this line is still lost, as the fourth.
    clock.advance(3s);
    sink.write(entryOfSize(40));
    sink.flush();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/q.log")));
    EXPECT_EQ(sink.fileLoggingError(), expectedError);

    // Exactly 5 seconds after the last attempt, which is enough. The line that triggers the retry
    // is itself written, behind the note.
    clock.advance(1s);
    const LogEntry written = entryOfSize(40, 'w');
    sink.write(written);
    sink.flush();
    EXPECT_EQ(sink.fileLoggingError(), std::nullopt);
    const QList<QByteArray> lines = linesOf(readFile(folder + QStringLiteral("/q.log")));
    ASSERT_EQ(lines.size(), 2);
    const QString note = QString::fromUtf8(lines[0]);
    const QString stamp = clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The note carries the time of recovery with milliseconds, the period's two ends without them,
    // the number of lost lines and the error that began it.
    EXPECT_EQ(note, stamp + QStringLiteral(" [E] [log] log file was unwritable from ")
                  + failedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" to ")
                  + clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" (4 lines lost): ")
                  + expectedError);
    EXPECT_EQ(lines[1] + '\n', lineOf(written));

    // Once recovered, lines go straight in with no further note.
    sink.write(written);
    sink.flush();
    EXPECT_EQ(linesOf(readFile(folder + QStringLiteral("/q.log"))).size(), 3);
}

TEST(RotatingFileLogSink, WriteFailuresKeepTheTextThatStartedThePeriod)
{
    QTemporaryDir dir;
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    writeFile(blocker, "x");
    const QString folder = blocker + QStringLiteral("/logs");
    ManualClock clock(kStart);
    RotatingFileLogSink sink(folder, QStringLiteral("q"), 100, 3, clock);
    const std::optional<QString> openError = sink.fileLoggingError();
    ASSERT_TRUE(openError.has_value());

    // The file now opens but takes no bytes.
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(folder));
    // /dev/full can be opened, but writing to it fails with "No space left on device", so opening
    // and writing can be told apart.
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(folder + QStringLiteral("/q.log")).constData()), 0);
    sink.write(entryOfSize(40)); // reopens at once, then the write fails
    sink.write(entryOfSize(40));
    sink.flush();
    // The later write failure does not replace the text: a period keeps the error it began with,
    // and the note quotes that one.
    EXPECT_EQ(sink.fileLoggingError(), openError);

    // A line past the limit rotates the full device away and lands in a new file.
    const LogEntry big = entryOfSize(120, 'b');
    // The rotation renames the link itself and opens an ordinary file as q.log. The clock has not
    // moved since the failures, so the period ends without waiting for a retry time.
    sink.write(big);
    sink.flush();
    EXPECT_EQ(sink.fileLoggingError(), std::nullopt);
    const QList<QByteArray> lines = linesOf(readFile(folder + QStringLiteral("/q.log")));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(" [E] [log] log file was unwritable from "));
    EXPECT_TRUE(lines[0].endsWith(" (2 lines lost): " + openError->toUtf8()));
    EXPECT_EQ(lines[1] + '\n', lineOf(big));
}

TEST(RotatingFileLogSink, AWriteFailureStartsAPeriodWithItsOwnText)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/q.log");
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(path).constData()), 0);
    ManualClock clock(kStart);
    RotatingFileLogSink sink(dir.path(), QStringLiteral("q"), 100, 3, clock);
    // Opening the device worked, so there is no error until the first write.
    EXPECT_EQ(sink.fileLoggingError(), std::nullopt);
    sink.write(entryOfSize(40));
    sink.flush();
    EXPECT_EQ(sink.fileLoggingError(),
              QStringLiteral("log file write failed: ") + path + QStringLiteral(" — POSIX#28 — No space left on device"));
}

TEST(RotatingFileLogSink, AFailedRotationLeavesOneNoteBeforeTheLineAndRetries)
{
    QTemporaryDir dir;
    // Numbered names of this base are longer than a file name may be.
    const QString base(247, QLatin1Char('q'));
    RotatingFileLogSink sink(dir.path(), base, 100, 3);
    const LogEntry a = entryOfSize(60, 'a');
    const LogEntry b = entryOfSize(60, 'b');
    const LogEntry c = entryOfSize(60, 'c');
    for (const LogEntry &entry : {a, b, c})
        sink.write(entry);
    sink.flush();
    const QList<QByteArray> lines = linesOf(readFile(sink.currentFilePath()));
    // Lines b and c would each pass the limit, so each tries to rotate and fails. Both still go to
    // the old file, each behind its own note: a, note, b, note, c.
    ASSERT_EQ(lines.size(), 5);
    const QByteArray note = " [E] [log] log rotate failed: " + base.toUtf8() + ".log → " + base.toUtf8()
        + "-1.log — POSIX#36 — File name too long";
    EXPECT_EQ(lines[0] + '\n', lineOf(a));
    EXPECT_TRUE(lines[1].endsWith(note));
    EXPECT_EQ(lines[2] + '\n', lineOf(b));
    EXPECT_TRUE(lines[3].endsWith(note));
    EXPECT_EQ(lines[4] + '\n', lineOf(c));
    // Nothing was lost, so a failed rotation does not count as failed logging.
    EXPECT_EQ(sink.fileLoggingError(), std::nullopt);
}

TEST(RotatingFileLogSink, ARotationThatKeepsFailingKeepsTheRotatedFiles)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(d + QStringLiteral("/q-1.log"), "one");
    writeFile(d + QStringLiteral("/q-2.log"), "two");
    writeFile(d + QStringLiteral("/q-3.log"), "three");
    writeFile(d + QStringLiteral("/q.log"), QByteArray(90, 'c'));
    // An append-only current file cannot be renamed, even by root.
    const int fd = ::open(QFile::encodeName(d + QStringLiteral("/q.log")).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // Reads the flags, adds the append-only bit and writes them back. Setting it needs both a file
    // system that knows the flag and the privilege to change it; without either, the test is
    // skipped.
    const bool flagged = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= FS_APPEND_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!flagged) {
        ::close(fd);
        GTEST_SKIP() << "this file system cannot mark a file append-only";
    }
    {
        RotatingFileLogSink sink(d, QStringLiteral("q"), 100, 4);
        // Each of the six lines attempts a rotation, as q.log already holds 90 bytes. If the
        // numbered files were shifted before the current one is known to be movable, repeated
        // attempts would push them out one by one.
        for (int i = 0; i < 6; ++i)
            sink.write(entryOfSize(40));
        sink.flush();
        EXPECT_EQ(readFile(d + QStringLiteral("/q-1.log")), "one");
        EXPECT_EQ(readFile(d + QStringLiteral("/q-2.log")), "two");
        EXPECT_EQ(readFile(d + QStringLiteral("/q-3.log")), "three");
        const QList<QByteArray> lines = linesOf(readFile(d + QStringLiteral("/q.log")));
        EXPECT_TRUE(lines.last().endsWith(QByteArray(7, 'x')));
        // Error 1 is "Operation not permitted". The note stands right before the line whose
        // rotation failed.
        EXPECT_TRUE(lines[lines.size() - 2].contains("log rotate failed: q.log → q-1.log — POSIX#1 — "));
    }
    // While the flag is set the file cannot be deleted, and the temporary folder could not be
    // cleaned up. The checks above are EXPECTs, so a failed one still leads here.
    flags &= ~FS_APPEND_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
}

TEST(RotatingFileLogSink, DefaultBaseNameKeepsLettersDigitsHyphensAndUnderscores)
{
    // The application name belongs to the whole process, so it is put back for the tests that
    // follow.
    const QString saved = QCoreApplication::applicationName();
    struct Case {
        const char *name;
        const char *base;
    };
    // Other characters are dropped, not replaced, and "app" steps in when nothing is left. Letters
    // are not limited to ASCII, as the last case shows.
    const Case cases[] = {{"My App 2.0", "MyApp20"}, {"...!", "app"}, {"Quil_Video-3", "Quil_Video-3"},
                          {"Grüße 日本", "Grüße日本"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoreApplication::setApplicationName(QString::fromUtf8(c.name));
        EXPECT_EQ(RotatingFileLogSink::defaultBaseName(), QString::fromUtf8(c.base));
    }
    QCoreApplication::setApplicationName(saved);

    QTemporaryDir dir;
    RotatingFileLogSink sink(dir.path(), std::nullopt, 100, 2);
    EXPECT_EQ(sink.baseName(), RotatingFileLogSink::defaultBaseName());
}

TEST(RotatingFileLogSink, AFileLeftAsideByAnInterruptedRotationIsBroughtBack)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    // The name a current file carries while a rotation is under way. With no q.log present,
    // starting a sink gives it its old name back.
    writeFile(d + QStringLiteral("/.q.log.rotating"), "left aside\n");
    {
        RotatingFileLogSink sink(d, QStringLiteral("q"), 1000, 3);
        EXPECT_EQ(readFile(d + QStringLiteral("/q.log")), "left aside\n");
        EXPECT_FALSE(QFileInfo::exists(d + QStringLiteral("/.q.log.rotating")));
    }
    // This time q.log exists and must not be overwritten, so the file left aside becomes
    // q-interrupted.log, a name that logFiles() also lists.
    writeFile(d + QStringLiteral("/.q.log.rotating"), "again\n");
    RotatingFileLogSink sink(d, QStringLiteral("q"), 1000, 3);
    EXPECT_EQ(readFile(d + QStringLiteral("/q.log")), "left aside\n");
    EXPECT_EQ(readFile(d + QStringLiteral("/q-interrupted.log")), "again\n");
    EXPECT_EQ(names(sink.logFiles()), (QStringList{"q.log", "q-interrupted.log"}));
}

TEST(RotatingFileLogSink, AWriteStoppedHalfWayLeavesOnlyWholeLines)
{
    QTemporaryDir dir;
    ManualClock clock(kStart);
    RotatingFileLogSink sink(dir.path(), QStringLiteral("q"), 10000, 3, clock);
    const LogEntry first = entryOfSize(40, 'a');
    sink.write(first);
    sink.flush();

    // A disk that takes 20 more bytes: the next 40-byte line stops half-way.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, the write
    // simply fails with an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    // The file holds 40 bytes, so 60 leaves room for half of the next line. Only the soft limit is
    // lowered, as it can be raised again without special rights.
    tight.rlim_cur = 60;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    sink.write(entryOfSize(40, 'b'));
    // Flushed before the limit is lifted, or the queued line might be written whole afterwards.
    sink.flush();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(sink.fileLoggingError().has_value());

    const LogEntry third = entryOfSize(40, 'c');
    sink.write(third);
    sink.flush();
    const QList<QByteArray> lines = linesOf(readFile(dir.path() + QStringLiteral("/q.log")));
    // The 20 bytes of the broken line have to be gone, or the note would be glued to them. The
    // clock stands still, so after a write failure the next line is tried at once.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0] + '\n', lineOf(first));
    EXPECT_TRUE(lines[1].startsWith("2024-03-05 07:08:09.010 [E] [log] log file was unwritable from "));
    EXPECT_TRUE(lines[1].contains(" (1 lines lost): log file write failed: "));
    EXPECT_EQ(lines[2] + '\n', lineOf(third));
    EXPECT_EQ(sink.fileLoggingError(), std::nullopt);
}

TEST(RotatingFileLogSink, AFolderDeletedWhileOpenIsMadeAgainAndTheLineWrittenThere)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Logs/Quil");
    ManualClock clock(kStart);
    RotatingFileLogSink sink(folder, QStringLiteral("q"), 10000, 3, clock);
    sink.write(entryOfSize(40, 'a'));
    sink.flush();

    // Writing to a deleted file that is still open reports no error on Linux; the bytes just have
    // no name any more. The sink therefore has to notice the deletion itself.
    ASSERT_TRUE(QDir(dir.path() + QStringLiteral("/Logs")).removeRecursively());
    const LogEntry after = entryOfSize(40, 'b');
    sink.write(after);
    sink.write(entryOfSize(40, 'c'));
    sink.flush();

    const QList<QByteArray> lines = linesOf(readFile(folder + QStringLiteral("/q.log")));
    // One note, then both lines: the second finds the new file in place. Line a went away with the
    // old file and is not reported as lost.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "2024-03-05 07:08:09.010 [E] [log] log file was deleted while in use: "
                            + QFile::encodeName(folder) + "/q.log; writing to a new one");
    EXPECT_EQ(lines[1] + '\n', lineOf(after));
    EXPECT_EQ(lines[2] + '\n', lineOf(entryOfSize(40, 'c')));
    EXPECT_EQ(sink.fileLoggingError(), std::nullopt);
}

TEST(RotatingFileLogSink, AFolderThatCannotBeMadeAgainStartsACountedFailingPeriod)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/Logs");
    ManualClock clock(kStart);
    RotatingFileLogSink sink(folder, QStringLiteral("q"), 10000, 3, clock);
    sink.write(entryOfSize(40, 'a'));
    sink.flush();

    // A file where the folder was: the folder cannot come back.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "x");
    // This line discovers the deletion and is lost when the reopening fails, so it counts as the
    // first of the two.
    sink.write(entryOfSize(40, 'b'));
    sink.write(entryOfSize(40, 'c')); // within 5 s of the failed reopen: lost without a retry
    sink.flush();
    ASSERT_TRUE(sink.fileLoggingError().has_value());
    EXPECT_TRUE(sink.fileLoggingError()->startsWith(QStringLiteral("log file cannot be opened: ") + folder));

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Six seconds are past the 5-second wait, so the next line reopens the file.
    clock.advance(6s);
    const LogEntry back = entryOfSize(40, 'd');
    sink.write(back);
    sink.flush();
    const QList<QByteArray> lines = linesOf(readFile(folder + QStringLiteral("/q.log")));
    ASSERT_EQ(lines.size(), 2);
    // Lines b and c make the two. Line a had been written before the folder went away and is not
    // counted.
    EXPECT_TRUE(lines[0].contains(" (2 lines lost): log file cannot be opened: "));
    EXPECT_EQ(lines[1] + '\n', lineOf(back));
}
