#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

#include "QuilPlatform/MediaTime.h"
#include "QuilPlatform/MediaTimeRange.h"

namespace quil {

// What a movie file holds, read once when it is opened: its tracks with their
// codec, picture size, orientation and timing, its length and its brand. The
// file is closed again after probing, so an asset is a plain value that any
// thread may copy and read; readers and decoders open the file by path.
class MediaAsset {
public:
    enum class TrackKind { Video, Audio, Other };

    struct Track {
        // Position among the file's streams, as readers address it.
        int index = -1;
        TrackKind kind = TrackKind::Other;
        // The decoder's name: "h264", "hevc", "aac", "pcm_s16le", ...
        QString codec;
        // Video: the stored picture size, before it is turned upright.
        QSize naturalSize;
        // Video: clockwise quarter turns, in degrees 0, 90, 180 or 270, that
        // show the stored picture upright (from the track's display matrix).
        int rotationDegrees = 0;
        // Video: frames per second the track declares; 0 when it declares none.
        double nominalFrameRate = 0;
        // Where the track lies on the file's timeline; invalid when unknown.
        MediaTimeRange timeRange;
        // Audio.
        int sampleRate = 0;
        int channelCount = 0;

        // The picture size once turned upright: width and height swap for a quarter turn.
        QSize uprightSize() const;

        friend bool operator==(const Track &a, const Track &b) = default;
    };

    // Probes the file at `path`. Throws PlatformError when it is missing,
    // unreadable or not a movie FFmpeg understands.
    static MediaAsset open(const QString &path);

    const QString &path() const { return m_path; }
    // The longest track's end; invalid when the file does not say.
    MediaTime duration() const { return m_duration; }
    // The ISO/QuickTime file-type box's major brand ("isom", "qt  "); empty when there is none.
    const QString &majorBrand() const { return m_majorBrand; }
    const QList<Track> &tracks() const { return m_tracks; }
    QList<Track> tracks(TrackKind kind) const;
    std::optional<Track> firstTrack(TrackKind kind) const;

private:
    QString m_path;
    MediaTime m_duration;
    QString m_majorBrand;
    QList<Track> m_tracks;
};

} // namespace quil
