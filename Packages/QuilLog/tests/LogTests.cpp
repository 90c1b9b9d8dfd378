/*
 * Checks the levels, the exact text of a log line, the logger's gate and its hand-over to sinks,
 * and the journal and file sinks behind it. Tests that compare whole lines fix the time, either in
 * the entry or through a clock given to the logger, and read the result from a recording sink or
 * from the written file. The file sink writes on a queue, so flush() has to come before its file
 * is read. Two tests use the process-wide Log::shared(), and the one that changes its sinks puts
 * them back for the others.
 */
#include <QuilLog/Log.h>
#include <QuilLog/LogEntry.h>
#include <QuilLog/LogLevel.h>
#include <QuilLog/OSLogSink.h>
#include <QuilLog/RotatingFileLogSink.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/StandardPaths.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <QuilTestSupport/RecordingLogSink.h>

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace quil;

namespace {

// Counts how often the logger reads the time.
class CountingClock final : public Clock {
public:
    // A fixed time lets a test compare the timestamp exactly, while the count shows whether the
    // logger asked for the time at all.
    QDateTime now() const override
    {
        ++reads;
        return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    }
    // Steady reads go into the same count, so a test that expects 0 reads also rules out this
    // clock.
    SteadyTime steadyNow() const override
    {
        ++reads;
        return SteadyTime();
    }
    QCoro::Task<> sleep(std::chrono::nanoseconds, CancelToken) override { co_return; }
    // Mutable because the reads that count are const methods.
    mutable std::atomic<int> reads = 0;
};

// Leaves the source file and line as LogEntry sets them; a test that needs them fills them in
// afterwards.
LogEntry entryAt(const QDateTime &time, LogLevel level, QString category, QString message)
{
    LogEntry entry;
    entry.timestamp = time;
    entry.level = level;
    entry.category = std::move(category);
    entry.message = std::move(message);
    return entry;
}

} // namespace

TEST(LogLevel, RawValuesLettersAndLabels)
{
    struct Case {
        int raw;
        std::optional<LogLevel> level;
        const char *letter;
        const char *label;
    };
    // The raw values 3 and -1 lie just outside the range on either side and must give no level;
    // their empty letter and label are not looked at.
    const Case cases[] = {
        {0, LogLevel::Error, "E", "Errors only"},
        {1, LogLevel::Info, "I", "Normal (info + errors)"},
        {2, LogLevel::Debug, "D", "Verbose (all)"},
        {3, std::nullopt, "", ""},
        {-1, std::nullopt, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(logLevelFromRawValue(c.raw), c.level);
        if (c.level) {
            EXPECT_EQ(rawValue(*c.level), c.raw);
            EXPECT_EQ(logLevelLetter(*c.level), QString::fromUtf8(c.letter));
            EXPECT_EQ(logLevelLabel(*c.level), QString::fromUtf8(c.label));
        }
    }
    // The order carries the gate: a higher level is a more talkative one, so a minimum of Info (1)
    // admits Error (0) and refuses Debug (2).
    EXPECT_LT(LogLevel::Error, LogLevel::Info);
    EXPECT_LT(LogLevel::Info, LogLevel::Debug);
    EXPECT_EQ(kAllLogLevels, (std::array{LogLevel::Error, LogLevel::Info, LogLevel::Debug}));
}

// Pins the format that MemoryLogSink::parseLine() takes apart again: a change to the separators
// here has to be made there too. The 10 ms of the time must come out padded, as ".010".
TEST(LogEntry, LineFormatToTheByte)
{
    const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    EXPECT_EQ(entryAt(time, LogLevel::Info, QStringLiteral("app"), QStringLiteral("started")).lineText(),
              QStringLiteral("2024-03-05 07:08:09.010 [I] [app] started"));
    // An empty category keeps its brackets, so the message still follows the second pair.
    EXPECT_EQ(entryAt(time, LogLevel::Error, QString(), QStringLiteral("x")).lineText(),
              QStringLiteral("2024-03-05 07:08:09.010 [E] [] x"));
    // Nothing is escaped or trimmed. Read back line by line, this entry becomes two: a Debug entry
    // with category " a " and message "two", and an Info entry at the epoch holding "lines ] [x]
    // ".
    EXPECT_EQ(entryAt(time, LogLevel::Debug, QStringLiteral(" a "), QStringLiteral("two\nlines ] [x] ")).lineText(),
              QStringLiteral("2024-03-05 07:08:09.010 [D] [ a ] two\nlines ] [x] "));

    // The source position travels with the entry but must stay out of its text.
    LogEntry withSource = entryAt(time, LogLevel::Info, QStringLiteral("app"), QStringLiteral("m"));
    withSource.file = QStringLiteral("Model.ext");
    withSource.line = 42;
    EXPECT_FALSE(withSource.lineText().contains(QStringLiteral("Model")));
    EXPECT_FALSE(withSource.lineText().contains(QStringLiteral("42")));
}

TEST(LogEntry, TimestampIsTwentyThreeCharactersForEveryFourDigitYear)
{
    // The first and last years of four digits, the milliseconds just before and after the start of
    // 1970, and a leap day.
    const QDateTime times[] = {
        QDateTime(QDate(1000, 1, 1), QTime(0, 0, 0, 0)),     QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 1)),     QDateTime(QDate(2024, 2, 29), QTime(12, 0, 0, 500)),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)),
    };
    for (const QDateTime &time : times) {
        SCOPED_TRACE(time.toString(Qt::ISODateWithMs).toStdString());
        const QString line = entryAt(time, LogLevel::Error, QStringLiteral("c"), QStringLiteral("m")).lineText();
        // The date takes 10 characters, the space 1, the time 8 and the milliseconds with their
        // point 4: 23 in all, so the level's separator starts at index 23.
        EXPECT_EQ(line.indexOf(QStringLiteral(" [E] ")), 23);
        EXPECT_EQ(line.left(23).size(), 23);
        // For the earlier dates only the length is checked; from 1970 on the digits must also
        // equal Qt's own rendering.
        if (time.date().year() >= 1970) {
            EXPECT_EQ(line.left(23), time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        }
    }
}

