/*
 * Shows the record row and keeps it in step with the capture controller. Both of the controller's
 * signals lead to refresh(), which reads the two flags again, maps them to a state with stateFor
 * and to a look with lookFor, and applies that look to the buttons. Clicks only call the two given
 * functions; the row changes later, when the controller reports the new flags.
 */
#include "CameraStation/Window/RecordControls.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/SystemImage.h>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>

namespace quil {

namespace {

// A label of symbol and title on a grey capsule, without a button bezel.
QString capsuleStyle(int height)
{
    // A radius of half the height rounds the ends fully; the division drops the fraction, so a
    // height of 25 gives 12px.
    return QStringLiteral("QPushButton { background-color: rgba(142, 142, 147, 140); color: white; border: none;"
                          " border-radius: %1px; padding: 4px 14px; min-width: 80px; font-size: 12pt;"
                          " font-weight: 500; }")
        .arg(height / 2);
}

} // namespace

RecordControls::RecordControls(CaptureController &capture, std::function<void()> toggleRecording,
                               std::function<void()> cancel, QWidget *parent)
    : QWidget(parent)
    , m_capture(capture)
    , m_main(new QPushButton(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_opacity(new QGraphicsOpacityEffect(m_main))
{
    setObjectName(QStringLiteral("recordControls"));
    m_main->setObjectName(QStringLiteral("recordToggleButton"));
    m_main->setFlat(true);
    m_main->setAutoDefault(false);
    // A focused button would take the space bar a second time, as its own click.
    m_main->setFocusPolicy(Qt::NoFocus);
    m_main->setToolTip(QString());
    // The 8 added to the text height matches the style's 4px padding above and below.
    const int capsuleHeight = QFontMetrics(m_main->font()).height() + 8;
    m_main->setStyleSheet(capsuleStyle(capsuleHeight));
    m_main->setGraphicsEffect(m_opacity);
    m_cancel->setObjectName(QStringLiteral("recordCancelButton"));
    m_cancel->setAutoDefault(false);
    // The small control size with the capsule border the row asks for.
    QFont small = m_cancel->font();
    // Scales the platform's own size instead of fixing one: 10pt becomes 8.5pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_cancel->setFont(small);
    // The 4 is the 2px padding above and below, so a text height of 14 gives a radius of 9px.
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { border-radius: %1px; padding: 2px 10px; }")
                                .arg((QFontMetrics(small).height() + 4) / 2));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(m_main, 0, Qt::AlignVCenter);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);

    // Both functions are called without a test for empty, so the caller has to pass real ones.
    connect(m_main, &QPushButton::clicked, this, [toggle = std::move(toggleRecording)] { toggle(); });
    connect(m_cancel, &QPushButton::clicked, this, [cancelAction = std::move(cancel)] { cancelAction(); });
    connect(&capture, &CaptureController::isRecordingChanged, this, &RecordControls::refresh);
    connect(&capture, &CaptureController::isSessionRunningChanged, this, &RecordControls::refresh);
    // Gives the row its first look, as no signal need arrive after construction.
    refresh();
}

RecordControls::State RecordControls::stateFor(bool isRecording, bool isSessionRunning)
{
    // Recording is tested first, so a take can still be stopped when the session flag is false.
    if (isRecording)
        return State::recording;
    return isSessionRunning ? State::ready : State::waiting;
}

RecordControls::Look RecordControls::lookFor(State state)
{
    switch (state) {
    case State::recording:
        return {QStringLiteral("Stop"), QStringLiteral("stop.fill"), true, 1.0};
    case State::ready:
        return {QStringLiteral("Start"), QStringLiteral("record.circle"), true, 1.0};
    case State::waiting:
        // Waiting shares the return after the switch, which also gives the function a value on
        // every path.
        break;
    }
    return {QStringLiteral("Start"), QStringLiteral("record.circle"), false, 0.45};
}

void RecordControls::refresh()
{
    m_state = stateFor(m_capture.isRecording(), m_capture.isSessionRunning());
    const Look look = lookFor(m_state);
    m_main->setText(look.title);
    // A new title replaces the button's shortcut with the title's mnemonic.
    m_main->setShortcut(QKeySequence(Qt::Key_Space));
    m_main->setIcon(SystemImage::icon(look.symbol));
    // A disabled button also ignores its space-bar shortcut.
    m_main->setEnabled(look.enabled);
    m_opacity->setOpacity(look.opacity);
    // A hidden widget takes no room in the layout, so the row closes up around the main button
    // between takes.
    m_cancel->setVisible(m_state == State::recording);
}

} // namespace quil
