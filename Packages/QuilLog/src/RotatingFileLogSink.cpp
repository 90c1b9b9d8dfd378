#include "QuilLog/RotatingFileLogSink.h"

#include "QuilLog/LogEntry.h"

#include "LogTimestamp.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/SystemJournal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

PlatformError posixError(int code)
{
    return PlatformError(QStringLiteral("POSIX"), code, QString::fromLocal8Bit(std::strerror(code)));
}

// "<domain>#<code> — <description>"
QString errorText(const PlatformError &error)
{
    return error.domain() + QLatin1Char('#') + QString::number(error.code()) + QStringLiteral(" — ")
        + error.description();
}

QByteArray encodedPath(const QString &path)
{
    return QFile::encodeName(path);
}

// 0 or errno.
int renamePath(const QString &from, const QString &to)
{
    return ::rename(encodedPath(from).constData(), encodedPath(to).constData()) == 0 ? 0 : errno;
}

void removePath(const QString &path)
{
    ::unlink(encodedPath(path).constData());
}

QString journalSubsystem()
{
    if (QCoreApplication::instance() && !QCoreApplication::applicationName().isEmpty())
        return QCoreApplication::applicationName();
    return QStringLiteral("QuilLog");
}

// The order of listed files: the current file first, numbered files by their
// number, anything else after them.
qint64 logFileOrder(const QString &fileName, const QString &baseName, const QString &currentName)
{
    if (fileName == currentName)
        return -1;
    const QString rest = QFileInfo(fileName).completeBaseName().mid(baseName.size() + 1);
    if (rest.isEmpty())
        return std::numeric_limits<qint64>::max();
    qsizetype start = (rest.front() == QLatin1Char('+') || rest.front() == QLatin1Char('-')) ? 1 : 0;
    if (start == rest.size())
        return std::numeric_limits<qint64>::max();
    for (qsizetype i = start; i < rest.size(); ++i) {
        if (rest[i] < QLatin1Char('0') || rest[i] > QLatin1Char('9'))
            return std::numeric_limits<qint64>::max();
    }
    bool ok = false;
    const qint64 number = rest.toLongLong(&ok);
    return ok ? number : std::numeric_limits<qint64>::max();
}

} // namespace

RotatingFileLogSink::RotatingFileLogSink(QString folder, std::optional<QString> baseName, qint64 maxFileSize,
                                         qint64 maxFiles, Clock &clock, std::size_t maxPendingLines)
    : m_folder(QDir::cleanPath(folder)),
      m_baseName(baseName ? *baseName : defaultBaseName()),
      m_maxFileSize(maxFileSize),
      m_maxFiles(maxFiles),
      m_clock(clock),
      m_osLog(std::make_unique<SystemJournal>(journalSubsystem(), QStringLiteral("QuilLog"))),
      m_maxPendingLines(std::max<std::size_t>(maxPendingLines, 1)),
      m_queue(QStringLiteral("RotatingFileLogSink.serial"))
{
    for (auto *text : {&m_pendingText, &m_drainText})
        text->reserve(kKeptTextUnits);
    for (auto *lines : {&m_pendingLines, &m_drainLines})
        lines->reserve(kKeptLines);
    createFolder();
    recoverInterruptedRotation();
    // Runs before the sink is shared, so not through the queue.
    reopen();
}

QString RotatingFileLogSink::asidePath() const
{
    return m_folder + QStringLiteral("/.") + m_baseName + QStringLiteral(".log.rotating");
}

void RotatingFileLogSink::recoverInterruptedRotation()
{
    // A process that ended in the middle of a rotation left the current file
    // under its hidden name: bring it back, as the current file when there is
    // none, else as a listed file of its own, never over an existing one.
    const QByteArray aside = encodedPath(asidePath());
    if (::access(aside.constData(), F_OK) != 0)
        return;
    const QByteArray current = encodedPath(currentFilePath());
    const QByteArray interrupted =
        encodedPath(m_folder + QLatin1Char('/') + m_baseName + QStringLiteral("-interrupted.log"));
    for (const QByteArray &target : {current, interrupted}) {
        if (::link(aside.constData(), target.constData()) == 0) {
            ::unlink(aside.constData());
            return;
        }
    }
}

