/*
 * Shows one controller's movie with play, mute and scrub controls. User input goes to the
 * controller or its player, and the widgets are updated from the signals those two send back, so
 * several views of one controller stay in step. The scrubber counts milliseconds while the
 * controller counts seconds, and the conversion happens here in both directions. Updates that come
 * from the player are written to the scrubber with its signals blocked, as they would otherwise
 * come back as seeks.
 */
#include "QuilVideoPlayerKit/QuilPlayerView.h"

#include "QuilVideoPlayerKit/QuilPlayerController.h"
#include "VideoSurface.h"

#include <QuilPlatform/MoviePlayer.h>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace quil {

namespace {

constexpr double kKeyStepSeconds = 5;

// "m:ss", or "h:mm:ss" from an hour on.
QString clockText(double seconds)
{
    // NaN, infinity and negative times all show as 0:00. Fractions are cut off, so 3725.9 becomes
    // 3725, which is 1 h, 62 % 60 = 2 min and 5 s: "1:02:05".
    const qint64 whole = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
    const qint64 h = whole / 3600;
    const qint64 m = whole / 60 % 60;
    const qint64 s = whole % 60;
    if (h > 0)
        return QString::asprintf("%lld:%02lld:%02lld", h, m, s);
    return QString::asprintf("%lld:%02lld", m, s);
}

// Rounds to the nearest scrubber step, so 1.5 s is 1500. An unknown or negative time maps to 0,
// the scrubber's left end.
int toMilliseconds(double seconds)
{
    return std::isfinite(seconds) && seconds > 0 ? int(std::lround(seconds * 1000)) : 0;
}

} // namespace

// The controller is dereferenced already in the initializer list, so it must not be null, and it
// must outlive the view because later clicks and keys use it.
QuilPlayerView::QuilPlayerView(QuilPlayerController *controller, QWidget *parent)
    : QWidget(parent),
      m_controller(controller),
      m_surface(makeVideoSurface(controller->player(), this)),
      m_playPause(new QToolButton(this)),
      m_scrubber(new QSlider(Qt::Horizontal, this)),
      m_time(new QLabel(this)),
      m_mute(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    m_surface->setObjectName(QStringLiteral("videoSurface"));
    m_playPause->setObjectName(QStringLiteral("playPauseButton"));
    m_playPause->setFocusPolicy(Qt::StrongFocus);
    m_scrubber->setObjectName(QStringLiteral("scrubber"));
    m_scrubber->setFocusPolicy(Qt::StrongFocus);
    m_scrubber->setAccessibleName(tr("Position"));
    // One arrow key press on the focused scrubber moves one second, and a page step moves ten.
    m_scrubber->setSingleStep(1000);
    m_scrubber->setPageStep(10000);
    m_time->setObjectName(QStringLiteral("timeLabel"));
    m_time->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_mute->setObjectName(QStringLiteral("muteButton"));
    m_mute->setFocusPolicy(Qt::StrongFocus);
    m_mute->setCheckable(true);

    auto *controls = new QHBoxLayout;
    controls->addWidget(m_playPause);
    controls->addWidget(m_scrubber, 1);
    controls->addWidget(m_time);
    controls->addWidget(m_mute);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_surface, 1);
    layout->addLayout(controls);

    MoviePlayer *player = controller->player();
    connect(m_playPause, &QToolButton::clicked, this, &QuilPlayerView::togglePlaying);
    connect(player, &MoviePlayer::playingChanged, this, &QuilPlayerView::showPlaying);
    connect(player, &MoviePlayer::positionChanged, this, &QuilPlayerView::showPosition);
    // Flips the player's own state rather than reading the button, which has already toggled its
    // check mark by the time clicked arrives.
    connect(m_mute, &QToolButton::clicked, player, [player] { player->setMuted(!player->isMuted()); });
    connect(player, &MoviePlayer::mutedChanged, this, &QuilPlayerView::showMuted);
    connect(controller, &QuilPlayerController::durationSecondsChanged, this, &QuilPlayerView::showDuration);
    // Dragging scrubs live; keys and clicks on the track seek once they land.
    connect(m_scrubber, &QSlider::sliderMoved, this, &QuilPlayerView::seekToScrubber);
    // During a drag sliderMoved does the seeking, so this handler only refreshes the text and one
    // movement does not seek twice.
    connect(m_scrubber, &QSlider::valueChanged, this, [this] {
        if (!m_scrubber->isSliderDown())
            seekToScrubber();
        updateTimeText();
    });

    // Signals report only later changes, so the current state is copied once here. The duration
    // goes before the position because a slider clamps its value to the range it has at that
    // moment.
    showPlaying(player->isPlaying());
    showMuted(player->isMuted());
    showDuration(controller->durationSeconds());
    showPosition(player->position());
}

QuilPlayerView::~QuilPlayerView() = default;

void QuilPlayerView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        togglePlaying();
        return;
    case Qt::Key_M:
        // Goes through the button so that the key and the mouse share one path.
        m_mute->click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const double step = event->key() == Qt::Key_Left ? -kKeyStepSeconds : kKeyStepSeconds;
        // At 0 s in a three-second movie, Right asks for 5 and gets 3, and Left from there asks
        // for -2 and gets 0. The inner max keeps the upper bound from falling below the lower one,
        // which std::clamp requires.
        const double target = std::clamp(m_controller->player()->position() + step, 0.0,
                                         std::max(0.0, m_controller->durationSeconds()));
        m_controller->seek(target);
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

void QuilPlayerView::togglePlaying()
{
    if (m_controller->player()->isPlaying())
        m_controller->pause();
    else
        m_controller->play();
}

void QuilPlayerView::showPlaying(bool playing)
{
    m_playPause->setText(playing ? tr("Pause") : tr("Play"));
    m_playPause->setAccessibleName(m_playPause->text());
}

void QuilPlayerView::showMuted(bool muted)
{
    // setChecked does not emit clicked, so this cannot toggle the player again.
    m_mute->setChecked(muted);
    m_mute->setText(muted ? tr("Unmute") : tr("Mute"));
    m_mute->setAccessibleName(m_mute->text());
}

void QuilPlayerView::showPosition(double seconds)
{
    // While the user holds the handle, playback must not pull it away.
    if (m_scrubber->isSliderDown())
        return;
    const QSignalBlocker blocker(m_scrubber);
    m_scrubber->setValue(toMilliseconds(seconds));
    updateTimeText();
}

void QuilPlayerView::showDuration(double seconds)
{
    // A shorter range can clamp the value, and that must not turn into a seek.
    const QSignalBlocker blocker(m_scrubber);
    m_scrubber->setRange(0, toMilliseconds(seconds));
    m_scrubber->setEnabled(seconds > 0);
    updateTimeText();
}

void QuilPlayerView::seekToScrubber()
{
    // Reads sliderPosition rather than value because sliderMoved is emitted before the value
    // catches up with the handle.
    m_controller->seek(m_scrubber->sliderPosition() / 1000.0);
}

void QuilPlayerView::updateTimeText()
{
    m_time->setText(clockText(m_scrubber->sliderPosition() / 1000.0) + QStringLiteral(" / ")
                    + clockText(m_controller->durationSeconds()));
}

} // namespace quil