// The locales are picked for what they would change: the Buddhist calendar counts 2024 as 2567,
// and Arabic and Persian locales can bring digits of their own. The hour is 17 so that a 12-hour
// format would show up as 05.
TEST(LogEntry, LineIgnoresTheUsersLocaleAndCalendar)
{
    const QDateTime time(QDate(2024, 3, 5), QTime(17, 8, 9, 10));
    const LogEntry entry = entryAt(time, LogLevel::Info, QStringLiteral("app"), QStringLiteral("started"));
    const QString expected = QStringLiteral("2024-03-05 17:08:09.010 [I] [app] started");
    // Both defaults hold for the whole process. The loop uses EXPECT rather than ASSERT, so a
    // mismatch still reaches the lines at the end that restore them.
    const icu::Locale saved = icu::Locale::getDefault();
    const QLocale savedQt;
    for (const char *name : {"th_TH@calendar=buddhist", "ar_EG", "fa_IR@calendar=persian", "de_DE"}) {
        SCOPED_TRACE(name);
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
        // The part from '@' on is ICU keyword syntax, so QLocale gets only what stands before it:
        // "th_TH" from "th_TH@calendar=buddhist".
        QLocale::setDefault(QLocale(QString::fromUtf8(name).section(QLatin1Char('@'), 0, 0)));
        // A fresh thread builds its formatters under the changed defaults.
        QString fromThread;
        std::thread([&] { fromThread = entry.lineText(); }).join();
        EXPECT_EQ(fromThread, expected);
        // The calling thread may hold formatters made before the change, so it is checked as well
        // as the fresh one.
        EXPECT_EQ(entry.lineText(), expected);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved, status);
    QLocale::setDefault(savedQt);
}

// The line feed stands between entries only, unlike in the log file, where each line ends with
// one. No entries give an empty text.
TEST(LogEntry, JoinedLinesHasNoFinalLineFeed)
{
    const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 10));
    EXPECT_EQ(joinedLines({}), QString());
    EXPECT_EQ(joinedLines({entryAt(time, LogLevel::Info, QStringLiteral("a"), QStringLiteral("1")),
                           entryAt(time, LogLevel::Error, QStringLiteral("b"), QStringLiteral("2"))}),
              QStringLiteral("2024-03-05 07:08:09.010 [I] [a] 1\n2024-03-05 07:08:09.010 [E] [b] 2"));
}

