/*
 * Resolves the path first and runs the file, extension and folder checks on the result, so a
 * symbolic link is judged by its target and not by its own name or place.
 */
#include "SalesStation/ConfinedMoviePath.h"

#include <QDir>
#include <QFileInfo>

namespace quil {

namespace {

bool isMovieExtension(const QString &suffix)
{
    const QString lower = suffix.toLower();
    return lower == QLatin1String("mp4") || lower == QLatin1String("mov") || lower == QLatin1String("m4v");
}

} // namespace

std::optional<QString> confinedMoviePath(const QString &path, const QStringList &roots)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    const QFileInfo given(path);
    const QString canonical = given.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const QFileInfo real(canonical);
    if (!real.isFile() || !isMovieExtension(real.suffix()))
        return std::nullopt;
    for (const QString &root : roots) {
        const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
        if (canonicalRoot.isEmpty() || !QFileInfo(canonicalRoot).isDir())
            continue;
        // The closing slash makes the match end at a folder boundary: the root /movies does not
        // match /movies2/a.mp4. The root "/" already ends in one and gets no second.
        const QString prefix = canonicalRoot.endsWith(u'/') ? canonicalRoot : canonicalRoot + u'/';
        if (canonical.startsWith(prefix))
            return canonical;
    }
    return std::nullopt;
}

} // namespace quil
