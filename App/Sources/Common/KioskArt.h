#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace quil {

class UserDefaults;

// The kiosk's artwork files: the background and the images of its buttons,
// and the play button drawn on thumbnails. A theme in the folder of
// "prefCustomForKioskFolder" overrides the built-in "ForKiosk" art file by
// file. Lookups touch the file system synchronously; main thread (they read
// the standard settings) unless given the folders.

// The custom folder first (a leading "~" is the home folder), then the
// built-in art folder; nothing when the file is in neither.
std::optional<QString> kioskArtURL(const QString &fileName, const QString &customFolder,
                                   const QString &builtInFolder);
// With "prefCustomForKioskFolder" of `defaults` and the application's "ForKiosk" resources.
std::optional<QString> kioskArtURL(const QString &fileName, const UserDefaults &defaults);
// With the standard settings.
std::optional<QString> kioskArtURL(const QString &fileName);

// The image of the file found as above; nothing when it is missing or no image.
std::optional<QImage> kioskArtImage(const QString &fileName, const UserDefaults &defaults);
// The theme's background, "Santa_theme1080_BG.png", found the same way.
std::optional<QImage> kioskBackgroundImage(const UserDefaults &defaults);

// The application's built-in art folder ("ForKiosk" among its resources).
QString kioskBuiltInArtFolder();

} // namespace quil