// Runs each pairing of minimum level and call against one recording sink. A refused call must cost
// nothing: no entry, no clock read and no message built. notice() is the exception to the order of
// levels: it passes even at minimum Error, yet is recorded as Info.
TEST(Log, LevelGateTable)
{
    enum class Call { Error, Info, Debug, Notice, LogInfo, LogDebug, LogError };
    struct Case {
        LogLevel minimum;
        Call call;
        bool written;
        LogLevel level;
    };
    // In rows that are not written the last column is not compared.
    const Case cases[] = {
        {LogLevel::Error, Call::Error, true, LogLevel::Error},   {LogLevel::Error, Call::Notice, true, LogLevel::Info},
        {LogLevel::Error, Call::Info, false, LogLevel::Info},    {LogLevel::Error, Call::Debug, false, LogLevel::Debug},
        {LogLevel::Error, Call::LogInfo, false, LogLevel::Info}, {LogLevel::Error, Call::LogDebug, false, LogLevel::Debug},
        {LogLevel::Error, Call::LogError, true, LogLevel::Error}, {LogLevel::Info, Call::Error, true, LogLevel::Error},
        {LogLevel::Info, Call::Info, true, LogLevel::Info},      {LogLevel::Info, Call::Notice, true, LogLevel::Info},
        {LogLevel::Info, Call::Debug, false, LogLevel::Debug},   {LogLevel::Info, Call::LogDebug, false, LogLevel::Debug},
        {LogLevel::Info, Call::LogInfo, true, LogLevel::Info},   {LogLevel::Debug, Call::Error, true, LogLevel::Error},
        {LogLevel::Debug, Call::Info, true, LogLevel::Info},     {LogLevel::Debug, Call::Debug, true, LogLevel::Debug},
        {LogLevel::Debug, Call::Notice, true, LogLevel::Info},   {LogLevel::Debug, Call::LogDebug, true, LogLevel::Debug},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "minimum " << rawValue(c.minimum) << " call " << int(c.call));
        // Each row runs with a ready text and with a callable, since both forms have to obey the
        // same gate.
        for (const bool lazy : {false, true}) {
            Log log;
            CountingClock clock;
            log.setClock(clock);
            auto sink = std::make_shared<test::RecordingLogSink>();
            log.setSinks({sink});
            log.setMinimumLevel(c.minimum);
            int built = 0;
            const auto make = [&] {
                ++built;
                return QStringLiteral("message");
            };
            const QString message = QStringLiteral("message");
            // Generic, so that the same switch passes on either a QString or the callable and the
            // compiler picks the matching overload.
            const auto run = [&](auto &&text) {
                switch (c.call) {
                case Call::Error:
                    return log.error("cat", text);
                case Call::Info:
                    return log.info("cat", text);
                case Call::Debug:
                    return log.debug("cat", text);
                case Call::Notice:
                    return log.notice("cat", text);
                case Call::LogInfo:
                    return log.log(LogLevel::Info, "cat", text);
                case Call::LogDebug:
                    return log.log(LogLevel::Debug, "cat", text);
                case Call::LogError:
                    return log.log(LogLevel::Error, "cat", text);
                }
            };
            if (lazy)
                run(make);
            else
                run(message);
            const auto entries = sink->entries();
            // ASSERT, because entries[0] is read below and must exist.
            ASSERT_EQ(entries.size(), c.written ? 1u : 0u);
            // One read for each written line, and none for a refused one: the gate comes before
            // the timestamp.
            EXPECT_EQ(clock.reads.load(), c.written ? 1 : 0);
            if (lazy) {
                EXPECT_EQ(built, c.written ? 1 : 0);
            }
            if (c.written) {
                EXPECT_EQ(entries[0].level, c.level);
                EXPECT_EQ(entries[0].category, QStringLiteral("cat"));
                EXPECT_EQ(entries[0].message, QStringLiteral("message"));
                EXPECT_EQ(entries[0].timestamp, QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10)));
            }
        }
    }
}

TEST(Log, NoticeAtErrorLevelIsAnInfoLine)
{
    Log log;
    ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10)));
    log.setClock(clock);
    auto sink = std::make_shared<test::RecordingLogSink>();
    log.setSinks({sink});
    log.setMinimumLevel(LogLevel::Error);
    log.notice("app", QStringLiteral("hello"));
    ASSERT_EQ(sink->entries().size(), 1u);
    EXPECT_EQ(sink->entries()[0].lineText(), QStringLiteral("2024-03-05 07:08:09.010 [I] [app] hello"));
}

