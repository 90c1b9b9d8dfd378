#pragma once

#include "QuilVideoCore/UploadInfo.h"

#include <QString>

#include <optional>

namespace quil {

// Prepares a web-upload package (movie and info image) in a folder, replacing
// an older package of the same name. Stateless and blocking; any thread.
class UploadPreparer {
public:
    // Creates the folder with its parents; uses the thumbnail only when it
    // exists. Returns the movie's path in the folder. Throws as
    // AtomicPairCopier::copy, or PlatformError when the folder cannot be made.
    static QString prepare(const QString &movie, const std::optional<QString> &thumbnail, const QString &folder,
                           const UploadInfo &info);
};

} // namespace quil
