/*
 * Checks what a dying process leaves behind for the next start. Each crash happens in a forked
 * child that has installed the marker, and the parent then reads the wait status and the files. A
 * fatal signal has to append one line to the marker file, an exception that nobody catches has to
 * reach the log as well, and a normal exit has to leave no file. Results come back through files
 * because memory the child changes is not seen by the parent.
 */
#include "Shell/CrashMarker.h"

#include <QuilLog/Log.h>
#include <QuilLog/LogEntry.h>
#include <QuilLog/LogSink.h>
#include <QuilLog/RotatingFileLogSink.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quil;

namespace {

// Writes each entry's message straight to a file: the child process that
// uses it dies before anything buffered would be flushed.
class FileDescriptorSink final : public LogSink {
public:
    explicit FileDescriptorSink(int fd) : m_fd(fd) {}
    void write(const LogEntry &entry) override
    {
        // Category, blank, message: an "UNCAUGHT ..." message in the category "crash" reads "crash
        // UNCAUGHT ..." in the file. The negation on the write uses its result, which keeps
        // compilers quiet that warn about an ignored return value.
        const auto text = (entry.category + u' ' + entry.message + u'\n').toUtf8();
        (void)!::write(m_fd, text.constData(), std::size_t(text.size()));
    }

private:
    // Borrowed: the code that opened the descriptor closes it, and the child has its own copy
    // through the fork.
    int m_fd;
};

// Runs `body` in a forked child after installing the marker at `markerPath`;
// answers the child's wait status.
template<typename Body>
int runChild(const QString &markerPath, Body body)
{
    // Installing after the fork keeps the handlers out of the test process. The child leaves
    // through _exit, so it runs neither exit handlers nor the rest of the test suite.
    const pid_t child = ::fork();
    if (child == 0) {
        CrashMarker::install(markerPath);
        body();
        ::_exit(0);
    }
    // waitpid blocks until the child has ended, so the files it wrote can be read as soon as
    // runChild returns.
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// A file that can't be opened gives an empty list. Otherwise the last newline is cut off before
// splitting, so "a\nb\n" gives two lines and not a third, empty one.
QStringList markerLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    auto text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.endsWith(u'\n'));
    text.chop(1);
    return text.split(u'\n');
}

[[noreturn]] void throwRuntimeError()
{
    throw std::runtime_error("camera went away");
}

[[noreturn]] void throwInt()
{
    throw 42;
}

// An exception can't leave a noexcept function: std::terminate is called instead, and this is how
// the tests get an uncaught exception without the test framework catching it first.
void escapeWith(void (*thrower)()) noexcept
{
    thrower();
}

TEST(CrashMarker, AFatalSignalLeavesOneLineWithThisSystemsNumber)
{
    QTemporaryDir folder;
    const auto marker = folder.filePath(QLatin1String(CrashMarker::kFileName));
    // Both children use the same marker file, so the second line only appears if the marker
    // appends and does not overwrite.
    for (const int signal : {SIGSEGV, SIGBUS}) {
        SCOPED_TRACE(signal);
        const int status = runChild(marker, [signal] { ::raise(signal); });
        ASSERT_TRUE(WIFSIGNALED(status));
        // The process still has to die of the signal it was sent, not exit from within the
        // handler.
        EXPECT_EQ(WTERMSIG(status), signal);
    }
    const auto lines = markerLines(marker);
    ASSERT_EQ(lines.size(), 2);
    // The number is compared with the constants of this system because it differs between
    // platforms: SIGBUS is 7 on Linux for x86 and 10 on macOS.
    const QRegularExpression form(QStringLiteral("^QuilVideo crashed: signal (\\d+) uptime \\d+$"));
    const int expected[] = {SIGSEGV, SIGBUS};
    for (int i = 0; i < 2; ++i) {
        const auto match = form.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(match.captured(1).toInt(), expected[i]);
    }
}

