#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>

class QImage;

namespace quil::test {

// What makeMovie writes: FFmpeg's test picture (testsrc2) and a sine tone.
struct MovieRecipe {
    int width = 320;
    int height = 240;
    double frameRate = 30;
    double seconds = 2;
    bool video = true;
    bool audio = true;
    int audioSampleRate = 48000;
    int audioChannels = 2;
    enum class Container { MP4, QuickTime } container = Container::MP4; // .mp4 / .mov
    QString videoCodec = QStringLiteral("libx264"); // any ffmpeg encoder name, e.g. "mpeg4", "mjpeg"
    QString audioCodec = QStringLiteral("aac");
    // 0/90/180/270: the clockwise turn a player applies, written as the video
    // track's display matrix (ffprobe reports it as rotation -90 for 90).
    int rotationDegrees = 0;
    // Burns each frame's index into a band across the top of the picture,
    // readable by readFrameCounter after compression and scaling.
    bool frameCounter = false;
    int keyframeInterval = 0; // 0: encoder default; else a keyframe every N frames
    QByteArray majorBrand;    // e.g. "qt  " for a QuickTime-branded MP4; empty: the muxer's default
    double sineFrequency = 440;
    // The pictures start this late on the file's timeline, after the sound, as
    // a camera that starts after its microphone; the pictures still last
    // `seconds` and the sound runs from zero to where they end.
    double videoStartSeconds = 0;

    static MovieRecipe sized(int width, int height, double seconds, bool audio = true)
    {
        MovieRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.seconds = seconds;
        recipe.audio = audio;
        return recipe;
    }

    // A small 160x120 movie with a frame counter and sound, the usual subject
    // of playback and cutting tests.
    static MovieRecipe counter(double seconds, int keyframeInterval)
    {
        MovieRecipe recipe = sized(160, 120, seconds);
        recipe.frameCounter = true;
        recipe.keyframeInterval = keyframeInterval;
        return recipe;
    }
};

// Movies made on the fly with the ffmpeg program, for tests. Every call
// blocks until ffmpeg ends and may be made from any thread; failures throw
// std::runtime_error carrying the end of ffmpeg's error output.
class MediaFixtures {
public:
    // Writes folder/fileName (the extension is the caller's) and returns its
    // path. A recipe's movie is made once per build, then copied from the
    // movie cache.
    static QString makeMovie(const QString &folder, const QString &fileName, const MovieRecipe &recipe);
    // $QUIL_TEST_MEDIA_CACHE when set, else a folder of the build tree; shared
    // by every test process of the build, whatever its HOME.
    static QString movieCacheFolder();
    // Writes folder/fileName with bytes that no demuxer takes for a movie and returns its path.
    static QString makeNonMovie(const QString &folder, const QString &fileName);

    // The frame index burnt in by frameCounter, or -1 when the image carries
    // none. The picture may be turned by any multiple of 90 degrees, as a
    // player shows a rotated movie.
    static int readFrameCounter(const QImage &frame);

    // Decodes every video frame of `path` as stored (no rotation applied), at
    // the stream's size or scaled to `size` when it is valid.
    static QList<QImage> decodeFrames(const QString &path, QSize size = {});

    static QString ffmpegProgram(); // "ffmpeg" on PATH or /usr/bin/ffmpeg

    // Probes a file with ffprobe and returns its JSON (-show_streams -show_format) for assertions.
    static QJsonObject probe(const QString &path);

    // The types of an MP4 or QuickTime file's top-level boxes in file order
    // ("ftyp", "moov", "free", "mdat", ...); empty when it cannot be read.
    static QList<QByteArray> topLevelBoxes(const QString &path);
};

} // namespace quil::test
