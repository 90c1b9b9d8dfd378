#include "QuilPlatform/CredentialStore.h"

#include "QuilPlatform/FileSystem.h"
#include "QuilPlatform/PlatformError.h"
#include "QuilPlatform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace quil {

CredentialStore::CredentialStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString CredentialStore::defaultFolder()
{
    return QFileInfo(StandardPaths::preferences()).absolutePath() + QStringLiteral("/QuilVideo/credentials");
}

QString CredentialStore::pathFor(const QString &name) const
{
    // A name never leaves the folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\0'))
        throw PlatformError(QStringLiteral("CredentialStore"), EINVAL, QStringLiteral("not a plain secret name"));
    return m_folder + u'/' + name;
}

std::optional<QString> CredentialStore::secret(const QString &name) const
{
    QFile file(pathFor(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString value = QString::fromUtf8(file.readAll());
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

void CredentialStore::setSecret(const QString &name, const QString &value) const
{
    if (value.isEmpty()) {
        removeSecret(name);
        return;
    }
    const QString path = pathFor(name);
    const QByteArray folder = QFile::encodeName(m_folder);
    if (!QDir().mkpath(m_folder))
        throw PlatformError::fromErrno(errno, QStringLiteral("mkdir ") + m_folder);
    // Only this user may list or read the folder and its files.
    if (::chmod(folder.constData(), 0700) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("chmod ") + m_folder);
    // The folder is private, so the short-lived temporary is out of reach too;
    // a replaced file keeps its mode, so an old one is made private first.
    const QByteArray file = QFile::encodeName(path);
    if (::access(file.constData(), F_OK) == 0 && ::chmod(file.constData(), 0600) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("chmod ") + path);
    FileSystem::writeAtomically(path, value.toUtf8());
    if (::chmod(file.constData(), 0600) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("chmod ") + path);
}

void CredentialStore::removeSecret(const QString &name) const
{
    QFile::remove(pathFor(name));
}

} // namespace quil