TEST(Log, EverySinkInOrderAndNoSinksIsNoEffect)
{
    Log log;
    CountingClock clock;
    log.setClock(clock);
    log.setSinks({});
    // An error passes at every minimum level, so the 0 clock reads below are due to the missing
    // sinks and not to the gate.
    log.error("app", QStringLiteral("nowhere"));
    EXPECT_EQ(clock.reads.load(), 0);

    std::vector<QString> order;
    // Both sinks write into one shared vector, which shows their order as separate recordings
    // could not. The vector is destroyed before the log that holds the sinks, so they may touch it
    // only in write().
    class OrderSink final : public LogSink {
    public:
        OrderSink(std::vector<QString> &order, QString name) : m_order(order), m_name(std::move(name)) {}
        void write(const LogEntry &) override { m_order.push_back(m_name); }
        std::vector<QString> &m_order;
        QString m_name;
    };
    log.setSinks({std::make_shared<OrderSink>(order, QStringLiteral("first")),
                  std::make_shared<OrderSink>(order, QStringLiteral("second"))});
    log.info("app", QStringLiteral("x"));
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second")}));
}

// Covers a path, a bare file name, the position taken from the call itself and a position given
// with a callable. "/a/b/Model.ext" has to end up as "Model.ext".
TEST(Log, SourcePositionKeepsOnlyTheFileName)
{
    Log log;
    auto sink = std::make_shared<test::RecordingLogSink>();
    log.setSinks({sink});
    log.info("app", QStringLiteral("a"), Log::Source("/a/b/Model.ext", 7));
    log.info("app", QStringLiteral("b"), Log::Source("Plain.ext", 8));
    // Has to stay directly above the call it measures: a line put between the two makes the
    // expected number wrong.
    const int here = __LINE__ + 1;
    log.info("app", QStringLiteral("c"));
    log.info("app", [] { return QStringLiteral("d"); }, Log::Source("/x/Lazy.cpp", 9));
    const auto entries = sink->entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].file, QStringLiteral("Model.ext"));
    EXPECT_EQ(entries[0].line, 7);
    EXPECT_EQ(entries[1].file, QStringLiteral("Plain.ext"));
    // The name of this source file, which the call without a Source picks up; renaming the file
    // means changing this text.
    EXPECT_EQ(entries[2].file, QStringLiteral("LogTests.cpp"));
    EXPECT_EQ(entries[2].line, here);
    EXPECT_EQ(entries[3].file, QStringLiteral("Lazy.cpp"));
    EXPECT_FALSE(entries[0].lineText().contains(QStringLiteral("Model.ext")));
}

TEST(Log, ThreadsLoggingAtOnceReachEverySinkOnce)
{
    Log log;
    // The threads log at Debug, so a stricter minimum would refuse their lines and the counts
    // below would be 0.
    log.setMinimumLevel(LogLevel::Debug);
    auto first = std::make_shared<test::RecordingLogSink>();
    auto second = std::make_shared<test::RecordingLogSink>();
    log.setSinks({first, second});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it while the thread runs; log is shared on
        // purpose. The messages are all different: 0 to 199 from the first thread, 3000 to 3199
        // from the last.
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 200; ++i)
                log.debug("t", [&] { return QString::number(t * 1000 + i); });
        });
    }
    // The level may change while others log.
    log.setMinimumLevel(LogLevel::Debug);
    // Joined before the sinks are read, so the counts are final: 4 threads with 200 lines each
    // make 800 in each sink.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(first->entries().size(), 800u);
    EXPECT_EQ(second->entries().size(), 800u);
}

// Looks at the process-wide logger as it starts out, so it holds only while tests that run earlier
// leave its level and sinks as they found them.
TEST(Log, SharedStartsAtInfoWithOneConsoleSinkAndNoFileSink)
{
    Log &shared = Log::shared();
    EXPECT_EQ(&shared, &Log::shared());
    EXPECT_EQ(shared.minimumLevel(), LogLevel::Info);
    ASSERT_EQ(shared.sinks().size(), 1u);
    EXPECT_EQ(shared.fileSink(), nullptr);
    EXPECT_EQ(shared.fileLoggingError(), std::nullopt);
}

