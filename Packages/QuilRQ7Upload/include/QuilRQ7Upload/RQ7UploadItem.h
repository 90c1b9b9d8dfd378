#pragma once

#include "QuilRQ7Upload/RQ7ItemKind.h"
#include "QuilRQ7Upload/RQ7ItemState.h"
#include "QuilRQ7Upload/RQ7Progress.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quil {

// One row of the upload queue: a file waiting in forUpload or one recently
// moved to doneUpload. A plain value; equal over all eight fields.
struct RQ7UploadItem {
    QString id; // the file's clean absolute path; the row's identity
    QString fileName;
    RQ7ItemKind kind = RQ7ItemKind::Photo;
    QString code;
    RQ7ItemState state;
    std::optional<QDateTime> lastAttempt;
    std::optional<RQ7Progress> progress; // rows are built without; live progress is in RQ7ItemProgress
    std::optional<QDateTime> nextAttempt; // failed rows only

    friend bool operator==(const RQ7UploadItem &, const RQ7UploadItem &) = default;
};

} // namespace quil
