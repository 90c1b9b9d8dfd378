#pragma once

#include "CameraStation/Window/TrimItem.h"

#include <QuilPlatform/MoviePlayer.h>

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

class QWidget;

namespace quil {

class RecordingJobs;
class TrimSheet;

// Keeps a trim sheet up on the station window while the job manager has a
// take waiting for its trim: opens it for the first such job, replaces it when
// another take comes first, closes it when none waits. When the operator
// dismisses the sheet (Escape, the window's close), `onDismissed` gets that
// sheet's job id so the window hands exactly that job back untrimmed; the
// presenter then never reopens a sheet for it. Main thread; the job manager
// and the window outlive the presenter.
class TrimSheetPresenter : public QObject {
    Q_OBJECT
public:
    TrimSheetPresenter(RecordingJobs &jobs, QWidget *window, std::function<void(QUuid jobID)> onDismissed,
                       QObject *parent = nullptr, MoviePlayer::AudioOutput audio = MoviePlayer::AudioOutput::System);
    ~TrimSheetPresenter() override;

    std::optional<TrimItem> item() const { return m_item; }
    TrimSheet *sheet() const { return m_sheet; }

    // The item for a snapshot's first take waiting for its trim.
    static std::optional<TrimItem> itemFor(const RecordingJobs &jobs);

Q_SIGNALS:
    // A sheet is about to show: the window comes back at full size for it.
    void trimDue();
    void sheetChanged();

private:
    void update();
    void closeSheet();
    void dismissed(TrimSheet *sheet);

    RecordingJobs &m_jobs;
    QPointer<QWidget> m_window;
    std::function<void(QUuid)> m_onDismissed;
    MoviePlayer::AudioOutput m_audio;
    std::optional<TrimItem> m_item;
    QPointer<TrimSheet> m_sheet;
    QSet<QUuid> m_handedBack; // dismissed by the operator; their hand-back may not have reached the queue yet
};

} // namespace quil
