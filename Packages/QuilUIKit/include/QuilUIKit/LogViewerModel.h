#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <chrono>
#include <exception>
#include <functional>
#include <list>
#include <optional>

#include "QuilUIKit/LogFileContents.h"
#include "QuilUIKit/LogFileReader.h"
#include "QuilUIKit/LogLine.h"

namespace quil {

// The state of the log viewer, without its widgets: which file is shown, the
// lines read and those passing the level toggles and the debounced filter,
// loading, copy confirmation and failures. The log folder is listed and the
// file read and filtered off the main thread; a result is applied only while
// its generation is still the newest, so an overtaken read never overwrites a
// newer one. A read, filter or delete that fails sets `errorText` and writes a
// log line instead of leaving the viewer loading. Main thread; Qt Core only.
class LogViewerModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<quil::LogLine> rawLines READ rawLines NOTIFY stateChanged)
    Q_PROPERTY(QList<quil::LogLine> filteredLines READ filteredLines NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isTail READ isTail NOTIFY stateChanged)
    Q_PROPERTY(qint64 totalLines READ totalLines NOTIFY stateChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY stateChanged)
    Q_PROPERTY(bool showError READ showError WRITE setShowError NOTIFY stateChanged)
    Q_PROPERTY(bool showInfo READ showInfo WRITE setShowInfo NOTIFY stateChanged)
    Q_PROPERTY(bool showDebug READ showDebug WRITE setShowDebug NOTIFY stateChanged)
    Q_PROPERTY(bool justCopied READ justCopied NOTIFY stateChanged)
    Q_PROPERTY(QStringList logFiles READ logFiles NOTIFY stateChanged)
    Q_PROPERTY(std::optional<QString> errorText READ errorText NOTIFY stateChanged)

public:
    // Reads one file; runs off the main thread.
    using Reader = std::function<LogFileContents(const QString &path, LogFileReader::Extent extent)>;

    static constexpr std::chrono::milliseconds kSearchDebounce{200};
    static constexpr std::chrono::milliseconds kCopiedConfirmation{1200};

    // Without `overrideFile` the shared logger's file sink's current file is shown.
    LogViewerModel(std::optional<QString> overrideFile, Clock &clock, Reader reader, QObject *parent = nullptr);
    ~LogViewerModel() override;

    // The reader the viewer uses unless given another: LogFileReader's defaults.
    static LogFileContents readWithDefaults(const QString &path, LogFileReader::Extent extent);

    // Lists the sink's files, then reads the shown file, both in the background.
    void reload();
    void loadWholeLog();
    // Runs the filter once the debounce time has passed without a new change.
    void startDebounce();
    // Deletes the sink's log files in the background, then reloads.
    void deleteLogs();
    // The shown lines as one text, oldest first; sets justCopied for a moment.
    QString copyFilteredLines();

    void setSearchText(const QString &text);
    void setShowError(bool show);
    void setShowInfo(bool show);
    void setShowDebug(bool show);
    // A new colouring of the same lines: the views redraw them.
    void bumpFilterVersion();

    // The file shown: the override, else the file sink's first log file as last listed.
    std::optional<QString> shownFile() const;
    // The sink's files as last listed, newest first.
    const QStringList &logFiles() const { return m_logFiles; }
    const QList<LogLine> &rawLines() const { return m_rawLines; }
    const QList<LogLine> &filteredLines() const { return m_filteredLines; }
    qint64 filterVersion() const { return m_filterVersion; }
    qint64 loadGeneration() const { return m_loadGeneration; }
    bool isLoading() const { return m_isLoading; }
    bool isTail() const { return m_isTail; }
    bool wantsWholeLog() const { return m_wantsWholeLog; }
    qint64 totalLines() const { return m_totalLines; }
    const QString &searchText() const { return m_searchText; }
    bool showError() const { return m_showError; }
    bool showInfo() const { return m_showInfo; }
    bool showDebug() const { return m_showDebug; }
    bool justCopied() const { return m_justCopied; }
    bool autoTail() const { return m_autoTail; }
    // Why the last read, filter pass or delete failed; cleared by the next success.
    const std::optional<QString> &errorText() const { return m_errorText; }

Q_SIGNALS:
    // Any of the state above changed.
    void stateChanged();

private:
    QCoro::Task<> load(std::optional<QString> overrideFile, LogFileReader::Extent extent, qint64 generation,
                       CancelToken token);
    QCoro::Task<> filterLines(QList<LogLine> lines, bool showError, bool showInfo, bool showDebug, QString query,
                              qint64 generation, CancelToken token);
    QCoro::Task<> debounceSearch(CancelToken token);
    QCoro::Task<> resetCopied(CancelToken token);
    QCoro::Task<> clearAndReload(CancelToken token);
    void startFilter();
    void setLevelShown(bool &shown, bool show);
    void failed(const QString &what, const std::exception_ptr &error);
    void changed();

    Clock &m_clock;
    Reader m_reader;
    std::optional<QString> m_overrideFile;

    QStringList m_logFiles;
    QList<LogLine> m_rawLines;
    QList<LogLine> m_filteredLines;
    qint64 m_filterVersion = 0;
    bool m_isLoading = false;
    bool m_isTail = false;
    bool m_wantsWholeLog = false;
    qint64 m_totalLines = 0;
    qint64 m_loadGeneration = 0;
    qint64 m_filterGeneration = 0;
    QString m_searchText;
    bool m_showError = true;
    bool m_showInfo = true;
    bool m_showDebug = true;
    bool m_autoTail = true;
    bool m_justCopied = false;
    std::optional<QString> m_errorText;

    // Last: cancelled first when the model goes, before the state they touch.
    // Reads and filter passes are not cancelled by newer ones: each runs to
    // its end and its generation decides whether it is applied.
    std::list<AsyncTask> m_readTasks;
    std::list<AsyncTask> m_filterTasks;
    AsyncTask m_debounceTask;
    AsyncTask m_copyTask;
    AsyncTask m_deleteTask;
};

} // namespace quil
