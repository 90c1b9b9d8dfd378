#pragma once

#include "Settings/SettingsFileFormat.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <optional>

namespace quil {

// A prepared import of one of our own settings files: planned once, against
// the devices connected then; the review shows this plan and the import
// applies it unchanged. `document` never holds the key password: a file that
// carries one has it in `keyPassword`, bound for the credential store.
struct OwnSettingsRequest {
    QUuid id;
    QString path;
    QVariantMap document;
    std::optional<QString> savedBy;
    std::optional<QDateTime> savedAt;
    std::optional<QDateTime> sourceModifiedAt;
    SettingsFileFormat::OwnPlan plan;
    std::optional<QString> keyPassword;
};

} // namespace quil
