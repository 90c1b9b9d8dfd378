#include "SalesStation/SalesTrimSheet.h"

#include "SalesStation/SalesStationModel.h"

#include <QuilVideoPlayerKit/QuilPlayerController.h>
#include <QuilVideoPlayerKit/QuilTrimView.h>
#include <QuilVideoPlayerKit/TrimError.h>
#include <QuilVideoPlayerKit/TrimExporter.h>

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

SalesTrimSheet::SalesTrimSheet(SalesStationModel &model, QUrl sourceURL, MoviePlayer::AudioOutput audio,
                               QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_sourceURL(std::move(sourceURL))
    , m_player(std::make_unique<QuilPlayerController>(audio))
    , m_trimView(new QuilTrimView(
          m_player.get(), [this](double start, double end) { save(start, end); },
          [this] { m_model.trimCancelled(); }, this))
    , m_progressRow(new QWidget(this))
    , m_errorLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("salesTrimSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Trim Movie"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_trimView->setObjectName(QStringLiteral("salesTrimView"));

    auto *progress = new QProgressBar(m_progressRow);
    progress->setRange(0, 0); // indeterminate
    progress->setTextVisible(false);
    auto *progressLayout = new QVBoxLayout(m_progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 12);
    progressLayout->addWidget(progress, 0, Qt::AlignHCenter);
    progressLayout->addWidget(new QLabel(QStringLiteral("Saving trimmed movie…"), m_progressRow), 0, Qt::AlignHCenter);
    m_progressRow->setObjectName(QStringLiteral("salesTrimProgress"));
    m_progressRow->hide();

    m_errorLabel->setObjectName(QStringLiteral("salesTrimError"));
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

SalesTrimSheet::~SalesTrimSheet()
{
    // The flows use the view and the player; the view uses the player.
    m_saveTask.cancel();
    m_loadTask.cancel();
    delete m_trimView;
    m_trimView = nullptr;
}

void SalesTrimSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_loadStarted)
        return;
    m_loadStarted = true;
    m_loadTask.start([player = m_player.get(), url = m_sourceURL](CancelToken token) {
        return loadPaused(player, url, std::move(token));
    });
}

void SalesTrimSheet::save(double startSeconds, double endSeconds)
{
    if (m_exporting)
        return;
    setExporting(true);
    // The copy is named after the movie being bought, whatever the source's name.
    const std::optional<QString> destination = m_model.trimmedCopyURL();
    if (!destination) {
        setExporting(false);
        return;
    }
    m_saveTask.start([this, url = QUrl::fromLocalFile(*destination), startSeconds, endSeconds](CancelToken token) {
        return runSave(url, startSeconds, endSeconds, std::move(token));
    });
}

QCoro::Task<> SalesTrimSheet::runSave(QUrl destination, double startSeconds, double endSeconds, CancelToken token)
{
    std::optional<QString> failure;
    try {
        co_await TrimExporter::exportMovie(m_sourceURL, destination, startSeconds, endSeconds);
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
    setExporting(false);
    // Last: the model closes this sheet when it takes the copy.
    m_model.trimFinished(destination.toLocalFile());
}

void SalesTrimSheet::setExporting(bool exporting)
{
    if (m_exporting == exporting)
        return;
    m_exporting = exporting;
    m_trimView->setEnabled(!exporting);
    m_progressRow->setVisible(exporting);
}

void SalesTrimSheet::setExportError(const QString &error)
{
    m_exportError = error;
    m_errorLabel->setText(error);
    m_errorLabel->show();
}

} // namespace quil
