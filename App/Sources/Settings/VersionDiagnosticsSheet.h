#pragma once

#include "Settings/SupportDiagnostics.h"

#include <QuilPlatform/AsyncTask.h>

#include <QDialog>
#include <QPointer>

#include <chrono>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace quil {

class Clock;
class LogViewerSheet;
class UserDefaults;

// The window-modal "Support Diagnostics" sheet the version footer opens: on a
// dark panel the build's summary line, the support table, the build and
// signing details and the host, all selectable; "View Log…", "Copy" and
// "Close". The facts are read when the sheet is made, the slow ones (folders,
// host) off the main thread. 30 seconds after it is shown it closes by itself,
// unless the log viewer is open then. Main thread.
class VersionDiagnosticsSheet : public QDialog {
    Q_OBJECT
public:
    using Rows = SupportDiagnostics::Rows;

    static constexpr std::chrono::seconds kSelfCloseDelay{30};

    VersionDiagnosticsSheet(QString modeName, Rows extraRows, UserDefaults &defaults, Clock &clock,
                            QWidget *parent = nullptr);
    ~VersionDiagnosticsSheet() override;

    const SupportDiagnostics &facts() const { return m_facts; }
    // Whether the folders and the host have been read.
    bool isComplete() const { return m_facts.isComplete(); }
    QString text() const { return m_facts.text(); }

    // Puts text() on the clipboard.
    void copyText();
    void showLogViewer();
    bool isLogViewerShown() const { return !m_logViewer.isNull(); }

Q_SIGNALS:
    // The slow facts arrived and the sheet shows them.
    void completed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> readSlowFacts(CancelToken token);
    QCoro::Task<> closeLater(CancelToken token);
    void fillGrid(QGridLayout *grid, const Rows &rows, int &row);
    void refresh();
    void fitTable();

    QString m_modeName;
    Clock &m_clock;
    SupportDiagnostics m_facts;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_table = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPointer<LogViewerSheet> m_logViewer;
    AsyncTask m_slowFacts;
    AsyncTask m_selfClose;
};

} // namespace quil
