/*
 * Turns a finished movie file into values a test can compare. Stream facts and the container name
 * come from MediaFixtures::probe, while sound and key frames come from ffmpeg and ffprobe run as
 * child processes, with a 60 second limit and a thrown runtime_error on failure. The samples from
 * decodeSound feed firstLoud and lastLoud, whose indices divided by 48000 are seconds. The
 * functions share no state, so they can be called in any order.
 */
#pragma once

// Reading back what the engine wrote: lengths, sizes, rates, sound and pictures.

#include <QuilTestSupport/MediaFixtures.h>

#include <QDir>
#include <QFile>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace quil::test::pipeline {

// Facts of one stream, where a field the probe does not give stays empty or zero. Check `present`
// first: it tells a missing stream from one whose fields are merely unknown.
struct StreamFacts {
    bool present = false;
    int width = 0;
    int height = 0;
    QString frameRate; // "30/1"
    int frames = 0;
    double seconds = 0;
    int sampleRate = 0;
    int channels = 0;
    QString profile;
};

inline StreamFacts stream(const QString &path, const QString &type)
{
    const QJsonObject probe = MediaFixtures::probe(path);
    for (const auto &value : probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject s = value.toObject();
        // The first stream of the wanted type wins; later ones of that type are never looked at.
        if (s.value(QStringLiteral("codec_type")).toString() != type)
            continue;
        StreamFacts facts;
        facts.present = true;
        facts.width = s.value(QStringLiteral("width")).toInt();
        facts.height = s.value(QStringLiteral("height")).toInt();
        facts.frameRate = s.value(QStringLiteral("r_frame_rate")).toString();
        // ffprobe writes frame count, duration and sample rate as JSON strings but width, height
        // and channels as numbers. Calling toInt() directly on a string value would give 0.
        facts.frames = s.value(QStringLiteral("nb_frames")).toString().toInt();
        facts.seconds = s.value(QStringLiteral("duration")).toString().toDouble();
        facts.sampleRate = s.value(QStringLiteral("sample_rate")).toString().toInt();
        facts.channels = s.value(QStringLiteral("channels")).toInt();
        facts.profile = s.value(QStringLiteral("profile")).toString();
        return facts;
    }
    return {};
}

inline QString formatName(const QString &path)
{
    return MediaFixtures::probe(path).value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString();
}

// The first audio track as 48 kHz mono samples.
inline std::vector<std::int16_t> decodeSound(const QString &path)
{
    QProcess process;
    process.start(MediaFixtures::ffmpegProgram(),
                  {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                   QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"),
                   QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("s16le"),
                   QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("cannot decode the sound of the movie");
    const QByteArray bytes = process.readAllStandardOutput();
    // Two bytes make one sample, and an odd last byte is dropped: 5 bytes give 2 samples. The
    // plain copy relies on a little-endian host, since the data is s16le.
    std::vector<std::int16_t> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Indices of the video frames that are key frames.
inline QList<int> keyFrames(const QString &path)
{
    QString probe = MediaFixtures::ffmpegProgram();
    // Only the last "ffmpeg" is replaced, so a folder of that name survives:
    // /opt/ffmpeg/bin/ffmpeg becomes /opt/ffmpeg/bin/ffprobe.
    probe.replace(probe.lastIndexOf(QStringLiteral("ffmpeg")), 6, QStringLiteral("ffprobe"));
    QProcess process;
    process.start(probe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                          QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("frame=key_frame"),
                          QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        throw std::runtime_error("cannot list the key frames of the movie");
    QList<int> keys;
    int frame = 0;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty())
            continue; // ffprobe puts blank lines between some frames
        // Looking only at the first character tolerates further text on the line. The entries 1,
        // 0, 0, 1 give the indices 0 and 3.
        if (entry.startsWith('1'))
            keys.append(frame);
        ++frame;
    }
    return keys;
}

// Index of the first (or last) sample louder than `threshold`; -1 when none.
inline long long firstLoud(const std::vector<std::int16_t> &samples, int threshold = 1200)
{
    for (size_t i = 0; i < samples.size(); ++i) {
        // In int, -32768 has the absolute value 32768, which 16 bits cannot hold. A sample exactly
        // at the threshold is not loud.
        if (std::abs(int(samples[i])) > threshold)
            return (long long)i;
    }
    return -1;
}

inline long long lastLoud(const std::vector<std::int16_t> &samples, int threshold = 1200)
{
    // The test comes before the decrement, so the unsigned index reaches 0 without wrapping, and
    // an empty vector skips the loop.
    for (size_t i = samples.size(); i-- > 0;) {
        if (std::abs(int(samples[i])) > threshold)
            return (long long)i;
    }
    return -1;
}

// The share of an area's pixels that are plain black or white, as the frame
// counter band is and the test picture mostly is not.
inline double plainShare(const QImage &image, QRect area)
{
    int plain = 0;
    int all = 0;
    // QRect's bottom() and right() belong to the area, hence `<=`.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            // A small spread means nearly grey, then the pixel must be dark or light. (50, 30, 20)
            // counts as black; (120, 120, 120) is grey but neither, and (250, 250, 190) has a
            // spread of 60.
            if (high - low < 40 && (high < 60 || low > 195))
                ++plain;
            ++all;
        }
    }
    // An empty area gives 0 instead of a division by zero.
    return all ? double(plain) / all : 0;
}

inline QStringList entries(const QString &folder)
{
    // Hidden files are listed too, so a leftover dot file shows up in a comparison. Subfolders are
    // not, and sorting by name keeps the order stable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, just like a file of no bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace quil::test::pipeline
