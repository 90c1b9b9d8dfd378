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
// applies it unchanged. `document` never holds the key password: a settings
// file never brings it (it stays in the credential store, set in Settings ▸
// Uploads). `restoredKeys`: the keys a restore from before a reset takes from
// the all-keys backup, beyond the settings file's own; Undo clears them again.
struct OwnSettingsRequest {
    QUuid id;
    QString path;
    QVariantMap document;
    std::optional<QString> savedBy;
    std::optional<QDateTime> savedAt;
    std::optional<QDateTime> sourceModifiedAt;
    SettingsFileFormat::OwnPlan plan;
    QStringList restoredKeys;
};

} // namespace quil
