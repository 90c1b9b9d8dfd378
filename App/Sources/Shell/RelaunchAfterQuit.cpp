#include "Shell/RelaunchAfterQuit.h"

#include "Shell/QuitConfirmations.h"

#include <QApplication>
#include <QProcess>

#include <csignal>

namespace quil {

QString relaunchCommand(qint64 pid, const QString &extraStep)
{
    QString command = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 0.2; done;").arg(pid);
    if (!extraStep.isEmpty())
        command += QLatin1Char(' ') + extraStep + QLatin1Char(';');
    // A fresh start: the program gets none of the step's arguments.
    command += QStringLiteral(" exec \"$0\"");
    return command;
}

QStringList relaunchArguments(qint64 pid, const QString &extraStep, const QString &program,
                              const QStringList &extraArguments)
{
    return QStringList{QStringLiteral("-c"), relaunchCommand(pid, extraStep), program} + extraArguments;
}

void relaunchAfterQuit(const QString &extraStep, const QStringList &extraArguments)
{
    // An AppImage runs from a temporary mount: start the image itself again.
    QString program = qEnvironmentVariable("APPIMAGE");
    if (program.isEmpty())
        program = QCoreApplication::applicationFilePath();
    qint64 shellPid = 0;
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"),
                                 relaunchArguments(QCoreApplication::applicationPid(), extraStep, program, extraArguments),
                                 QString(), &shellPid)) {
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
