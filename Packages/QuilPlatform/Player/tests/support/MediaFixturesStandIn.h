#pragma once

// Stand-in for the shared test movie maker until it joins the test support
// library; same calls, made with the ffmpeg program.

#include <QImage>
#include <QString>

namespace quil::test {

struct MovieSpec {
    enum class Container { MP4, QuickTime };
    int width = 160;
    int height = 120;
    int frameRate = 30;
    double seconds = 2;
    bool video = true;
    bool audio = true;
    Container container = Container::MP4;
    QString videoCodec = QStringLiteral("libx264");
    int rotationDegrees = 0;
    bool frameCounter = false;
    int keyframeInterval = 0;
    QString majorBrand;
};

class MediaFixtures {
public:
    // Writes the movie and returns its path; throws std::runtime_error on failure.
    static QString makeMovie(const QString &folder, const QString &fileName, const MovieSpec &spec);
    // The frame index burnt into a frame made with frameCounter; -1 when none is readable.
    static int readFrameCounter(const QImage &frame);
};

} // namespace quil::test
