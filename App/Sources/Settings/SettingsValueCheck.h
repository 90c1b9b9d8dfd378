#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace quil {

// Whether a value from outside (a settings file, the 2.x settings, a reset's
// backup) may be stored under one of the settings keys: the same bounds the settings
// forms keep (folders are absolute paths, numbers lie in their ranges, texts
// carry no control characters), so an import can store nothing that typing in
// the app could not. Keys it does not know pass. Pure; any thread.
class SettingsValueCheck {
public:
    // Nothing when `value` is acceptable; else what is wrong, to follow the key
    // in a sentence ("must be a whole number from 0 to 1439").
    static std::optional<QString> problem(const QString &key, const QVariant &value);
};

} // namespace quil
