#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <functional>
#include <list>
#include <optional>

#include "QuilUIKit/LogFileContents.h"
#include "QuilUIKit/LogFileReader.h"
#include "QuilUIKit/LogLine.h"
#include "QuilUIKit/LogViewerStyle.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace quil {

class MacLogTextView;

// The screen on which staff read the application's own log: the newest part
// of the current log file (or the whole file on request) with level toggles,
// a debounced filter, copy, share, reload and delete. Reads and filters run
// off the main thread; a result is applied only while its generation is still
// the newest, so an overtaken read never overwrites a newer one. Reads when it
// comes on screen and when asked, never by itself. Main thread.
class LogViewerView : public QWidget {
    Q_OBJECT

public:
    // Reads one file; runs off the main thread.
    using Reader = std::function<LogFileContents(const QString &path, LogFileReader::Extent extent)>;

    static constexpr std::chrono::milliseconds kSearchDebounce{200};
    static constexpr std::chrono::milliseconds kCopiedConfirmation{1200};

    // Without `overrideFile` the shared logger's file sink's current file is shown.
    explicit LogViewerView(std::optional<QString> overrideFile = std::nullopt, QWidget *parent = nullptr);
    LogViewerView(std::optional<QString> overrideFile, Clock &clock, Reader reader, QWidget *parent = nullptr);
    ~LogViewerView() override;

    void setLogViewerStyle(const LogViewerStyle &style);
    const LogViewerStyle &logViewerStyle() const { return m_style; }

    // The file shown: the override, else the file sink's first log file.
    std::optional<QString> shownFile() const;

    void reload();
    void loadWholeLog();
    void copyFilteredLines();
    // Asks for confirmation first; deleteLogs() runs once confirmed.
    void confirmDelete();
    void deleteLogs();
    void shareLogFiles();

    void setSearchText(const QString &text);
    void setShowError(bool show);
    void setShowInfo(bool show);
    void setShowDebug(bool show);

    const QList<LogLine> &rawLines() const { return m_rawLines; }
    const QList<LogLine> &filteredLines() const { return m_filteredLines; }
    qint64 filterVersion() const { return m_filterVersion; }
    qint64 loadGeneration() const { return m_loadGeneration; }
    bool isLoading() const { return m_isLoading; }
    bool isTail() const { return m_isTail; }
    bool wantsWholeLog() const { return m_wantsWholeLog; }
    qint64 totalLines() const { return m_totalLines; }
    const QString &searchText() const { return m_searchText; }
    bool justCopied() const { return m_justCopied; }
    bool autoTail() const { return m_autoTail; }

Q_SIGNALS:
    // The view's state changed (a read or filter pass applied, a toggle, ...).
    void stateChanged();
    // "Done" was chosen; the window holding the view closes.
    void dismissed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> readFile(QString path, LogFileReader::Extent extent, qint64 generation, CancelToken token);
    QCoro::Task<> filterLines(QList<LogLine> lines, bool showError, bool showInfo, bool showDebug, QString query,
                              qint64 generation, CancelToken token);
    QCoro::Task<> debounceSearch(CancelToken token);
    QCoro::Task<> resetCopied(CancelToken token);
    QCoro::Task<> clearAndReload(CancelToken token);
    void startFilter();
    void setLoading(bool loading);
    void refresh();
    void applyStyle();
    QStringList sinkLogFiles() const;

    Clock &m_clock;
    Reader m_reader;
    std::optional<QString> m_overrideFile;
    LogViewerStyle m_style;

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

    QToolButton *m_copyButton;
    QToolButton *m_shareButton;
    QToolButton *m_reloadButton;
    QToolButton *m_deleteButton;
    QPushButton *m_doneButton;
    QLineEdit *m_filterField;
    QToolButton *m_errorToggle;
    QToolButton *m_infoToggle;
    QToolButton *m_debugToggle;
    QLabel *m_countLabel;
    QWidget *m_tailRow;
    QLabel *m_tailLabel;
    QPushButton *m_loadWholeButton;
    QStackedWidget *m_lineArea;
    MacLogTextView *m_textView;
    QWidget *m_emptyState;
    QWidget *m_loadingBadge;

    // Last: cancelled first when the view goes, before the state they touch.
    // Reads and filter passes are not cancelled by newer ones: each runs to
    // its end and its generation decides whether it is applied.
    std::list<AsyncTask> m_readTasks;
    std::list<AsyncTask> m_filterTasks;
    AsyncTask m_debounceTask;
    AsyncTask m_copyTask;
    AsyncTask m_deleteTask;
};

} // namespace quil