RotatingFileLogSink::~RotatingFileLogSink()
{
    // The queue's destruction runs every queued job first; this one writes
    // what is still pending and closes last.
    m_queue.post([this] {
        drainPending();
        closeHandle();
    });
}

QString RotatingFileLogSink::currentFilePath() const
{
    return m_folder + QLatin1Char('/') + m_baseName + QStringLiteral(".log");
}

QString RotatingFileLogSink::numberedFilePath(qint64 number) const
{
    return m_folder + QLatin1Char('/') + m_baseName + QLatin1Char('-') + QString::number(number)
        + QStringLiteral(".log");
}

void RotatingFileLogSink::write(const LogEntry &entry)
{
    // Only the pieces of the line are copied here; the queue formats it. A
    // text past 4 Gi units (8 GiB) is cut there.
    constexpr qsizetype kLongest = std::numeric_limits<std::uint32_t>::max();
    const QStringView category = QStringView(entry.category).first(std::min(entry.category.size(), kLongest));
    const bool deferred = entry.deferredMessage != nullptr;
    const QStringView message =
        deferred ? QStringView() : QStringView(entry.message).first(std::min(entry.message.size(), kLongest));
    const PendingLine line{entry.timestamp.toMSecsSinceEpoch(), std::uint32_t(category.size()),
                           std::uint32_t(message.size()), logLevelLetter(entry.level).front().unicode(), deferred};
    bool schedule = false;
    {
        std::lock_guard lock(m_pendingLock);
        // Bounded: a disk that stalls must not let the waiting lines eat the memory.
        if (m_pendingLines.size() >= m_maxPendingLines) {
            ++m_droppedSinceDrain;
            ++m_droppedLines;
            return;
        }
        m_pendingText.insert(m_pendingText.end(), category.utf16(), category.utf16() + category.size());
        m_pendingText.insert(m_pendingText.end(), message.utf16(), message.utf16() + message.size());
        if (deferred)
            m_pendingMessages.push_back(entry.deferredMessage);
        m_pendingLines.push_back(line);
        schedule = !m_drainScheduled;
        m_drainScheduled = true;
    }
    if (schedule)
        m_queue.post([this] { drainPending(); });
}

void RotatingFileLogSink::drainPending()
{
    for (;;) {
        m_drainText.clear();
        m_drainLines.clear();
        m_drainClears.clear();
        m_drainMessages.clear();
        qint64 dropped = 0;
        {
            std::lock_guard lock(m_pendingLock);
            m_pendingText.swap(m_drainText);
            m_pendingLines.swap(m_drainLines);
            m_pendingClears.swap(m_drainClears);
            m_pendingMessages.swap(m_drainMessages);
            dropped = std::exchange(m_droppedSinceDrain, 0);
            if (m_drainLines.empty() && m_drainClears.empty() && dropped == 0) {
                m_drainScheduled = false;
                return;
            }
        }
        // The lines go out in the order handed over, as few writes and syncs
        // as the rotations and clearings among them allow.
        if (dropped > 0) {
            m_batch += noteLine(QStringLiteral("%1 lines dropped: too many lines were waiting to be written").arg(dropped));
            ++m_batchLines;
        }
        const char16_t *text = m_drainText.data();
        auto clear = m_drainClears.cbegin();
        auto deferred = m_drainMessages.cbegin();
        for (std::size_t index = 0;; ++index) {
            for (; clear != m_drainClears.cend() && clear->afterLines == index; ++clear) {
                writeBatch();
                removeLogFiles();
                clear->done->set_value();
            }
            if (index == m_drainLines.size())
                break;
            const PendingLine &line = m_drainLines[index];
            const QStringView category(text, line.categorySize);
            QStringView message(text + line.categorySize, line.messageSize);
            text += line.categorySize + line.messageSize;
            if (line.deferred) {
                m_drainMessageText = (*deferred++)->text();
                message = QStringView(m_drainMessageText);
            }
            m_drainLine.resize(0);
            detail::appendLogLineUtf8(m_drainLine, line.msecsSinceEpoch, QChar(line.letter), category, message);
            // A line that would pass the size limit starts a new file: what
            // is gathered goes into the current one first.
            if (m_batchLines > 0 && m_currentSize + m_batch.size() + m_drainLine.size() > m_maxFileSize)
                writeBatch();
            m_batch += m_drainLine;
            ++m_batchLines;
        }
        writeBatch();
        m_drainMessages.clear(); // the arguments they keep go now, not at the next drain
        // A burst on a slow disk may have grown the buffers; give back what
        // is more than the room kept.
        if (m_drainText.capacity() > 4 * kKeptTextUnits || m_drainLines.capacity() > 4 * kKeptLines) {
            std::vector<char16_t>().swap(m_drainText);
            std::vector<PendingLine>().swap(m_drainLines);
            m_drainText.reserve(kKeptTextUnits);
            m_drainLines.reserve(kKeptLines);
        }
        if (m_drainLine.capacity() > (1 << 20))
            m_drainLine.squeeze();
        if (m_batch.capacity() > (4 << 20))
            m_batch.squeeze();
    }
}

