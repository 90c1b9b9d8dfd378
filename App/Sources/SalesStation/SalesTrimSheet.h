#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/MoviePlayer.h>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <memory>
#include <optional>

class QLabel;
class QWidget;

namespace quil {

class QuilPlayerController;
class QuilTrimView;
class SalesStationModel;

// The sheet in which the customer trims the movie being bought before the
// purchase: its own player over the movie, the trim view, and while saving a
// progress row. Saving writes the chosen range as the model's trimmed copy
// and tells the model, which then closes the sheet; a failed export stays
// open with "Trim failed: " and the reason. Cancel tells the model to go on
// with the whole movie. Main thread; the model outlives the sheet.
class SalesTrimSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 460;

    SalesTrimSheet(SalesStationModel &model, QUrl sourceURL, MoviePlayer::AudioOutput audio,
                   QWidget *parent = nullptr);
    ~SalesTrimSheet() override;

    QUrl sourceURL() const { return m_sourceURL; }
    QuilPlayerController *player() const { return m_player.get(); }
    QuilTrimView *trimView() const { return m_trimView; }
    bool isExporting() const { return m_exporting; }
    std::optional<QString> exportError() const { return m_exportError; }

    // The trim view's Save.
    void save(double startSeconds, double endSeconds);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runSave(QUrl destination, double startSeconds, double endSeconds, CancelToken token);
    void setExporting(bool exporting);
    void setExportError(const QString &error);

    SalesStationModel &m_model;
    QUrl m_sourceURL;
    std::unique_ptr<QuilPlayerController> m_player;
    QuilTrimView *m_trimView;
    QWidget *m_progressRow;
    QLabel *m_errorLabel;
    bool m_exporting = false;
    std::optional<QString> m_exportError;
    bool m_loadStarted = false;
    AsyncTask m_loadTask;
    AsyncTask m_saveTask;
};

} // namespace quil
