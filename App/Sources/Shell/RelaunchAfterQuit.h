#pragma once

#include <QString>
#include <QStringList>

namespace quil {

// Starts a detached shell that waits until this process has ended, runs
// `extraStep` when not empty, and then starts the program again; then asks the
// application to quit. The program's path travels as the shell's "$0" and
// `extraArguments` as "$1", "$2", … for the step: nothing outside is ever
// spliced into the script text. When the quit is refused the shell is ended,
// so no second instance starts; when the shell cannot start, the application
// beeps and keeps running. Main thread.
void relaunchAfterQuit(const QString &extraStep, const QStringList &extraArguments);

// The script that waits for `pid`, runs `extraStep` (when not empty) and starts "$0".
QString relaunchCommand(qint64 pid, const QString &extraStep);

// The shell's arguments: "-c", the script, the program, then `extraArguments`.
QStringList relaunchArguments(qint64 pid, const QString &extraStep, const QString &program,
                              const QStringList &extraArguments);

} // namespace quil
