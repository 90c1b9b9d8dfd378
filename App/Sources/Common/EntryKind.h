#pragma once

#include <QString>

namespace quil {

// What a listed item is, by whether it is a folder and by its extension
// (any case): the listing shows pictures for movies and images only.
enum class EntryKind { Folder, Movie, Image, Other };

EntryKind entryKindOf(const QString &path, bool isDirectory);

} // namespace quil
