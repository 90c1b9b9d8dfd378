#pragma once

#include <QString>
#include <QStringList>

namespace quil {

// Starts a shell that waits until this process has ended and then starts the
// program again (with this run's arguments, then `extraArguments`), running
// `extraStep` in between when not empty; then asks the application to quit.
// When the quit is refused the shell is ended, so no second instance starts;
// when the shell cannot start, nothing quits. Main thread.
void relaunchAfterQuit(const QString &extraStep, const QStringList &extraArguments);

// The shell command text that waits for `pid` and starts "$0" with "$@".
QString relaunchCommand(qint64 pid, const QString &extraStep);

} // namespace quil
