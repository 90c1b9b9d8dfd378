/*
 * Reads the stored kiosk-mode setting anew from the given defaults on each call.
 */
#include "SalesStation/RunSalesWindowInKioskMode.h"

#include "Common/SalesStationSettings.h"

namespace quil {

bool runSalesWindowInKioskMode(const UserDefaults &defaults)
{
    return SalesStationSettings::runInKioskMode.read(defaults);
}

} // namespace quil
