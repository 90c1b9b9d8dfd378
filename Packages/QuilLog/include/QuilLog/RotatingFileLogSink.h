#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/SerialExecutor.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "QuilLog/DeferredLogMessage.h"
#include "QuilLog/LogSink.h"

namespace quil {

class SystemJournal;

// Keeps the log on disk: appends each line to "<base>.log" in `folder`, and
// before a line would push that file past `maxFileSize` shifts it into
// "<base>-1.log" ... "<base>-<maxFiles-1>.log" (1 newest). Lines are written
// on a serial queue of its own, so a logging thread never waits for the disk:
// all the lines waiting when the queue takes them go out in one write and one
// flush to stable storage (a burst costs one sync, not one per line). The lines
// waiting are bounded (`maxPendingLines`): past that a line is dropped and
// counted, and the count is written as a note before the next lines, and
// kept in counts(). When the disk fails the sink counts the lines it loses, retries opening at most every 5 seconds (driven
// by incoming lines), reports why in `fileLoggingError`, and writes a note
// with the count once writing works again. A write that stops part-way (a
// full disk) is cut back to the last whole line; a file deleted while open
// (its folder removed, say) is noticed after the next write, which is then
// written again, after a note, into a new file in a re-created folder.
// Created and released by its owner; `write` and the queries may be called
// from any thread. Release writes out the lines already queued.
class RotatingFileLogSink final : public LogSink {
public:
    static constexpr std::chrono::seconds kReopenInterval{5};
    static constexpr std::size_t kDefaultMaxPendingLines = 1 << 16;

    // Never fails: a folder or file problem only starts a failing period.
    // No `baseName` selects defaultBaseName().
    RotatingFileLogSink(QString folder, std::optional<QString> baseName, qint64 maxFileSize, qint64 maxFiles,
                        Clock &clock = Clock::system(), std::size_t maxPendingLines = kDefaultMaxPendingLines);
    RotatingFileLogSink(const RotatingFileLogSink &) = delete;
    RotatingFileLogSink &operator=(const RotatingFileLogSink &) = delete;
    ~RotatingFileLogSink() override;

    // Copies the entry's time, level, category and message and returns; the
    // line is formatted and written on the sink's queue. Never waits for the disk.
    void write(const LogEntry &entry) override;
    // A deferred message is made into text on the queue, with its line.
    bool formatsLater() const override { return true; }

    const QString &folder() const { return m_folder; }
    const QString &baseName() const { return m_baseName; }
    qint64 maxFileSize() const { return m_maxFileSize; }
    qint64 maxFiles() const { return m_maxFiles; }
    QString currentFilePath() const;

    // Full paths of the sink's log files, newest first: the current file, then
    // 1, 2, ..., then other "<base>-*.log" files. Empty when the folder cannot
    // be listed. Calling thread.
    QStringList logFiles() const;
    // The sum of the sizes of logFiles().
    qint64 totalSize() const;

    // Deletes every log file and starts a new empty current file, after the
    // lines queued before it; returns when done. Blocks the caller.
    void clearLogs();
    // Returns once every line queued before it has been written or lost.
    void flush();

    // Why file logging fails, or nothing while it works.
    std::optional<QString> fileLoggingError() const;

    // Since the sink was made: flushes to stable storage, and lines dropped
    // because too many were waiting.
    struct Counts {
        qint64 syncs = 0;
        qint64 droppedLines = 0;
    };
    Counts counts() const;

    // The application's name (else the executable's name without extension,
    // else "app"), keeping only letters, digits, '-' and '_'; "app" when
    // nothing is left.
    static QString defaultBaseName();

private:
    QString numberedFilePath(qint64 number) const;
    QString asidePath() const;
    void recoverInterruptedRotation();
    QByteArray noteLine(const QString &message) const;
    void reopen();
    void closeHandle();
    void noteFailure(const QString &text);
    void drainPending();
    void writeOnQueue(QByteArrayView lines, qint64 lineCount);
    void writeBatch();
    int writeAndFlush(QByteArrayView bytes); // 0 or errno
    void cutBack(qsizetype written);
    bool isDeleted() const;
    void createFolder();
    void rotate();
    void removeLogFiles();
    void setFileLoggingError(std::optional<QString> text);

    QString m_folder;
    QString m_baseName;
    qint64 m_maxFileSize;
    qint64 m_maxFiles;
    Clock &m_clock;
    std::unique_ptr<SystemJournal> m_osLog;

    // Touched on the queue only (and by the constructor, before sharing).
    int m_handle = -1;
    qint64 m_currentSize = 0;
    std::optional<PlatformError> m_createDirectoryError;
    std::optional<QDateTime> m_failingSince;
    qint64 m_lostLines = 0;
    std::optional<Clock::SteadyTime> m_lastReopenAttempt; // none: the distant past
    QByteArray m_pendingNote;
    bool m_fragmentLeft = false; // a failed write's bytes could not be cut off

    // Lines handed over but not yet taken by the queue: the time, level,
    // category and message of each, the texts back to back. The caller only
    // copies them; the queue formats each line. The queue swaps them with
    // buffers of its own, so in a steady stream no line allocates or frees
    // memory across threads, and a drain job is posted only when none is
    // scheduled, so a busy queue is never woken per line. A clearing asked for
    // from another thread takes its place in the same hand-off, after the
    // lines before it and before those after it.
    struct PendingLine {
        std::int64_t msecsSinceEpoch;
        std::uint32_t categorySize; // UTF-16 units in the texts, then the message's
        std::uint32_t messageSize;
        char16_t letter;
        bool deferred; // the message is the next of the deferred ones, not in the texts
    };
    // Room the hand-off keeps whatever the bursts before, so that a steady
    // stream of lines never waits for the buffers to grow.
    static constexpr std::size_t kKeptTextUnits = 1 << 17;
    static constexpr std::size_t kKeptLines = 1 << 12;
    struct PendingClear {
        std::size_t afterLines; // lines of the same hand-off that go first
        std::promise<void> *done;
    };
    std::size_t m_maxPendingLines;
    mutable std::mutex m_pendingLock; // guards the seven fields below only
    qint64 m_droppedSinceDrain = 0;
    qint64 m_droppedLines = 0;
    std::vector<char16_t> m_pendingText;
    std::vector<PendingLine> m_pendingLines;
    std::vector<std::shared_ptr<const DeferredLogMessage>> m_pendingMessages;
    std::vector<PendingClear> m_pendingClears;
    bool m_drainScheduled = false;
    std::vector<char16_t> m_drainText;        // queue only
    std::vector<PendingLine> m_drainLines;    // queue only
    std::vector<std::shared_ptr<const DeferredLogMessage>> m_drainMessages; // queue only
    std::vector<PendingClear> m_drainClears;  // queue only
    QByteArray m_drainLine;                   // queue only: the line being formatted
    QByteArray m_batch;                       // queue only: lines waiting for one write and sync
    qint64 m_batchLines = 0;                  // queue only
    std::atomic<qint64> m_syncs{0};
    QString m_drainMessageText;               // queue only: a deferred message made into text

    mutable std::mutex m_errorLock; // guards m_fileLoggingError only
    std::optional<QString> m_fileLoggingError;

    SerialExecutor m_queue; // last: destroyed first, running what is queued while the rest still lives
};

} // namespace quil
