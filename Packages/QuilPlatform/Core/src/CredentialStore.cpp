#include "QuilPlatform/CredentialStore.h"

#include "SecretService.h"

#include "QuilPlatform/FileSystem.h"
#include "QuilPlatform/PlatformError.h"
#include "QuilPlatform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

// Once a run: the secrets of this run are kept in clear files.
void noteFileKeeping(const QString &folder, const QString &reason)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        qWarning().noquote() << "Credentials:" << reason << "- secrets are kept in files only this user can read, in"
                             << folder;
    });
}

} // namespace

CredentialStore::CredentialStore(QString folder)
    : m_folder(std::move(folder))
{
}

QString CredentialStore::defaultFolder()
{
    return QFileInfo(StandardPaths::preferences()).absolutePath() + QStringLiteral("/QuilVideo/credentials");
}

CredentialStore::Keeper CredentialStore::keeper() const
{
    return secretservice::isRunning() ? Keeper::SecretService : Keeper::File;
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
    const std::optional<QString> inFile = fileSecret(name);
    if (keeper() == Keeper::File) {
        if (inFile)
            noteFileKeeping(m_folder, QStringLiteral("no keyring (Secret Service) runs"));
        return inFile;
    }
    try {
        if (!inFile)
            return secretservice::lookup(m_folder, name);
        // Kept in the clear by a run without a keyring: it moves into the keyring now.
        secretservice::store(m_folder, name, *inFile);
        removeFile(name);
    } catch (const PlatformError &error) {
        if (inFile) {
            noteFileKeeping(m_folder, error.description());
            return inFile;
        }
        qWarning().noquote() << "Credentials:" << error.description();
        return std::nullopt;
    }
    return inFile;
}

void CredentialStore::setSecret(const QString &name, const QString &value) const
{
    if (value.isEmpty()) {
        removeSecret(name);
        return;
    }
    pathFor(name); // a name that is not plain is refused wherever it would go
    if (keeper() == Keeper::SecretService) {
        try {
            secretservice::store(m_folder, name, value);
            removeFile(name);
            return;
        } catch (const PlatformError &error) {
            noteFileKeeping(m_folder, error.description());
        }
    } else {
        noteFileKeeping(m_folder, QStringLiteral("no keyring (Secret Service) runs"));
    }
    setFileSecret(name, value);
}

void CredentialStore::removeSecret(const QString &name) const
{
    removeFile(name);
    if (keeper() == Keeper::SecretService)
        secretservice::clear(m_folder, name);
}

std::optional<QString> CredentialStore::fileSecret(const QString &name) const
{
    QFile file(pathFor(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString value = QString::fromUtf8(file.readAll());
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

void CredentialStore::setFileSecret(const QString &name, const QString &value) const
{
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

void CredentialStore::removeFile(const QString &name) const
{
    const QByteArray path = QFile::encodeName(pathFor(name));
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        throw PlatformError::fromErrno(errno, QStringLiteral("unlink ") + QFile::decodeName(path));
}

} // namespace quil
