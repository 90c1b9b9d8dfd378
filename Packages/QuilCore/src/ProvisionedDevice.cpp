/*
 * Tells what kind of device a UDID belongs to. The text before the dash is looked up in a fixed
 * chip table, and both the device class and the display name come from that lookup. A UDID of
 * another shape, or with a chip the table lacks, still gets a class of Unknown and a descriptive
 * name. The free functions turn device classes into text and back, and supply hashes built on the
 * same text.
 */
#include "QuilCore/ProvisionedDevice.h"

#include <QuilPlatform/RawValueChoice.h>

namespace quil {

namespace {

// Eight characters of chip ID, the dash, then sixteen more: 8 + 1 + 16 = 25.
constexpr qsizetype kChipPrefixedLength = 25;
constexpr qsizetype kChipIDLength = 8;

// Keys must be eight characters long and upper case, because chip() upper-cases the ID before the
// lookup. Either marks chips that do not settle whether the device is a phone or a tablet.
QHash<QString, ProvisionedDevice::Chip> makeKnownChips()
{
    using Class = ProvisionedDevice::DeviceClass;
    const auto chip = [](const char *name, Class deviceClass) {
        return ProvisionedDevice::Chip{QString::fromUtf8(name), deviceClass};
    };
    return {
        {QStringLiteral("00008015"), chip("A11", Class::IPhone)},
        {QStringLiteral("00008020"), chip("A12", Class::Either)},
        {QStringLiteral("00008027"), chip("A12X/A12Z", Class::IPad)},
        {QStringLiteral("00008030"), chip("A13", Class::Either)},
        {QStringLiteral("00008101"), chip("A14", Class::Either)},
        {QStringLiteral("00008103"), chip("M1", Class::IPadOrMac)},
        {QStringLiteral("00008110"), chip("A15", Class::Either)},
        {QStringLiteral("00008112"), chip("M2", Class::IPadOrMac)},
        {QStringLiteral("00008120"), chip("A16", Class::Either)},
        {QStringLiteral("00008130"), chip("A17 Pro", Class::Either)},
        {QStringLiteral("00008132"), chip("M3", Class::IPadOrMac)},
        {QStringLiteral("00008140"), chip("A18 family", Class::IPhone)},
        {QStringLiteral("00008150"), chip("A19 Pro", Class::IPhone)},
        {QStringLiteral("00006034"), chip("M4", Class::IPadOrMac)},
    };
}

} // namespace

bool ProvisionedDevice::hasChipPrefix() const
{
    // The length is tested first, so reading the character at index 8 stays within the string.
    return udid.size() == kChipPrefixedLength && udid.at(kChipIDLength) == QLatin1Char('-');
}

std::optional<QString> ProvisionedDevice::chipID() const
{
    if (!hasChipPrefix())
        return std::nullopt;
    return udid.left(kChipIDLength);
}

std::optional<ProvisionedDevice::Chip> ProvisionedDevice::chip() const
{
    const std::optional<QString> id = chipID();
    if (!id)
        return std::nullopt;
    const auto found = knownChips().constFind(id->toUpper());
    // Comparing with constEnd() works because both calls return a reference to the same static
    // table.
    if (found == knownChips().constEnd())
        return std::nullopt;
    return *found;
}

ProvisionedDevice::DeviceClass ProvisionedDevice::deviceClass() const
{
    const std::optional<Chip> found = chip();
    return found ? found->deviceClass : DeviceClass::Unknown;
}

// An unlisted chip keeps its ID in the name, so a UDID starting "00009999-" gives "Unknown
// (00009999)"; without a chip prefix the result is "Legacy UDID".
QString ProvisionedDevice::chipName() const
{
    if (const std::optional<Chip> found = chip())
        return found->name;
    if (const std::optional<QString> id = chipID())
        return QStringLiteral("Unknown (") + *id + QLatin1Char(')');
    return QStringLiteral("Legacy UDID");
}

QString ProvisionedDevice::tail(int count) const
{
    // A negative count is raised to 0, since right() would return the whole string for it.
    return udid.right(qMax(count, 0)).toUpper();
}

const QHash<QString, ProvisionedDevice::Chip> &ProvisionedDevice::knownChips()
{
    // Built on the first call and shared afterwards.
    static const QHash<QString, Chip> chips = makeKnownChips();
    return chips;
}

QString rawValue(ProvisionedDevice::DeviceClass deviceClass)
{
    switch (deviceClass) {
    case ProvisionedDevice::DeviceClass::IPad:
        return QStringLiteral("iPad");
    case ProvisionedDevice::DeviceClass::IPhone:
        return QStringLiteral("iPhone");
    case ProvisionedDevice::DeviceClass::Either:
        return QStringLiteral("either");
    case ProvisionedDevice::DeviceClass::IPadOrMac:
        return QStringLiteral("iPadOrMac");
    case ProvisionedDevice::DeviceClass::Unknown:
        return QStringLiteral("unknown");
    }
    return {};
}

std::optional<ProvisionedDevice::DeviceClass> deviceClassFromRaw(const QString &raw)
{
    using Class = ProvisionedDevice::DeviceClass;
    // The candidates are listed by hand: a new class has to be added here as well as in both
    // switches.
    return choiceFromRawValue({Class::IPad, Class::IPhone, Class::Either, Class::IPadOrMac, Class::Unknown}, raw);
}

QString label(ProvisionedDevice::DeviceClass deviceClass)
{
    // Display wording, not interchangeable with rawValue(): Either is "iPhone/iPad" here but
    // "either" there.
    switch (deviceClass) {
    case ProvisionedDevice::DeviceClass::IPad:
        return QStringLiteral("iPad");
    case ProvisionedDevice::DeviceClass::IPhone:
        return QStringLiteral("iPhone");
    case ProvisionedDevice::DeviceClass::Either:
        return QStringLiteral("iPhone/iPad");
    case ProvisionedDevice::DeviceClass::IPadOrMac:
        return QStringLiteral("iPad/Mac");
    case ProvisionedDevice::DeviceClass::Unknown:
        return QStringLiteral("Unclassified");
    }
    return {};
}

size_t qHash(ProvisionedDevice::DeviceClass deviceClass, size_t seed)
{
    return qHash(rawValue(deviceClass), seed);
}

size_t qHash(const ProvisionedDevice::Chip &chip, size_t seed)
{
    return qHashMulti(seed, chip.name, rawValue(chip.deviceClass));
}

size_t qHash(const ProvisionedDevice &device, size_t seed)
{
    // Only the UDID is hashed, so devices that compare equal must have equal UDIDs.
    return qHash(device.udid, seed);
}

} // namespace quil
