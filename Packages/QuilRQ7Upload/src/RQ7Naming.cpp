#include "QuilRQ7Upload/RQ7Naming.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace quil {

namespace {

QString withoutTrailingSlashes(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    return path.left(end);
}

bool isPhotoExtension(const QString &lowered)
{
    return lowered == QLatin1String("jpg") || lowered == QLatin1String("jpeg") || lowered == QLatin1String("png");
}

bool isMovieExtension(const QString &lowered, const QStringList &movieExtensions)
{
    return std::any_of(movieExtensions.cbegin(), movieExtensions.cend(),
                       [&](const QString &extension) { return extension.toLower() == lowered; });
}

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

QString RQ7Naming::deletingPathExtension(const QString &name)
{
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return name;
    const QString trimmed = withoutTrailingSlashes(name);
    return trimmed.left(trimmed.size() - extension.size() - 1);
}

std::optional<RQ7ItemKind> RQ7Naming::kind(const QString &name, const QStringList &movieExtensions)
{
    const QString lowered = name.toLower();
    const QString extension = pathExtension(lowered);
    if (extension.isEmpty())
        return std::nullopt;
    if (isMovieExtension(extension, movieExtensions))
        return RQ7ItemKind::Movie;
    if (!isPhotoExtension(extension))
        return std::nullopt;
    if (extension == QLatin1String("png"))
        return RQ7ItemKind::Photo;
    const QString inner = pathExtension(deletingPathExtension(lowered));
    if (!inner.isEmpty() && isMovieExtension(inner, movieExtensions))
        return RQ7ItemKind::MovieThumbnail;
    return RQ7ItemKind::Photo;
}

QString RQ7Naming::code(const QString &name)
{
    QString stem = lastPathComponent(name);
    for (QString shorter = deletingPathExtension(stem); shorter != stem; shorter = deletingPathExtension(stem))
        stem = shorter;
    const qsizetype underscore = stem.indexOf(QLatin1Char('_'));
    if (underscore <= 0)
        return stem;
    return stem.left(underscore);
}

QString RQ7Naming::movieNameForThumbnail(const QString &name)
{
    return deletingPathExtension(name);
}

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
    base.remove(duplicateSuffix());
    if (base.isEmpty())
        base = split.base;
    return base + QLatin1Char('-') + QString::number(std::max<qint64>(n, 1)) + split.extension;
}

QString RQ7Naming::mimeType(const QString &name)
{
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
