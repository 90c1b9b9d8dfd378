#pragma once

#include "QuilCore/ProvisionedDevice.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quil {

struct Bundle;

// A provisioning profile embedded in an install: a CMS signed container around
// an XML property list. Read for display only: the signature is not verified
// and nothing is granted or refused on its content. A plain value; any thread.
struct ProvisioningProfile {
    enum class Kind { AdHoc, Development, AppStore, Enterprise };

    QString name;
    std::optional<QString> teamName;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> expirationDate;
    QList<ProvisionedDevice> devices;
    bool getTaskAllow = false;
    bool provisionsAllDevices = false;
    bool betaReportsActive = false;

    // None when "Name" is not a string; mistyped optional keys fall back to
    // absent, the empty list or false.
    static std::optional<ProvisioningProfile> fromDictionary(const QVariantMap &dictionary);
    // The bytes of a profile file; none for anything that is not a signed
    // container around a property-list dictionary (see dictionaryFromData).
    static std::optional<ProvisioningProfile> fromData(const QByteArray &data);
    // The profile embedded in `bundle` (see embeddedDictionary), or none.
    static std::optional<ProvisioningProfile> load(const Bundle &bundle);
    // load() of the main bundle, read once.
    static const std::optional<ProvisioningProfile> &current();

    // The property list inside a profile file: the CMS SignedData content, cut
    // from the first "<?xml" through the first "</plist>" after it, parsed, and
    // a dictionary. None on any failure: not CMS SignedData (a bare property
    // list included), no signer, larger than 4 MiB, no "<?xml" or "</plist>",
    // a parse error or another top-level type.
    static std::optional<QVariantMap> dictionaryFromData(const QByteArray &data);
    // The dictionary of the first embedded profile that reads, trying the
    // resource "embedded.mobileprovision" and then
    // <bundlePath>/Contents/embedded.provisionprofile; a file that is missing,
    // unreadable or gives no profile is passed over.
    static std::optional<QVariantMap> embeddedDictionary(const Bundle &bundle);

    // Enterprise when it provisions all devices; with devices, Development when
    // debuggable, else AdHoc; otherwise AppStore.
    Kind kind() const;
    bool isAdHoc() const;
    // Whole calendar days from the day of `from` to the day of expiry, in local
    // time: 0 on the day itself, negative after it. None without an expiry.
    std::optional<int> daysUntilExpiration(const QDateTime &from) const;
    int iPadDeviceCount() const;
    int iPhoneDeviceCount() const;
    // Every device that is neither iPad nor iPhone.
    int otherDeviceCount() const;

    friend bool operator==(const ProvisioningProfile &, const ProvisioningProfile &) = default;
};

// "adHoc", "development", "appStore", "enterprise".
QString rawValue(ProvisioningProfile::Kind kind);
// Exact match of a raw value only.
std::optional<ProvisioningProfile::Kind> profileKindFromRaw(const QString &raw);
size_t qHash(ProvisioningProfile::Kind kind, size_t seed = 0);

} // namespace quil