TEST(Log, FileSinkIsTheFirstRotatingSink)
{
    QTemporaryDir dir;
    Log log;
    auto recording = std::make_shared<test::RecordingLogSink>();
    auto one = std::make_shared<RotatingFileLogSink>(dir.path() + QStringLiteral("/one"), QStringLiteral("a"), 1000, 2);
    auto two = std::make_shared<RotatingFileLogSink>(dir.path() + QStringLiteral("/two"), QStringLiteral("a"), 1000, 2);
    // The recording sink comes first to show that sinks of another kind are passed over, and two
    // file sinks follow to show that the first of them wins.
    log.setSinks({recording, one, two});
    EXPECT_EQ(log.fileSink(), one);
    EXPECT_EQ(log.fileLoggingError(), std::nullopt);
    log.setSinks({recording});
    EXPECT_EQ(log.fileSink(), nullptr);
    EXPECT_EQ(log.fileLoggingError(), std::nullopt);

    // The folder path is a file: the sink reports why it cannot log.
    QFile blocker(dir.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The constructor does not throw here: creating the folder fails, then opening the file fails,
    // and reopen() stores the text. The error can therefore be read before anything is logged.
    auto failing = std::make_shared<RotatingFileLogSink>(blocker.fileName() + QStringLiteral("/logs"), QStringLiteral("a"),
                                                         1000, 2);
    log.setSinks({failing});
    ASSERT_TRUE(log.fileLoggingError().has_value());
    // Only the start is compared, as the rest holds the temporary path and the system's own error
    // text.
    EXPECT_TRUE(log.fileLoggingError()->startsWith(QStringLiteral("log file cannot be opened: ")));
}

// Checks how many journal writers are kept, not what the journal receives: category "a" is used
// twice, so three writes leave two writers.
TEST(OSLogSink, OneJournalWriterPerCategory)
{
    OSLogSink sink(QStringLiteral("org.quil.tests"));
    EXPECT_EQ(sink.subsystem(), QStringLiteral("org.quil.tests"));
    const QDateTime time = QDateTime::currentDateTime();
    // The percent signs would be taken as directives if the message were ever used as a format
    // string.
    sink.write(entryAt(time, LogLevel::Info, QStringLiteral("a"), QStringLiteral("first %s %n")));
    EXPECT_EQ(sink.loggerCount(), 1);
    sink.write(entryAt(time, LogLevel::Error, QStringLiteral("b"), QStringLiteral("second\nline")));
    EXPECT_EQ(sink.loggerCount(), 2);
    sink.write(entryAt(time, LogLevel::Debug, QStringLiteral("a"), QStringLiteral("third")));
    EXPECT_EQ(sink.loggerCount(), 2);
}

TEST(Log, LogsFolderIsCreatedOnceAndFailsWhenBlocked)
{
    const QString folder = Log::logsFolder(QStringLiteral("Quil"));
    // The expected path is built from StandardPaths too, so the test follows wherever the logs
    // folder lies.
    EXPECT_EQ(folder, StandardPaths::logs() + QStringLiteral("/Quil"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(Log::logsFolder(QStringLiteral("Quil")), folder);

    QFile blocker(StandardPaths::logs() + QStringLiteral("/NotAFolder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file stands where the parent folder would have to be, so the folder cannot be
    // created and the failure must reach the caller as an exception.
    EXPECT_THROW(Log::logsFolder(QStringLiteral("NotAFolder/Quil")), PlatformError);
}

// A format and its arguments give the line the same message built at once
// would, whether the file sink makes the text on its queue (the only sink) or
// the logger makes it for a sink that needs it now; the arguments are copies,
// and lines keep the order of the calls whatever their form.
TEST(Log, FormattedCallsWriteTheLinesOfChainedArgInCallOrder)
{
    for (const bool withRecordingSink : {false, true}) {
        SCOPED_TRACE(withRecordingSink ? "file and recording sinks" : "file sink only");
        QTemporaryDir dir;
        ManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 10)));
        // The limit of 1,000,000 bytes is far above what is written here, so no rotation splits
        // the lines over two files.
        auto file = std::make_shared<RotatingFileLogSink>(dir.path(), QStringLiteral("f"), 1'000'000, 2, clock);
        auto recording = std::make_shared<test::RecordingLogSink>();
        Log log;
        log.setClock(clock);
        log.setSinks(withRecordingSink ? std::vector<std::shared_ptr<LogSink>>{file, recording}
                                       : std::vector<std::shared_ptr<LogSink>>{file});
        // The camera sign takes two UTF-16 units and four bytes in UTF-8, so a size counted in the
        // wrong unit would spoil the line.
        QString name = QStringLiteral("b\u00e4r \U0001F3A5");
        QByteArray bytes("plain bytes");
        log.info("jobs", u"job [%1] finished in %2 ms (%3, %4, %5)", 17, 2.5, name, bytes.constData(), QStringView(name));
        // The sink's queue may not have made the text yet. Had the logger kept the view or the
        // pointer instead of a copy, the line could show "changed" or a row of z.
        name = QStringLiteral("changed");
        bytes.fill('z');
        log.info("jobs", QStringLiteral("built"));
        // The numbers choose the arguments, not their order in the format: "%2 before %1" with
        // "one" and "two" gives "two before one".
        log.error("jobs", u"%2 before %1", QStringLiteral("one"), QStringLiteral("two"));
        // Refused at the level a new Log has, so it is missing from the expected lines.
        log.debug("jobs", u"dropped %1", 1);
        log.notice("jobs", u"always %1", 'c');
        file->flush();

        // One time serves all expected lines, as the test does not move the clock between the
        // calls.
        const QDateTime at = clock.now();
        const QStringList expected = {
            entryAt(at, LogLevel::Info, QStringLiteral("jobs"),
                    QStringLiteral("job [%1] finished in %2 ms (%3, %4, %5)")
                        .arg(17)
                        .arg(2.5)
                        .arg(QStringLiteral("b\u00e4r \U0001F3A5"))
                        .arg(QStringLiteral("plain bytes"))
                        .arg(QStringLiteral("b\u00e4r \U0001F3A5")))
                .lineText(),
            entryAt(at, LogLevel::Info, QStringLiteral("jobs"), QStringLiteral("built")).lineText(),
            entryAt(at, LogLevel::Error, QStringLiteral("jobs"), QStringLiteral("two before one")).lineText(),
            entryAt(at, LogLevel::Info, QStringLiteral("jobs"), QStringLiteral("always c")).lineText(),
        };
        QFile written(dir.path() + QStringLiteral("/f.log"));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(written.readAll()), expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        if (withRecordingSink) {
            const std::vector<LogEntry> entries = recording->entries();
            ASSERT_EQ(entries.size(), std::size_t(expected.size()));
            for (std::size_t i = 0; i < entries.size(); ++i) {
                // A sink other than the file sink gets the message as finished text, with nothing
                // left to format.
                EXPECT_EQ(entries[i].deferredMessage, nullptr);
                EXPECT_EQ(entries[i].lineText(), expected[qsizetype(i)]);
            }
        }
    }
}

TEST(Log, QtMessagesReachTheLogAndItsFile)
{
    QTemporaryDir dir;
    auto file = std::make_shared<RotatingFileLogSink>(dir.path(), QStringLiteral("qt"), 1'000'000, 2);
    auto recorded = std::make_shared<test::RecordingLogSink>();
    // Kept so that the shared logger gets its own sinks back before the results are checked.
    const auto previous = Log::shared().sinks();
    Log::shared().setSinks({recorded, file});
    Log::routeQtMessages();
    Log::routeQtMessages(); // once is enough; twice changes nothing

    // Both warnings and critical messages arrive as Error, in category "qt"; the debug message
    // below is refused at the shared logger's Info level.
    qWarning("bus message refused: %d arguments", 2);
    qCritical() << "critical";
    qInfo("an info");
    qDebug("below the level");
    {
        // A message raised by a sink while it logs goes to the earlier handler, not round again.
        class Raising final : public LogSink {
        public:
            void write(const LogEntry &) override { qWarning("raised inside a sink"); }
        };
        // The file sink is left out here, so "outer" goes to the recording sink but not into the
        // file.
        Log::shared().setSinks({recorded, std::make_shared<Raising>()});
        qWarning("outer");
    }
    // Comes before the first ASSERT below, which would otherwise leave the function with the
    // test's sinks still in place.
    Log::shared().setSinks(previous);

    const auto entries = recorded->entries();
    // The warning, the critical message, the info and "outer" make 4; the debug message was
    // refused, and the one raised inside the sink must not come back as a fifth.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    EXPECT_EQ(entries[0].category, QStringLiteral("qt"));
    EXPECT_EQ(entries[0].message, QStringLiteral("bus message refused: 2 arguments"));
    EXPECT_EQ(entries[1].level, LogLevel::Error);
    EXPECT_EQ(entries[1].message, QStringLiteral("critical"));
    EXPECT_EQ(entries[2].level, LogLevel::Info);
    EXPECT_EQ(entries[3].message, QStringLiteral("outer"));
    file->flush();
    QFile written(file->currentFilePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().contains("[E] [qt] bus message refused: 2 arguments"));
}
