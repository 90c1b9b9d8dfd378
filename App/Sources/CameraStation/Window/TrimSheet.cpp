#include "CameraStation/Window/TrimSheet.h"

#include "Jobs/RecordingJobs.h"
#include "Common/AppPrefs.h"

#include <QuilPlatform/PlatformError.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/QuilTrimView.h>
#include <QuilVideoPlayerKit/TrimError.h>
#include <QuilVideoPlayerKit/TrimExporter.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quil {

namespace {

QCoro::Task<> loadPaused(QuilPlayerController *player, QUrl url, CancelToken token)
{
    co_await player->load(std::move(url), QuilPlayerController::Autoplay::Off);
    token.throwIfCancelled();
}

} // namespace

TrimSheet::TrimSheet(RecordingJobs &jobs, QUuid jobID, QUrl sourceURL, QWidget *parent,
                     MoviePlayer::AudioOutput audio)
    : QDialog(parent)
    , m_jobs(jobs)
    , m_jobID(jobID)
    , m_sourceURL(std::move(sourceURL))
    , m_player(std::make_unique<QuilPlayerController>(audio))
    , m_trimView(new QuilTrimView(
          m_player.get(), [this](double start, double end) { save(start, end); }, [this] { keepWhole(); }, this))
    , m_progress(new QProgressBar(this))
    , m_progressRow(new QWidget(this))
    , m_errorLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("trimSheet"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_trimView->setObjectName(QStringLiteral("trimSheetTrimView"));

    m_progress->setRange(0, 0); // indeterminate
    m_progress->setTextVisible(false);
    auto *progressLabel = new QLabel(QStringLiteral("Saving trimmed movie…"), m_progressRow);
    progressLabel->setObjectName(QStringLiteral("trimSheetProgressLabel"));
    auto *progressLayout = new QVBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 12);
    progressLayout->addWidget(m_progress, 0, Qt::AlignHCenter);
    progressLayout->addWidget(progressLabel, 0, Qt::AlignHCenter);
    m_progressRow->setObjectName(QStringLiteral("trimSheetProgress"));
    m_progressRow->hide();

    m_errorLabel->setObjectName(QStringLiteral("trimSheetError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: red; margin-bottom: 12px;"));
    m_errorLabel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_trimView, 1);
    layout->addWidget(m_progressRow, 0, Qt::AlignHCenter);
    layout->addWidget(m_errorLabel, 0, Qt::AlignHCenter);
}

TrimSheet::~TrimSheet()
{
    // The flows use the view and the player; the view uses the player.
    m_saveTask.cancel();
    m_loadTask.cancel();
    delete m_trimView;
    m_trimView = nullptr;
}

QString TrimSheet::trimmedPath(const QString &folder, const QUrl &source)
{
    return QDir(folder).filePath(QStringLiteral("trimmed_") + QFileInfo(source.toLocalFile()).fileName());
}

void TrimSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_loadTask.start([player = m_player.get(), url = m_sourceURL](CancelToken token) {
        return loadPaused(player, url, std::move(token));
    });
}

void TrimSheet::save(double startSeconds, double endSeconds)
{
    if (m_exporting)
        return;
    setExporting(true);
    m_saveTask.start([this, startSeconds, endSeconds](CancelToken token) {
        return runSave(startSeconds, endSeconds, std::move(token));
    });
}

QCoro::Task<> TrimSheet::runSave(double startSeconds, double endSeconds, CancelToken token)
{
    const QString folder = AppPrefs::appSubfolder(QString::fromLatin1(AppPrefs::kTrimmedFolderName));
    const QUrl output = QUrl::fromLocalFile(trimmedPath(folder, m_sourceURL));
    std::optional<QString> failure;
    try {
        co_await TrimExporter::exportMovie(m_sourceURL, output, startSeconds, endSeconds);
    } catch (const TrimError &error) {
        failure = error.text();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    token.throwIfCancelled();
    if (failure) {
        setExportError(QStringLiteral("Trim failed: ") + *failure);
        setExporting(false);
        co_return;
    }
    m_player->unload();
    handBack(output);
    setExporting(false);
}

void TrimSheet::keepWhole()
{
    handBack(m_sourceURL);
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

void TrimSheet::setExporting(bool exporting)
{
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    m_trimView->setEnabled(!exporting);
    m_progressRow->setVisible(exporting);
    Q_EMIT exportingChanged();
}

void TrimSheet::setExportError(const QString &error)
{
    m_errorLabel->setText(error);
    m_errorLabel->show();
    if (m_exportError == error)
        return;
    m_exportError = error;
    Q_EMIT exportErrorChanged();
}

} // namespace quil
