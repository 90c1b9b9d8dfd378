/*
 * Checks how log files are turned into classified lines, counted and filtered. Most cases write
 * exact bytes to a temporary file with writeLog, read them back with LogFileReader::read and
 * compare the lines, the isTail flag and totalLines. The counting, level and filter cases call
 * those functions directly, with no file. Two kinds of blank matter here: the count looks at raw
 * bytes, while returned lines are judged after decoding, so totalLines can exceed the number of
 * lines even for a whole read.
 */
#include <QuilUIKit/LogFileReader.h>

#include <QuilTestSupport/Fuzz.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quil;
using Level = LogLine::Level;

namespace {

// The QFile closes when it goes out of scope, so the bytes are on disk before the path is used.
// Truncate lets one test write the same name twice without old bytes remaining after the new ones.
QString writeLog(const QTemporaryDir &dir, const QByteArray &bytes, const QString &name = QStringLiteral("q.log"))
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// Both ends are included, so numberedLines(1, 20) gives 20 lines. The timestamp has its full 23
// characters, which puts the level tag at the fixed position that level() looks at first.
QByteArray numberedLines(int from, int to)
{
    QByteArray bytes;
    for (int i = from; i <= to; ++i)
        bytes += "2024-03-05 07:08:09.010 [I] [t] line " + QByteArray::number(i) + '\n';
    return bytes;
}

} // namespace

TEST(LogFileReader, ClassifiesByTheTagPositionThenBySearch)
{
    struct Case {
        const char *text;
        Level level;
    };
    // A tag counts only with a blank on both sides, so "[E]x" and a leading "[E]" stay Plain. At
    // the fixed position the first tag decides, and an [E] later in the message changes nothing.
    // Where the search decides, Info loses to the Debug or Error tag that follows it.
    const Case cases[] = {
        {"2024-03-05 07:08:09.010 [E] [app] x", Level::Error},
        {"2024-03-05 07:08:09.010 [I] [app] x", Level::Info},
        {"2024-03-05 07:08:09.010 [D] [app] x", Level::Debug},
        {"2024-03-05 07:08:09.010 [I] [app] said [E] later", Level::Info},
        {"short [I] and [D] tags", Level::Debug},
        {"x [I] y [E] z", Level::Error},
        {"2024-03-05 07:08:09.010 [I] ", Level::Info}, // 28 bytes: fast path
        {"2024-03-05 07:08:09.01 [D] ", Level::Debug},  // 27 bytes: search only
        {"2024-03-05 07:08:09.010 [E]x", Level::Plain},
        {"[E] without blanks", Level::Plain},
        {"continuation of a message", Level::Plain},
        {"", Level::Plain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LogFileReader::level(QString::fromUtf8(c.text)), c.level);
        EXPECT_EQ(LogLine(QString::fromUtf8(c.text)).level, c.level);
    }
}

