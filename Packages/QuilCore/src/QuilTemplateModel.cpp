// The template model's small rules: gravity words, layer stacking, orientation
// suffixes, counterparts and the shared-data folder.
#include "QuilCore/QuilGravity.h"
#include "QuilCore/QuilLayer.h"
#include "QuilCore/QuilTemplatePair.h"
#include "QuilCore/SharedData.h"

#include "QuilCore/Bundle.h"

#include <QuilPlatform/StandardPaths.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quil {

// A missing word and an unknown one both give Fill, so a misspelt gravity does not fail.
QuilGravity quilGravity(const std::optional<QString> &text)
{
    if (!text)
        return QuilGravity::Fill;
    const QString lower = text->toLower();
    if (lower == u"resizeaspect")
        return QuilGravity::ResizeAspect;
    if (lower == u"resizeaspectfill")
        return QuilGravity::ResizeAspectFill;
    return QuilGravity::Fill;
}

qint64 QuilLayer::zindex() const
{
    // The lambda is instantiated for each alternative of the variant, so a new layer type needs a
    // zindex field of the same type or this stops compiling.
    return std::visit([](const auto &layer) { return layer.zindex; }, value);
}

const QSet<QString> &QuilTemplatePair::landscapeSuffixes()
{
    // Entries must be in lower case, because orientation() lowers the suffix before looking it up.
    static const QSet<QString> suffixes{QStringLiteral("ls"), QStringLiteral("l"), QStringLiteral("landscape"),
                                        QStringLiteral("lns")};
    return suffixes;
}

const QSet<QString> &QuilTemplatePair::portraitSuffixes()
{
    static const QSet<QString> suffixes{QStringLiteral("prt"), QStringLiteral("p"), QStringLiteral("portrait")};
    return suffixes;
}

namespace {

// The last path component without its extension (what follows its last ".").
QString nameWithoutExtension(const QString &path)
{
    QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts a hidden file's name and is not cut, so ".xml" stays ".xml".
    if (dot > 0)
        name.truncate(dot);
    return name;
}

QString extensionOf(const QString &path)
{
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // By the same rule ".xml" has no extension, and counterpart() skips such a file.
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString trimmedBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// Splits a file name at its last underscore or blank and looks the tail up in the suffix sets.
// "Smith 5x7_LS.xml" splits at the underscore and gives the key "Smith 5x7" with Landscape.
QuilTemplatePair::Orientation QuilTemplatePair::orientation(const QString &path)
{
    const QString name = nameWithoutExtension(path);
    const QString trimmed = trimmedBlanks(name);
    qsizetype separator = -1;
    for (qsizetype i = trimmed.size() - 1; i >= 0; --i) {
        if (trimmed[i] == u'_' || trimmed[i].isSpace()) {
            separator = i;
            break;
        }
    }
    if (separator < 0)
        return {name, QuilTemplateOrientation::Neutral};
    const QString suffix = trimmed.mid(separator + 1).toLower();
    const QString prefix = trimmed.left(separator);
    if (landscapeSuffixes().contains(suffix))
        return {prefix, QuilTemplateOrientation::Landscape};
    if (portraitSuffixes().contains(suffix))
        return {prefix, QuilTemplateOrientation::Portrait};
    // An unknown suffix belongs to the name: "Smith_5x7" keeps its whole name as the key and is
    // Neutral.
    return {name, QuilTemplateOrientation::Neutral};
}

std::optional<QString> QuilTemplatePair::counterpart(const QString &path, QuilTemplateOrientation wanted)
{
    // The path is made absolute because it is later compared as text with candidates built from
    // the absolute folder.
    const QString own = QFileInfo(path).absoluteFilePath();
    const auto [key, orientationOfOwn] = orientation(own);
    if (orientationOfOwn == wanted)
        return std::nullopt;
    const QDir folder = QFileInfo(own).absoluteDir();
    if (!folder.exists())
        return std::nullopt;
    // The order is left to the file system, so among several fitting files the first one listed
    // wins.
    const QStringList entries =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::optional<QString> neutral;
    const QString lowerKey = key.toLower();
    for (const QString &entry : entries) {
        if (extensionOf(entry).toLower() != u"xml")
            continue;
        const auto [k, o] = orientation(entry);
        // Keys are compared without regard to case, so "Smith_ls.xml" pairs with "smith_prt.xml".
        if (k.toLower() != lowerKey)
            continue;
        const QString candidate = folder.filePath(entry);
        if (o == wanted)
            return candidate == own ? std::nullopt : std::optional<QString>(candidate);
        // A neutral file is only remembered here, because a later entry may still have the wanted
        // orientation.
        if (o == QuilTemplateOrientation::Neutral && !neutral)
            neutral = candidate;
    }
    // For "A_ls.xml" with Portrait wanted, a folder holding only "A.xml" beside it gives "A.xml".
    if (neutral && *neutral != own)
        return neutral;
    return std::nullopt;
}

QString sharedDataFolder()
{
    return StandardPaths::sharedFolder() + QStringLiteral("/Morvanex");
}

std::optional<QUrl> resolveSharedDataURL(const QString &relativePath)
{
    // A template names its files relative to these folders; an absolute path
    // or a ".." would reach anywhere on the disk.
    if (relativePath.startsWith(u'/') || relativePath.contains(QChar(0)))
        return std::nullopt;
    // Only a whole component equal to ".." is refused, so a name such as "a..b" passes.
    for (const QString &part : relativePath.split(u'/')) {
        if (part == u"..")
            return std::nullopt;
    }
    const auto inside = [&](const QString &folder) { return folder + u'/' + relativePath; };
    const QString shared = inside(sharedDataFolder());
    // The shared folder comes before the bundled resources, so a file there replaces the bundled
    // one of the same relative path.
    if (QFileInfo::exists(shared))
        return QUrl::fromLocalFile(shared);
    const QString resources = Bundle::main().resourcePath;
    if (!resources.isEmpty()) {
        const QString bundled = inside(resources);
        if (QFileInfo::exists(bundled))
            return QUrl::fromLocalFile(bundled);
    }
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = StandardPaths::home() + QStringLiteral("/Documents");
    // The last choice is returned without an existence check, so a returned URL does not prove
    // that the file is there.
    return QUrl::fromLocalFile(inside(documents));
}

} // namespace quil
