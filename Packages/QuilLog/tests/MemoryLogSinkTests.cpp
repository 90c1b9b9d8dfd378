/*
 * Checks the in-memory log sink from four sides: how many entries it holds, how writes from
 * another thread reach it, how a text line is parsed back into an entry, and how the end of a log
 * file is loaded. Expected lines mostly come from the entry type's own lineText(), so writer and
 * parser are tested against each other. Epoch 0 stands for "no time could be read" throughout. The
 * fuzz test at the end feeds damaged lines to the parser directly, and whole damaged files through
 * the tail loader.
 */
#include <QuilLog/MemoryLogSink.h>

#include <QuilTestSupport/Fuzz.h>
#include <QuilTestSupport/WaitFor.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace quil;
using namespace std::chrono_literals;

namespace {

// The fixed time has 10 milliseconds, printed as ".010", so a parser that drops or misreads the
// leading zero shows up in the comparisons.
LogEntry entry(const char *message, LogLevel level = LogLevel::Info, const char *category = "app")
{
    LogEntry e;
    e.timestamp = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    e.level = level;
    e.category = QString::fromUtf8(category);
    e.message = QString::fromUtf8(message);
    return e;
}

QStringList messages(const MemoryLogSink &sink)
{
    QStringList result;
    for (const LogEntry &e : sink.entries())
        result.append(e.message);
    return result;
}

// Truncates the same q.log on each call, so a path returned earlier for this folder then leads to
// the new bytes. The file is closed on return, which puts the bytes on disk before a sink reads
// them.
QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.path() + QStringLiteral("/q.log");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

} // namespace

TEST(MemoryLogSink, KeepsTheNewestUpToItsCapacity)
{
    MemoryLogSink sink(3);
    int changes = 0;
    QObject::connect(&sink, &MemoryLogSink::entriesChanged, &sink, [&changes] { ++changes; });
    // Capacity 3 and four appends: "d" pushes out "a". The fourth append both adds and drops, yet
    // counts as one change, hence 4 signals.
    for (const char *m : {"a", "b", "c", "d"})
        sink.append(entry(m));
    EXPECT_EQ(messages(sink), (QStringList{"b", "c", "d"}));
    EXPECT_EQ(changes, 4);

    sink.setCapacity(1); // applies from the next append
    EXPECT_EQ(sink.entries().size(), 3);
    sink.append(entry("e"));
    EXPECT_EQ(messages(sink), QStringList{"e"});

    // Capacity 0 is a valid setting under which an appended entry is not kept.
    MemoryLogSink none(0);
    none.append(entry("a"));
    EXPECT_TRUE(none.entries().isEmpty());

    sink.clear();
    EXPECT_TRUE(sink.entries().isEmpty());
}

TEST(MemoryLogSink, WritesFromAnyThreadArriveOnTheMainThreadInOrder)
{
    MemoryLogSink sink(100);
    // Joining first proves that the three writes have returned, so the empty list below means they
    // are still on their way and not that the thread was slow.
    std::thread([&sink] {
        for (const char *m : {"1", "2", "3"})
            sink.write(entry(m));
    }).join();
    EXPECT_TRUE(sink.entries().isEmpty()); // nothing appended until the main thread runs
    ASSERT_TRUE(test::waitFor([&] { return sink.entries().size() == 3; }));
    EXPECT_EQ(messages(sink), (QStringList{"1", "2", "3"}));
}

