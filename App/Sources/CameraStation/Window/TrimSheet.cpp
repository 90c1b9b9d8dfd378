#include "CameraStation/Window/TrimSheet.h"

#include "Jobs/RecordingJobs.h"
#include "Common/AppPrefs.h"

#include <QDir>
#include <QFileInfo>

namespace quil {

TrimSheet::TrimSheet(RecordingJobs &jobs, QUuid jobID, QUrl sourceURL, QWidget *parent,
                     MoviePlayer::AudioOutput audio)
    : MovieTrimSheet(
          sourceURL,
          Actions{
              .destination =
                  [sourceURL]() -> std::optional<QUrl> {
                      const QString folder = AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kTrimmedFolderName));
                      return QUrl::fromLocalFile(trimmedPath(folder, sourceURL));
                  },
              .saved = [this](const QUrl &cut) { handBack(cut); },
              // The take goes on untrimmed.
              .cancelled = [this] { handBack(this->sourceURL()); },
          },
          audio, parent)
    , m_jobs(jobs)
    , m_jobID(jobID)
{
    setObjectName(QStringLiteral("trimSheet"));
}

QString TrimSheet::trimmedPath(const QString &folder, const QUrl &source)
{
    return QDir(folder).filePath(QStringLiteral("trimmed_") + QFileInfo(source.toLocalFile()).fileName());
}

bool TrimSheet::handBack(const QUrl &movie)
{
    // By the id the sheet was opened for: another take may be waiting by now,
    // and it must never get this one's movie.
    for (const RecordingJob &job : m_jobs.snapshot().waiting) {
        if (job.id == m_jobID && job.state == RecordingJob::State::AwaitingTrim) {
            m_jobs.finishTrim(m_jobID, movie);
            return true;
        }
    }
    return false;
}

} // namespace quil
