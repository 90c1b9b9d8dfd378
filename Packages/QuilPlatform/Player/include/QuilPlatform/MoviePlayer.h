#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace quil {

// One movie player on libmpv. Its video is rendered once, into an image that
// every view of this player paints, so one player can be shown in several
// windows: with libmpv's OpenGL renderer into a texture of the application's
// shared OpenGL contexts where it has them (Qt::AA_ShareOpenGLContexts set
// before the application object), else in software into a QImage.
//
// Threads: created, used and destroyed on the main thread, where every signal
// is emitted and every getter's state changes. The player owns one render
// thread that draws each new frame into a spare buffer and hands it to the main
// thread by a queued call; a frame not yet taken there is replaced by the
// next, and the buffer of a frame still in use (being painted, or a copy kept
// by a caller) is never drawn over. libmpv's own threads only wake the main
// thread or the render thread. Destruction stops the render thread first.
class MoviePlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ isMuted WRITE setMuted NOTIFY mutedChanged)

public:
    enum class AudioOutput { System, None };
    // OpenGLWhereAccelerated leaves out software rasterizers (Mesa's
    // llvmpipe), which draw slower than the software path.
    enum class Rendering { Software, OpenGLWhereAccelerated, OpenGLWhereAvailable };

    // A frame drawn with OpenGL: a texture (RGBA, first row on top) shared
    // with every context of the application. The texture is not drawn over
    // while a copy of the pointer lives.
    struct GlFrame {
        unsigned int texture = 0;
        QSize size;
    };

    // Throws PlatformError("mpv", ...) when libmpv cannot be set up.
    explicit MoviePlayer(AudioOutput audio = AudioOutput::System, QObject *parent = nullptr);
    MoviePlayer(AudioOutput audio, Rendering rendering, QObject *parent = nullptr);
    ~MoviePlayer() override;

    // Replaces the current movie with the one at `path` (playing or paused as
    // the player was) and resolves once it has loaded, with its duration in
    // seconds; nullopt when it cannot be played or a later open() or close()
    // replaced it first. Never throws.
    QCoro::Task<std::optional<double>> open(QString path);
    // Removes the current movie; the player then shows nothing. Returns at
    // once: mpv stops in the background, and an open() after it waits for
    // that stop before loading, so it is never stopped by it.
    void close();

    void play();
    void pause();
    bool isPlaying() const;

    // Frame-exact seek; returns at once.
    void seek(double seconds);
    double position() const;

    void setRate(double rate);
    double rate() const;
    // 0 to 100.
    void setVolume(double volume);
    double volume() const;
    void setMuted(bool muted);
    bool isMuted() const;

    // The size, in device pixels, at which `view` shows this player's frames;
    // an empty size withdraws it. Frames are drawn at the largest size a view
    // shows, never above the movie's own: converting a 1080p picture that is
    // shown at a third of that costs the render thread most of its time.
    // A view is forgotten when it is destroyed.
    void setViewSize(QObject *view, QSize size);

    // The latest video frame: at the movie's own size, or smaller (its aspect
    // kept) when every view shows it smaller; null when there is none.
    const QImage &currentFrame() const;
    // True when frames come as textures (currentGlFrame) rather than images.
    bool isRenderingWithOpenGL() const;
    // The latest frame drawn with OpenGL; null when there is none.
    std::shared_ptr<const GlFrame> currentGlFrame() const;
    // Frames of the current movie that came too late to be shown, as mpv
    // counts them (dropped by the output or by the decoder).
    quint64 droppedFrameCount() const;
    // How many rendered frames have been shown since the player was made.
    quint64 renderedFrameCount() const;

Q_SIGNALS:
    void positionChanged(double seconds);
    void playingChanged(bool playing);
    void rateChanged(double rate);
    void volumeChanged(double volume);
    void mutedChanged(bool muted);
    // Once each time the current movie plays to its end.
    void endReached();
    void frameChanged();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quil
