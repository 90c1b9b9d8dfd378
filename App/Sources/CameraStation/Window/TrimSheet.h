#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/MoviePlayer.h>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;

namespace quil {

class QuilPlayerController;
class QuilTrimView;
class RecordingJobs;

// The sheet in which the operator trims one take that waits for its trim:
// plays it, saves the chosen range as "trimmed_" + the take's file name in the
// "Trimmed" folder, or keeps it whole. Either way it hands the movie back to
// the job it was opened for, by that job's id, and only while that job still
// waits for its trim; a movie never goes to another job. It closes when the
// job stops waiting (its presenter sees to that). Main thread; the job manager
// outlives the sheet.
class TrimSheet : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool exporting READ isExporting NOTIFY exportingChanged)
    Q_PROPERTY(std::optional<QString> exportError READ exportError NOTIFY exportErrorChanged)
public:
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 460;

    TrimSheet(RecordingJobs &jobs, QUuid jobID, QUrl sourceURL, QWidget *parent = nullptr,
              MoviePlayer::AudioOutput audio = MoviePlayer::AudioOutput::System);
    ~TrimSheet() override;

    QUuid jobID() const { return m_jobID; }
    QUrl sourceURL() const { return m_sourceURL; }
    QuilPlayerController *player() const { return m_player.get(); }
    QuilTrimView *trimView() const { return m_trimView; }
    bool isExporting() const { return m_exporting; }
    std::optional<QString> exportError() const { return m_exportError; }

    // Where a trim of `source` is written: "trimmed_" + its file name, extension kept.
    static QString trimmedPath(const QString &folder, const QUrl &source);

    // The trim view's Save: exports [start, end] and hands the result back.
    void save(double startSeconds, double endSeconds);
    // The trim view's Cancel: the job goes on with its untrimmed take.
    void keepWhole();

Q_SIGNALS:
    void exportingChanged();
    void exportErrorChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runSave(double startSeconds, double endSeconds, CancelToken token);
    // Hands `movie` to the job when it still waits for its trim; answers whether it did.
    bool handBack(const QUrl &movie);
    void setExporting(bool exporting);
    void setExportError(const QString &error);

    RecordingJobs &m_jobs;
    QUuid m_jobID;
    QUrl m_sourceURL;
    std::unique_ptr<QuilPlayerController> m_player;
    QuilTrimView *m_trimView;
    QProgressBar *m_progress;
    QWidget *m_progressRow;
    QLabel *m_errorLabel;
    bool m_exporting = false;
    std::optional<QString> m_exportError;
    bool m_loadStarted = false;
    AsyncTask m_loadTask;
    AsyncTask m_saveTask;
};

} // namespace quil
