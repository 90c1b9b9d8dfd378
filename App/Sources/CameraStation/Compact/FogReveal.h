#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include "CameraStation/Compact/FogLayer.h"

#include <QuilPlatform/AsyncTask.h>

#include <chrono>
#include <optional>

class QAbstractAnimation;
class QWidget;

namespace quil {

class CaptureController;
class Clock;
class ReduceMotion;

// Covers a live view with a fog (FogLayer, over the view's whole area) until
// the capture session of `capture` runs, then lifts it: a short pause and a
// slow swelling fade, or a plain 0.3 s fade under Reduce Motion. A stopped
// session brings the fog back. A missed change must not leave the fog standing
// over a working camera, so while fogged it asks the capture controller again
// every 2 seconds. Owned by the view (its parent); main thread.
class FogReveal : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kSafetyInterval{2};

    FogReveal(QWidget *view, CaptureController *capture, std::optional<QString> caption, Clock &clock,
              ReduceMotion &reduceMotion);
    FogReveal(QWidget *view, CaptureController *capture, std::optional<QString> caption = std::nullopt);
    ~FogReveal() override;

    FogLayer *fog() const { return m_fog; }
    // The session as the fog knows it: false while it stands or comes back.
    bool isRunning() const { return m_running; }
    bool isSafetyCheckRunning() const { return m_safety.isRunning(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(bool running);
    void reevaluate();
    void animate(bool running);
    void startSafetyCheck();
    QCoro::Task<> safetyCheck(CancelToken token);

    QPointer<QWidget> m_view;
    QPointer<CaptureController> m_capture;
    Clock &m_clock;
    ReduceMotion &m_reduceMotion;
    QPointer<FogLayer> m_fog;
    QPointer<QAbstractAnimation> m_transition;
    bool m_running = false;
    AsyncTask m_safety; // declared last: cancelled first
};

} // namespace quil
