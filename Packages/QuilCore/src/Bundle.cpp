/*
 * Describes the installed program as a bundle: its folders, and an info dictionary filled from the
 * build stamp under the keys that AppVersionInfo reads. Bundle::main() builds the description on
 * first use and shares that one constant object from then on.
 */
#include "QuilCore/Bundle.h"

#include "QuilCore/BuildStamp.h"

#include <QDir>
#include <QFileInfo>

namespace quil {

namespace {

QString executableFolder()
{
    // /proc/self/exe needs no QCoreApplication, so the banner can be made first.
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    return QFileInfo(executable.symLinkTarget()).absolutePath();
}

Bundle makeMainBundle()
{
    Bundle bundle;
    // The executable sits one folder below the install root: for /opt/app/bin/tool the bundle path
    // is /opt/app and the resource path /opt/app/share/QuilVideo.
    bundle.bundlePath = QDir::cleanPath(executableFolder() + QStringLiteral("/.."));
    bundle.resourcePath = bundle.bundlePath + QStringLiteral("/share/QuilVideo");
    QVariantMap &info = bundle.infoDictionary;
    info.insert(QStringLiteral("CFBundleName"), BuildStamp::appName());
    info.insert(QStringLiteral("CFBundleDisplayName"), BuildStamp::appName());
    info.insert(QStringLiteral("CFBundleIdentifier"), BuildStamp::bundleIdentifier());
    info.insert(QStringLiteral("CFBundleShortVersionString"), BuildStamp::version());
    info.insert(QStringLiteral("CFBundleVersion"), BuildStamp::buildNumber());
    // An empty code is left out, so that readers see a missing key rather than an empty value.
    if (const QString code = BuildStamp::compilerVersionCode(); !code.isEmpty())
        info.insert(QStringLiteral("DTXcode"), code);
    info.insert(QStringLiteral("DTSDKName"), BuildStamp::sdkName());
    return bundle;
}

} // namespace

std::optional<QString> Bundle::bundleIdentifier() const
{
    const QVariant value = infoDictionary.value(QStringLiteral("CFBundleIdentifier"));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Returns a path only for an existing regular file; a folder of that name gives nullopt. The dot
// is put in for every call, so the extension is passed without one.
std::optional<QString> Bundle::pathForResource(const QString &name, const QString &extension) const
{
    // Without this check an empty resource path would turn the lookup into one from the file
    // system root.
    if (resourcePath.isEmpty())
        return std::nullopt;
    const QString path = resourcePath + QLatin1Char('/') + name + QLatin1Char('.') + extension;
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

const Bundle &Bundle::main()
{
    static const Bundle bundle = makeMainBundle();
    return bundle;
}

} // namespace quil
