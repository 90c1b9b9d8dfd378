/*
 * Builds the nested property map for an upload, leaving out the email when it is absent or empty.
 */
#include "QuilVideoCore/UploadInfo.h"

namespace quil {

QVariantMap UploadInfo::plist() const
{
    QVariantMap inner{{QStringLiteral("Version"), version}, {QStringLiteral("f"), fuseAction}};
    if (email && !email->isEmpty())
        inner.insert(QStringLiteral("email"), *email);
    return QVariantMap{{QStringLiteral("uploadInfo"), inner}};
}

} // namespace quil
