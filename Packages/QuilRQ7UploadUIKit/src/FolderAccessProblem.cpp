/*
 * Finds out whether a folder can be read and words the reason when it can't. check() tries a real
 * listing and passes a failure to fromError(), which tells a system block on Documents, Desktop or
 * Downloads from an ordinary error. make() puts that finding ahead of a message the caller already
 * has, and privacyInstruction() adds advice for blocked folders only.
 */
#include "QuilRQ7UploadUIKit/FolderAccessProblem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace quil {

FolderAccessProblem FolderAccessProblem::fromError(const QString &folder, int errorCode, const QString &description)
{
    const std::optional<QString> name = protectedFolderName(folder);
    if (name && isPermissionDenied(errorCode)) {
        return {folder, QStringLiteral("The system is blocking %1 from the %2 folder").arg(appName(), *name), true};
    }
    // The root folder has no last path component, so its full path is shown instead.
    const QString last = QDir(QDir::cleanPath(folder)).dirName();
    return {folder, QStringLiteral("Can't read %1 \u2014 %2").arg(last.isEmpty() ? folder : last, description), false};
}

// A folder that doesn't exist counts as no problem. Other stat failures are left for opendir to
// report.
std::optional<FolderAccessProblem> FolderAccessProblem::check(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0 && errno == ENOENT)
        return std::nullopt;
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        // Saved at once, because later calls may overwrite errno.
        const int code = errno;
        if (code == ENOENT)
            return std::nullopt;
        return fromError(folder, code, qt_error_string(code));
    }
    int code = 0;
    for (;;) {
        // readdir returns null both at the end and on failure. Only errno tells them apart, so it
        // must be zero before each call.
        errno = 0;
        if (::readdir(dir))
            continue;
        code = errno;
        break;
    }
    ::closedir(dir);
    if (code != 0)
        return fromError(folder, code, qt_error_string(code));
    return std::nullopt;
}

// No message means no problem, and the folder isn't touched then.
std::optional<FolderAccessProblem> FolderAccessProblem::make(const std::optional<QString> &message,
                                                             const QString &folder)
{
    if (!message)
        return std::nullopt;
    if (auto found = check(folder))
        return found;
    return FolderAccessProblem{folder, *message, false};
}

std::optional<QString> FolderAccessProblem::protectedFolderName(const QString &path)
{
    const QString cleaned = QDir::cleanPath(path);
    const std::pair<QString, QStandardPaths::StandardLocation> folders[] = {
        {QStringLiteral("Documents"), QStandardPaths::DocumentsLocation},
        {QStringLiteral("Desktop"), QStandardPaths::DesktopLocation},
        {QStringLiteral("Downloads"), QStandardPaths::DownloadLocation},
    };
    for (const auto &[name, location] : folders) {
        QString base = QStandardPaths::writableLocation(location);
        // Where the platform gives no separate folder, or gives home itself, the name under home
        // is used. Taking home as the base would make every path below it count as protected.
        if (base.isEmpty() || QDir::cleanPath(base) == QDir::cleanPath(QDir::homePath()))
            base = QDir::homePath() + QLatin1Char('/') + name;
        base = QDir::cleanPath(base);
        // The added slash keeps a sibling such as /home/u/Documents2 from matching
        // /home/u/Documents.
        if (cleaned == base || cleaned.startsWith(base + QLatin1Char('/')))
            return name;
    }
    return std::nullopt;
}

bool FolderAccessProblem::isPermissionDenied(int errorCode)
{
    return errorCode == EPERM;
}

QString FolderAccessProblem::appName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("This app") : name;
}

std::optional<QString> FolderAccessProblem::privacyInstruction(const FolderAccessProblem &problem)
{
    if (!problem.isPrivacyBlock)
        return std::nullopt;
    const std::optional<QString> name = protectedFolderName(problem.folder);
    if (!name)
        return std::nullopt;
    return QStringLiteral("Allow %1 to read your %2 folder in the desktop's privacy or sandbox settings. "
                          "It takes effect within seconds.")
        .arg(appName(), *name);
}

} // namespace quil
