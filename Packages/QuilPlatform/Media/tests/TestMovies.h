/*
 * Builds an ffmpeg command line from a TestMovie and runs it to produce a short movie of a test
 * picture and, if wanted, a tone. A turned movie takes two runs: one encodes a plain file, the
 * other copies its streams and adds the turn. Any failure throws, so a returned path names a
 * finished movie.
 */
#pragma once

// Small movies made with the ffmpeg program for these tests.

#include <QDir>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace quil::test::local {

// Left at its defaults, this describes one second of 320x240 at 30 frames per second with sound,
// in an MP4 that is not turned.
struct TestMovie {
    QSize size{320, 240};
    int frameRate = 30;
    double seconds = 1.0;
    bool audio = true;
    bool quickTime = false;
    // Clockwise turn that shows the picture upright.
    int rotationDegrees = 0;
    // Left empty, the muxer writes its own default brand.
    QString majorBrand;
};

inline void runFFmpeg(const QStringList &arguments)
{
    QProcess process;
    // Sends ffmpeg's messages to the test's own error output, where they explain a failure that
    // the exception does not detail.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -y replaces an existing file, so a name can be used again in the same folder.
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    // The wait fails both for a program that did not start and for one that runs past two minutes.
    // The exit code means something only after a normal exit, so the status is checked before it.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed making a test movie");
}

inline QString makeTestMovie(const QString &folder, const QString &fileName, const TestMovie &spec)
{
    const QString path = QDir(folder).filePath(fileName);
    // ffmpeg cannot rewrite a file in place, so a turned movie is first encoded under another name
    // beside the final one.
    const QString plain = spec.rotationDegrees ? QDir(folder).filePath(QStringLiteral(".plain-") + fileName) : path;
    // Fixed notation with three decimals, so 0.5 becomes 0.500 and no exponent can appear.
    const QString seconds = QString::number(spec.seconds, 'f', 3);
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                              .arg(spec.size.width()).arg(spec.size.height()).arg(spec.frameRate).arg(seconds)};
    // ffmpeg reads options in order, so the second input has to come before the codec options,
    // which belong to the output.
    if (spec.audio)
        arguments += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
    // yuv420p shares colour between blocks of two by two pixels, so the width and height must be
    // even.
    arguments += {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    if (spec.audio)
        arguments += {QStringLiteral("-c:a"), QStringLiteral("aac")};
    arguments += {QStringLiteral("-f"), spec.quickTime ? QStringLiteral("mov") : QStringLiteral("mp4")};
    if (!spec.majorBrand.isEmpty())
        arguments += {QStringLiteral("-brand"), spec.majorBrand};
    runFFmpeg(arguments + QStringList{plain});
    // The streams are copied without encoding again. The tag counts the other way round, so a
    // clockwise turn of 90 is written as 270.
    if (spec.rotationDegrees) {
        // This ffmpeg turns the tag into a counter-clockwise display matrix.
        QStringList remux{QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                          QStringLiteral("-metadata:s:v:0"),
                          QStringLiteral("rotate=%1").arg((360 - spec.rotationDegrees) % 360),
                          QStringLiteral("-f"), spec.quickTime ? QStringLiteral("mov") : QStringLiteral("mp4")};
        // The second run writes a new header, so the brand has to be asked for again.
        if (!spec.majorBrand.isEmpty())
            remux += {QStringLiteral("-brand"), spec.majorBrand};
        runFFmpeg(remux + QStringList{path});
        QFile::remove(plain);
    }
    return path;
}

} // namespace quil::test::local
