#pragma once

#include <QuilPlatform/MoviePlayer.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

namespace quil {

// The observable movie player of the windows: one player for its whole life,
// the movie last loaded and its duration, and replay at the end when `loops`
// is on. Lives on the main thread; every field changes there, and only when
// its value really changes.
class QuilPlayerController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loops READ loops WRITE setLoops NOTIFY loopsChanged)
    Q_PROPERTY(QUrl currentURL READ currentURL NOTIFY currentURLChanged)
    Q_PROPERTY(double durationSeconds READ durationSeconds NOTIFY durationSecondsChanged)

public:
    enum class Autoplay { Off, On };

    explicit QuilPlayerController(MoviePlayer::AudioOutput audio = MoviePlayer::AudioOutput::System,
                                  QObject *parent = nullptr);
    ~QuilPlayerController() override;

    MoviePlayer *player() const;

    // Installs the movie and resolves once its duration is known (or 0 when it
    // cannot be read); never fails. With Autoplay::On it then plays. A later
    // load() or unload() takes over: this one then changes nothing more.
    QCoro::Task<> load(QUrl url, Autoplay autoplay);
    void play();
    void pause();
    // Pauses, removes the movie, clears `currentURL` and sets the duration to 0.
    void unload();
    // Frame-exact, to the nearest 1/600 s; returns at once.
    void seek(double seconds);

    bool loops() const;
    // Read at the movie's end, so a change applies from the next end.
    void setLoops(bool loops);
    // Empty when no movie is loaded.
    QUrl currentURL() const;
    double durationSeconds() const;

Q_SIGNALS:
    void loopsChanged(bool loops);
    void currentURLChanged(const QUrl &url);
    void durationSecondsChanged(double seconds);

private:
    void setCurrentURL(const QUrl &url);
    void setDurationSeconds(double seconds);
    void movieEnded();

    MoviePlayer *m_player;
    bool m_loops = false;
    QUrl m_currentURL;
    double m_durationSeconds = 0;
    quint64 m_loadGeneration = 0;
};

} // namespace quil