TEST(MemoryLogSink, ParsesLinesBackIntoEntries)
{
    // The message holds "] " and "[x]" on purpose: the category has to end at its first closing
    // bracket, and the rest belongs to the message untouched.
    const LogEntry original = entry("started ] [x] more", LogLevel::Debug, "jobs");
    const std::optional<LogEntry> parsed = MemoryLogSink::parseLine(original.lineText());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->timestamp, original.timestamp);
    EXPECT_EQ(parsed->level, LogLevel::Debug);
    EXPECT_EQ(parsed->category, QStringLiteral("jobs"));
    EXPECT_EQ(parsed->message, QStringLiteral("started ] [x] more"));
    EXPECT_TRUE(parsed->file.isEmpty());
    EXPECT_EQ(parsed->line, 0);

    EXPECT_FALSE(MemoryLogSink::parseLine(QString()).has_value());

    struct Case {
        const char *line;
        LogLevel level;
        const char *category;
        const char *message;
    };
    // A level that is unknown or empty falls back to Info, while time, category and message are
    // still read. In the last case "[a] x] y" splits at the first "] " into "a" and "x] y".
    const Case cases[] = {
        {"2024-03-05 07:08:09.010 [E] [app] bad", LogLevel::Error, "app", "bad"},
        {"2024-03-05 07:08:09.010 [X] [app] odd", LogLevel::Info, "app", "odd"},
        {"2024-03-05 07:08:09.010 [] [app] none", LogLevel::Info, "app", "none"},
        {"2024-03-05 07:08:09.010 [I] [] empty", LogLevel::Info, "", "empty"},
        {"2024-03-05 07:08:09.010 [I] [a] x] y", LogLevel::Info, "a", "x] y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const auto e = MemoryLogSink::parseLine(QString::fromUtf8(c.line));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->level, c.level);
        EXPECT_EQ(e->category, QString::fromUtf8(c.category));
        EXPECT_EQ(e->message, QString::fromUtf8(c.message));
        EXPECT_EQ(e->timestamp, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10)));
    }

    // A line without a valid time is kept whole as the message, so nothing of it is lost. The
    // second one has the right shape, but month 13 and hour 99 do not exist.
    for (const char *foreign : {"just words", "2024-13-45 99:08:09.010 [I] [a] x", "2024-03-05 [I] [a] x"}) {
        SCOPED_TRACE(foreign);
        const auto e = MemoryLogSink::parseLine(QString::fromUtf8(foreign));
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->timestamp, QDateTime::fromMSecsSinceEpoch(0));
        EXPECT_EQ(e->level, LogLevel::Info);
        EXPECT_TRUE(e->category.isEmpty());
        EXPECT_EQ(e->message, QString::fromUtf8(foreign));
    }
}

TEST(MemoryLogSink, LoadTailPutsTheFilesLastLinesFirst)
{
    QTemporaryDir dir;
    const QByteArray bytes = entry("one").lineText().toUtf8() + '\n' + entry("two").lineText().toUtf8() + '\n'
        + entry("three").lineText().toUtf8() + '\n';
    const QString path = writeFile(dir, bytes);

    MemoryLogSink sink(10);
    // The final line break makes four pieces: "one", "two", "three" and an empty one. The last
    // three are taken and the empty one gives no entry, which leaves two.
    sink.loadTail(path, 3); // the empty last piece counts towards the 3
    EXPECT_EQ(messages(sink), (QStringList{"two", "three"}));

    MemoryLogSink existing(4);
    existing.append(entry("live1"));
    existing.append(entry("live2"));
    // Three loaded lines and two live ones make 5 for a capacity of 4, so the oldest, "one", has
    // to go.
    existing.loadTail(path, 100);
    // Over capacity: the loaded ones go first.
    EXPECT_EQ(messages(existing), (QStringList{"two", "three", "live1", "live2"}));

    MemoryLogSink untouched(10);
    untouched.loadTail(dir.path() + QStringLiteral("/missing.log"), 5);
    // The bytes 0xff and 0xfe never occur in UTF-8. Such a file adds nothing, just as a missing
    // one does.
    untouched.loadTail(writeFile(dir, QByteArray("bad \xff\xfe utf8\n")), 5);
    EXPECT_TRUE(untouched.entries().isEmpty());
}

