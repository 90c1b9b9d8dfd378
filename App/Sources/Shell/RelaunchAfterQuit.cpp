#include "Shell/RelaunchAfterQuit.h"

#include "Shell/QuitConfirmations.h"

#include <QuilLog/Log.h>

#include <QApplication>
#include <QProcess>

#include <csignal>

namespace quil {

QString relaunchCommand(qint64 pid, const QString &extraStep)
{
    QString command = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done;").arg(pid);
    if (!extraStep.isEmpty())
        command += QLatin1Char(' ') + extraStep + QLatin1Char(';');
    // The program and its arguments travel as the shell's own arguments, never inside the command text.
    command += QStringLiteral(" exec \"$0\" \"$@\"");
    return command;
}

void relaunchAfterQuit(const QString &extraStep, const QStringList &extraArguments)
{
    QStringList arguments{QStringLiteral("-c"), relaunchCommand(QCoreApplication::applicationPid(), extraStep),
                          QCoreApplication::applicationFilePath()};
    arguments += QCoreApplication::arguments().mid(1);
    arguments += extraArguments;
    qint64 shellPid = 0;
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments, QString(), &shellPid)) {
        Log::shared().info("app", QStringLiteral("Relaunch failed: /bin/sh could not be started"));
        QApplication::beep();
        return;
    }
    // A quit declined at the guard leaves the waiting shell nothing to relaunch.
    terminateApplication([shellPid](bool quitting) {
        if (!quitting && shellPid > 0)
            ::kill(pid_t(shellPid), SIGTERM);
    });
}

} // namespace quil
