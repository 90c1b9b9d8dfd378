#pragma once

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/MoviePlayer.h>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QWidget;

namespace quil {

class QuilPlayerController;
class QuilTrimView;

// The sheet in which a movie is cut before it goes on: its own player,
// loaded paused when the sheet first shows, the trim view, and while saving a
// progress row. Save exports the chosen range to the place the station names
// and then tells the station; a failed export stays open with "Trim failed: "
// and the reason, the movie still loaded. Cancel is the station's to handle.
// The stations differ only in these actions, so each builds this sheet with
// its own. Main thread; whatever the actions use outlives the sheet.
class MovieTrimSheet : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool exporting READ isExporting NOTIFY exportingChanged)
    Q_PROPERTY(std::optional<QString> exportError READ exportError NOTIFY exportErrorChanged)
public:
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 460;

    struct Actions {
        // Where a save writes the cut; none when there is nothing to save for
        // now, and the save then ends at once with no message.
        std::function<std::optional<QUrl>()> destination;
        // After a successful export, the player unloaded; may close the sheet.
        std::function<void(const QUrl &cut)> saved;
        // The trim view's Cancel.
        std::function<void()> cancelled;
    };

    MovieTrimSheet(QUrl sourceURL, Actions actions, MoviePlayer::AudioOutput audio, QWidget *parent = nullptr);
    ~MovieTrimSheet() override;

    QUrl sourceURL() const { return m_sourceURL; }
    QuilPlayerController *player() const { return m_player.get(); }
    QuilTrimView *trimView() const { return m_trimView; }
    bool isExporting() const { return m_exporting; }
    std::optional<QString> exportError() const { return m_exportError; }

    // The trim view's Save: exports [start, end] and hands the cut on.
    void save(double startSeconds, double endSeconds);

Q_SIGNALS:
    void exportingChanged();
    void exportErrorChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runSave(QUrl destination, double startSeconds, double endSeconds, CancelToken token);
    void setExporting(bool exporting);
    void setExportError(const QString &error);

    QUrl m_sourceURL;
    Actions m_actions;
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
