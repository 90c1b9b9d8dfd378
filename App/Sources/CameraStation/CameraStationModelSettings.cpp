#include "CameraStation/CameraStationModel.h"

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

int dayCount(const UserDefaults &defaults, const char *key, int fallback)
{
    const auto days = StoredValue::wholeNumber(defaults.value(QString::fromLatin1(key)));
    if (!days)
        return fallback;
    if (*days < 1)
        return 0;
    // A count beyond an int means "keep everything" as surely as the largest int does.
    return int(std::min<qlonglong>(*days, std::numeric_limits<int>::max()));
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
    return dayCount(defaults, kKeepWorkingFilesDaysKey, 0);
}

int CameraStationModel::keepCustomerMovieDays(const UserDefaults &defaults)
{
    return dayCount(defaults, kKeepCustomerMovieDaysKey, 7);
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
