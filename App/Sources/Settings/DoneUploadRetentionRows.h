#pragma once

#include "Jobs/RetentionSweeps.h"

#include <QuilPlatform/AsyncTask.h>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;

namespace quil {

class RQ7UploadStation;
class UserDefaults;

// How long uploaded files stay in doneUpload, and "Delete uploaded now…",
// which measures doneUpload off the main thread, asks, and empties it off the
// main thread. The folder is read afresh at each press. A deletion outlives
// the rows: its log line and the doneUpload reload follow even when the tab
// closed meanwhile. Main thread.
class DoneUploadRetentionRows : public QWidget {
    Q_OBJECT

public:
    DoneUploadRetentionRows(UserDefaults &defaults, RQ7UploadStation &station, QWidget *parent = nullptr);

    // "Delete uploaded items?" without totals, else "Delete 1,234 uploaded files (2.1 MB) from doneUpload?".
    static QString confirmationTitle(const std::optional<RetentionSweeps::Measure> &totals);
    // The log line of a finished deletion.
    static QString outcomeLine(const RetentionSweeps::Outcome &outcome, const QString &folder);
    static QString explanation(int cutoffMinutes);

    QPushButton *deleteNowButton() const { return m_deleteNow; }
    // The confirmation while it is shown.
    QMessageBox *confirmation() const { return m_confirmation; }
    bool isDeleting() const { return m_deleting; }

Q_SIGNALS:
    void deletionFinished();

private:
    QString doneFolder() const;
    void measure();
    void ask(const RetentionSweeps::Measure &totals);
    void deleteAll();
    QCoro::Task<> measureFlow(QString folder, CancelToken token);
    // Not owned by the rows: it reports the deletion whether or not they still exist.
    static QCoro::Task<> deleteFlow(QString folder, WorkingFolderSweep::Context context,
                                    QPointer<RQ7UploadStation> station, QPointer<DoneUploadRetentionRows> rows);
    void deletionDone();

    UserDefaults &m_defaults;
    RQ7UploadStation &m_station;
    QPushButton *m_deleteNow;
    QPointer<QMessageBox> m_confirmation;
    bool m_deleting = false;
    AsyncTask m_measureTask;
};

} // namespace quil
