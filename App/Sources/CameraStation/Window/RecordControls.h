#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QPushButton;

namespace quil {

class CaptureController;

// The compact layout's record row: the Start/Stop capsule (space bar) and,
// only while a take records, "Cancel". It follows the capture engine's
// recording and session flags and owns no state of its own; the actions are
// the station's (toggle and the cancel action). Main thread; the capture
// controller outlives the view.
class RecordControls : public QWidget {
    Q_OBJECT
public:
    enum class State { recording, ready, waiting };

    // How the main button looks in a state.
    struct Look {
        QString title;
        QString symbol;
        bool enabled;
        double opacity;
        bool operator==(const Look &) const = default;
    };

    RecordControls(CaptureController &capture, std::function<void()> toggleRecording, std::function<void()> cancel,
                   QWidget *parent = nullptr);

    static State stateFor(bool isRecording, bool isSessionRunning);
    static Look lookFor(State state);

    State state() const { return m_state; }
    QPushButton *mainButton() const { return m_main; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    CaptureController &m_capture;
    QPushButton *m_main;
    QPushButton *m_cancel;
    QGraphicsOpacityEffect *m_opacity;
    State m_state = State::waiting;
};

} // namespace quil
