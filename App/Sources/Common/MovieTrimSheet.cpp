/*
 * Runs one trim from first show to hand-over. The first show starts m_loadTask, which loads the
 * movie paused; the trim view's Save calls save(), which asks the station for a destination and
 * starts runSave() in m_saveTask. m_exporting ties the steps together: it blocks a second save,
 * disables the trim view and shows the progress row. Both tasks work on the sheet's own player or
 * widgets, so the destructor cancels them before it takes anything down.
 */
#include "Common/MovieTrimSheet.h"

#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/QuilTrimView.h>
#include <QuilVideoPlayerKit/TrimError.h>
#include <QuilVideoPlayerKit/TrimExporter.h>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace quil {

namespace {

// Takes everything by value: the coroutine frame then holds its own copies while the load is
// suspended, independent of the caller's temporaries.
QCoro::Task<> loadPaused(QuilPlayerController *player, QUrl url, CancelToken token)
{
    co_await player->load(std::move(url), QuilPlayerController::Autoplay::Off);
    token.throwIfCancelled();
}

} // namespace

// m_player is declared before m_trimView, so the player already exists when the view receives its
// pointer. Keep that order in the header.
MovieTrimSheet::MovieTrimSheet(QUrl sourceURL, Actions actions, MoviePlayer::AudioOutput audio, QWidget *parent)
    : QDialog(parent)
    , m_sourceURL(std::move(sourceURL))
    , m_actions(std::move(actions))
    , m_player(std::make_unique<QuilPlayerController>(audio))
    , m_trimView(new QuilTrimView(
          m_player.get(), [this](double start, double end) { save(start, end); },
          [this] {
              if (m_actions.cancelled)
                  m_actions.cancelled();
          },
          this))
    , m_progressRow(new QWidget(this))
    , m_errorLabel(new QLabel(this))
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_trimView->setObjectName(QStringLiteral("trimSheetTrimView"));

    auto *progress = new QProgressBar(m_progressRow);
    progress->setRange(0, 0); // indeterminate
    progress->setTextVisible(false);
    auto *progressLabel = new QLabel(QStringLiteral("Saving trimmed movie…"), m_progressRow);
    progressLabel->setObjectName(QStringLiteral("trimSheetProgressLabel"));
    auto *progressLayout = new QVBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 12);
    progressLayout->addWidget(progress, 0, Qt::AlignHCenter);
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
    // The view takes all spare height; the two rows below are hidden at first and use no space
    // until shown.
    layout->addWidget(m_trimView, 1);
    layout->addWidget(m_progressRow, 0, Qt::AlignHCenter);
    layout->addWidget(m_errorLabel, 0, Qt::AlignHCenter);
}

MovieTrimSheet::~MovieTrimSheet()
{
    // The flows use the view and the player; the view uses the player.
    m_saveTask.cancel();
    m_loadTask.cancel();
    // Deleted by hand because ~QWidget deletes children only after the members are gone, when
    // m_player would already be destroyed under the view.
    delete m_trimView;
    m_trimView = nullptr;
}

void MovieTrimSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be hidden and shown again; the movie is loaded the first time only.
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_loadTask.start([player = m_player.get(), url = m_sourceURL](CancelToken token) {
        return loadPaused(player, url, std::move(token));
    });
}

void MovieTrimSheet::save(double startSeconds, double endSeconds)
{
    if (m_exporting)
        return;
    // Set before the station is asked, so another save arriving while that callback runs stops at
    // the check above. An unset callback counts as no destination.
    setExporting(true);
    const std::optional<QUrl> destination = m_actions.destination ? m_actions.destination() : std::nullopt;
    if (!destination) {
        setExporting(false);
        return;
    }
    m_saveTask.start([this, url = *destination, startSeconds, endSeconds](CancelToken token) {
        return runSave(url, startSeconds, endSeconds, std::move(token));
    });
}

QCoro::Task<> MovieTrimSheet::runSave(QUrl destination, double startSeconds, double endSeconds, CancelToken token)
{
    std::optional<QString> failure;
    try {
        co_await TrimExporter::exportMovie(m_sourceURL, destination, startSeconds, endSeconds);
    } catch (const TrimError &error) {
        failure = error.text();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // Checked after success and failure alike, before any member is touched: once the destructor
    // has cancelled this task, the sheet may no longer exist. That is why the catch blocks only
    // note the reason.
    token.throwIfCancelled();
    if (failure) {
        setExportError(QStringLiteral("Trim failed: ") + *failure);
        setExporting(false);
        co_return;
    }
    m_player->unload();
    setExporting(false);
    // Last: the station may close this sheet when it takes the cut.
    if (m_actions.saved)
        m_actions.saved(destination);
}

void MovieTrimSheet::setExporting(bool exporting)
{
    if (m_exporting == exporting)
        return;
    // Stored before the signal goes out, so a listener that reads isExporting() gets the new
    // value.
    m_exporting = exporting;
    m_trimView->setEnabled(!exporting);
    m_progressRow->setVisible(exporting);
    Q_EMIT exportingChanged();
}

void MovieTrimSheet::setExportError(const QString &error)
{
    m_errorLabel->setText(error);
    m_errorLabel->show();
    // A repeated identical error still shows the label, but emits no change signal.
    if (m_exportError == error)
        return;
    m_exportError = error;
    Q_EMIT exportErrorChanged();
}

} // namespace quil
