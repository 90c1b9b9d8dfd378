#pragma once

#include <QString>

#include <optional>

namespace quil {

// Draws the play-button picture, unscaled, over the middle of a thumbnail and
// writes the thumbnail back as JPEG (quality 0.9), keeping its pixel size. The
// new file is written under a hidden temporary name beside the thumbnail and
// renamed over it, so a reader never meets a half-written picture; every
// failure leaves the thumbnail as it was, with a log line under "app".
// Stateless and blocking (image decode and encode); any thread, except the
// lookups of the picture, which read the settings: main thread.
class PlayButtonOverlay {
public:
    static constexpr int kJpegQuality = 90;

    // "PlayButton.png" of the kiosk art (a custom theme's first); nothing when missing.
    static std::optional<QString> pictureURL();

    // False when the picture is missing or either image cannot be read or written.
    static bool overlayPlayButton(const QString &thumbnail);
    static bool overlayPlayButton(const QString &thumbnail, const std::optional<QString> &picture);
};

} // namespace quil
