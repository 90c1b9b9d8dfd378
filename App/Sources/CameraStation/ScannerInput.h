#pragma once

#include "CameraStation/CameraStationActions.h"

#include <QuilVideoCore/BarcodeAccumulator.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QKeyEvent;

namespace quil {

class ActiveCustomerSession;
class Clock;
class UserDefaults;

// The barcode scanner, a keyboard wedge: while "Allow barcode scan" is on, a
// key monitor feeds every typed character to the accumulator, which hands on
// a code once the keys pause; the code becomes the customer, asks to stop the
// running take, or asks to start one. Owned by the model; main thread only.
class ScannerInput {
public:
    // The scanner's inter-key time-out.
    static constexpr std::chrono::milliseconds kInterKeyTimeout{500};

    // `lifetime` bounds the monitor's and the accumulator's callbacks;
    // `keyMonitorChanged` is told when the monitor comes or goes.
    ScannerInput(ActiveCustomerSession &session, UserDefaults &defaults, Clock &clock, CameraStationActions actions,
                 QObject *lifetime, std::function<void()> keyMonitorChanged);

    // Takes scanner input from now on (when the setting allows it); each code
    // is handled in a turn of its own.
    void start();
    void installKeyMonitor();
    void removeKeyMonitor();
    // The setting changed while the station runs: scanner input starts or stops at once.
    void settingChanged();
    // Feeds the scanner; the event goes on unchanged to the focused control.
    QKeyEvent *handleKeyEvent(QKeyEvent *event);
    void handleScannedCode(const QString &code);
    void confirmScanStop(const QString &code);
    void confirmScanStart(const QString &code);

    BarcodeAccumulator &barcode() { return m_barcode; }
    QObject *keyMonitor() const { return m_keyMonitor.get(); }

private:
    void setKeyMonitor(std::unique_ptr<QObject> monitor);

    ActiveCustomerSession &m_session;
    UserDefaults &m_defaults;
    Clock &m_clock;
    CameraStationActions m_actions;
    QPointer<QObject> m_lifetime;
    std::function<void()> m_keyMonitorChanged;
    BarcodeAccumulator m_barcode;
    std::unique_ptr<QObject> m_keyMonitor;
};

} // namespace quil
