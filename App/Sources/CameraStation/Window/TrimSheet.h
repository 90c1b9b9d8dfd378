#pragma once

#include "Common/MovieTrimSheet.h"

#include <QUuid>

namespace quil {

class RecordingJobs;

// The trim sheet for one take that waits for its trim: saves the chosen range
// as "trimmed_" + the take's file name in the "Trimmed" folder, or keeps it
// whole. Either way it hands the movie back to the job it was opened for, by
// that job's id, and only while that job still waits for its trim; a movie
// never goes to another job. It closes when the job stops waiting (its
// presenter sees to that). Main thread; the job manager outlives the sheet.
class TrimSheet : public MovieTrimSheet {
    Q_OBJECT
public:
    TrimSheet(RecordingJobs &jobs, QUuid jobID, QUrl sourceURL, QWidget *parent = nullptr,
              MoviePlayer::AudioOutput audio = MoviePlayer::AudioOutput::System);

    QUuid jobID() const { return m_jobID; }

    // Where a trim of `source` is written: "trimmed_" + its file name, extension kept.
    static QString trimmedPath(const QString &folder, const QUrl &source);

private:
    // Hands `movie` to the job when it still waits for its trim; answers whether it did.
    bool handBack(const QUrl &movie);

    RecordingJobs &m_jobs;
    QUuid m_jobID;
};

} // namespace quil
