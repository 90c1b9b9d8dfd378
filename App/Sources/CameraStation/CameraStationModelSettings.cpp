/*
 * Answers questions about the station's settings from the UserDefaults passed in, by way of
 * CameraStationSettings or AppPrefs. Nothing is cached here, so a changed setting counts from the
 * next call.
 */
#include "CameraStation/CameraStationModel.h"

#include "Common/AppPrefs.h"
#include "Common/CameraStationSettings.h"

#include <QuilPlatform/UserDefaults.h>

#include <algorithm>
#include <limits>

namespace quil {

namespace {

} // namespace

bool CameraStationModel::autoStartRecording(const UserDefaults &defaults)
{
    return CameraStationSettings::autoStartRecording.read(defaults);
}

bool CameraStationModel::removeWorkingMovieWhenProcessed(const UserDefaults &defaults)
{
    return CameraStationSettings::removeWorkingMovieWhenProcessed.read(defaults);
}

int CameraStationModel::keepWorkingFilesDays(const UserDefaults &defaults)
{
    return AppPrefs::keepWorkingFilesDays(defaults);
}

int CameraStationModel::keepCustomerMovieDays(const UserDefaults &defaults)
{
    return AppPrefs::keepCustomerMovieDays(defaults);
}

QString CameraStationModel::systemReadyMessage(const UserDefaults &defaults)
{
    // A message made only of blanks counts as unset: trimming leaves it empty and the default
    // takes its place. A stored "  Ready  " comes back as "Ready".
    const QString message = CameraStationSettings::systemReadyMessage.read(defaults).trimmed();
    return message.isEmpty() ? CameraStationSettings::systemReadyMessage.defaultValue() : message;
}

bool CameraStationModel::showVideoStatusWindow(const UserDefaults &defaults)
{
    return CameraStationSettings::showVideoStatusWindow.read(defaults);
}

} // namespace quil
