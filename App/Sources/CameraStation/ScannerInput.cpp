/*
 * Turns typed keys into scanned codes and scanned codes into station actions. The key monitor
 * passes events to `handleKeyEvent`, which feeds the accumulator; a finished code comes back
 * through the callback set in `start` and is handled in a later turn of the event loop.
 * `handleScannedCode` then changes the customer directly or asks first, and the two confirm
 * methods carry out a yes. The monitor exists only while the setting allows scanning, whereas the
 * code callback stays set from `start` on.
 */
#include "CameraStation/ScannerInput.h"

#include "CameraStation/CustomerIDText.h"
#include "Common/CameraStationSettings.h"
#include "Common/NormalizedScannedCode.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/LocalKeyMonitor.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/ActiveCustomerSession.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QKeyEvent>
#include <QTimer>

namespace quil {

namespace {

const QString kStopCurrentRecording = QStringLiteral("STOP Current Recording");

} // namespace

ScannerInput::ScannerInput(ActiveCustomerSession &session, UserDefaults &defaults, Clock &clock,
                           CameraStationActions actions, QObject *lifetime, std::function<void()> keyMonitorChanged)
    : m_session(session), m_defaults(defaults), m_clock(clock), m_actions(std::move(actions)), m_lifetime(lifetime),
      m_keyMonitorChanged(std::move(keyMonitorChanged)), m_barcode(kInterKeyTimeout)
{
}

void ScannerInput::start()
{
    installKeyMonitor();
    // The zero timer lets the accumulator's callback return before a code can open a question or
    // stop a take. `this` is captured bare and guarded by `alive` alone, so the lifetime object
    // must not outlive this one.
    m_barcode.setOnCode([this, alive = m_lifetime](const QString &code) {
        if (alive)
            QTimer::singleShot(0, alive.data(), [this, alive, code] {
                if (alive)
                    handleScannedCode(code);
            });
    });
}

void ScannerInput::setKeyMonitor(std::unique_ptr<QObject> monitor)
{
    // Two owners are equal here only when both are empty, so removing a monitor that is not there
    // tells nobody.
    if (m_keyMonitor == monitor)
        return;
    m_keyMonitor = std::move(monitor);
    if (m_keyMonitorChanged)
        m_keyMonitorChanged();
}

void ScannerInput::installKeyMonitor()
{
    if (!CameraStationSettings::allowBarcodeScan.read(m_defaults))
        return;
    setKeyMonitor(std::make_unique<LocalKeyMonitor>([this, alive = m_lifetime](QKeyEvent *event) {
        if (alive)
            handleKeyEvent(event);
    }));
}

void ScannerInput::removeKeyMonitor()
{
    setKeyMonitor(nullptr);
}

void ScannerInput::settingChanged()
{
    // An existing monitor is kept, so a repeated "on" neither replaces it nor sends a needless
    // change notice.
    if (CameraStationSettings::allowBarcodeScan.read(m_defaults)) {
        if (!m_keyMonitor)
            installKeyMonitor();
    } else {
        removeKeyMonitor();
        // Drops a half-typed code, which would otherwise become the start of the next one once
        // scanning is on again.
        m_barcode.reset();
    }
}

QKeyEvent *ScannerInput::handleKeyEvent(QKeyEvent *event)
{
    // Escape carries a text of its own, so it is caught first and clears the code instead of
    // joining it. Keys without text, such as Shift, are passed over and leave the code as it was.
    if (event->key() == Qt::Key_Escape)
        m_barcode.reset();
    else if (!event->text().isEmpty())
        m_barcode.feed(event->text(), m_clock.steadyNow());
    return event;
}

void ScannerInput::handleScannedCode(const QString &scanned)
{
    const QString code = normalizedScannedCode(scanned);
    if (code.isEmpty())
        return;
    if (!QuilVideoNaming::isSafeCustomerID(code)) {
        // Refused before any question: a code that cannot become the customer
        // must not stop a take either.
        Log::shared().error("camera", QStringLiteral("Scanned code refused: [") + CustomerIDText::shown(code) +
                                          QStringLiteral("] cannot name a movie"));
        m_actions.showStatus(CustomerIDText::refused(code));
        return;
    }
    const auto stop = [this, code] { confirmScanStop(code); };
    // A running take is dealt with before the confirm setting is read: even with that setting off,
    // a scan does not stop a recording unasked.
    if (m_actions.isRecording()) {
        if (m_session.matches(code)) {
            m_actions.ask(QStringLiteral("WARNING — Do you want to STOP the current recording?"),
                          QStringLiteral("This is the same customer as the current recording."), kStopCurrentRecording,
                          stop);
        } else {
            const QString current = m_session.hasCustomer() ? m_session.customerCode() : QStringLiteral("?");
            m_actions.ask(QStringLiteral("WARNING — Stop the existing recording first?"),
                          QStringLiteral("A recording for [") + current + QStringLiteral("] is in progress; scanned [") +
                              code + QStringLiteral("]."),
                          kStopCurrentRecording, stop);
        }
        return;
    }
    if (CameraStationSettings::promptToConfirmScan.read(m_defaults)) {
        m_actions.ask(QStringLiteral("Confirm Scanned ID"), QStringLiteral("Start recording for [") + code + QStringLiteral("]?"),
                      QStringLiteral("Start Recording"), [this, code] { confirmScanStart(code); });
        return;
    }
    // Scanning the current customer again while idle changes nothing and leaves the status line
    // alone.
    if (m_session.matches(code))
        return;
    m_session.begin(code);
    m_actions.showStatus(CustomerIDText::status(code));
}

// The stop is requested while the old customer is still current, and only then does the session
// change. With a take for A running, a confirmed scan of B stops it and makes B the customer, but
// starts no new take; a confirmed scan of A just stops.
void ScannerInput::confirmScanStop(const QString &code)
{
    m_actions.stopRecording(QStringLiteral("scan of [") + code + QStringLiteral("] confirmed"));
    if (m_session.matches(code))
        return;
    if (m_session.begin(code))
        m_actions.showStatus(CustomerIDText::status(code));
}

void ScannerInput::confirmScanStart(const QString &code)
{
    // When the session does not take the code, no recording is requested, so a take cannot start
    // under the previous customer by this way.
    if (!m_session.begin(code))
        return;
    m_actions.showStatus(CustomerIDText::status(code));
    m_actions.requestStart();
}

} // namespace quil
