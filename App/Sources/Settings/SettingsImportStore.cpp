#include "Settings/SettingsImportStore.h"

#include <QDateTime>
#include <QFileInfo>

namespace quil {

std::optional<QString> SettingsImportStore::lastImportLine(const std::optional<QVariantMap> &record)
{
    if (!record)
        return std::nullopt;
    const QVariant imported = record->value(QStringLiteral("imported"));
    if (imported.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    const auto text = [](const QVariant &value) {
        return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    const auto version = text(record->value(QStringLiteral("sourceAppVersion")));
    QString source;
    if (text(record->value(QStringLiteral("kind"))) == QStringLiteral("QuilVideo 3 settings file")) {
        const auto path = text(record->value(QStringLiteral("source")));
        source = path ? QFileInfo(*path).fileName() : QStringLiteral("a settings file");
        if (version)
            source += QStringLiteral(" (") + *version + QStringLiteral(")");
    } else {
        source = QStringLiteral("Quil-Video");
        if (version)
            source += QLatin1Char(' ') + *version;
    }
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    QString line = QStringLiteral("Imported from ") + source + QStringLiteral(" on ") +
                   imported.toDateTime().toLocalTime().toString(format);
    const QVariant undone = record->value(QStringLiteral("undoneAt"));
    if (undone.typeId() == QMetaType::QDateTime)
        line += QStringLiteral(" — undone ") + undone.toDateTime().toLocalTime().toString(format);
    return line;
}

} // namespace quil
