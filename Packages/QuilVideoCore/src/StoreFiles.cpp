/*
 * Builds paths inside a folder, writes files in one step and tests whether a path is taken; a
 * refused name or a failed write is thrown as PlatformError.
 */
#include "StoreFiles.h"

#include <QuilPlatform/PlatformError.h>

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace quil::storefiles {

bool isSafeChildName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Other_Control takes in tab, newline and DEL; a null character would end the path early
        // in C calls.
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString childPath(const QString &folder, const QString &name)
{
    if (!isSafeChildName(name))
        throw PlatformError(QStringLiteral("POSIX"), EINVAL, QStringLiteral("unsafe file name \"%1\"").arg(name));
    // "/store" and "/store/" with the name "a" both give "/store/a".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

void writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PlatformError(QStringLiteral("Qt"), file.error(), QStringLiteral("open %1: %2").arg(path, file.errorString()));
    // A short write skips commit(), and QSaveFile then drops its temporary file, so the old
    // content of the path stays.
    if (file.write(data) != data.size() || !file.commit())
        throw PlatformError(QStringLiteral("Qt"), file.error(), QStringLiteral("write %1: %2").arg(path, file.errorString()));
}

bool exists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace quil::storefiles
