#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <QuilPlatform/Clock.h>

#include <optional>

#include "QuilUIKit/LogLine.h"
#include "QuilUIKit/LogViewerModel.h"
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
// a debounced filter, copy, share, reload and delete. A thin widget over its
// LogViewerModel, which holds the state and does the reading off the main
// thread. Reads when it comes on screen and when asked, never by itself.
// Main thread.
class LogViewerView : public QWidget {
    Q_OBJECT

public:
    using Reader = LogViewerModel::Reader;

    static constexpr std::chrono::milliseconds kSearchDebounce = LogViewerModel::kSearchDebounce;
    static constexpr std::chrono::milliseconds kCopiedConfirmation = LogViewerModel::kCopiedConfirmation;

    // Without `overrideFile` the shared logger's file sink's current file is shown.
    explicit LogViewerView(std::optional<QString> overrideFile = std::nullopt, QWidget *parent = nullptr);
    LogViewerView(std::optional<QString> overrideFile, Clock &clock, Reader reader, QWidget *parent = nullptr);
    ~LogViewerView() override;

    LogViewerModel &model() { return *m_model; }
    const LogViewerModel &model() const { return *m_model; }

    void setLogViewerStyle(const LogViewerStyle &style);
    const LogViewerStyle &logViewerStyle() const { return m_style; }

    std::optional<QString> shownFile() const { return m_model->shownFile(); }

    void reload() { m_model->reload(); }
    void loadWholeLog() { m_model->loadWholeLog(); }
    void copyFilteredLines();
    // Asks for confirmation first; deleteLogs() runs once confirmed.
    void confirmDelete();
    void deleteLogs() { m_model->deleteLogs(); }
    void shareLogFiles();

    void setSearchText(const QString &text);
    void setShowError(bool show) { m_model->setShowError(show); }
    void setShowInfo(bool show) { m_model->setShowInfo(show); }
    void setShowDebug(bool show) { m_model->setShowDebug(show); }

    const QList<LogLine> &rawLines() const { return m_model->rawLines(); }
    const QList<LogLine> &filteredLines() const { return m_model->filteredLines(); }
    qint64 filterVersion() const { return m_model->filterVersion(); }
    qint64 loadGeneration() const { return m_model->loadGeneration(); }
    bool isLoading() const { return m_model->isLoading(); }
    bool isTail() const { return m_model->isTail(); }
    bool wantsWholeLog() const { return m_model->wantsWholeLog(); }
    qint64 totalLines() const { return m_model->totalLines(); }
    const QString &searchText() const { return m_model->searchText(); }
    bool justCopied() const { return m_model->justCopied(); }
    bool autoTail() const { return m_model->autoTail(); }

Q_SIGNALS:
    // The view's state changed (a read or filter pass applied, a toggle, ...).
    void stateChanged();
    // "Done" was chosen; the window holding the view closes.
    void dismissed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void applyStyle();

    LogViewerModel *m_model; // a child: destroyed with the view, its flows cancelled first
    LogViewerStyle m_style;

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
    QWidget *m_errorState;
    QLabel *m_errorText;
    QWidget *m_loadingBadge;
};

} // namespace quil
