/*
 * Owns the application's single upload station and supplies the defaults it is configured with.
 * shared() makes the controller once, and the constructor sees that the station is built on the
 * main thread; station() hands it out there. The folder functions are static and work from the
 * settings alone, so they can answer without a controller or a station.
 */
#include "Uploads/UploadsController.h"

#include "Common/AppPrefs.h"
#include "Common/StandardDefaults.h"
#include "Common/StoredValue.h"
#include "Common/UploadSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <limits>

namespace quil {

namespace {

const QString kDoneFolderKey = QString::fromLatin1(UploadSettings::kDoneFolderKey);

// The installation's factory account; a site sets its own in the settings.
constexpr const char *kFactoryAccount = "quilvideo";
constexpr const char *kFactoryLocationID = "QUILLOC1";
// The upload service lies outside this system: a site enters its address.
constexpr const char *kFactoryBaseURL = "https://upload.rq7.invalid/";

// With no application object there is no main thread to compare with, so the calling thread is
// accepted.
bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

UploadsController::UploadsController()
{
    // The station lives on the main thread whichever thread asked first: its
    // watchers and timers belong to the thread that makes them.
    if (isMainThread())
        ensureStation();
    else
        runOnMain([this] { ensureStation(); });
}

// Both the constructor and station() come here, and whichever is second finds the station and does
// nothing. There is no lock: the check holds only because the callers keep to the main thread.
void UploadsController::ensureStation() const
{
    if (m_station)
        return;
    m_station = std::make_unique<RQ7UploadStation>(
        makePrefs(StandardDefaults::shared()), QStringLiteral("rq7"), true,
        [](RQ7UploadLogLevel level, const QString &message) {
            if (level == RQ7UploadLogLevel::Error)
                Log::shared().error("upload", message);
            else
                Log::shared().info("upload", message);
        });
}

RQ7UploadStation &UploadsController::station() const
{
    Q_ASSERT(isMainThread());
    ensureStation();
    return *m_station;
}

RQ7UploadPrefs UploadsController::makePrefs(UserDefaults &defaults)
{
    RQ7UploadPrefs prefs;
    prefs.keyPrefix = QString::fromLatin1(UploadSettings::kKeyPrefix);
    // The preferences keep a pointer, so `defaults` has to outlive them and the station built from
    // them.
    prefs.defaults = &defaults;
    prefs.defaultAccount = QString::fromLatin1(kFactoryAccount);
    prefs.defaultLocationID = QString::fromLatin1(kFactoryLocationID);
    prefs.defaultBaseURL = QString::fromLatin1(kFactoryBaseURL);
    // The root is the parent of the default for-upload folder: a default of
    // /home/op/Quil/ForUpload would give /home/op/Quil.
    prefs.defaultFolderRoot = QFileInfo(defaultFolderPath(QStringLiteral("prefRQ7UploadForUploadFolder"))).absolutePath();
    prefs.defaultMaxConcurrentPhotos = 4;
    prefs.defaultMaxConcurrentMovies = 2;
    prefs.defaultImportCollision = RQ7ImportCollision::Duplicate;
    prefs.defaultDoneCollision = RQ7DoneCollision::KeepBoth;
    // Read afresh at every configuration; never stored in the settings file.
    prefs.keyPassword = [] {
        // No stored secret gives an empty password, not an error.
        return CredentialStore().secret(QString::fromLatin1(kKeyPasswordSecret)).value_or(QString());
    };
    return prefs;
}

// Defined where RQ7UploadStation is a complete type, which deleting the station requires.
UploadsController::~UploadsController() = default;

UploadsController &UploadsController::shared()
{
    // Made once, thread-safely; kept until the process ends.
    static UploadsController *controller = new UploadsController();
    return *controller;
}

// A key other than the done folder's gets the for-upload default, so an unknown key still yields a
// path.
QString UploadsController::defaultFolderPath(const QString &key)
{
    return AppPrefs::defaultFolderPath(key == kDoneFolderKey ? kDoneFolderKey
                                                             : QString::fromLatin1(UploadSettings::kForUploadFolderKey));
}

// An empty text or a value that is not text counts as unset and gives the default. A stored "~/Up"
// becomes the home folder plus "/Up"; other text is returned as stored, neither cleaned nor
// checked on disk.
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
