/*
 * Creates the upload folder, then hands movie, thumbnail and upload info to AtomicPairCopier in
 * Replace mode; a thumbnail path with no file behind it counts as no thumbnail.
 */
#include "QuilVideoCore/UploadPreparer.h"

#include "QuilVideoCore/AtomicPairCopier.h"

#include <QuilPlatform/FileSystem.h>

#include <QFileInfo>

namespace quil {

QString UploadPreparer::prepare(const QString &movie, const std::optional<QString> &thumbnail, const QString &folder,
                                const UploadInfo &info)
{
    FileSystem::createFolder(folder);
    std::optional<QString> usable;
    if (thumbnail && QFileInfo::exists(*thumbnail))
        usable = thumbnail;
    return AtomicPairCopier::copy(movie, usable, folder, info, AtomicPairCopier::Overwrite::Replace);
}

} // namespace quil