QByteArray RotatingFileLogSink::noteLine(const QString &message) const
{
    LogEntry note;
    note.timestamp = m_clock.now();
    note.level = LogLevel::Error;
    note.category = QStringLiteral("log");
    note.message = message;
    return (note.lineText() + QLatin1Char('\n')).toUtf8();
}

void RotatingFileLogSink::closeHandle()
{
    if (m_handle >= 0)
        ::close(m_handle); // a close error changes nothing for the next open
    m_handle = -1;
}

void RotatingFileLogSink::reopen()
{
    const QString path = currentFilePath();
    int handle = -1;
    do {
        handle = ::open(encodedPath(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0) {
        const int code = errno;
        QString text = QStringLiteral("log file cannot be opened: ") + path + QStringLiteral(" — ")
            + errorText(posixError(code));
        if (m_createDirectoryError) {
            text += QStringLiteral("; creating ") + m_folder + QStringLiteral(" failed: ")
                + errorText(*m_createDirectoryError);
        }
        text += QStringLiteral("; file logging is OFF");
        noteFailure(text);
        return;
    }
    m_handle = handle;
    struct stat status {};
    if (::fstat(handle, &status) == 0)
        m_currentSize = qint64(status.st_size);
}

void RotatingFileLogSink::noteFailure(const QString &text)
{
    if (m_failingSince)
        return;
    m_failingSince = m_clock.now();
    m_lostLines = 0;
    m_osLog->send(SystemJournal::Priority::Fault, text);
    setFileLoggingError(text);
}

void RotatingFileLogSink::setFileLoggingError(std::optional<QString> text)
{
    std::lock_guard lock(m_errorLock);
    m_fileLoggingError = std::move(text);
}

std::optional<QString> RotatingFileLogSink::fileLoggingError() const
{
    std::lock_guard lock(m_errorLock);
    return m_fileLoggingError;
}

void RotatingFileLogSink::writeBatch()
{
    if (m_batchLines == 0)
        return;
    writeOnQueue(m_batch, m_batchLines);
    m_batch.resize(0);
    m_batchLines = 0;
}

RotatingFileLogSink::Counts RotatingFileLogSink::counts() const
{
    Counts counts;
    counts.syncs = m_syncs.load();
    std::lock_guard lock(m_pendingLock);
    counts.droppedLines = m_droppedLines;
    return counts;
}

void RotatingFileLogSink::writeOnQueue(QByteArrayView line, qint64 lineCount)
{
    if (m_currentSize + line.size() > m_maxFileSize)
        rotate();

    if (m_handle < 0) {
        const Clock::SteadyTime now = m_clock.steadyNow();
        if (!m_lastReopenAttempt || now - *m_lastReopenAttempt >= kReopenInterval) {
            m_lastReopenAttempt = now;
            reopen();
        }
        if (m_handle < 0) {
            m_lostLines += lineCount;
            return;
        }
    }

    // The notes ride in the same write as the line; without notes the line
    // is written as it lies in the pending buffer.
    QByteArray buffer;
    QByteArrayView bytes = line;
    if (m_failingSince || !m_pendingNote.isEmpty()) {
        if (m_failingSince) {
            const QString reason = fileLoggingError().value_or(QStringLiteral("unknown error"));
            buffer += noteLine(QStringLiteral("log file was unwritable from ")
                               + detail::formatUserLocaleTime(*m_failingSince) + QStringLiteral(" to ")
                               + detail::formatUserLocaleTime(m_clock.now()) + QStringLiteral(" (")
                               + QString::number(m_lostLines) + QStringLiteral(" lines lost): ") + reason);
        }
        buffer += m_pendingNote;
        buffer += line;
        bytes = buffer;
    }

    int failure = writeAndFlush(bytes);
    if (!failure && isDeleted()) {
        // The file (or its whole folder) was deleted while open: what was just
        // written is in no file anyone can read. Write it again, after a note,
        // into a new file in a re-created folder.
        const QString text = QStringLiteral("log file was deleted while in use: ") + currentFilePath()
            + QStringLiteral("; writing to a new one");
        m_osLog->send(SystemJournal::Priority::Error, text);
        closeHandle();
        createFolder();
        m_lastReopenAttempt = m_clock.steadyNow();
        reopen();
        if (m_handle < 0) { // a failing period has started; these lines are its first loss
            m_lostLines += lineCount;
            return;
        }
        QByteArray again = noteLine(text);
        again += bytes;
        buffer = std::move(again);
        bytes = buffer;
        failure = writeAndFlush(bytes);
    }
    if (failure) {
        noteFailure(QStringLiteral("log file write failed: ") + currentFilePath() + QStringLiteral(" — ")
                    + errorText(posixError(failure)));
        m_lostLines += lineCount;
        return;
    }

    if (m_failingSince) {
        m_osLog->send(SystemJournal::Priority::Notice, QStringLiteral("log file writable again: %1 (%2 lines lost)")
                                                           .arg(currentFilePath())
                                                           .arg(m_lostLines));
        m_failingSince.reset();
        m_lostLines = 0;
        setFileLoggingError(std::nullopt);
    }
    m_pendingNote.clear();
    m_currentSize += bytes.size();
}

int RotatingFileLogSink::writeAndFlush(QByteArrayView bytes)
{
    if (m_fragmentLeft) {
        // An earlier half-written line could not be cut off: end it, so that
        // this one starts a line of its own.
        if (::write(m_handle, "\n", 1) != 1)
            return errno ? errno : EIO;
        m_fragmentLeft = false;
        ++m_currentSize;
    }
    int failure = 0;
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_handle, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            failure = errno;
            break;
        }
        data += written;
        left -= written;
    }
    if (!failure) {
        m_syncs.fetch_add(1, std::memory_order_relaxed);
        if (::fdatasync(m_handle) != 0)
            failure = errno;
    }
    if (failure)
        cutBack(bytes.size() - left);
    return failure;
}

