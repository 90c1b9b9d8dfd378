/*
 * Matches the sheet on screen to the job queue each time the queue's snapshot changes. update()
 * works out which take is due, leaves a fitting sheet alone, and otherwise closes the old one and
 * opens the next. A sheet ends in one of two ways: closeSheet() when the queue has moved on, or
 * dismissed() when the operator rejects it, which also reports the job id. m_handedBack links the
 * two, keeping a dismissed take from getting a new sheet while it is still listed.
 */
#include "CameraStation/Window/TrimSheetPresenter.h"

#include "Jobs/RecordingJobs.h"
#include "CameraStation/Window/TrimSheet.h"

#include <QuilUIKit/SheetPlacement.h>

#include <algorithm>

namespace quil {

TrimSheetPresenter::TrimSheetPresenter(RecordingJobs &jobs, QWidget *window, std::function<void(QUuid)> onDismissed,
                                       QObject *parent, MoviePlayer::AudioOutput audio)
    : QObject(parent), m_jobs(jobs), m_window(window), m_onDismissed(std::move(onDismissed)), m_audio(audio)
{
    connect(&jobs, &RecordingJobs::snapshotChanged, this, &TrimSheetPresenter::update);
    // Covers a take that was already waiting before the connection was made.
    update();
}

TrimSheetPresenter::~TrimSheetPresenter()
{
    closeSheet();
}

std::optional<TrimItem> TrimSheetPresenter::itemFor(const RecordingJobs &jobs)
{
    const std::optional<RecordingJob> job = jobs.snapshot().jobAwaitingTrim();
    if (!job)
        return std::nullopt;
    return TrimItem{job->id, job->rawURL};
}

void TrimSheetPresenter::update()
{
    std::optional<TrimItem> next = itemFor(m_jobs);
    if (next && m_handedBack.contains(next->jobID)) {
        // Still listed until the hand-back reaches the queue; the next waiting
        // take gets its sheet once this one has left.
        next.reset();
    }
    // Forget hand-backs the queue has taken.
    for (auto it = m_handedBack.begin(); it != m_handedBack.end();) {
        const auto &waiting = m_jobs.snapshot().waiting;
        const bool stillWaiting = std::any_of(waiting.begin(), waiting.end(), [&](const RecordingJob &job) {
            return job.id == *it && job.state == RecordingJob::State::AwaitingTrim;
        });
        it = stillWaiting ? std::next(it) : m_handedBack.erase(it);
    }
    // Snapshots also change for other reasons; an unchanged take keeps its sheet and the range
    // being chosen in it.
    if (next && m_item && next->sameSheet(*m_item) && next->jobID == m_item->jobID && m_sheet)
        return;
    closeSheet();
    m_item = next;
    if (!next) {
        Q_EMIT sheetChanged();
        return;
    }
    Q_EMIT trimDue();
    auto *sheet = new TrimSheet(m_jobs, next->jobID, next->url, m_window, m_audio);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    connect(sheet, &QDialog::rejected, this, [this, sheet] { dismissed(sheet); });
    SheetPlacement::followWindow(sheet);
    sheet->open();
    Q_EMIT sheetChanged();
}

void TrimSheetPresenter::closeSheet()
{
    if (!m_sheet)
        return;
    TrimSheet *sheet = m_sheet;
    // Cleared before the close, so code that runs during it finds no current sheet.
    m_sheet = nullptr;
    // Closed because the job left its wait, not by the operator: no hand-back.
    sheet->disconnect(this);
    sheet->close();
    sheet->deleteLater();
}

void TrimSheetPresenter::dismissed(TrimSheet *sheet)
{
    if (sheet != m_sheet)
        return;
    const QUuid jobID = sheet->jobID();
    m_sheet = nullptr;
    m_item.reset();
    // Recorded before m_onDismissed runs: that call may change the queue and lead straight back
    // into update(), which would otherwise open the sheet again.
    m_handedBack.insert(jobID);
    sheet->deleteLater();
    Q_EMIT sheetChanged();
    if (m_onDismissed)
        m_onDismissed(jobID);
}

} // namespace quil
