#pragma once

#include <QString>

namespace quil {

// What an upload file is, told by its name alone (RQ7Naming::kind). A movie
// thumbnail is the JPEG image that travels with a movie.
enum class RQ7ItemKind { Photo, Movie, MovieThumbnail };

// "photo", "movie" or "movieThumbnail", as log lines name the kind.
QString kindName(RQ7ItemKind kind);

} // namespace quil
