#include "Shell/CrashMarker.h"

#include <QuilLog/Log.h>
#include <QuilLog/RotatingFileLogSink.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/StandardPaths.h>

#include <QFile>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include <cerrno>
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace quil {

namespace {

// Everything the signal handler touches is prepared at install and only read
// afterwards: the handler may run on any thread, at any moment, and may call
// nothing but async-signal-safe functions.
constexpr std::size_t kMaxMarkerPath = 4096;
char g_markerPath[kMaxMarkerPath] = {};
std::atomic<bool> g_writing{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr std::array kSignals{SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTRAP, SIGFPE};

// A stack overflow leaves no stack for the handler: give it its own.
alignas(16) char g_alternateStack[64 * 1024];

// Appends the decimal digits of `value` at `out`; returns the end.
char *appendNumber(char *out, char *end, unsigned long long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < int(sizeof digits));
    while (count > 0 && out < end)
        *out++ = digits[--count];
    return out;
}

char *appendText(char *out, char *end, const char *text)
{
    while (*text != '\0' && out < end)
        *out++ = *text++;
    return out;
}

extern "C" void onFatalSignal(int signal)
{
    const int savedErrno = errno;
    // One line per crash, even when several threads fail at once.
    if (g_markerPath[0] != '\0' && !g_writing.exchange(true)) {
        const int fd = ::open(g_markerPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            struct timespec now = {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            char line[128];
            char *end = line + sizeof line;
            char *out = appendText(line, end, "QuilVideo crashed: signal ");
            out = appendNumber(out, end, static_cast<unsigned long long>(signal));
            out = appendText(out, end, " uptime ");
            out = appendNumber(out, end, static_cast<unsigned long long>(now.tv_sec));
            out = appendText(out, end, "\n");
            const char *next = line;
            while (next < out) {
                const ssize_t written = ::write(fd, next, std::size_t(out - next));
                if (written < 0 && errno == EINTR)
                    continue;
                if (written <= 0)
                    break;
                next += written;
            }
            ::close(fd);
        }
    }
    // End as the process would have ended without us.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    errno = savedErrno;
}

QString demangled(const char *name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : name);
}

// "module(mangled+0x1d) [0x55…]" with the mangled name made readable.
QString readableFrame(const char *frame)
{
    QString text = QString::fromUtf8(frame);
    const auto open = text.indexOf(u'(');
    const auto plus = text.indexOf(u'+', open);
    if (open < 0 || plus <= open + 1)
        return text;
    const auto mangled = text.mid(open + 1, plus - open - 1);
    return text.left(open + 1) + demangled(mangled.toUtf8().constData()) + text.mid(plus);
}

QStringList currentStack()
{
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    std::unique_ptr<char *, decltype(&std::free)> symbols(::backtrace_symbols(frames, count), &std::free);
    QStringList stack;
    for (int i = 0; i < count; ++i)
        stack.append(symbols ? readableFrame(symbols.get()[i]) : QStringLiteral("0x%1").arg(quintptr(frames[i]), 0, 16));
    return stack;
}

[[noreturn]] void onTerminate()
{
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        QString name = QStringLiteral("std::terminate");
        std::optional<QString> reason;
        if (const auto current = std::current_exception()) {
            if (const auto *type = abi::__cxa_current_exception_type())
                name = demangled(type->name());
            try {
                std::rethrow_exception(current);
            } catch (const std::exception &error) {
                reason = QString::fromUtf8(error.what());
            } catch (...) {
            }
        }
        Log::shared().error("crash", CrashMarker::uncaughtExceptionMessage(name, reason, currentStack()));
        // The file sink writes on its own queue: abort() would lose the line.
        if (const auto fileSink = Log::shared().fileSink())
            fileSink->flush();
    }
    // SIGABRT: the marker gets its line too.
    std::abort();
}

} // namespace

void CrashMarker::install()
{
    QString folder;
    try {
        folder = Log::logsFolder(QStringLiteral("Quil"));
    } catch (const PlatformError &) {
        // The handler then finds the file unopenable and writes nothing.
        folder = StandardPaths::logs() + QStringLiteral("/Quil");
    }
    install(folder + u'/' + QLatin1String(kFileName));
}

void CrashMarker::install(const QString &markerPath)
{
    const auto encoded = QFile::encodeName(markerPath);
    // A path that does not fit leaves the marker off rather than cut short.
    if (encoded.size() < qsizetype(kMaxMarkerPath) && !encoded.contains('\0'))
        std::memcpy(g_markerPath, encoded.constData(), std::size_t(encoded.size()) + 1);

    std::set_terminate(onTerminate);

    // Keep an alternate stack someone else (a sanitizer) installed: they free their own.
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t ours = {};
        ours.ss_sp = g_alternateStack;
        ours.ss_size = sizeof g_alternateStack;
        ::sigaltstack(&ours, nullptr);
    }
    struct sigaction action = {};
    action.sa_handler = onFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QString CrashMarker::uncaughtExceptionMessage(const QString &name, const std::optional<QString> &reason,
                                              const QStringList &stack)
{
    return QStringLiteral("UNCAUGHT ") + name + QStringLiteral(": ") + reason.value_or(QStringLiteral("?")) + u'\n'
           + stack.join(u'\n');
}

} // namespace quil
