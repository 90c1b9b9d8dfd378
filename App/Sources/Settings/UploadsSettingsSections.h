#pragma once

#include <QuilPlatform/CredentialStore.h>

#include <QWidget>

namespace quil {

class RQ7UploadStation;
class UserDefaults;

// The Uploads tab: the upload sections of the application's one station, each
// a collapsible settings section, with the doneUpload retention rows after
// the folders and the key password in the advanced section. Main thread.
class UploadsSettingsSections : public QWidget {
    Q_OBJECT
public:
    // The application's station and credential store.
    explicit UploadsSettingsSections(UserDefaults &defaults, QWidget *parent = nullptr);
    UploadsSettingsSections(UserDefaults &defaults, RQ7UploadStation &station, CredentialStore credentials,
                            QWidget *parent = nullptr);
};

} // namespace quil
