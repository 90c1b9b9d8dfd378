/*
 * Turns the companion's preference files into typed folders and sets, and compares paths with the
 * folders found there. A lookup passes through three stages: companionPreferences reads the file
 * into a map, decodedValue unpacks the archive stored under one key, and archivedSet checks the
 * class and the type of each field. companionFolderPath and load then decide which results are
 * complete enough to hand out. On the path side, normalizedPath brings a path to one canonical
 * form so that the overlap tests can compare plain text. Nothing is cached between calls.
 */
#include "Common/QuilPrintToFileSets.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/KeyedArchiveDecoder.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace quil::QuilPrintToFileSets {

namespace {

const QString kSavedFolderClass = QStringLiteral("QUIL_SavedFolderPath");
const QString kPrintToFileSetClass = QStringLiteral("QUIL_PrintToFileSet");

// The companion's archived print-to-file set or saved folder, each field of
// the kind it must be or absent.
struct ArchivedSet {
    std::optional<QString> name;
    std::optional<QString> path; // of a local file URL
    std::optional<QByteArray> bookmark;
    bool enabled = false;
    QVariantMap properties;
};

// Gives nothing only when the value is not an archived object of the expected class. A field of
// the wrong type is merely left at its default, so callers must check for the fields they need.
std::optional<ArchivedSet> archivedSet(const QVariant &value, const QString &className)
{
    if (value.metaType() != QMetaType::fromType<KeyedArchiveDecoder::Object>())
        return std::nullopt;
    const auto object = value.value<KeyedArchiveDecoder::Object>();
    if (object.className != className)
        return std::nullopt;
    ArchivedSet set;
    const QVariant name = object.fields.value(QStringLiteral("self.name"));
    if (name.typeId() == QMetaType::QString)
        set.name = name.toString();
    const QVariant url = object.fields.value(QStringLiteral("self.URL"));
    // A URL that is not a local file leaves the path absent, just as a missing URL does.
    if (url.typeId() == QMetaType::QUrl && url.toUrl().isLocalFile())
        set.path = url.toUrl().toLocalFile();
    const QVariant bookmark = object.fields.value(QStringLiteral("self.bookmark"));
    if (bookmark.typeId() == QMetaType::QByteArray)
        set.bookmark = bookmark.toByteArray();
    const QVariant enabled = object.fields.value(QStringLiteral("self.enabled"));
    // The flag is accepted as a Boolean or as an integer, where any non-zero number means enabled.
    // Any other type leaves the set disabled.
    if (enabled.typeId() == QMetaType::Bool || enabled.typeId() == QMetaType::LongLong)
        set.enabled = enabled.toLongLong() != 0;
    const QVariant properties = object.fields.value(QStringLiteral("self.properties"));
    // One unsuitable value anywhere inside drops all the properties, but the set itself is kept.
    if (properties.typeId() == QMetaType::QVariantMap && holdsOnlyPropertyValues(properties))
        set.properties = properties.toMap();
    return set;
}

// The archived data stored under `key`, decoded with `className` allowed.
std::optional<QVariant> decodedValue(const QString &domain, const QString &key, const QString &className)
{
    const auto preferences = companionPreferences(domain);
    if (!preferences)
        return std::nullopt;
    const QVariant data = preferences->value(key);
    if (data.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return KeyedArchiveDecoder::decode(data.toByteArray(), {className}).root;
}

// Symbolic links are resolved as far as the path exists, so a day folder not
// made yet under a linked root still names the root's target.
QString resolvingSymlinks(const QString &cleanAbsolutePath)
{
    // Climbs towards the root until a part exists, collecting the missing tail in `rest`. With
    // "/link" pointing to "/data" and no "2024" in it, "/link/2024/05" collects "/05", then
    // "/2024/05", and gives "/data/2024/05".
    QString existing = cleanAbsolutePath;
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        // When only "/" exists, `rest` already starts with a slash, so joining the two would give
        // "//new" instead of "/new".
        if (!canonical.isEmpty())
            return canonical == u"/" && !rest.isEmpty() ? rest : canonical + rest;
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            return cleanAbsolutePath;
        rest.prepend(existing.mid(slash));
        // Cutting at the first slash would leave an empty text, so "/" is put in its place; it
        // exists, which ends the loop.
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
}

// Tests for something strictly below the folder, so callers test equality themselves. The added
// separator keeps "/a/Main" from matching "/a/MainOld".
bool startsWithFolder(const QString &path, const QString &folder)
{
    // "/" already ends in the separator; appending another would match nothing.
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(prefix);
}

} // namespace

bool holdsOnlyPropertyValues(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        // Nested dictionaries are checked to any depth and an empty one passes. Lists, dates and
        // raw data fall to the default case and fail.
        return std::all_of(map.cbegin(), map.cend(), holdsOnlyPropertyValues);
    }
    default:
        return false;
    }
}

