#pragma once

#include <QHashFunctions>
#include <QString>

namespace quil {

// Names one capture device: its unique ID (what hosts store) and its display name.
struct CaptureDeviceInfo {
    QString id;
    QString name;

    bool operator==(const CaptureDeviceInfo &) const = default;
};

inline size_t qHash(const CaptureDeviceInfo &info, size_t seed = 0)
{
    return qHashMulti(seed, info.id, info.name);
}

} // namespace quil
