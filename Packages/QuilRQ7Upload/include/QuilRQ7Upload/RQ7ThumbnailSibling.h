#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quil {

// The one rule for where a movie's thumbnail lies: beside the movie, named
// like it with ".jpg" or ".jpeg" added (clip.mp4 → clip.mp4.jpg), in any letter
// case, as the original's file system matched names. The add, the doneUpload
// list, Move to Trash, Upload Again and the half-pair watch all look here.
// Pure or blocking file look-ups; any thread.
class RQ7ThumbnailSibling {
public:
    RQ7ThumbnailSibling() = delete;

    // The thumbnail names a movie may have, in the order they are tried.
    static QStringList candidateNames(const QString &movieName);
    // The path of the movie's thumbnail in `folder` as it is stored there, the
    // ".jpg" spelling before the ".jpeg" one; none when there is neither.
    static std::optional<QString> find(const QString &folder, const QString &movieName);
    // The path of the movie a thumbnail belongs to, as stored in `folder`.
    static std::optional<QString> findMovie(const QString &folder, const QString &thumbnailName);
};

} // namespace quil
