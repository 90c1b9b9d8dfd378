/*
 * Finds a kiosk picture on disk and decodes it. The shorter kioskArtURL() overloads fill in the
 * settings and the resource folder and end in the three-argument one, which tries each folder
 * through fileIn(); kioskArtImage() decodes the file that comes back. No result is kept between
 * calls, so a file added to the custom folder is found by the next lookup.
 */
#include "Common/KioskArt.h"

#include "Common/AppResources.h"
#include "Common/SalesStationSettings.h"
#include "Common/StandardDefaults.h"

#include <QuilPlatform/UserDefaults.h>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace quil {

namespace {

const QString kBackgroundFile = QStringLiteral("Santa_theme1080_BG.png");

// Just "~" and "~/…" are expanded: with the home /home/a, "~/Art" becomes "/home/a/Art", as mid(1)
// keeps the slash. "~b/Art" stays as it is.
QString expandedFolder(const QString &folder)
{
    if (folder == u"~")
        return QDir::homePath();
    if (folder.startsWith(u"~/"))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

// The file `fileName` right inside `folder`: a name that would leave the
// folder (a path of its own, "..") is never looked up.
std::optional<QString> fileIn(const QString &folder, const QString &fileName)
{
    // An empty folder is turned away because QDir would take it for the working directory.
    if (folder.isEmpty() || fileName.isEmpty() || fileName.contains(u'/') || fileName == u"." || fileName == u"..")
        return std::nullopt;
    const QString path = QDir(folder).filePath(fileName);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

} // namespace

std::optional<QString> kioskArtURL(const QString &fileName, const QString &customFolder, const QString &builtInFolder)
{
    if (!customFolder.isEmpty()) {
        if (auto custom = fileIn(expandedFolder(customFolder), fileName))
            return custom;
    }
    return fileIn(builtInFolder, fileName);
}

std::optional<QString> kioskArtURL(const QString &fileName, const UserDefaults &defaults)
{
    return kioskArtURL(fileName, SalesStationSettings::customKioskFolder.read(defaults), kioskBuiltInArtFolder());
}

std::optional<QString> kioskArtURL(const QString &fileName)
{
    return kioskArtURL(fileName, StandardDefaults::shared());
}

std::optional<QImage> kioskArtImage(const QString &fileName, const UserDefaults &defaults)
{
    const auto url = kioskArtURL(fileName, defaults);
    if (!url)
        return std::nullopt;
    QImageReader reader(*url);
    // QImageReader ignores the orientation stored in a photo unless told to apply it.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // The folder is already chosen here: a custom file that does not decode gives nothing, without
    // a second try at the built-in one.
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> kioskBackgroundImage(const UserDefaults &defaults)
{
    return kioskArtImage(kBackgroundFile, defaults);
}

QString kioskBuiltInArtFolder()
{
    return AppResources::folder() + QStringLiteral("/ForKiosk");
}

} // namespace quil
