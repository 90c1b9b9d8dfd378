/*
 * Shows a capture controller's audio level in a meter that fills the widget, updated from the
 * controller's change signal.
 */
#include "CameraStation/Compact/LiveAudioLevelMeter.h"

#include <QuilCaptureKit/AudioLevelMeterView.h>
#include <QuilCaptureKit/CaptureController.h>

#include <QVBoxLayout>

namespace quil {

LiveAudioLevelMeter::LiveAudioLevelMeter(CaptureController *capture, QWidget *parent)
    : QWidget(parent)
    , m_capture(capture)
    , m_meter(new AudioLevelMeterView(capture ? capture->audioLevel() : 0, kSegments, this))
{
    setObjectName(QStringLiteral("liveAudioLevelMeter"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_meter);
    if (capture) {
        // The guarded pointer gives 0 once the controller is gone, and the connection ends with
        // the meter.
        connect(capture, &CaptureController::audioLevelChanged, m_meter,
                [this] { m_meter->setLevel(m_capture ? m_capture->audioLevel() : 0); });
    }
}

} // namespace quil