TEST(CrashMarker, ARealBadAccessIsMarkedToo)
{
    QTemporaryDir folder;
    const auto marker = folder.filePath(QLatin1String(CrashMarker::kFileName));
    const int status = runChild(marker, [] {
        // Address 8 lies in the first page, which is not mapped, and is aligned for an int.
        // volatile keeps the compiler from dropping the store.
        volatile int *nowhere = reinterpret_cast<int *>(uintptr_t(8));
        *nowhere = 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const auto lines = markerLines(marker);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("QuilVideo crashed: signal %1 uptime ").arg(SIGSEGV)));
}

TEST(CrashMarker, ANormalExitLeavesNoMarker)
{
    QTemporaryDir folder;
    const auto marker = folder.filePath(QLatin1String(CrashMarker::kFileName));
    const int status = runChild(marker, [] {});
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(CrashMarker, AnUncaughtExceptionIsLoggedWithTypeReasonAndStack)
{
    struct Case {
        void (*thrower)();
        const char *firstLine;
    };
    const Case cases[] = {
        {throwRuntimeError, "crash UNCAUGHT std::runtime_error: camera went away"},
        {throwInt, "crash UNCAUGHT int: ?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstLine);
        QTemporaryDir folder;
        const auto marker = folder.filePath(QLatin1String(CrashMarker::kFileName));
        const auto logPath = folder.filePath(QStringLiteral("log.txt"));
        // Opened before the fork so that the child inherits it.
        const int logFd = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(logFd, 0);
        const int status = runChild(marker, [&] {
            // Set in the child only, so the log sinks of the test process stay as they are.
            Log::shared().setSinks({std::make_shared<FileDescriptorSink>(logFd)});
            escapeWith(c.thrower);
        });
        ::close(logFd);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGABRT);
        const auto log = markerLines(logPath);
        // The message holds line breaks itself: the first line names type and reason, the stack
        // follows on the next ones.
        ASSERT_GE(log.size(), 2);
        EXPECT_EQ(log[0], QString::fromUtf8(c.firstLine));
        // The abort that ends the process is a signal too, and has to add just one line to the
        // marker.
        EXPECT_EQ(markerLines(marker).size(), 1);
    }
}

TEST(CrashMarker, TheUncaughtExceptionReachesTheLogFileBeforeTheAbort)
{
    QTemporaryDir folder;
    const auto marker = folder.filePath(QLatin1String(CrashMarker::kFileName));
    // A short-lived sink, made only to learn the file name. The child builds its own with the same
    // arguments.
    const auto logFile = RotatingFileLogSink(folder.path(), QStringLiteral("QuilVideo"), 1 << 20, 3).currentFilePath();
    const int status = runChild(marker, [&] {
        Log::shared().setSinks({std::make_shared<RotatingFileLogSink>(folder.path(), QStringLiteral("QuilVideo"), 1 << 20, 3)});
        escapeWith(throwRuntimeError);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The abort runs no destructors, so this text is only found if the sink had handed it to the
    // file before that.
    EXPECT_TRUE(file.readAll().contains(" [E] [crash] UNCAUGHT std::runtime_error: camera went away\n"));
}

TEST(CrashMarker, MessageNamesTheExceptionAndItsStack)
{
    EXPECT_EQ(CrashMarker::uncaughtExceptionMessage(QStringLiteral("quil::PlatformError"), QStringLiteral("gone"),
                                                    {QStringLiteral("frame 1"), QStringLiteral("frame 2")}),
              QStringLiteral("UNCAUGHT quil::PlatformError: gone\nframe 1\nframe 2"));
    // Without a reason a "?" takes its place, and the line break after the first line stays even
    // with no frames.
    EXPECT_EQ(CrashMarker::uncaughtExceptionMessage(QStringLiteral("int"), std::nullopt, {}),
              QStringLiteral("UNCAUGHT int: ?\n"));
}

} // namespace