void RotatingFileLogSink::cutBack(qsizetype written)
{
    // A full disk stops a write part-way: the fragment would glue the next
    // line (the recovery note) onto it. The bytes of a failed write are
    // counted as lost, so none of them may stay.
    if (written <= 0)
        return;
    struct stat status {};
    if (::fstat(m_handle, &status) == 0 && status.st_size >= written) {
        int result = 0;
        do {
            result = ::ftruncate(m_handle, status.st_size - written);
        } while (result != 0 && errno == EINTR);
        if (result == 0)
            return;
    }
    m_fragmentLeft = true;
}

bool RotatingFileLogSink::isDeleted() const
{
    struct stat status {};
    return ::fstat(m_handle, &status) == 0 && status.st_nlink == 0;
}

void RotatingFileLogSink::createFolder()
{
    try {
        FileSystem::createFolder(m_folder);
        m_createDirectoryError.reset();
    } catch (const PlatformError &error) {
        m_createDirectoryError = posixError(int(error.code()));
    }
}

void RotatingFileLogSink::rotate()
{
    closeHandle();
    const QString current = currentFilePath();
    if (m_maxFiles > 1) {
        // The current file is moved aside before any numbered file is touched:
        // when it cannot be moved (an append-only file, say) the rotated files
        // stay as they are, however often the rotation is retried.
        const QString aside = asidePath();
        int failure = renamePath(current, aside);
        if (!failure) {
            for (qint64 i = m_maxFiles - 1; i >= 2; --i) {
                removePath(numberedFilePath(i));
                renamePath(numberedFilePath(i - 1), numberedFilePath(i));
            }
            removePath(numberedFilePath(1));
            failure = renamePath(aside, numberedFilePath(1));
            if (failure)
                renamePath(aside, current);
        }
        if (failure) {
            const QString text = QStringLiteral("log rotate failed: ") + QFileInfo(current).fileName()
                + QStringLiteral(" → ") + QFileInfo(numberedFilePath(1)).fileName() + QStringLiteral(" — ")
                + errorText(posixError(failure));
            m_osLog->send(SystemJournal::Priority::Error, text);
            m_pendingNote = noteLine(text);
        }
    } else {
        removePath(current);
    }
    m_currentSize = 0;
    reopen();
}

