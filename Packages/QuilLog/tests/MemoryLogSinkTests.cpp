#include <QuilLog/MemoryLogSink.h>

#include <QuilTestSupport/WaitFor.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace quil;

namespace {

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
    for (const char *m : {"a", "b", "c", "d"})
        sink.append(entry(m));
    EXPECT_EQ(messages(sink), (QStringList{"b", "c", "d"}));
    EXPECT_EQ(changes, 4);

    sink.setCapacity(1); // applies from the next append
    EXPECT_EQ(sink.entries().size(), 3);
    sink.append(entry("e"));
    EXPECT_EQ(messages(sink), QStringList{"e"});

    MemoryLogSink none(0);
    none.append(entry("a"));
    EXPECT_TRUE(none.entries().isEmpty());

    sink.clear();
    EXPECT_TRUE(sink.entries().isEmpty());
}

TEST(MemoryLogSink, WritesFromAnyThreadArriveOnTheMainThreadInOrder)
{
    MemoryLogSink sink(100);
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
    sink.loadTail(path, 3); // the empty last piece counts towards the 3
    EXPECT_EQ(messages(sink), (QStringList{"two", "three"}));

    MemoryLogSink existing(4);
    existing.append(entry("live1"));
    existing.append(entry("live2"));
    existing.loadTail(path, 100);
    // Over capacity: the loaded ones go first.
    EXPECT_EQ(messages(existing), (QStringList{"two", "three", "live1", "live2"}));

    MemoryLogSink untouched(10);
    untouched.loadTail(dir.path() + QStringLiteral("/missing.log"), 5);
    untouched.loadTail(writeFile(dir, QByteArray("bad \xff\xfe utf8\n")), 5);
    EXPECT_TRUE(untouched.entries().isEmpty());
}
