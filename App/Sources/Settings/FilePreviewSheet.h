#pragma once

#include "Common/FolderEntry.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/MoviePlayer.h>

#include <QDialog>

#include <memory>

class QLabel;

namespace quil {

class QuilPlayerController;

// The sheet that shows one file of a listing: its name, "Show in Files" and
// "Done" over the content, a movie in the application's player (playing as
// soon as it shows, unloaded when the sheet closes so its sound stops), any
// other file as an image fitted into a scrolling view, or "Cannot preview"
// when it cannot be read as one. Main thread.
class FilePreviewSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{720, 480};

    explicit FilePreviewSheet(FolderEntry entry, QWidget *parent = nullptr,
                              MoviePlayer::AudioOutput audio = MoviePlayer::AudioOutput::System);
    ~FilePreviewSheet() override;

    const FolderEntry &entry() const { return m_entry; }
    // The movie's player; null for an image.
    QuilPlayerController *player() const { return m_player.get(); }
    // True when the content is the "Cannot preview" state.
    bool cannotPreview() const { return m_cannotPreview; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeContent();

    FolderEntry m_entry;
    std::unique_ptr<QuilPlayerController> m_player;
    AsyncTask m_load;
    bool m_cannotPreview = false;
};

} // namespace quil
