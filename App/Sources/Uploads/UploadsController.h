#pragma once

#include <QuilRQ7Upload/RQ7UploadPrefs.h>

#include <QString>

#include <memory>

namespace quil {

class RQ7UploadStation;
class UserDefaults;

// The application's one holder of the upload station, and the defaults of
// the upload folders and of the doneUpload retention. shared() is made on
// first use (the application's start) and kept for the run; the station is
// built on the main thread, where it lives, and station() is for the main
// thread only. The static answers are stateless and may be called from any thread.
class UploadsController {
public:
    // The secret under which the credential store keeps the key password.
    static constexpr const char *kKeyPasswordSecret = "rq7-keypw";

    static UploadsController &shared();

    RQ7UploadStation &station() const;

    // The upload settings of the application: its prefix, factory values and
    // the key password from the credential store.
    static RQ7UploadPrefs makePrefs(UserDefaults &defaults);

    // The shared uploads folder followed by "doneUpload" for exactly
    // "prefRQ7UploadDoneFolder", and by "forUpload" for any other key; no
    // trailing slash. The original's "/Users/Shared" is StandardPaths::sharedFolder().
    static QString defaultFolderPath(const QString &key);

    // The stored path of an upload folder key ("~" is the home folder), else
    // defaultFolderPath(key).
    static QString folderPath(const QString &key, const UserDefaults &defaults);

    // "prefRQ7UploadDeleteDoneAfterDays": working days the doneUpload folder
    // keeps; 1 when missing or not a whole number, 0 (never delete) below 1.
    static int deleteDoneAfterDays(const UserDefaults &defaults);

private:
    UploadsController();
    ~UploadsController();

    void ensureStation() const;

    mutable std::unique_ptr<RQ7UploadStation> m_station;
};

} // namespace quil
