#pragma once

#include <QString>

namespace quil {

// The application's one holder of the upload station. So far it answers the
// default folders of the upload station's settings; stateless and callable
// from any thread.
class UploadsController {
public:
    // The shared uploads folder followed by "doneUpload" for exactly
    // "prefRQ7UploadDoneFolder", and by "forUpload" for any other key; no
    // trailing slash. The original's "/Users/Shared" is StandardPaths::sharedFolder().
    static QString defaultFolderPath(const QString &key);
};

} // namespace quil
