/*
 * Moves or copies one file without replacing an existing target, and reports the outcome as an
 * errno value, with 0 for success. Both functions try a single kernel operation first and turn to
 * an older method when the system or file system does not support it. A rename between two file
 * systems ends with EXDEV; copyFileExclusive works there too, but leaves the source in place.
 */
#include "FileMoves.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // The file system does not know the flag: link() refuses an existing
    // target just as well, and the source goes only once the target exists.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    // If the source name cannot be removed, the new name is taken back, so the file does not stay
    // under both.
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

int copyFileExclusive(const QString &from, const QString &to)
{
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        const int error = errno; // before close() may change it
        ::close(in);
        return error;
    }
    // Checked on the open descriptor, before the target is created: a folder or device leaves
    // nothing behind.
    if (!S_ISREG(info.st_mode)) {
        ::close(in);
        return EINVAL;
    }
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = 0;
    bool kernelCopy = true;
    std::unique_ptr<char[]> buffer;
    constexpr size_t kChunk = 1 << 20;
    for (;;) {
        if (kernelCopy) {
            const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                break;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
                error = errno;
                break;
            }
            // Null offsets made the kernel copy advance both descriptors, so the loop below
            // continues where it stopped: after 3 MiB, at byte 3145728.
            kernelCopy = false;
        }
        if (!buffer)
            buffer.reset(new char[kChunk]);
        const ssize_t got = ::read(in, buffer.get(), kChunk);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        // A write may take less than asked: with 1048576 bytes read and 400000 written, the next
        // pass sends the remaining 648576.
        for (ssize_t done = 0; done < got && !error;) {
            const ssize_t written = ::write(out, buffer.get() + done, size_t(got - done));
            if (written < 0 && errno != EINTR)
                error = errno;
            else if (written > 0)
                done += written;
        }
        if (error)
            break;
    }
    // Success is reported only after the data is flushed; the first error is the one kept.
    if (!error && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    return error;
}

} // namespace quil
