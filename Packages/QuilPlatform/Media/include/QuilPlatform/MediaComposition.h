#pragma once

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include "QuilPlatform/MediaTime.h"
#include "QuilPlatform/MediaTimeRange.h"

namespace quil {

// Several movie files played back to back on one timeline, and how each
// picture is drawn into one frame of a fixed size at a fixed rate. Building one
// reads no samples; CompositionWriter renders it and MediaJoiner copies its
// compressed samples. A plain value: copy it freely between threads.
struct MediaComposition {
    // One file's stretch of the timeline.
    struct Segment {
        QString path;
        // Stream indices as MediaAsset::Track::index; audioTrack is -1 without audio.
        int videoTrack = -1;
        int audioTrack = -1;
        // The file's own timeline from zero lasting videoDuration plays here;
        // pictures that start late show their first one until then.
        MediaTime start;
        MediaTime videoDuration;
        // The stretch of the file's audio that plays, inside 0...videoDuration;
        // empty when the part is silent. Audio before its start or after its
        // end within the segment is silence.
        MediaTimeRange audioRange;
        // Clockwise quarter turns (0, 90, 180, 270) that show the picture upright.
        int rotationDegrees = 0;
        // The upright picture is stretched by these factors to fill the frame;
        // each axis on its own, so a picture of another shape is distorted,
        // never letterboxed or cropped.
        double scaleX = 1;
        double scaleY = 1;

        friend bool operator==(const Segment &a, const Segment &b) = default;
    };

    // The frame every picture is drawn into, as asked for (writers round it).
    QSizeF renderSize;
    // Frames per second of the timeline; at least 1.
    int frameRate = 1;
    QList<Segment> segments;
    // The sum of the segments' video durations.
    MediaTime duration = MediaTime::zero();

    friend bool operator==(const MediaComposition &a, const MediaComposition &b) = default;
};

} // namespace quil
