#pragma once

#include <QWidget>

namespace quil {

class UserDefaults;

// The upload settings: whether uploading runs, the forUpload and doneUpload
// folders and how long uploaded files are kept. Bound to `defaults`; main
// thread.
class UploadsSettingsSections : public QWidget {
    Q_OBJECT
public:
    explicit UploadsSettingsSections(UserDefaults &defaults, QWidget *parent = nullptr);
};

} // namespace quil