TEST(LogFileReader, CountsNonBlankLinesOnBytes)
{
    struct Case {
        QByteArray bytes;
        qint64 count;
    };
    // Only ASCII white space makes a line blank here. The control byte 0x01 counts as content, and
    // so do the two bytes of a UTF-8 no-break space. A last line without a line feed counts too,
    // so "a\nb" gives 2.
    const Case cases[] = {
        {"", 0},           {"a", 1},       {"a\n", 1},          {"a\nb", 2},       {"\n\n\n", 0},
        {" \t\r\v\f\n", 0}, {"\x01\n", 1}, {"\xc2\xa0\n", 1}, {"a\n \nb\n\n", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        EXPECT_EQ(LogFileReader::countNonBlankLines(c.bytes), c.count);
    }
    // A null view has no data pointer at all, unlike the empty array in the first case, and must
    // also count as 0.
    EXPECT_EQ(LogFileReader::countNonBlankLines(QByteArrayView()), 0);
}

TEST(LogFileReader, UnreadableOrEmptyFilesGiveEmptyContents)
{
    QTemporaryDir dir;
    EXPECT_EQ(LogFileReader::read(dir.path() + QStringLiteral("/missing.log"), LogFileReader::Extent::Tail),
              LogFileContents::empty());
    // The path is the folder itself: it exists but cannot be read as a file, and that ends in the
    // same empty result as a missing file.
    EXPECT_EQ(LogFileReader::read(dir.path(), LogFileReader::Extent::Whole), LogFileContents::empty());
    const LogFileContents empty = LogFileReader::read(writeLog(dir, ""), LogFileReader::Extent::Tail);
    EXPECT_TRUE(empty.lines.isEmpty());
    EXPECT_FALSE(empty.isTail);
    EXPECT_EQ(empty.totalLines, 0);
}

TEST(LogFileReader, SmallFileIsReadFromItsFirstLine)
{
    QTemporaryDir dir;
    // Five things in one file: a CRLF ending, blank lines, bytes that are not valid UTF-8, a line
    // holding only a no-break space, and a last line with no line feed. Three lines must come
    // back.
    const QByteArray bytes = "2024-03-05 07:08:09.010 [E] [a] first\r\n  \t \n\n"
                             "continued \xff\xfe bytes\n\xc2\xa0\n2024-03-05 07:08:09.010 [D] [a] last";
    const LogFileContents contents = LogFileReader::read(writeLog(dir, bytes), LogFileReader::Extent::Tail);
    ASSERT_EQ(contents.lines.size(), 3);
    // The expected text has no carriage return, so the CR of the CRLF ending must be stripped.
    EXPECT_EQ(contents.lines[0], LogLine(QStringLiteral("2024-03-05 07:08:09.010 [E] [a] first"), Level::Error));
    EXPECT_EQ(contents.lines[1].level, Level::Plain);
    // Invalid bytes become the replacement character U+FFFD, and the line is kept.
    EXPECT_TRUE(contents.lines[1].text.contains(QChar(0xFFFD)));
    EXPECT_EQ(contents.lines[2].level, Level::Debug);
    EXPECT_FALSE(contents.isTail);
    // The no-break space line is counted by bytes but never returned.
    EXPECT_EQ(contents.totalLines, 4);
    EXPECT_EQ(LogFileReader::read(writeLog(dir, bytes), LogFileReader::Extent::Whole).totalLines, 4);
}

TEST(LogFileReader, ByteLimitDropsTheFirstPieceEvenWhenWhole)
{
    QTemporaryDir dir;
    // 10 lines of 10 bytes; the newest 30 bytes begin exactly at a line.
    QByteArray bytes;
    for (int i = 0; i < 10; ++i)
        bytes += "line " + QByteArray::number(i) + "...\n";
    ASSERT_EQ(bytes.size(), 100);
    const QString path = writeLog(dir, bytes);
    const LogFileContents tail = LogFileReader::read(path, LogFileReader::Extent::Tail, 5000, 30);
    ASSERT_EQ(tail.lines.size(), 2);
    EXPECT_EQ(tail.lines[0].text, QStringLiteral("line 8..."));
    EXPECT_TRUE(tail.isTail);
    EXPECT_EQ(tail.totalLines, 10);

    const LogFileContents cut = LogFileReader::read(path, LogFileReader::Extent::Tail, 5000, 35);
    ASSERT_EQ(cut.lines.size(), 3);
    EXPECT_EQ(cut.lines[0].text, QStringLiteral("line 7..."));

    // Extent::Whole ignores the byte limit: the same 30 bytes are passed and all 10 lines come
    // back.
    const LogFileContents whole = LogFileReader::read(path, LogFileReader::Extent::Whole, 5000, 30);
    EXPECT_EQ(whole.lines.size(), 10);
    EXPECT_FALSE(whole.isTail);
}

TEST(LogFileReader, ATailOfLineFeedsOnlyIsNotATail)
{
    QTemporaryDir dir;
    // The file is 7 + 8 + 50 = 65 bytes, so the newest 40 are all line feeds and both real lines
    // lie before the window. With no line to show, isTail stays false although the total is 2.
    const QByteArray bytes = "a line\nanother\n" + QByteArray(50, '\n');
    const LogFileContents contents =
        LogFileReader::read(writeLog(dir, bytes), LogFileReader::Extent::Tail, 5000, 40);
    EXPECT_TRUE(contents.lines.isEmpty());
    EXPECT_FALSE(contents.isTail);
    EXPECT_EQ(contents.totalLines, 2);
}

TEST(LogFileReader, LineLimitsCutPiecesThenLines)
{
    QTemporaryDir dir;
    const QString path = writeLog(dir, numberedLines(1, 12000));
    // No limits are passed, so this pins the default of 5000 lines. The newest 5000 of 12000 start
    // at 12000 - 5000 + 1 = 7001.
    const LogFileContents tail = LogFileReader::read(path, LogFileReader::Extent::Tail);
    ASSERT_EQ(tail.lines.size(), 5000);
    EXPECT_TRUE(tail.lines.first().text.endsWith(QStringLiteral(" line 7001")));
    EXPECT_TRUE(tail.lines.last().text.endsWith(QStringLiteral(" line 12000")));
    EXPECT_TRUE(tail.isTail);
    EXPECT_EQ(tail.totalLines, 12000);

    const LogFileContents whole = LogFileReader::read(path, LogFileReader::Extent::Whole);
    EXPECT_EQ(whole.lines.size(), 12000);
    EXPECT_FALSE(whole.isTail);
    EXPECT_EQ(whole.totalLines, 12000);

    // Blank pieces inside the newest 2 x limit pieces leave fewer lines.
    QByteArray sparse = numberedLines(1, 20);
    for (int i = 0; i < 10; ++i)
        sparse += "   \n";
    const LogFileContents few = LogFileReader::read(writeLog(dir, sparse, QStringLiteral("s.log")),
                                                    LogFileReader::Extent::Tail, 10);
    EXPECT_EQ(few.lines.size(), 10);
    EXPECT_TRUE(few.lines.first().text.endsWith(QStringLiteral(" line 11")));
    EXPECT_TRUE(few.isTail);
    const LogFileContents fewer = LogFileReader::read(writeLog(dir, sparse, QStringLiteral("s.log")),
                                                      LogFileReader::Extent::Tail, 8);
    EXPECT_EQ(fewer.lines.size(), 6); // 16 pieces kept, 10 of them blank
    EXPECT_EQ(fewer.totalLines, 20);
}

TEST(LogFileReader, FilterByLevelAndTrimmedCaseInsensitiveText)
{
    // One line for each level, the last one Plain because it has no tag. The numbers in
    // Case::shown are indexes into this list.
    const QList<LogLine> lines = {
        LogLine(QStringLiteral("2024-03-05 07:08:09.010 [E] [app] Disk FULL")),
        LogLine(QStringLiteral("2024-03-05 07:08:09.010 [I] [app] started")),
        LogLine(QStringLiteral("2024-03-05 07:08:09.010 [D] [scan] code")),
        LogLine(QStringLiteral("plain continuation full")),
    };
    struct Case {
        bool error, info, debug;
        const char *query;
        QList<int> shown;
    };
    const Case cases[] = {
        {true, true, true, "", {0, 1, 2, 3}},
        {true, true, true, " ", {0, 1, 2, 3}},
        {true, true, true, "\t\xe2\x80\x83 ", {0, 1, 2, 3}},
        {false, true, true, "", {1, 2, 3}},
        {true, false, true, "", {0, 2}},
        {true, true, false, "", {0, 1, 3}},
        {true, true, true, "FULL", {0, 3}},
        {true, true, true, " full\t", {0, 3}},
        {true, false, true, "full", {0}},
        {true, true, true, "nothing", {}},
        {true, true, true, "\n", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        QList<LogLine> expected;
        for (int i : c.shown)
            expected.append(lines[i]);
        EXPECT_EQ(LogFileReader::filter(lines, c.error, c.info, c.debug, QString::fromUtf8(c.query)), expected);
    }
}

TEST(LogFileContents, DefaultsAndEquality)
{
    const QList<LogLine> lines = {LogLine(QStringLiteral("a"))};
    // Without a third argument the total is the number of lines given, here 1.
    EXPECT_EQ(LogFileContents(lines, false).totalLines, 1);
    EXPECT_EQ(LogFileContents(lines, true, 7).totalLines, 7);
    EXPECT_NE(LogFileContents(lines, true, 7), LogFileContents(lines, false, 7));
    EXPECT_EQ(LogFileContents::empty(), LogFileContents({}, false, 0));
}

TEST(LogFileReader, FuzzedLogsReadIntoWellFormedLines)
{
    QTemporaryDir dir;
    // The third seed has a 40-digit fraction, which moves its tag far past the fixed position and
    // makes the line longer than the 64-byte limit used below.
    const QList<QByteArray> seeds{
        numberedLines(1, 20),
        "2024-03-05 07:08:09.010 [E] [app] bad\r\n  \n\tcontinued\n2024-03-05 07:08:09.011 [D] [] \xc3\xa9\n",
        "2024-03-05 07:08:09." + QByteArray(40, '1') + " [I] [app] a long fraction\n",
    };
    const QList<QByteArray> dictionary{" [E] ", " [I] ", " [D] ", "\n", "\r\n", QByteArray(36, '9'), "\xff\xfe"};
    test::fuzz(seeds, [&dir](const QByteArray &bytes) {
        const QString path = writeLog(dir, bytes);
        for (const auto extent : {LogFileReader::Extent::Tail, LogFileReader::Extent::Whole}) {
            // The limits of 5 lines and 64 bytes are small enough for short inputs to reach them,
            // so the cutting code runs often.
            const LogFileContents contents = LogFileReader::read(path, extent, 5, 64);
            // This cannot be an equality even for a whole read, because a line holding only a
            // no-break space is counted but not returned.
            EXPECT_GE(contents.totalLines, contents.lines.size());
            EXPECT_EQ(contents.totalLines, LogFileReader::countNonBlankLines(bytes));
            if (extent == LogFileReader::Extent::Whole)
                EXPECT_FALSE(contents.isTail);
            else
                EXPECT_LE(contents.lines.size(), 5);
            for (const LogLine &line : contents.lines) {
                EXPECT_FALSE(line.text.trimmed().isEmpty());
                EXPECT_FALSE(line.text.contains(QLatin1Char('\n')));
                // The level stored with a line must match one worked out afresh from its final
                // text, after decoding and the removal of line endings.
                EXPECT_EQ(line.level, LogFileReader::level(line.text));
            }
        }
    }, dictionary);
}
