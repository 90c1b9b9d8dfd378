/*
 * Opens files and folders through Workspace, falls back to the parent folder for a missing file,
 * and expands a leading tilde.
 */
#include "QuilRQ7UploadUIKit/RQ7Reveal.h"

#include <QuilPlatform/Workspace.h>

#include <QDir>
#include <QFileInfo>

namespace quil {

void RQ7Reveal::reveal(const QString &path)
{
    if (QFileInfo::exists(path))
        Workspace::revealFiles({path});
    else
        Workspace::openFolder(QFileInfo(path).absolutePath());
}

void RQ7Reveal::openFolder(const QString &path)
{
    Workspace::openFolder(path);
}

QString RQ7Reveal::expandedPath(const QString &path)
{
    // mid(1) keeps the slash, so ~/a becomes home plus /a; ~bob/a stays as it is.
    if (path == u"~" || path.startsWith(u"~/"))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace quil