QStringList RotatingFileLogSink::logFiles() const
{
    const QString currentName = m_baseName + QStringLiteral(".log");
    const QString prefix = m_baseName + QLatin1Char('-');
    QDir dir(m_folder);
    struct Listed {
        qint64 order;
        QString name;
    };
    std::vector<Listed> listed;
    const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        if (QFileInfo(name).suffix() != QStringLiteral("log"))
            continue;
        if (name != currentName && !name.startsWith(prefix))
            continue;
        listed.push_back({logFileOrder(name, m_baseName, currentName), name});
    }
    std::sort(listed.begin(), listed.end(),
              [](const Listed &a, const Listed &b) { return a.order != b.order ? a.order < b.order : a.name < b.name; });
    QStringList paths;
    for (const Listed &file : listed)
        paths.append(m_folder + QLatin1Char('/') + file.name);
    return paths;
}

qint64 RotatingFileLogSink::totalSize() const
{
    qint64 total = 0;
    for (const QString &path : logFiles()) {
        const QFileInfo info(path);
        if (info.exists())
            total += info.size();
    }
    return total;
}

void RotatingFileLogSink::removeLogFiles()
{
    closeHandle();
    for (const QString &path : logFiles())
        removePath(path);
    m_currentSize = 0;
    reopen();
}

void RotatingFileLogSink::clearLogs()
{
    if (m_queue.isCurrent()) {
        drainPending();
        removeLogFiles();
        return;
    }
    // Handed over like a line, so that the lines before it are written first
    // and the lines after it, even those logged while it waits for the
    // queue, go to the new file.
    std::promise<void> done;
    bool schedule = false;
    {
        std::lock_guard lock(m_pendingLock);
        m_pendingClears.push_back({m_pendingLines.size(), &done});
        schedule = !m_drainScheduled;
        m_drainScheduled = true;
    }
    if (schedule)
        m_queue.post([this] { drainPending(); });
    done.get_future().wait();
}

void RotatingFileLogSink::flush()
{
    if (m_queue.isCurrent())
        return;
    std::promise<void> done;
    m_queue.post([this, &done] {
        drainPending();
        done.set_value();
    });
    done.get_future().wait();
}

QString RotatingFileLogSink::defaultBaseName()
{
    QString name;
    if (QCoreApplication::instance())
        name = QCoreApplication::applicationName();
    if (name.isEmpty() && QCoreApplication::instance())
        name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        name = QStringLiteral("app");
    QString kept;
    for (const char32_t c : name.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || c == U'-' || c == U'_')
            kept += QString::fromUcs4(&c, 1);
    }
    return kept.isEmpty() ? QStringLiteral("app") : kept;
}

} // namespace quil
