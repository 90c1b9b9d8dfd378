#include "Uploads/UploadsController.h"

#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"
#include "Common/StoredValue.h"
#include "Common/UploadSettings.h"

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace quil {

namespace {

const QString kDoneFolderKey = QString::fromLatin1(UploadSettings::kDoneFolderKey);

} // namespace

UploadsController::UploadsController()
    : m_station(std::make_unique<RQ7UploadStation>(RQ7UploadStation::Setup{
          [] { return folderPath(kDoneFolderKey, StandardDefaults::shared()); }}))
{
    // The station lives on the main thread whichever thread asked first.
    if (auto *app = QCoreApplication::instance())
        m_station->moveToThread(app->thread());
}

UploadsController::~UploadsController() = default;

UploadsController &UploadsController::shared()
{
    // Made once, thread-safely; kept until the process ends.
    static UploadsController *controller = new UploadsController();
    return *controller;
}

QString UploadsController::defaultFolderPath(const QString &key)
{
    return AppPrefs::defaultFolderPath(key == kDoneFolderKey ? kDoneFolderKey
                                                             : QString::fromLatin1(UploadSettings::kForUploadFolderKey));
}

QString UploadsController::folderPath(const QString &key, const UserDefaults &defaults)
{
    const auto value = defaults.value(key);
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return defaultFolderPath(key);
    const auto stored = value.toString();
    if (stored == u"~" || stored.startsWith(u"~/"))
        return StandardPaths::home() + stored.mid(1);
    return stored;
}

int UploadsController::deleteDoneAfterDays(const UserDefaults &defaults)
{
    return UploadSettings::deleteDoneAfterDays.read(defaults);
}

} // namespace quil
