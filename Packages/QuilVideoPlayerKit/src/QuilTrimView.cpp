/*
 * Lets the user pick a start and an end on two sliders below a player and hands the chosen range
 * to a callback. A slider change is stored as seconds, shown in its label and checked against the
 * minimum length, and then the player seeks there so the user sees the frame. The sliders' range
 * follows the controller's duration, which may be known before the view is shown or arrive
 * afterwards, and both cases set the end to the full length. The two handles may cross, since only
 * the distance between them counts and saving puts them in order.
 */
#include "QuilVideoPlayerKit/QuilTrimView.h"

#include "QuilVideoPlayerKit/QuilPlayerController.h"
#include "QuilVideoPlayerKit/QuilPlayerView.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

// The first is the shortest selection that can be saved, the second the least length the sliders
// cover, both in seconds.
constexpr double kMinimumRange = 0.2;
constexpr double kMinimumSpan = 0.1;
// Slider steps are milliseconds.
constexpr double kStepsPerSecond = 1000;

// Rounds instead of truncating, so a product that lands just below a whole number does not lose a
// step: 1.2 s is 1200.
int toSteps(double seconds)
{
    return int(std::lround(seconds * kStepsPerSecond));
}

} // namespace

// Either callback may be empty, in which case its button does nothing. The controller is used
// right away and must not be null.
QuilTrimView::QuilTrimView(QuilPlayerController *controller, std::function<void(double, double)> onSave,
                           std::function<void()> onCancel, QWidget *parent)
    : QWidget(parent),
      m_controller(controller),
      m_onSave(std::move(onSave)),
      m_onCancel(std::move(onCancel)),
      m_start{&m_startSeconds, new QSlider(Qt::Horizontal, this), new QLabel(this)},
      m_end{&m_endSeconds, new QSlider(Qt::Horizontal, this), new QLabel(this)},
      m_save(new QPushButton(tr("Save Trimmed Movie"), this))
{
    auto *player = new QuilPlayerView(controller, this);
    player->setMinimumHeight(240);

    auto *ranges = new QGridLayout;
    const QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    int line = 0;
    for (auto [row, label, name] : {std::tuple{&m_start, tr("Start"), QStringLiteral("start")},
                                    std::tuple{&m_end, tr("End"), QStringLiteral("end")}}) {
        auto *caption = new QLabel(label, this);
        caption->setBuddy(row->slider);
        row->slider->setObjectName(name + QStringLiteral("Slider"));
        row->slider->setAccessibleName(label);
        row->slider->setFocusPolicy(Qt::StrongFocus);
        // An arrow key moves 0.1 s, the smallest change the time label can show, and a page step
        // moves one second.
        row->slider->setSingleStep(100);
        row->slider->setPageStep(1000);
        row->time->setObjectName(name + QStringLiteral("TimeLabel"));
        row->time->setFont(digits);
        row->time->setText(timeText(0));
        ranges->addWidget(caption, line, 0);
        ranges->addWidget(row->slider, line, 1);
        ranges->addWidget(row->time, line, 2);
        ++line;

        // The handlers below run long after this loop has ended, so they capture a plain pointer
        // to the member row, not the loop's own variable.
        Row *r = row;
        connect(r->slider, &QSlider::valueChanged, this, [this, r](int value) {
            setSeconds(*r, value / kStepsPerSecond);
            // Keys and clicks on the track land at once; a drag moves the player when it ends.
            if (!r->slider->isSliderDown())
                m_controller->seek(*r->seconds);
        });
        // The value does not change again on release, so the seek that was held back during the
        // drag has to happen here.
        connect(r->slider, &QSlider::sliderReleased, this, [this, r] { m_controller->seek(*r->seconds); });
    }
    ranges->setColumnStretch(1, 1);

    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    // Enter triggers this button when the view sits in a dialog.
    m_save->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_save, &QPushButton::clicked, this, &QuilTrimView::save);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_save);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->addWidget(player, 1);
    layout->addLayout(ranges);
    layout->addLayout(buttons);

    connect(controller, &QuilPlayerController::durationSecondsChanged, this, [this](double seconds) {
        // The range has to grow first, or the slider would clamp the new end to the old maximum.
        applyDuration(seconds);
        // A duration that arrives late fills an end the operator has not chosen yet.
        if (m_shown && m_endSeconds == 0) {
            // Blocked so that filling in the end does not seek the player to the last frame.
            // setSeconds then does the part of the handler that is still needed.
            const QSignalBlocker blocker(m_end.slider);
            m_end.slider->setValue(toSteps(seconds));
            setSeconds(m_end, seconds);
        }
    });
    applyDuration(controller->durationSeconds());
    updateSaveButton();
}

QuilTrimView::~QuilTrimView() = default;

QString QuilTrimView::timeText(double seconds)
{
    const double x = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    const long long minutes = static_cast<long long>(x) / 60;
    // The seconds take four characters with one decimal, so 75.3 gives 1 minute and 15.3 seconds:
    // "01:15.3".
    return QString::asprintf("%02lld:%04.1f", minutes, x - 60.0 * double(minutes));
}

// Only the first showing sets the end to the full duration. Hiding the view and showing it again
// keeps what the user chose.
void QuilTrimView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    const double duration = m_controller->durationSeconds();
    const QSignalBlocker blocker(m_end.slider);
    m_end.slider->setValue(toSteps(duration));
    setSeconds(m_end, duration);
}

void QuilTrimView::setSeconds(Row &row, double seconds)
{
    *row.seconds = seconds;
    row.time->setText(timeText(seconds));
    updateSaveButton();
}

void QuilTrimView::applyDuration(double seconds)
{
    // The span never collapses: at least 0.1 s, and only from a finite duration.
    const double span = std::isfinite(seconds) ? std::max(kMinimumSpan, seconds) : kMinimumSpan;
    // Both sliders share one range, so equal handle positions mean equal times. With a duration of
    // 0 the range is 0 to 100 steps.
    for (Row *row : {&m_start, &m_end}) {
        const QSignalBlocker blocker(row->slider);
        row->slider->setRange(0, toSteps(span));
    }
}

void QuilTrimView::updateSaveButton()
{
    // The tolerance keeps a range of exactly 0.2 s (1.0 to 1.2) savable despite binary fractions.
    m_save->setEnabled(std::abs(m_endSeconds - m_startSeconds) >= kMinimumRange - 1e-9);
}

// With the start at 2.5 and the end at 1.0 the callback receives 1.0 and 2.5.
void QuilTrimView::save()
{
    if (m_onSave)
        m_onSave(std::min(m_startSeconds, m_endSeconds), std::max(m_startSeconds, m_endSeconds));
}

} // namespace quil
