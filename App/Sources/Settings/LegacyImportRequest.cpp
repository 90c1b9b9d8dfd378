#include "Settings/LegacyImportRequest.h"

#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/UserDefaults.h>

#include <QFileInfo>

namespace quil {

std::optional<QVariantMap> readLegacyPrefsDomain()
{
    try {
        const UserDefaults legacy(QString::fromUtf8(kLegacyPrefsDomain), UserDefaults::Access::ReadOnly, {});
        QVariantMap domain = legacy.persistentDomain();
        if (domain.isEmpty())
            return std::nullopt;
        return domain;
    } catch (const PlatformError &) {
        return std::nullopt;
    }
}

std::optional<LegacyImportRequest> LegacyImportRequest::fromThisMac()
{
    auto domain = readLegacyPrefsDomain();
    if (!domain)
        return std::nullopt;
    LegacyImportRequest request;
    request.id = QUuid::createUuid();
    request.source = QStringLiteral("Quil-Video settings on this Mac");
    request.raw = std::move(*domain);
    const UserDefaults legacy(QString::fromUtf8(kLegacyPrefsDomain), UserDefaults::Access::ReadOnly, {});
    const QFileInfo file(legacy.filePath());
    if (file.exists())
        request.sourceModifiedAt = file.lastModified();
    return request;
}

} // namespace quil
