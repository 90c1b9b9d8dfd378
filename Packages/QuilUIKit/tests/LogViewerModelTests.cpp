/*
 * Checks the states LogViewerModel goes through when it reloads: loading, then lines, an error or
 * nothing. Each test passes in its own reader function, which runs on a worker thread, so what it
 * shares with the test is atomic. Results reach the model on the test's thread, so the tests poll
 * with waitFor after reload(). The fixture swaps the sinks of the shared log for one in memory,
 * which lets a test look for logged messages.
 */
#include <QuilUIKit/LogViewerModel.h>

#include <QuilLog/Log.h>
#include <QuilLog/MemoryLogSink.h>

#include <QuilPlatform/ManualClock.h>
#include <QuilTestSupport/WaitFor.h>

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace quil;
using namespace std::chrono_literals;

namespace {

class LogViewerModelTest : public testing::Test {
protected:
    // The log is one object for the whole process, so the sinks found here are kept and put back
    // in TearDown. With only a memory sink installed there is no log file for the model to find.
    void SetUp() override
    {
        m_savedSinks = Log::shared().sinks();
        Log::shared().setSinks({m_memory});
    }
    // The order matters. Pool tasks finish first, then the events they posted are handled, and
    // only then do the old sinks return, so a late message still goes to this test's memory sink.
    // The model is a local of the test body and is already destroyed by now.
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        Log::shared().setSinks(m_savedSinks);
    }

    // Matches part of a message, so a caller need not know what else the entry's text contains.
    bool logged(const QString &text) const
    {
        for (const LogEntry &entry : m_memory->entries()) {
            if (entry.message.contains(text))
                return true;
        }
        return false;
    }

    ManualClock m_clock;
    std::shared_ptr<MemoryLogSink> m_memory = std::make_shared<MemoryLogSink>(100);
    std::vector<std::shared_ptr<LogSink>> m_savedSinks;
};

} // namespace

// A reader that throws must not leave the viewer waiting: the failure becomes
// the model's error state and a log line, and the next good read clears it.
TEST_F(LogViewerModelTest, AThrowingReaderEndsInAnErrorStateNotEndlessLoading)
{
    // Atomic because the test changes it while the reader looks at it from a worker thread.
    std::atomic<bool> broken = true;
    const auto reader = [&broken](const QString &, LogFileReader::Extent) {
        if (broken)
            throw std::runtime_error("disk went away");
        return LogFileContents({LogLine(QStringLiteral("back"))}, false);
    };
    LogViewerModel model(QStringLiteral("/any.log"), m_clock, reader);
    model.reload();
    // Loading must be on as soon as reload() returns; the wait below would otherwise succeed
    // before any read had run.
    EXPECT_TRUE(model.isLoading());
    ASSERT_TRUE(test::waitFor([&] { return !model.isLoading(); }, 10s));
    ASSERT_TRUE(model.errorText());
    EXPECT_EQ(*model.errorText(), QStringLiteral("Could not read the log: disk went away"));
    // The log entry has its own wait, so the test does not depend on whether the state or the
    // message comes first.
    EXPECT_TRUE(test::waitFor([&] { return logged(QStringLiteral("Could not read the log: disk went away")); }, 5s));

    broken = false;
    model.reload();
    // Waiting for the filtered line covers both the read and the filter pass that follows it.
    ASSERT_TRUE(test::waitFor([&] { return model.filteredLines().size() == 1; }, 10s));
    EXPECT_FALSE(model.errorText());
    EXPECT_FALSE(model.isLoading());
}

// Reads, and the listing of the log folder before them, never run on the main thread.
TEST_F(LogViewerModelTest, ReadsOffTheMainThread)
{
    std::atomic<QThread *> readOn = nullptr;
    const auto reader = [&readOn](const QString &, LogFileReader::Extent) {
        readOn = QThread::currentThread();
        return LogFileContents::empty();
    };
    LogViewerModel model(QStringLiteral("/any.log"), m_clock, reader);
    model.reload();
    ASSERT_TRUE(test::waitFor([&] { return !model.isLoading(); }, 10s));
    // Shows that the reader ran at all. Without this check a null pointer would also differ from
    // the current thread, and the next one would prove nothing.
    EXPECT_NE(readOn.load(), nullptr);
    EXPECT_NE(readOn.load(), QThread::currentThread());
    EXPECT_FALSE(model.errorText());
}

// Without a file sink nothing is listed and nothing is read.
TEST_F(LogViewerModelTest, WithoutAFileSinkThereIsNothingToRead)
{
    std::atomic<int> reads = 0;
    const auto reader = [&reads](const QString &, LogFileReader::Extent) {
        ++reads;
        return LogFileContents::empty();
    };
    LogViewerModel model(std::nullopt, m_clock, reader);
    int changes = 0;
    // Connected before reload(), so that the change to loading is counted too.
    QObject::connect(&model, &LogViewerModel::stateChanged, &model, [&changes] { ++changes; });
    model.reload();
    ASSERT_TRUE(test::waitFor([&] { return !model.isLoading(); }, 10s));
    EXPECT_EQ(reads.load(), 0);
    EXPECT_FALSE(model.shownFile());
    EXPECT_TRUE(model.logFiles().isEmpty());
    EXPECT_GE(changes, 2); // loading, then loaded
}
