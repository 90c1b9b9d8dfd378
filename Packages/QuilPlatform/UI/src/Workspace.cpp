/*
 * Shows files in the desktop's file manager, or opens a folder when that is not possible.
 * revealFiles() asks over D-Bus and falls back on openFolder() if there is no session bus or the
 * call fails. openFolder() hands the folder to the desktop, then checks in the background that a
 * program is named for folders. Failures go to one process-wide handler, or to a warning when none
 * is set.
 */
#include "QuilPlatform/Workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QFileInfo>
#include <QUrl>

namespace quil {

void Workspace::revealFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Only the first file's folder is opened in the fallback, even if the paths lie in several
    // folders.
    const QString fallbackFolder = QFileInfo(paths.first()).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(fallbackFolder);
        return;
    }
    QStringList uris;
    for (const QString &path : paths)
        uris.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Asynchronous, so a slow or absent file manager never stalls the interface.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The answer comes after this function has returned, so the folder is captured by value. The
    // watcher frees itself once it has finished.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallbackFolder] {
        if (watcher->isError())
            openFolder(fallbackFolder);
        watcher->deleteLater();
    });
}

namespace {

Workspace::RevealFailureHandler &revealFailureHandler()
{
    static Workspace::RevealFailureHandler handler;
    return handler;
}

void reportRevealFailure(const QString &folder)
{
    if (revealFailureHandler())
        revealFailureHandler()(folder);
    else
        qWarning("No file manager could show %s", qUtf8Printable(folder));
}

} // namespace

void Workspace::setRevealFailureHandler(RevealFailureHandler handler)
{
    // Replaces the earlier handler; an empty one brings back the warning.
    revealFailureHandler() = std::move(handler);
}

void Workspace::openFolder(const QString &path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        reportRevealFailure(path);
        return;
    }
    // The desktop's opener (xdg-open) starts even where no program takes
    // folders, and then fails where nobody sees it: ask the desktop whether
    // one is named for folders.
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Without xdg-mime there is no way to ask, so nothing is reported.
    if (mime.isEmpty())
        return;
    auto *query = new QProcess(QCoreApplication::instance());
    query->setProgram(mime);
    query->setArguments({QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
    query->setStandardErrorFile(QProcess::nullDevice());
    // A process that fails to start never emits finished, so it has to be freed here. After a
    // crash finished does follow, and the other handler frees it.
    QObject::connect(query, &QProcess::errorOccurred, query, [query](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            query->deleteLater();
    });
    QObject::connect(query, &QProcess::finished, query, [query, path] {
        // xdg-mime can succeed and still print nothing when no default is set, so the output has
        // to be checked as well as the exit code.
        const bool named = query->exitStatus() == QProcess::NormalExit && query->exitCode() == 0 &&
                           !query->readAllStandardOutput().trimmed().isEmpty();
        query->deleteLater();
        if (!named)
            reportRevealFailure(path);
    });
    query->start();
}

} // namespace quil
