/*
 * Finds the 2.x settings file and turns it into a request for the review. fromThisMac() reads it
 * through readLegacyPrefsDomain(), and make() plans the keys and packs the plan with the raw map.
 * A PlatformError from reading ends as an empty optional, so callers see one kind of "nothing
 * there".
 */
#include "Settings/LegacyImportRequest.h"

#include "Settings/SettingsFileFormat.h"

#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>

#include <QFileInfo>

namespace quil {

QString legacyPrefsFilePath()
{
    return StandardPaths::home() + QStringLiteral("/Library/Preferences/") + QString::fromLatin1(kLegacyPrefsDomain) +
           QStringLiteral(".plist");
}

std::optional<QVariantMap> readLegacyPrefsDomain()
{
    const QString path = legacyPrefsFilePath();
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    try {
        const QVariant value = PropertyList::readFile(path);
        // An empty dictionary counts as no settings, so no request is made that has nothing to
        // review.
        if (value.typeId() != QMetaType::QVariantMap || value.toMap().isEmpty())
            return std::nullopt;
        return value.toMap();
    } catch (const PlatformError &) {
        return std::nullopt;
    }
}

LegacyImportRequest LegacyImportRequest::make(QString source, QVariantMap raw, std::optional<QDateTime> sourceModifiedAt)
{
    LegacyImportRequest request;
    request.id = QUuid::createUuid();
    request.source = std::move(source);
    // Planned before the next line moves the map away; afterwards `raw` could no longer be relied
    // on.
    request.plan = planLegacyImport(raw, SettingsFileFormat::knownSettingsKeys());
    request.raw = std::move(raw);
    request.sourceModifiedAt = std::move(sourceModifiedAt);
    return request;
}

std::optional<LegacyImportRequest> LegacyImportRequest::fromThisMac()
{
    auto domain = readLegacyPrefsDomain();
    if (!domain)
        return std::nullopt;
    return make(QString::fromLatin1(kThisMacSource), std::move(*domain), fileModificationDate(legacyPrefsFilePath()));
}

} // namespace quil
