#pragma once

#include "Common/FolderEntry.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/MoviePlayer.h>

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>

#include <memory>

class QLabel;

namespace quil {

class QuilPlayerController;

// The sheet that shows one file of a listing: its name, "Show in Files" and
// "Done" over the content, a movie in the application's player (playing as
// soon as it shows, unloaded when the sheet closes so its sound stops), any
// other file as an image fitted into a scrolling view, or "Cannot preview"
// when it cannot be read as one. An image is read and decoded on a worker (a
// large picture on a slow disk would freeze the window) and shown once ready.
// Main thread.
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
    // An image still being read; its content is empty until then.
    bool isDecoding() const { return m_decode.isRunning(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeContent();
    QCoro::Task<> decode(QString path, CancelToken token);
    void showImage(QImage image);

    FolderEntry m_entry;
    std::unique_ptr<QuilPlayerController> m_player;
    QWidget *m_imageArea = nullptr;
    bool m_cannotPreview = false;
    AsyncTask m_load;
    AsyncTask m_decode; // last: cancelled before the views it fills go
};

} // namespace quil
