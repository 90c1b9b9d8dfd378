#include "QuilPlatform/FileSystem.h"

#include "QuilPlatform/PlatformError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

// Owns one file descriptor; closing is checked where it matters (after writes),
// so the destructor only cleans up on error paths.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Returns close's result; the descriptor is gone either way.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd);
    }

private:
    int m_fd;
};

// Removes a temporary file unless it was renamed into place.
class TemporaryFileGuard {
public:
    explicit TemporaryFileGuard(QByteArray path) : m_path(std::move(path)) { }
    TemporaryFileGuard(const TemporaryFileGuard &) = delete;
    TemporaryFileGuard &operator=(const TemporaryFileGuard &) = delete;
    ~TemporaryFileGuard()
    {
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }
    void release() { m_path.clear(); }

private:
    QByteArray m_path;
};

constexpr char kTemporarySuffix[] = ".part";

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A name as it can be shown in a message, with control characters made visible.
QString visible(const QString &name)
{
    QString shown;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

// folder + "/" + name, without doubling the slash of the root folder.
QString joined(const QString &folder, const QString &name)
{
    const QString base = QDir::cleanPath(folder);
    return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

int renameNoReplaceSystemCall(const char *from, const char *to)
{
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

std::atomic<FileSystem::RenameNoReplaceCall> renameNoReplaceCall{&renameNoReplaceSystemCall};

// A second name for the file, then the first one gone: link() never replaces,
// so this keeps the promise of RENAME_NOREPLACE where the file system refuses
// the flag. Files only (folders cannot be linked). Returns 0 or an errno.
int linkThenUnlink(const char *from, const char *to)
{
    if (::link(from, to) != 0)
        return errno;
    if (::unlink(from) != 0) {
        const int error = errno;
        // Leave one name, as a failed rename would.
        ::unlink(to);
        return error;
    }
    return 0;
}

// Returns 0 or the errno of the failed rename.
int renameRaw(const QString &from, const QString &to, FileSystem::Overwrite mode)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (mode == FileSystem::Overwrite::Replace)
        return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
    if (renameNoReplaceCall.load()(source.constData(), target.constData()) == 0)
        return 0;
    const int error = errno;
    // FUSE and some network file systems answer EINVAL (or ENOSYS) to the flag
    // itself; EINVAL for a folder moved into itself stays as it is.
    struct stat status {};
    if ((error == EINVAL || error == ENOSYS) && ::lstat(source.constData(), &status) == 0 && !S_ISDIR(status.st_mode))
        return linkThenUnlink(source.constData(), target.constData());
    return error;
}

QString renameAction(const QString &from, const QString &to)
{
    return QStringLiteral("rename %1 to %2").arg(from, to);
}

void writeAll(int fd, const char *data, size_t size, const QString &action)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, action);
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

// Copies `from` to a new hidden file beside `to`, with the source's permissions
// and times, flushed to disk. Returns the temporary file's path; the caller
// renames it into place or removes it.
QByteArray copyToTemporary(const QString &from, const QString &to)
{
    FileDescriptor source(::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC));
    if (!source.isValid())
        throw PlatformError::fromErrno(errno, QStringLiteral("open ") + from);
    struct stat status {};
    if (::fstat(source.get(), &status) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("stat ") + from);
    if (!S_ISREG(status.st_mode))
        throw PlatformError(QStringLiteral("POSIX"), EINVAL, QStringLiteral("copy %1: not a regular file").arg(from));

    // Keep the temporary name within NAME_MAX whatever the target's length;
    // the ".part" ending is what removeStaleTemporaries() recognises.
    QByteArray base = encoded(QFileInfo(to).fileName()).left(200);
    QByteArray temporaryPath = encoded(folderOf(to)) + "/." + base + ".XXXXXX" + kTemporarySuffix;
    FileDescriptor target(::mkostemps(temporaryPath.data(), int(std::strlen(kTemporarySuffix)), O_CLOEXEC));
    if (!target.isValid())
        throw PlatformError::fromErrno(errno, QStringLiteral("create a temporary file beside ") + to);
    TemporaryFileGuard guard(temporaryPath);

    const QString writeAction = QStringLiteral("write ") + QFile::decodeName(temporaryPath);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(source.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, QStringLiteral("read ") + from);
        }
        if (count == 0)
            break;
        writeAll(target.get(), buffer.data(), static_cast<size_t>(count), writeAction);
    }
    // mkostemp creates the file private to us; others (the photo system) may need to read it.
    if (::fchmod(target.get(), status.st_mode & 07777) != 0)
        throw PlatformError::fromErrno(errno, writeAction);
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::futimens(target.get(), times) != 0)
        throw PlatformError::fromErrno(errno, writeAction);
    if (::fsync(target.get()) != 0)
        throw PlatformError::fromErrno(errno, writeAction);
    if (target.close() != 0)
        throw PlatformError::fromErrno(errno, writeAction);
    guard.release();
    return temporaryPath;
}

