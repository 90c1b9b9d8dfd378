#include "QuilVideoPlayerKit/QuilPlayerController.h"

#include <QPointer>

#include <cmath>

namespace quil {

namespace {
// Player times are whole 600ths of a second.
constexpr double kTimescale = 600;
} // namespace

QuilPlayerController::QuilPlayerController(MoviePlayer::AudioOutput audio, QObject *parent)
    : QObject(parent), m_player(new MoviePlayer(audio, MoviePlayer::Rendering::OpenGLWhereAccelerated, this))
{
    connect(m_player, &MoviePlayer::endReached, this, &QuilPlayerController::movieEnded);
}

QuilPlayerController::~QuilPlayerController() = default;

MoviePlayer *QuilPlayerController::player() const
{
    return m_player;
}

QCoro::Task<> QuilPlayerController::load(QUrl url, Autoplay autoplay)
{
    const quint64 generation = ++m_loadGeneration;
    QPointer<QuilPlayerController> self(this);
    setCurrentURL(url);
    // The player loads the movie and its duration in one go, off this thread;
    // the fields below are set here, on the main thread, once it is known.
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    const std::optional<double> duration = co_await m_player->open(path);
    if (!self || generation != m_loadGeneration)
        co_return;
    // A duration that is not a finite number counts as unknown.
    setDurationSeconds(duration && std::isfinite(*duration) && *duration > 0 ? *duration : 0);
    if (autoplay == Autoplay::On)
        m_player->play();
}

void QuilPlayerController::play()
{
    m_player->play();
}

void QuilPlayerController::pause()
{
    m_player->pause();
}

void QuilPlayerController::unload()
{
    ++m_loadGeneration;
    m_player->pause();
    m_player->close();
    setCurrentURL(QUrl());
    setDurationSeconds(0);
}

void QuilPlayerController::seek(double seconds)
{
    m_player->seek(std::round(seconds * kTimescale) / kTimescale);
}

bool QuilPlayerController::loops() const
{
    return m_loops;
}

void QuilPlayerController::setLoops(bool loops)
{
    if (m_loops == loops)
        return;
    m_loops = loops;
    Q_EMIT loopsChanged(m_loops);
}

QUrl QuilPlayerController::currentURL() const
{
    return m_currentURL;
}

double QuilPlayerController::durationSeconds() const
{
    return m_durationSeconds;
}

void QuilPlayerController::setCurrentURL(const QUrl &url)
{
    if (m_currentURL == url)
        return;
    m_currentURL = url;
    Q_EMIT currentURLChanged(m_currentURL);
}

void QuilPlayerController::setDurationSeconds(double seconds)
{
    if (m_durationSeconds == seconds)
        return;
    m_durationSeconds = seconds;
    Q_EMIT durationSecondsChanged(m_durationSeconds);
}

void QuilPlayerController::movieEnded()
{
    // The player only reports the end of the movie it holds now, so the end of
    // a replaced movie never restarts anything.
    if (!m_loops)
        return;
    m_player->seek(0);
    m_player->play();
}

} // namespace quil
