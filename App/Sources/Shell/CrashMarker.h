#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// Leaves a trace when the process dies: a fatal signal (SIGABRT, SIGSEGV,
// SIGBUS, SIGILL, SIGTRAP, SIGFPE) appends one line
//     "QuilVideo crashed: signal <this system's number> uptime <seconds>"
// to the marker file beside the logs, and an uncaught exception is logged as
// an error under "crash" with its type, reason and stack before the process
// aborts. Installed once, on the main thread, early in start-up; the handlers
// then run on whatever thread fails. Nothing reads or removes the marker.
class CrashMarker {
public:
    static constexpr auto kFileName = "QuilVideo-crash-marker.txt";

    // The marker in Log::logsFolder("Quil").
    static void install();
    // The marker at `markerPath` (its folder must exist to receive a line).
    static void install(const QString &markerPath);

    // "UNCAUGHT " + name + ": " + reason (or "?") + a line feed + the stack
    // frames joined by line feeds.
    static QString uncaughtExceptionMessage(const QString &name, const std::optional<QString> &reason,
                                            const QStringList &stack);
};

} // namespace quil
