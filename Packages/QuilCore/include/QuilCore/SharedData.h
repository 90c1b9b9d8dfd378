#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quil {

// The photo system maker's shared-data folder: "Morvanex" in the shared folder.
QString sharedDataFolder();

// Where a file named by a template lives: the shared-data folder when the file
// is there, else the install's resources when it is there, else the user's
// Documents folder (whether or not it exists there). A path that is absolute
// or climbs with ".." is refused: it would leave those folders.
std::optional<QUrl> resolveSharedDataURL(const QString &relativePath);

} // namespace quil
