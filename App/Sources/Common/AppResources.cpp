/*
 * Locates resource files by looking at the disk on each call: the file lookup builds on whichever
 * folder is found first, and nothing is cached.
 */
#include "Common/AppResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quil {

QString AppResources::folder()
{
    const auto binaries = QCoreApplication::applicationDirPath();
    const auto beside = binaries + QStringLiteral("/Resources");
    if (QFileInfo(beside).isDir())
        return beside;
    // Returned unchecked; cleanPath folds the "..", so "/usr/bin/../share" becomes "/usr/share".
    return QDir::cleanPath(binaries + QStringLiteral("/../share/QuilVideo/Resources"));
}

std::optional<QString> AppResources::path(const QString &name, const QString &extension, const QString &subfolder)
{
    auto folderPath = folder();
    if (!subfolder.isEmpty())
        folderPath += u'/' + subfolder;
    const auto file = folderPath + u'/' + name + u'.' + extension;
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    return file;
}

} // namespace quil
