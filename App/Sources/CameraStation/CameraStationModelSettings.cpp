#include "CameraStation/CameraStationModel.h"

#include "Common/AppPrefs.h"
#include "Common/StoredValue.h"

#include <QuilPlatform/UserDefaults.h>

#include <algorithm>
#include <limits>

namespace quil {

namespace {

bool truthValueOrTrue(const UserDefaults &defaults, const char *key)
{
    return StoredValue::truthValue(defaults.value(QString::fromLatin1(key))).value_or(true);
}

} // namespace

bool CameraStationModel::autoStartRecording(const UserDefaults &defaults)
{
    return truthValueOrTrue(defaults, kAutoStartRecordingKey);
}

bool CameraStationModel::removeWorkingMovieWhenProcessed(const UserDefaults &defaults)
{
    return truthValueOrTrue(defaults, kRemoveWorkingMovieKey);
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
    const QString message = defaults.stringValue(QString::fromLatin1(kSystemReadyMessageKey)).trimmed();
    return message.isEmpty() ? QStringLiteral("System Ready…") : message;
}

bool CameraStationModel::showVideoStatusWindow(const UserDefaults &defaults)
{
    const QString key = QString::fromLatin1(kShowVideoStatusWindowKey);
    if (!defaults.value(key).isValid())
        return true;
    return defaults.boolValue(key, true);
}

} // namespace quil
