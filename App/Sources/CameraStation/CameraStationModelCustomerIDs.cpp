/*
 * Passes scanner setting changes on while the station runs, and turns the text of the entry sheet
 * into a customer and a start request. An entry that fails validation leaves the sheet open with
 * its message.
 */
#include "CameraStation/CameraStationModel.h"

#include "CameraStation/CustomerIDText.h"
#include "Common/NormalizedScannedCode.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Clock.h>
#include <QuilVideoCore/EntryValidation.h>

namespace quil {

// --- The scanner ---

void CameraStationModel::barcodeScanSettingChanged()
{
    // Only while the station runs: start() installs the monitor, stop() removes it.
    if (m_isStopped || !m_elapsedTimer)
        return;
    m_scanner.settingChanged();
}

// --- The entry sheet ---

void CameraStationModel::submitEntry()
{
    const QString entry = normalizedScannedCode(m_entryText);
    const EntryValidation::Outcome outcome = EntryValidation::validate(entry, EntryType::Name, clock().now());
    if (outcome.kind == EntryValidation::Outcome::Kind::Invalid) {
        setEntryErrorMessage(outcome.message);
        return;
    }
    setEntryErrorMessage(std::nullopt);
    setShowEntrySheet(false);
    // The session needs its customer before requestStart(), which may refuse a start without one.
    session().begin(outcome.customerID, outcome.email, outcome.mobile);
    setStatusText(CustomerIDText::status(outcome.customerID));
    requestStart();
}

} // namespace quil
