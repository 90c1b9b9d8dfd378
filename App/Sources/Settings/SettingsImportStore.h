#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quil {

// The record of the last settings import ("legacyV2LastImport").
class SettingsImportStore {
public:
    // One line describing the last import, or nothing without a record or its date.
    static std::optional<QString> lastImportLine(const std::optional<QVariantMap> &record);
};

} // namespace quil
