/*
 * Reads everything it needs from file names alone, without touching the disk: the kind of an
 * upload item, its code, its MIME type and its numbered duplicates. The methods share one reading
 * of an extension, in which a leading or a final dot starts none. A movie thumbnail carries two
 * extensions, as in clip.mov.jpg, so several methods look at the inner one as well.
 */
#include "QuilRQ7Upload/RQ7Naming.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace quil {

namespace {

QString withoutTrailingSlashes(const QString &path)
{
    // Stopping at one character keeps the root: "a/b//" becomes "a/b", while "/" stays "/".
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

// Matches a whole run of number groups at the end, so "clip-2-3" loses "-2-3" in one go. The
// pattern is compiled once and shared.
const QRegularExpression &duplicateSuffix()
{
    static const QRegularExpression pattern(QStringLiteral("(-[0-9]+)+$"));
    return pattern;
}

} // namespace

QString RQ7Naming::lastPathComponent(const QString &path)
{
    const QString trimmed = withoutTrailingSlashes(path);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and keeps the whole name.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

QString RQ7Naming::pathExtension(const QString &name)
{
    const QString component = lastPathComponent(name);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // A leading dot starts a hidden name, not an extension: ".jpg" has none.
    if (dot <= 0 || dot == component.size() - 1)
        return {};
    return component.mid(dot + 1);
}

// A name without an extension comes back untouched, trailing slashes included; "dir/clip.mov/"
// becomes "dir/clip".
QString RQ7Naming::deletingPathExtension(const QString &name)
{
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return name;
    const QString trimmed = withoutTrailingSlashes(name);
    return trimmed.left(trimmed.size() - extension.size() - 1);
}

namespace {

// The extension of the last path component that ends at `end` (exclusive),
// as pathExtension() reads it, as a range; empty when there is none.
std::pair<qsizetype, qsizetype> extensionRange(QStringView component, qsizetype end)
{
    if (end <= 0)
        return {0, 0};
    // Searching only before `end` lets a caller peel extensions from the right. In "clip.mov.jpg",
    // end 12 gives {9, 12} for jpg, and end 8 then gives {5, 8} for mov.
    const qsizetype dot = component.first(end).lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == end - 1)
        return {0, 0};
    return {dot + 1, end};
}

bool equalsIgnoringCase(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isMovieExtension(QStringView extension, const QStringList &movieExtensions)
{
    return std::any_of(movieExtensions.cbegin(), movieExtensions.cend(),
                       [&](const QString &movie) { return equalsIgnoringCase(extension, movie); });
}

} // namespace

// The last extension decides first, ignoring case. Only a JPEG is checked for an inner movie
// extension, so a PNG is a photo even when named clip.mov.png. Anything else gives no kind.
std::optional<RQ7ItemKind> RQ7Naming::kind(const QString &name, const QStringList &movieExtensions)
{
    // Views into the name, not copies: the listing asks this for every file.
    QStringView component(name);
    while (component.size() > 1 && component.endsWith(QLatin1Char('/')))
        component.chop(1);
    component = component.mid(component.lastIndexOf(QLatin1Char('/')) + 1);
    const auto [start, end] = extensionRange(component, component.size());
    if (start == end)
        return std::nullopt;
    const QStringView extension = component.mid(start, end - start);
    if (isMovieExtension(extension, movieExtensions))
        return RQ7ItemKind::Movie;
    const bool jpeg = equalsIgnoringCase(extension, u"jpg") || equalsIgnoringCase(extension, u"jpeg");
    if (!jpeg)
        return equalsIgnoringCase(extension, u"png") ? std::optional(RQ7ItemKind::Photo) : std::nullopt;
    // `start - 1` is the position of the last dot, which serves as the exclusive end for the inner
    // extension.
    const auto [innerStart, innerEnd] = extensionRange(component, start - 1);
    if (innerStart != innerEnd && isMovieExtension(component.mid(innerStart, innerEnd - innerStart), movieExtensions))
        return RQ7ItemKind::MovieThumbnail;
    return RQ7ItemKind::Photo;
}

QString RQ7Naming::code(const QString &name)
{
    const QString component = lastPathComponent(name);
    // Extensions come off one by one until none is left.
    qsizetype end = component.size();
    for (;;) {
        const auto [start, stop] = extensionRange(component, end);
        if (start == stop)
            break;
        end = start - 1;
    }
    const QStringView stem = QStringView(component).first(end);
    const qsizetype underscore = stem.indexOf(QLatin1Char('_'));
    // "AB12_front.mov.jpg" is peeled to "AB12_front" and gives "AB12". A stem with no underscore,
    // or with one at its start, is returned whole, so the code is not cut to nothing.
    return (underscore <= 0 ? stem : stem.first(underscore)).toString();
}

QString RQ7Naming::movieNameForThumbnail(const QString &name)
{
    return deletingPathExtension(name);
}

// The kind decides how much counts as extension: "clip.mov.jpg" splits into "clip" and ".mov.jpg"
// as a movie thumbnail, but into "clip.mov" and ".jpg" as a photo.
RQ7Naming::Split RQ7Naming::splitExtension(const QString &name, RQ7ItemKind kind)
{
    const QString last = pathExtension(name);
    if (last.isEmpty())
        return {name, {}};
    const QString withoutLast = deletingPathExtension(name);
    if (kind == RQ7ItemKind::MovieThumbnail) {
        const QString inner = pathExtension(withoutLast);
        if (!inner.isEmpty())
            return {deletingPathExtension(withoutLast), QLatin1Char('.') + inner + QLatin1Char('.') + last};
    }
    return {withoutLast, QLatin1Char('.') + last};
}

QString RQ7Naming::numbered(const QString &name, RQ7ItemKind kind, qint64 n)
{
    const Split split = splitExtension(name, kind);
    QString base = split.base;
    // An earlier number is replaced, not extended: "clip-2.mov" with n = 3 gives "clip-3.mov". A
    // base that is nothing but a suffix, such as "-5", is kept, giving "-5-3". Numbers below 1
    // count as 1.
    base.remove(duplicateSuffix());
    if (base.isEmpty())
        base = split.base;
    return base + QLatin1Char('-') + QString::number(std::max<qint64>(n, 1)) + split.extension;
}

QString RQ7Naming::mimeType(const QString &name)
{
    // Only the last extension counts, so a movie thumbnail gets an image type.
    const QString extension = pathExtension(name).toLower();
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("mp4"))
        return QStringLiteral("video/mp4");
    if (extension == QLatin1String("mov"))
        return QStringLiteral("video/quicktime");
    if (extension == QLatin1String("m4v"))
        return QStringLiteral("video/x-m4v");
    return QStringLiteral("application/octet-stream");
}

} // namespace quil