// Copies `from` beside `to` and renames the copy into place; the folder is synced.
void copyIntoPlace(const QString &from, const QString &to, FileSystem::Overwrite mode)
{
    const QByteArray temporaryPath = copyToTemporary(from, to);
    TemporaryFileGuard guard(temporaryPath);
    const QString temporary = QFile::decodeName(temporaryPath);
    if (const int error = renameRaw(temporary, to, mode))
        throw PlatformError::fromErrno(error, renameAction(temporary, to));
    guard.release();
    FileSystem::syncFolder(folderOf(to));
}

} // namespace

void FileSystem::writeAtomically(const QString &path, const QByteArray &data)
{
    // Written by hand rather than through QSaveFile, which (Qt 6.4) can commit
    // an empty file and report success when the disk is full: every write, the
    // flush and the close are checked before the rename.
    const QByteArray target = encoded(path);
    const QByteArray base = encoded(QFileInfo(path).fileName()).left(200);
    const QByteArray folder = encoded(folderOf(path));
    struct stat existing {};
    const bool replacing = ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode);

    QByteArray temporaryPath;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporaryPath = folder + "/." + base + '.'
            + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + kTemporarySuffix;
        // 0666 less the umask for a new file, as any other file we create.
        fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 16))
            throw PlatformError::fromErrno(errno, QStringLiteral("create a temporary file to write ") + path);
    }
    FileDescriptor file(fd);
    TemporaryFileGuard guard(temporaryPath);
    const QString action = QStringLiteral("write ") + path;
    writeAll(file.get(), data.constData(), static_cast<size_t>(data.size()), action);
    // A replaced file keeps its permissions.
    if (replacing && ::fchmod(file.get(), existing.st_mode & 07777) != 0)
        throw PlatformError::fromErrno(errno, action);
    if (::fsync(file.get()) != 0)
        throw PlatformError::fromErrno(errno, action);
    if (file.close() != 0)
        throw PlatformError::fromErrno(errno, action);
    // The message names the file, not the hidden temporary: its random name
    // would make one lasting problem read as a new one every time.
    if (::rename(temporaryPath.constData(), target.constData()) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("replace ") + path);
    guard.release();
    syncFolder(folderOf(path));
}

void FileSystem::setRenameNoReplaceCallForTesting(RenameNoReplaceCall call)
{
    renameNoReplaceCall.store(call ? call : &renameNoReplaceSystemCall);
}

void FileSystem::rename(const QString &from, const QString &to, Overwrite mode)
{
    if (const int error = renameRaw(from, to, mode))
        throw PlatformError::fromErrno(error, renameAction(from, to));
}

void FileSystem::move(const QString &from, const QString &to, Overwrite mode)
{
    const int error = renameRaw(from, to, mode);
    if (error == 0)
        return;
    if (error != EXDEV)
        throw PlatformError::fromErrno(error, renameAction(from, to));
    copyIntoPlace(from, to, mode);
    if (::unlink(encoded(from).constData()) != 0)
        throw PlatformError::fromErrno(errno, QStringLiteral("remove %1 after copying it to %2").arg(from, to));
}

void FileSystem::copy(const QString &from, const QString &to, Overwrite mode)
{
    copyIntoPlace(from, to, mode);
}

bool FileSystem::isSafeChildName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == QLatin1Char('/') || c.category() == QChar::Other_Control;
    });
}

