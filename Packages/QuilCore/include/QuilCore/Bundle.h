#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quil {

// Where an installed application keeps its description and read-only files: the
// information dictionary (the keys "CFBundleDisplayName", "CFBundleName",
// "CFBundleShortVersionString", "CFBundleVersion", "CFBundleIdentifier",
// "DTXcode", "DTSDKName" as strings) and the folders of the install. A plain
// value; any thread.
struct Bundle {
    // The install's top folder: the parent of the executable's folder.
    QString bundlePath;
    // Read-only data files: <bundlePath>/share/QuilVideo.
    QString resourcePath;
    QVariantMap infoDictionary;

    // "CFBundleIdentifier" when it is a string.
    std::optional<QString> bundleIdentifier() const;
    // resourcePath/name.extension when that file exists.
    std::optional<QString> pathForResource(const QString &name, const QString &extension) const;

    // The running application, described from its BuildStamp. Made once.
    static const Bundle &main();

    friend bool operator==(const Bundle &, const Bundle &) = default;
};

} // namespace quil
