/*
 * Extracts the property list from a signed provisioning profile and answers questions about the
 * result. File bytes pass through the CMS container to the XML inside it, then to a dictionary,
 * and finally to a profile. Unreadable or malformed input ends as an empty optional at whichever
 * step rejects it, and platform errors are caught on the way. The kind, expiry and device counts
 * are computed from the stored fields on each call.
 */
#include "QuilCore/ProvisioningProfile.h"

#include "QuilCore/Bundle.h"

#include <QuilPlatform/RawValueChoice.h>
#include <QuilPlatform/CmsSignedData.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>

#include <QFile>
#include <QHash>

#include <algorithm>

namespace quil {

namespace {

std::optional<QString> stringValue(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    // The type is checked rather than converted: a missing key or a number gives no value, while
    // an empty string is still a value.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QDateTime> dateValue(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    return value.toDateTime();
}

// A property-list Boolean is a number; any number that is not zero counts as true.
bool flagValue(const QVariantMap &dictionary, const QString &key)
{
    const QVariant value = dictionary.value(key);
    // Only Boolean and numeric types get through, because toBool() would also turn text such as
    // "yes" into true.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toBool();
    default:
        return false;
    }
}

QList<ProvisionedDevice> devicesValue(const QVariantMap &dictionary)
{
    const QVariant value = dictionary.value(QStringLiteral("ProvisionedDevices"));
    if (value.typeId() != QMetaType::QVariantList)
        return {};
    QList<ProvisionedDevice> devices;
    for (const QVariant &element : value.toList()) {
        // One element that is not a string discards the whole list, not just that entry; kind()
        // then sees a profile without devices.
        if (element.typeId() != QMetaType::QString)
            return {};
        devices.append(ProvisionedDevice{element.toString()});
    }
    return devices;
}

// Reads a whole profile file, refusing one too large to be a profile.
std::optional<QByteArray> readProfileFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte beyond the limit, so an oversized file shows itself without being read in
    // full.
    QByteArray bytes = file.read(CmsSignedData::kMaxContainerBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > CmsSignedData::kMaxContainerBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

// Name is the only required entry. Other missing or wrongly typed entries leave an empty optional,
// an empty list or false.
std::optional<ProvisioningProfile> ProvisioningProfile::fromDictionary(const QVariantMap &dictionary)
{
    const std::optional<QString> name = stringValue(dictionary, QStringLiteral("Name"));
    if (!name)
        return std::nullopt;
    const QVariant entitlementsValue = dictionary.value(QStringLiteral("Entitlements"));
    // Entitlements that are not a dictionary count as empty, which makes both flags read from them
    // false.
    const QVariantMap entitlements = entitlementsValue.typeId() == QMetaType::QVariantMap ? entitlementsValue.toMap()
                                                                                           : QVariantMap();
    ProvisioningProfile profile;
    profile.name = *name;
    profile.teamName = stringValue(dictionary, QStringLiteral("TeamName"));
    profile.creationDate = dateValue(dictionary, QStringLiteral("CreationDate"));
    profile.expirationDate = dateValue(dictionary, QStringLiteral("ExpirationDate"));
    profile.devices = devicesValue(dictionary);
    profile.getTaskAllow = flagValue(entitlements, QStringLiteral("get-task-allow"));
    profile.provisionsAllDevices = flagValue(dictionary, QStringLiteral("ProvisionsAllDevices"));
    profile.betaReportsActive = flagValue(entitlements, QStringLiteral("beta-reports-active"));
    return profile;
}

std::optional<ProvisioningProfile> ProvisioningProfile::fromData(const QByteArray &data)
{
    const std::optional<QVariantMap> dictionary = dictionaryFromData(data);
    if (!dictionary)
        return std::nullopt;
    return fromDictionary(*dictionary);
}

std::optional<ProvisioningProfile> ProvisioningProfile::load(const Bundle &bundle)
{
    const std::optional<QVariantMap> dictionary = embeddedDictionary(bundle);
    if (!dictionary)
        return std::nullopt;
    return fromDictionary(*dictionary);
}

const std::optional<ProvisioningProfile> &ProvisioningProfile::current()
{
    // Loaded once, on the first call. The outcome, even an empty one, is kept for the life of the
    // process.
    static const std::optional<ProvisioningProfile> profile = load(Bundle::main());
    return profile;
}

std::optional<QVariantMap> ProvisioningProfile::dictionaryFromData(const QByteArray &data)
{
    QByteArray content;
    try {
        content = CmsSignedData::content(data);
    } catch (const PlatformError &) {
        return std::nullopt;
    }
    // The content may have other bytes around the XML, so only the part from the declaration to
    // the first closing plist tag after it is parsed.
    const qsizetype start = content.indexOf("<?xml");
    if (start < 0)
        return std::nullopt;
    const QByteArrayView endTag("</plist>");
    const qsizetype end = content.indexOf(endTag, start);
    if (end < 0)
        return std::nullopt;
    QVariant parsed;
    try {
        // The length includes the 8-byte end tag: with start 4 and end 100 it is 100 + 8 - 4 = 104
        // bytes.
        parsed = PropertyList::fromData(content.mid(start, end + endTag.size() - start));
    } catch (const PlatformError &) {
        return std::nullopt;
    }
    // A property list whose root is an array or a single value is refused.
    if (parsed.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return parsed.toMap();
}

std::optional<QVariantMap> ProvisioningProfile::embeddedDictionary(const Bundle &bundle)
{
    // Candidates are tried in order, the bundle resource before the fixed path under Contents, and
    // the first usable one wins.
    QStringList candidates;
    if (const std::optional<QString> resource = bundle.pathForResource(QStringLiteral("embedded"),
                                                                       QStringLiteral("mobileprovision")))
        candidates.append(*resource);
    candidates.append(bundle.bundlePath + QStringLiteral("/Contents/embedded.provisionprofile"));
    for (const QString &path : candidates) {
        const std::optional<QByteArray> bytes = readProfileFile(path);
        if (!bytes)
            continue;
        std::optional<QVariantMap> dictionary = dictionaryFromData(*bytes);
        // The conversion serves here only as a test, so a dictionary without a name does not end
        // the search; load() converts the returned dictionary again.
        if (dictionary && fromDictionary(*dictionary))
            return dictionary;
    }
    return std::nullopt;
}

// The order of the tests matters: provisioning all devices outweighs any device list, and
// getTaskAllow counts only when devices are listed. With an empty list the result is AppStore even
// if getTaskAllow is set.
ProvisioningProfile::Kind ProvisioningProfile::kind() const
{
    if (provisionsAllDevices)
        return Kind::Enterprise;
    if (!devices.isEmpty())
        return getTaskAllow ? Kind::Development : Kind::AdHoc;
    return Kind::AppStore;
}

bool ProvisioningProfile::isAdHoc() const
{
    return kind() == Kind::AdHoc;
}

std::optional<int> ProvisioningProfile::daysUntilExpiration(const QDateTime &from) const
{
    if (!expirationDate)
        return std::nullopt;
    // Counts calendar days in local time, not spans of 24 hours: from 23:00 to an expiry at 01:00
    // the next day is 1. The expiry day itself gives 0 and later days give negative numbers.
    return static_cast<int>(from.toLocalTime().date().daysTo(expirationDate->toLocalTime().date()));
}

// Counts only devices whose chip is classed as iPad; Either and IPadOrMac fall under
// otherDeviceCount().
int ProvisioningProfile::iPadDeviceCount() const
{
    return static_cast<int>(std::count_if(devices.cbegin(), devices.cend(), [](const ProvisionedDevice &device) {
        return device.deviceClass() == ProvisionedDevice::DeviceClass::IPad;
    }));
}

int ProvisioningProfile::iPhoneDeviceCount() const
{
    return static_cast<int>(std::count_if(devices.cbegin(), devices.cend(), [](const ProvisionedDevice &device) {
        return device.deviceClass() == ProvisionedDevice::DeviceClass::IPhone;
    }));
}

int ProvisioningProfile::otherDeviceCount() const
{
    // The remainder covers Either, IPadOrMac and Unknown: 5 devices with 2 iPads and 1 iPhone
    // leave 2.
    return static_cast<int>(devices.size()) - iPadDeviceCount() - iPhoneDeviceCount();
}

QString rawValue(ProvisioningProfile::Kind kind)
{
    switch (kind) {
    case ProvisioningProfile::Kind::AdHoc:
        return QStringLiteral("adHoc");
    case ProvisioningProfile::Kind::Development:
        return QStringLiteral("development");
    case ProvisioningProfile::Kind::AppStore:
        return QStringLiteral("appStore");
    case ProvisioningProfile::Kind::Enterprise:
        return QStringLiteral("enterprise");
    }
    return {};
}

std::optional<ProvisioningProfile::Kind> profileKindFromRaw(const QString &raw)
{
    using Kind = ProvisioningProfile::Kind;
    // A new kind must be added to this list and to the rawValue() switch.
    return choiceFromRawValue({Kind::AdHoc, Kind::Development, Kind::AppStore, Kind::Enterprise}, raw);
}

size_t qHash(ProvisioningProfile::Kind kind, size_t seed)
{
    return qHash(rawValue(kind), seed);
}

} // namespace quil
