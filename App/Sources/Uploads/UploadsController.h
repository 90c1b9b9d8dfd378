#pragma once

#include <QString>

#include <memory>

namespace quil {

class RQ7UploadStation;
class UserDefaults;

// The application's one holder of the upload station, and the defaults of
// the upload folders and of the doneUpload retention. shared() is made on
// first use (the application's start, on the main thread, where the station
// lives) and kept for the run; the static answers are stateless and may be
// called from any thread.
class UploadsController {
public:
    static UploadsController &shared();

    RQ7UploadStation &station() const { return *m_station; }

    // The shared uploads folder followed by "doneUpload" for exactly
    // UploadSettings::kDoneFolderKey, and by "forUpload" for any other key; no
    // trailing slash. The original's "/Users/Shared" is StandardPaths::sharedFolder().
    static QString defaultFolderPath(const QString &key);

    // The stored path of an upload folder key ("~" is the home folder), else
    // defaultFolderPath(key).
    static QString folderPath(const QString &key, const UserDefaults &defaults);

    // Working days the doneUpload folder keeps, as UploadSettings reads them:
    // 1 when missing or not a whole number, 0 (never delete) below 1.
    static int deleteDoneAfterDays(const UserDefaults &defaults);

private:
    UploadsController();
    ~UploadsController();

    std::unique_ptr<RQ7UploadStation> m_station;
};

} // namespace quil