QString FileSystem::childPath(const QString &folder, const QString &name)
{
    const auto refuse = [&](const QString &why) {
        return PlatformError(QStringLiteral("POSIX"), EINVAL,
                             QStringLiteral("unsafe file name %1 in folder %2: %3").arg(visible(name), folder, why));
    };
    if (folder.isEmpty())
        throw refuse(QStringLiteral("no folder given"));
    if (!isSafeChildName(name))
        throw refuse(QStringLiteral("a name must not be empty, \".\" or \"..\", nor contain '/' or control characters"));
    const QString prefix = joined(folder, QString());
    const QString path = QDir::cleanPath(prefix + name);
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        throw refuse(QStringLiteral("it leads outside the folder"));
    return path;
}

std::optional<QString> FileSystem::findIgnoringCase(const QString &folder, const QString &name)
{
    if (!isSafeChildName(name))
        return std::nullopt;
    const QString exact = joined(folder, name);
    struct stat status {};
    if (::lstat(encoded(exact).constData(), &status) == 0)
        return exact;

    QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Code-point order, so that among several candidates the same one wins every time.
    std::sort(entries.begin(), entries.end());
    for (const QString &entry : std::as_const(entries)) {
        if (sameName(entry, name))
            return joined(folder, entry);
    }
    return std::nullopt;
}

bool FileSystem::sameName(QStringView a, QStringView b)
{
    // Most names are plain ASCII, compared without making keys.
    if (isPlainAscii(a) && isPlainAscii(b))
        return a.compare(b, Qt::CaseInsensitive) == 0;
    return nameKey(a) == nameKey(b);
}

bool FileSystem::isPlainAscii(QStringView name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QString FileSystem::nameKey(QStringView name)
{
    return nameKey(name.toString());
}

QString FileSystem::nameKey(QString &&name)
{
    if (isPlainAscii(name))
        return std::move(name).toLower(); // in place
    // Decomposed before folding so that every letter's case folds alike,
    // whichever form it came in; composed again so the key is one form.
    return std::move(name).normalized(QString::NormalizationForm_D).toCaseFolded().normalized(QString::NormalizationForm_C);
}

void FileSystem::createFolder(const QString &folder)
{
    const QString action = QStringLiteral("create folder ") + folder;
    if (folder.isEmpty())
        throw PlatformError::fromErrno(ENOENT, action);
    // Walk up to the deepest existing ancestor, then create downwards, keeping
    // the errno of the very call that failed (QDir::mkpath reports none).
    QStringList missing;
    QString current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat status {};
    while (::stat(encoded(current).constData(), &status) != 0) {
        if (errno != ENOENT)
            throw PlatformError::fromErrno(errno, action);
        missing.prepend(current);
        current = QFileInfo(current).absolutePath();
    }
    if (!S_ISDIR(status.st_mode))
        throw PlatformError::fromErrno(missing.isEmpty() ? EEXIST : ENOTDIR, action);
    for (const QString &path : std::as_const(missing)) {
        if (::mkdir(encoded(path).constData(), 0777) == 0)
            continue;
        const int error = errno;
        // Another thread or process may have made it in the meantime.
        if (error == EEXIST && ::stat(encoded(path).constData(), &status) == 0 && S_ISDIR(status.st_mode))
            continue;
        throw PlatformError::fromErrno(error, action);
    }
}

void FileSystem::syncFolder(const QString &folder)
{
    const QString action = QStringLiteral("sync folder ") + folder;
    FileDescriptor fd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid())
        throw PlatformError::fromErrno(errno, action);
    // EINVAL: the file system cannot sync a folder, and has nothing to flush.
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        throw PlatformError::fromErrno(errno, action);
}

bool FileSystem::isTemporaryName(const QString &name)
{
    const QLatin1String suffix(kTemporarySuffix);
    return name.size() > 1 + suffix.size() && name.startsWith(QLatin1Char('.')) && name.endsWith(suffix);
}

void FileSystem::removeStaleTemporaries(const QString &folder, const std::function<bool(const QString &)> &isTemporary,
                                        Clock &clock, std::chrono::seconds lifetime)
{
    const qint64 cutoff = clock.now().toSecsSinceEpoch() - lifetime.count();
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : names) {
        if (!isTemporary(name))
            continue;
        const QByteArray path = encoded(joined(folder, name));
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // The status change time moves with every write, rename and link,
        // and no one can set it back.
        const qint64 touched = std::max<qint64>(status.st_mtim.tv_sec, status.st_ctim.tv_sec);
        if (touched < cutoff)
            ::unlink(path.constData());
    }
}

} // namespace quil
