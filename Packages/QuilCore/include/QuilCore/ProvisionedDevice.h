#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace quil {

// One device listed in a provisioning profile, classified by the chip that a
// modern device identifier names ("00008110-001A2B3C4D5E6F70": chip, "-", rest).
// A plain value, equal by `udid` alone; any thread.
struct ProvisionedDevice {
    // Declaration order is the rank in the device list's ordering (IPad lowest).
    enum class DeviceClass { IPad, IPhone, Either, IPadOrMac, Unknown };

    struct Chip {
        QString name;
        DeviceClass deviceClass = DeviceClass::Unknown;

        friend bool operator==(const Chip &, const Chip &) = default;
    };

    // The identifier exactly as the profile lists it.
    QString udid;

    // 25 characters with "-" as the ninth.
    bool hasChipPrefix() const;
    // The first 8 characters as written, with the chip prefix only.
    std::optional<QString> chipID() const;
    // The chip of the upper-cased chip identifier, when the table knows it.
    std::optional<Chip> chip() const;
    // The chip's class, else Unknown.
    DeviceClass deviceClass() const;
    // The chip's name; "Unknown (<chip identifier>)" for a chip outside the
    // table; "Legacy UDID" without the chip prefix.
    QString chipName() const;
    // The last `count` characters (all when shorter), upper-cased.
    QString tail(int count) const;

    // The 14 chips known by their 8-character upper-case identifier.
    static const QHash<QString, Chip> &knownChips();

    friend bool operator==(const ProvisionedDevice &a, const ProvisionedDevice &b) { return a.udid == b.udid; }
};

// "iPad", "iPhone", "either", "iPadOrMac", "unknown".
QString rawValue(ProvisionedDevice::DeviceClass deviceClass);
// Exact match of a raw value only.
std::optional<ProvisionedDevice::DeviceClass> deviceClassFromRaw(const QString &raw);
// "iPad", "iPhone", "iPhone/iPad", "iPad/Mac", "Unclassified".
QString label(ProvisionedDevice::DeviceClass deviceClass);

size_t qHash(ProvisionedDevice::DeviceClass deviceClass, size_t seed = 0);
size_t qHash(const ProvisionedDevice::Chip &chip, size_t seed = 0);
size_t qHash(const ProvisionedDevice &device, size_t seed = 0);

} // namespace quil
