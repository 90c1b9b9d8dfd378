#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// Other applications of the desktop, known by a reverse-DNS identifier and
// installed at a fixed program path: finding one that runs and starting one.
// An application runs when it owns its identifier as a name on the session
// bus, or when a process runs its program. Starting never goes through a
// shell: the program gets its argument list as it is. Stateless; any thread
// (the bus lookup blocks briefly).
class ApplicationLauncher {
public:
    struct RunningApplication {
        QString identifier;
        qint64 pid = 0;
        friend bool operator==(const RunningApplication &, const RunningApplication &) = default;
    };

    ApplicationLauncher() = delete;

    // The bus name's owner first, else the lowest process id running `programPath`.
    static std::optional<RunningApplication> runningApplication(const QString &identifier, const QString &programPath);
    // Whether `programPath` is an executable file.
    static bool isInstalled(const QString &programPath);
    // Starts the program on its own (it outlives this process). Throws
    // PlatformError when it cannot be started.
    static RunningApplication launch(const QString &identifier, const QString &programPath,
                                     const QStringList &arguments);
};

} // namespace quil
