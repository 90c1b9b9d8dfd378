#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>

#include <sys/mount.h>
#include <sys/stat.h>

namespace quil::test {

// A folder on another file system than `near`, for moves that must copy:
// /dev/shm where that is one, else a small tmpfs the test mounts itself
// (tests run as root here). isValid() tells whether either worked, so a test
// can skip where neither does. The tmpfs is unmounted when the object goes.
class SeparateFileSystem {
public:
    explicit SeparateFileSystem(const QString &near)
    {
        struct stat here {};
        if (::stat(QFile::encodeName(near).constData(), &here) != 0)
            return;
        m_folder.emplace(QStringLiteral("/dev/shm/quil-fs-XXXXXX"));
        if (m_folder->isValid() && deviceOf(m_folder->path()) != here.st_dev) {
            m_path = m_folder->path();
            return;
        }
        m_folder.emplace(QDir::tempPath() + QStringLiteral("/quil-fs-XXXXXX"));
        if (!m_folder->isValid())
            return;
        const QByteArray target = QFile::encodeName(m_folder->path());
        if (::mount("tmpfs", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0700") != 0)
            return;
        m_mounted = true;
        if (deviceOf(m_folder->path()) != here.st_dev)
            m_path = m_folder->path();
    }
    SeparateFileSystem(const SeparateFileSystem &) = delete;
    SeparateFileSystem &operator=(const SeparateFileSystem &) = delete;
    ~SeparateFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder->path()).constData(), MNT_DETACH);
    }

    bool isValid() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }

private:
    static dev_t deviceOf(const QString &path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(0);
    }

    std::optional<QTemporaryDir> m_folder;
    QString m_path;
    bool m_mounted = false;
};

} // namespace quil::test
