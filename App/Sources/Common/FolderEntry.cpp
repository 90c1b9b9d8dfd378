/*
 * Gives listing entries their name, order and fallback date.
 */
#include "Common/FolderEntry.h"

#include <QTimeZone>

namespace quil {

QString FolderEntry::name() const
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path without a slash is its own name.
    return slash < 0 ? path : path.mid(slash + 1);
}

bool FolderEntry::displaysBefore(const FolderEntry &a, const FolderEntry &b)
{
    if (a.isDirectory != b.isDirectory)
        return a.isDirectory;
    const int order = QString::compare(a.name(), b.name(), Qt::CaseSensitive);
    // Folders "a" and "b" come out as b, a; files as a, b.
    return a.isDirectory ? order > 0 : order < 0;
}

QDateTime FolderEntry::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

} // namespace quil
