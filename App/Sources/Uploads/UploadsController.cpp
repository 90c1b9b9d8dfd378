#include "Uploads/UploadsController.h"

#include <QuilPlatform/StandardPaths.h>

namespace quil {

QString UploadsController::defaultFolderPath(const QString &key)
{
    const auto name = key == u"prefRQ7UploadDoneFolder" ? QStringLiteral("doneUpload") : QStringLiteral("forUpload");
    return StandardPaths::sharedFolder() + QStringLiteral("/QuilVideo/Uploads/") + name;
}

} // namespace quil
