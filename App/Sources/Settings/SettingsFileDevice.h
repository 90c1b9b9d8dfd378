#pragma once

#include <QHashFunctions>
#include <QString>

namespace quil {

// One capture device connected now, as a settings file names it: its unique
// ID (what the settings store) and its display name.
struct SettingsFileDevice {
    QString id;
    QString name;

    bool operator==(const SettingsFileDevice &) const = default;
};

inline size_t qHash(const SettingsFileDevice &device, size_t seed = 0)
{
    return qHashMulti(seed, device.id, device.name);
}

} // namespace quil
