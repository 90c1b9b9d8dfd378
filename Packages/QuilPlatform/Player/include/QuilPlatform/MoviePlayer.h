#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quil {

// One movie player on libmpv. Its video is rendered once, in software, into an
// image that every view of this player paints, so one player can be shown in
// several windows.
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

    // Throws PlatformError("mpv", ...) when libmpv cannot be set up.
    explicit MoviePlayer(AudioOutput audio = AudioOutput::System, QObject *parent = nullptr);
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

    // The latest video frame at the movie's own size; null when there is none.
    const QImage &currentFrame() const;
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