CompanionDomains CompanionDomains::fromSettings(const UserDefaults &defaults)
{
    const auto domain = [&defaults](const char *key, const char *fallback) {
        const QVariant value = defaults.value(QString::fromLatin1(key));
        // A setting that is not a text, or holds only spaces, counts as unset and yields the
        // fallback.
        const QString text = value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
        return text.isEmpty() ? QString::fromLatin1(fallback) : text;
    };
    return {domain(kPhotoStationDomainKey, kDefaultPhotoStationDomain), domain(kProcessorDomainKey, kDefaultProcessorDomain)};
}

std::optional<QString> PrintToFileSet::uploadSite() const
{
    const QVariant site = properties.value(QStringLiteral("uploadFolder"));
    if (site.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = site.toString();
    // The marker is compared exactly, letter case and spaces included.
    if (text.isEmpty() || text == u"Do NOT upload to Web")
        return std::nullopt;
    return text;
}

QString fixedMainImagesFolderRoot()
{
    return StandardPaths::sharedFolder() + QStringLiteral("/Morvanex/MAINIMAGESFOLDER");
}

QString normalizedPath(const QString &path)
{
    QString expanded = path;
    // Only the user's own home is expanded: "~/x" becomes home + "/x", while "~bob/x" is taken as
    // a relative path.
    if (expanded == u"~" || expanded.startsWith(QStringLiteral("~/")))
        expanded = StandardPaths::home() + expanded.mid(1);
    // Without this an empty path would become the current directory.
    if (expanded.isEmpty())
        return {};
    // cleanPath also drops a final "/" from anything but "/" itself.
    return resolvingSymlinks(QDir::cleanPath(QDir::current().absoluteFilePath(expanded)));
}

QStringList mainImagesFolderRoots(const CompanionDomains &domains)
{
    QStringList roots{normalizedPath(fixedMainImagesFolderRoot())};
    // The folder's enabled flag is not consulted: a root counts even when the companion has it
    // switched off.
    if (const auto folder = companionFolderPath(QStringLiteral("prefSavedFolderMainImages"), domains)) {
        const QString root = normalizedPath(folder->path);
        // Both sides are normalised, so a saved folder that reaches the fixed root through a link
        // is not listed twice.
        if (!roots.contains(root))
            roots.append(root);
    }
    return roots;
}

bool overlapsAnyRoot(const QString &path, const QStringList &roots)
{
    const QString normalized = normalizedPath(path);
    return std::any_of(roots.cbegin(), roots.cend(), [&normalized](const QString &root) {
        // The third test catches a folder that holds a root, such as "/a" for the root "/a/Main".
        // An empty path ends up with the prefix "/" there and so overlaps every absolute root.
        return normalized == root || startsWithFolder(normalized, root) || startsWithFolder(root, normalized);
    });
}

bool isInsideAnyRoot(const QString &path, const QStringList &roots)
{
    const QString normalized = normalizedPath(path);
    return std::any_of(roots.cbegin(), roots.cend(), [&normalized](const QString &root) {
        return normalized == root || startsWithFolder(normalized, root);
    });
}

std::optional<CompanionFolder> companionFolderPath(const QString &key, const CompanionDomains &domains)
{
    const auto root = decodedValue(domains.photoStation, key, kSavedFolderClass);
    if (!root)
        return std::nullopt;
    const auto folder = archivedSet(*root, kSavedFolderClass);
    // A bookmark is only consulted without a URL, and none resolves on this
    // system: such a folder gives nothing.
    if (!folder || !folder->path || folder->path->isEmpty())
        return std::nullopt;
    return CompanionFolder{*folder->path, folder->enabled};
}

QList<PrintToFileSet> load(const CompanionDomains &domains)
{
    const auto root = decodedValue(domains.processor, QStringLiteral("QUIL_savedPrintToFileSets"), kPrintToFileSetClass);
    if (!root || root->typeId() != QMetaType::QVariantList)
        return {};
    QList<ArchivedSet> archived;
    for (const QVariant &item : root->toList()) {
        auto set = archivedSet(item, kPrintToFileSetClass);
        // One foreign item rejects the whole list, whereas an incomplete or disabled set is only
        // skipped below.
        if (!set)
            return {}; // not an array of sets
        archived.append(std::move(*set));
    }
    QList<PrintToFileSet> sets;
    for (const ArchivedSet &set : archived) {
        if (set.enabled && set.name && set.path && !set.path->isEmpty())
            sets.append({*set.name, *set.path, set.properties});
    }
    return sets;
}

std::optional<PrintToFileSet> setNamed(const QString &name, const CompanionDomains &domains)
{
    for (const PrintToFileSet &set : load(domains)) {
        if (set.name == name)
            return set;
    }
    return std::nullopt;
}

std::optional<QVariantMap> companionPreferences(const QString &domain)
{
    // The domain can come from a setting, so it is checked as a single file name before it becomes
    // part of a path.
    if (!FileSystem::isSafeChildName(domain + QStringLiteral(".plist")))
        return std::nullopt;
    const QString file = StandardPaths::preferences() + u'/' + domain + QStringLiteral(".plist");
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    try {
        const QVariant settings = PropertyList::readFile(file);
        if (settings.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return settings.toMap();
    } catch (const PlatformError &) {
        return std::nullopt; // a file the companion is rewriting, or not a property list
    }
}

} // namespace quil::QuilPrintToFileSets
