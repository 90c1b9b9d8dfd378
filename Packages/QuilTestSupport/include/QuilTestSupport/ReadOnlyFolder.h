#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil::test {

// While alive, nothing can be created in `folder`, even by root: the folder is
// marked immutable where the file system allows it, else mounted read-only
// onto itself (a bind mount, where the process may mount: root here), else
// its write permission is taken away (which binds only a user other than
// root). isActive() tells whether a write really is refused, so a test can
// skip where none of these works.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &folder)
        : m_path(QFile::encodeName(folder))
    {
        struct stat status {};
        if (::stat(m_path.constData(), &status) == 0)
            m_mode = status.st_mode & 07777;
        const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            int flags = 0;
            if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags |= FS_IMMUTABLE_FL;
                m_immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
            }
            ::close(fd);
        }
        if (!m_immutable && ::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0) {
            m_bound = ::mount(nullptr, m_path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
            if (!m_bound)
                ::umount2(m_path.constData(), MNT_DETACH);
        }
        if (!m_immutable && !m_bound)
            ::chmod(m_path.constData(), m_mode & ~0222);
        const QByteArray probe = m_path + "/.write-probe";
        const int written = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        m_active = written < 0;
        if (written >= 0) {
            ::close(written);
            ::unlink(probe.constData());
        }
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;
    ~ReadOnlyFolder()
    {
        if (m_immutable) {
            const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY);
            if (fd >= 0) {
                int flags = 0;
                if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                    flags &= ~FS_IMMUTABLE_FL;
                    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
                }
                ::close(fd);
            }
        }
        if (m_bound)
            ::umount2(m_path.constData(), MNT_DETACH);
        ::chmod(m_path.constData(), m_mode);
    }
    bool isActive() const { return m_active; }

private:
    QByteArray m_path;
    mode_t m_mode = 0755;
    bool m_immutable = false;
    bool m_bound = false;
    bool m_active = false;
};

} // namespace quil::test
