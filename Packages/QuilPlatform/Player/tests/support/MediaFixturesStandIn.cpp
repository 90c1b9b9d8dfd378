/*
 * Makes test movies by running the ffmpeg program, which must be on the search path, and reads
 * back the frame number drawn into their pictures. The writing filter and the reader must agree on
 * one layout: kBits equal blocks across the top half, lowest bit at the left, white for 1.
 */
#include "MediaFixturesStandIn.h"

#include <QDir>
#include <QProcess>

#include <stdexcept>

namespace quil::test {

namespace {
constexpr int kBits = 16;
}

QString MediaFixtures::makeMovie(const QString &folder, const QString &fileName, const MovieSpec &spec)
{
    const QString path = QDir(folder).filePath(fileName);
    const QString size = QStringLiteral("%1x%2").arg(spec.width).arg(spec.height);
    const QString seconds = QString::number(spec.seconds);
    QStringList args{QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error")};
    if (spec.video) {
        QString source = QStringLiteral("testsrc2=size=%1:rate=%2:duration=%3").arg(size).arg(spec.frameRate).arg(seconds);
        if (spec.frameCounter) {
            // The frame index as 16 black or white blocks across the top half.
            const int block = spec.width / kBits;
            // At 160 wide a block is 10 pixels. Frame 5 is binary 101, so blocks 0 and 2 (x 0 to 9
            // and 20 to 29) are white, the others black. The lower half stays grey.
            source = QStringLiteral("color=c=gray:size=%1:rate=%2:duration=%3,format=yuv420p,"
                                    "geq=lum='if(lt(Y,H/2),if(mod(floor(N/pow(2,floor(X/%4))),2),235,16),128)':cb=128:cr=128")
                         .arg(size).arg(spec.frameRate).arg(seconds).arg(block);
        }
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << source;
    }
    if (spec.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds);
    if (spec.video) {
        args << QStringLiteral("-c:v") << spec.videoCodec << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
             << QStringLiteral("-preset") << QStringLiteral("veryfast");
        // Equal upper and lower limits, with scene cut detection off, put keyframes at exact
        // intervals; 0 leaves them to the encoder.
        if (spec.keyframeInterval > 0)
            args << QStringLiteral("-g") << QString::number(spec.keyframeInterval)
                 << QStringLiteral("-keyint_min") << QString::number(spec.keyframeInterval)
                 << QStringLiteral("-sc_threshold") << QStringLiteral("0");
    }
    if (spec.audio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("64k");
    args << QStringLiteral("-f") << (spec.container == MovieSpec::Container::QuickTime ? QStringLiteral("mov") : QStringLiteral("mp4"))
         << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    // The wait also fails when ffmpeg cannot be started or takes over two minutes.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString());
    return path;
}

int MediaFixtures::readFrameCounter(const QImage &frame)
{
    if (frame.isNull())
        return -1;
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    // Taken from the image's own width, so a scaled frame reads as well: 80 wide gives blocks of
    // 5.
    const int block = image.width() / kBits;
    int value = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        // Samples the middle of the block, away from edges blurred by compression or scaling. A
        // level between the two thresholds is neither black nor white, so there is no number to
        // read.
        const int gray = qGray(image.pixel(bit * block + block / 2, image.height() / 4));
        if (gray > 170)
            value |= 1 << bit;
        else if (gray > 85)
            return -1;
    }
    return value;
}

} // namespace quil::test
