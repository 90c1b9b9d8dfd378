#pragma once

#include <QPointer>
#include <QWidget>

namespace quil {

class AudioLevelMeterView;
class CaptureController;

// The microphone level of a capture controller, always in 20 segments, following
// the controller's level as it changes. A view; main thread.
class LiveAudioLevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSegments = 20;

    explicit LiveAudioLevelMeter(CaptureController *capture, QWidget *parent = nullptr);

    AudioLevelMeterView *meter() const { return m_meter; }

private:
    QPointer<CaptureController> m_capture;
    AudioLevelMeterView *m_meter;
};

} // namespace quil
