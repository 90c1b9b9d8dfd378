/*
 * Thin POSIX wrappers that take paths through QFile::encodeName: a check that does not follow
 * links, a flush that throws on failure, and a hard link that reports failure as false.
 */
#include "LocalFiles.h"

#include <QuilPlatform/PlatformError.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::localfiles {

bool exists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void flushToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("open ") + path);
    if (::fsync(fd) != 0) {
        // Saved before the close, which may set errno itself and hide why the sync failed.
        const int error = errno;
        ::close(fd);
        throw PlatformError::fromErrno(error, QStringLiteral("sync ") + path);
    }
    ::close(fd); // a failed close after a good fsync loses nothing
}

bool hardLink(const QString &from, const QString &to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace quil::localfiles
