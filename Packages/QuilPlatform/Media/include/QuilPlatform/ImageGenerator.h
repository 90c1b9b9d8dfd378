#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <QuilPlatform/CancelToken.h>

#include "QuilPlatform/MediaTime.h"

namespace quil {

// Takes one picture out of a movie's first video track and writes it as a
// JPEG at the track's full size (or fitted into a maximum size), upright when asked to (a take filmed on its
// side gives a portrait picture). A plain value; writeJpeg() blocks, so call
// it off the main thread.
class ImageGenerator {
public:
    enum class Orientation { AsStored, Upright };
    enum class JpegResult { Written, CannotCreateDestination, WriteFailed };

    ImageGenerator(QString moviePath, Orientation orientation);

    // The picture may come from up to `before` earlier or `after` later than
    // the time asked for, which lets the generator use a nearby key frame.
    void setRequestedTimeTolerance(MediaTime before, MediaTime after);
    // A picture larger than `size` either way is scaled down to fit, keeping
    // its aspect; an empty size (the default) keeps the full size.
    void setMaximumSize(QSize size);

    // The picture at `time`, turned and fitted as set. Throws PlatformError when
    // the movie cannot be read or holds no picture, CancellationError once
    // `token` is cancelled.
    QImage image(MediaTime time, const CancelToken &token) const;

    // Writes the picture at `time` to `jpegPath` at `quality` (0...100). The
    // file appears complete or not at all. Throws PlatformError when the movie
    // cannot be read or holds no picture, CancellationError once `token` is
    // cancelled; reports a file that cannot be created or written by its result.
    JpegResult writeJpeg(MediaTime time, const QString &jpegPath, int quality, const CancelToken &token) const;

private:
    QString m_moviePath;
    Orientation m_orientation;
    MediaTime m_toleranceBefore = MediaTime::zero();
    MediaTime m_toleranceAfter = MediaTime::zero();
    QSize m_maximumSize;
};

} // namespace quil