TEST(MemoryLogSink, ATimestampOfAnyOtherShapeIsNoTime)
{
    // ICU reads any number of fraction digits: 35 and more of them killed the
    // process (a division by zero inside ICU), fewer or more than three made
    // up another millisecond.
    const QString longFraction = QStringLiteral("2024-03-05 07:08:09.") + QString(35, QLatin1Char('1'));
    const QString veryLongFraction = QStringLiteral("2024-03-05 07:08:09.") + QString(400, QLatin1Char('9'));
    // Each stamp departs from "yyyy-MM-dd HH:mm:ss.zzz" in its own way: length of the fraction,
    // number of year or month digits, a sign, a separator, or digits outside ASCII.
    const QString stamps[] = {
        longFraction,
        veryLongFraction,
        QStringLiteral("2024-03-05 07:08:09.0100"),
        QStringLiteral("2024-03-05 07:08:09.01"),
        QStringLiteral("2024-03-05 07:08:09.1"),
        QStringLiteral("2024-03-05 07:08:09"),
        QStringLiteral("2024-3-05 07:08:09.010"),
        QStringLiteral("02024-03-05 07:08:09.010"),
        QStringLiteral("+024-03-05 07:08:09.010"),
        QStringLiteral("2024-03-05 07:08:09,010"),
        QStringLiteral("2024-03-05T07:08:09.010"),
        QString::fromUtf8("2024-03-05 07:08:09.Ù Ù¡Ù "), // Arabic-Indic digits
        QString::fromUtf8("ï¼ï¼ï¼ï¼-03-05 07:08:09.010"), // full-width
    };
    for (const QString &stamp : stamps) {
        const QString line = stamp + QStringLiteral(" [E] [app] bad");
        // Cut to 60 characters because the longest stamp alone has 420.
        SCOPED_TRACE(line.left(60).toStdString());
        const auto e = MemoryLogSink::parseLine(line);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->timestamp, QDateTime::fromMSecsSinceEpoch(0));
        // The line says [E], yet Info is expected: without a time, the level and category are not
        // read either.
        EXPECT_EQ(e->level, LogLevel::Info);
        EXPECT_EQ(e->message, line);
    }

    // The tail loader goes through the same parser.
    QTemporaryDir dir;
    MemoryLogSink sink(10);
    sink.loadTail(writeFile(dir, (longFraction + QStringLiteral(" [I] [app] x\n")).toUtf8()), 10);
    ASSERT_EQ(sink.entries().size(), 1);
    EXPECT_EQ(sink.entries().front().timestamp, QDateTime::fromMSecsSinceEpoch(0));
}

TEST(MemoryLogSink, FuzzedLinesParseToTheirOwnTimeOrNone)
{
    // Valid lines, an empty category with a two-byte character, and a 40-digit fraction give the
    // fuzzer starting points near the edges of the format.
    const QList<QByteArray> seeds{
        entry("started", LogLevel::Info, "app").lineText().toUtf8(),
        entry("bad ] [x] more", LogLevel::Error, "jobs").lineText().toUtf8(),
        QByteArray("2024-12-31 23:59:59.999 [D] [] \xc3\xa9"),
        QByteArray("2024-03-05 07:08:09.") + QByteArray(40, '7') + " [I] [a] b",
    };
    const QList<QByteArray> dictionary{"1111111111111111111111111111111111111", ".", " [", "] ", "-", ":", "\n"};
    test::fuzz(seeds, [](const QByteArray &bytes) {
        const QString line = QString::fromUtf8(bytes);
        const std::optional<LogEntry> e = MemoryLogSink::parseLine(line);
        if (line.isEmpty()) {
            EXPECT_FALSE(e.has_value());
            return;
        }
        ASSERT_TRUE(e.has_value());
        // Epoch 0 means no time was read, so there is nothing to compare with the line.
        if (e->timestamp == QDateTime::fromMSecsSinceEpoch(0))
            return;
        // A time was read: it is the one the line shows, to the millisecond.
        LogEntry again = *e;
        // "2024-03-05 07:08:09.010" is 23 characters long. Formatting the parsed time again has to
        // give the same 23, with " [" right behind them.
        EXPECT_EQ(again.lineText().left(23), line.left(23));
        EXPECT_EQ(line.mid(23, 2), QStringLiteral(" ["));
    }, dictionary);

    // Whole files through the tail loader: no crash, at most one entry per line.
    QTemporaryDir dir;
    test::fuzz({seeds.join('\n') + '\n'}, [&dir](const QByteArray &bytes) {
        MemoryLogSink sink(1000);
        sink.loadTail(writeFile(dir, bytes), 1000);
        // A file with n line breaks splits into at most n + 1 pieces, and a piece may give no
        // entry at all, so this is an upper bound.
        EXPECT_LE(sink.entries().size(), bytes.count('\n') + 1);
    }, dictionary, 500ms);
}
