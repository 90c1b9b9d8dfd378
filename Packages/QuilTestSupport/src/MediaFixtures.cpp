/*
 * Makes test movies with ffmpeg and reads movies back for checking. makeMovie() turns a recipe
 * into ffmpeg arguments, writes a rotation into the finished file where asked, and reuses results
 * through an optional cache folder. counterFilter() paints each frame's index into the picture and
 * readFrameCounter() gets it back, so both depend on the same cell constants and must change
 * together. The external tools run through runTool(), which throws when one fails.
 */
#include "QuilTestSupport/MediaFixtures.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>

#include <QCryptographicHash>
#include <QDateTime>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <stdexcept>

namespace quil::test {

namespace {

// The counter band: kCells equal cells across the top eighth of the picture.
// Two guard cells at each end (white, black … black, white) tell a counter
// apart from ordinary picture content; the cells between carry the index,
// least significant bit first.
constexpr int kCells = 20;
// Sixteen bits count from 0 to 65535; frame 65536 reads as 0 again. The bits and the four guard
// cells must add up to kCells.
constexpr int kBits = 16;
// The bits fill cells 2 to 17, leaving 18 and 19 for the closing guards.
constexpr int kFirstBitCell = 2;
constexpr int kBandDivisor = 8;

// The limit for a whole run, however much output the tool is still producing.
constexpr int kProcessTimeoutMs = 120'000;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Returns the tool's standard output, and only after a normal exit with code 0; anything else
// throws.
QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A tool that reads its input sees the end at once instead of waiting on the test's own.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        fail(QStringLiteral("could not start %1: %2").arg(program, process.errorString()));
    // QProcess buffers all output itself, so a long decode cannot stall on a full pipe.
    if (!process.waitForFinished(kProcessTimeoutMs)) {
        process.kill();
        // Wait for the killed process to end, so that the QProcess is not destroyed while it still
        // runs.
        process.waitForFinished();
        fail(QStringLiteral("%1 did not finish within %2 s").arg(program).arg(kProcessTimeoutMs / 1000));
    }
    const QByteArray output = process.readAllStandardOutput();
    // The exit code means something only after a normal exit, so a crash is checked for
    // separately.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // Only the last 2000 characters go into the message, which keeps the end of a long log.
        const QString errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
        fail(QStringLiteral("%1 failed (exit %2): %3")
                 .arg(QFileInfo(program).fileName())
                 .arg(process.exitCode())
                 .arg(errors.right(2000)));
    }
    return output;
}

QString ffprobeProgram()
{
    // Look beside ffmpeg first, so that both tools come from the same installation when possible.
    // The fallback path is not checked here; runTool() reports it if it cannot start.
    const QString sibling = QFileInfo(MediaFixtures::ffmpegProgram()).absolutePath() + QStringLiteral("/ffprobe");
    if (QFileInfo(sibling).isExecutable())
        return sibling;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/ffprobe") : found;
}

QString number(double value)
{
    // Up to twelve significant digits without trailing zeros: 30 gives "30" and 30000/1001 gives
    // "29.97002997".
    return QString::number(value, 'g', 12);
}

// One drawbox per cell; a data cell is painted white only on frames whose
// index has its bit set (the timeline variable n is the frame index).
QString counterFilter()
{
    QStringList boxes;
    // Black goes down first over the whole band, so a cell that is not painted afterwards reads as
    // 0.
    boxes << QStringLiteral("drawbox=x=0:y=0:w=iw:h=ih/%1:color=black:t=fill").arg(kBandDivisor);
    const auto cell = [](int index) {
        // The extra pixel of width closes gaps left by rounding. In a picture 320 wide, cell 2
        // starts at 32 and is 17 wide; spilling into cell 3 does no harm, since the reader samples
        // centres.
        return QStringLiteral("drawbox=x=iw*%1/%2:y=0:w=iw/%2+1:h=ih/%3:color=white:t=fill")
            .arg(index)
            .arg(kCells)
            .arg(kBandDivisor);
    };
    // Only the outer guards are painted; the inner ones, cells 1 and 18, stay black from the first
    // box.
    boxes << cell(0) << cell(kCells - 1);
    // Frame 5 is binary 101, so bits 0 and 2 are set and cells 2 and 4 turn white. The quotes keep
    // the comma inside mod() from ending the filter.
    for (int bit = 0; bit < kBits; ++bit)
        boxes << cell(kFirstBitCell + bit) + QStringLiteral(":enable='mod(floor(n/%1),2)'").arg(1 << bit);
    return boxes.join(QLatin1Char(','));
}

bool isX264Family(const QString &codec)
{
    return codec == QLatin1String("libx264") || codec == QLatin1String("libx265");
}

// ffmpeg 5 has no option to write a display matrix when encoding, so the
// video track's header matrix is set afterwards, in place.
class BoxPatcher {
public:
    // Works on the caller's bytes, which must outlive the patcher. The patch never changes their
    // length, so box sizes and file offsets stay right.
    explicit BoxPatcher(QByteArray &data) : m_data(data) {}

    // Goes from moov through each trak to its tkhd and overwrites the matrix of every video track
    // found. The result is false if there was none to write.
    bool setVideoMatrix(const std::array<qint32, 9> &matrix)
    {
        bool patched = false;
        // A return inside these callbacks only skips the current box; the walk goes on with the
        // next one.
        forEachBox(0, m_data.size(), [&](const char *type, qsizetype payload, qsizetype end) {
            if (qstrncmp(type, "moov", 4) != 0)
                return;
            forEachBox(payload, end, [&](const char *trakType, qsizetype trak, qsizetype trakEnd) {
                if (qstrncmp(trakType, "trak", 4) != 0 || !isVideoTrack(trak, trakEnd))
                    return;
                const auto tkhd = findBox(trak, trakEnd, "tkhd");
                if (!tkhd)
                    return;
                // The first payload byte is the version. Version 1 stores two times and the
                // duration in 8 bytes each instead of 4, which moves the matrix from offset 40 to
                // 52.
                const bool version1 = m_data.at(*tkhd) == 1;
                const qsizetype at = *tkhd + (version1 ? 52 : 40);
                // The matrix is nine 4-byte numbers, 36 bytes in all; a track that ends sooner is
                // left alone.
                if (at + 36 > trakEnd)
                    return;
                // Numbers in the file are big-endian. data() may detach the array and move its
                // bytes, so forEachBox() keeps offsets and asks for the pointer afresh at each
                // step.
                for (int i = 0; i < 9; ++i)
                    qToBigEndian<qint32>(matrix[i], m_data.data() + at + 4 * i);
                patched = true;
            });
        });
        return patched;
    }

private:
    // Visits the boxes lying side by side in a range, without going into them, and gives the
    // callback the type, the payload's start and the box's end. A box of size 24 at offset 0 has
    // its payload at 8 and its end at 24, where the next begins. An impossible size ends the walk
    // quietly.
    template<typename F>
    void forEachBox(qsizetype from, qsizetype end, F &&visit)
    {
        qsizetype at = from;
        while (at + 8 <= end) {
            quint64 size = qFromBigEndian<quint32>(m_data.constData() + at);
            qsizetype header = 8;
            // Size 1 says that the real size follows the type as a 64-bit number, so the header is
            // 16 bytes long.
            if (size == 1) {
                if (at + 16 > end)
                    return;
                size = qFromBigEndian<quint64>(m_data.constData() + at + 8);
                header = 16;
            } else if (size == 0) {
                // Size 0 means that the box runs to the end, so it takes all that is left of the
                // range.
                size = quint64(end - at);
            }
            // A size below the header's would give a payload that starts after its box ends, and 0
            // would never advance. One beyond the range would lead the callbacks outside it. The
            // check also makes the casts below fit.
            if (size < quint64(header) || size > quint64(end - at))
                return;
            visit(m_data.constData() + at + 4, at + header, at + qsizetype(size));
            at += qsizetype(size);
        }
    }

    // Searches only the direct children of the range. The first match is kept, though the walk
    // still visits the rest.
    std::optional<qsizetype> findBox(qsizetype from, qsizetype end, const char *wanted)
    {
        std::optional<qsizetype> found;
        forEachBox(from, end, [&](const char *type, qsizetype payload, qsizetype) {
            if (!found && qstrncmp(type, wanted, 4) == 0)
                found = payload;
        });
        return found;
    }

    // The handler type sits in trak, mdia, hdlr. Sound tracks have another type there, so they
    // keep their own matrix.
    bool isVideoTrack(qsizetype trak, qsizetype trakEnd)
    {
        bool video = false;
        forEachBox(trak, trakEnd, [&](const char *type, qsizetype mdia, qsizetype mdiaEnd) {
            if (qstrncmp(type, "mdia", 4) != 0)
                return;
            forEachBox(mdia, mdiaEnd, [&](const char *inner, qsizetype hdlr, qsizetype hdlrEnd) {
                // version/flags, pre-defined, then the handler type
                if (qstrncmp(inner, "hdlr", 4) == 0 && hdlr + 12 <= hdlrEnd)
                    video = video || qstrncmp(m_data.constData() + hdlr + 8, "vide", 4) == 0;
            });
        });
        return video;
    }

    QByteArray &m_data;
};

void writeRotation(const QString &path, int degrees, int width, int height)
{
    // Fixed point: a, b, c, d and tx, ty in 16.16; the third column in 2.30.
    const auto matrix = [](int a, int b, int c, int d, int tx, int ty) {
        return std::array<qint32, 9>{a << 16, b << 16, 0, c << 16, d << 16, 0, tx << 16, ty << 16, 1 << 30};
    };
    // Width and height are those of the stored picture. A point lands at (ax + cy + tx, bx + dy +
    // ty), and the shift brings the turned picture back to non-negative coordinates. For 90
    // degrees at 320 by 240, the corner (0, 0) goes to (240, 0) and (0, 240) goes to (0, 0): a
    // clockwise turn.
    std::array<qint32, 9> values;
    switch (degrees) {
    case 90: values = matrix(0, 1, -1, 0, height, 0); break;
    case 180: values = matrix(-1, 0, 0, -1, width, height); break;
    case 270: values = matrix(0, -1, 1, 0, 0, width); break;
    default: return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        fail(QStringLiteral("cannot open %1 to set its rotation: %2").arg(path, file.errorString()));
    QByteArray data = file.readAll();
    if (!BoxPatcher(data).setVideoMatrix(values))
        fail(QStringLiteral("no video track header in %1 to set its rotation").arg(path));
    // Reading left the position at the end, hence the seek. The length is unchanged, so the write
    // covers the old bytes exactly, and checking flush() brings out errors that buffering would
    // hide.
    if (!file.seek(0) || file.write(data) != data.size() || !file.flush())
        fail(QStringLiteral("cannot write the rotation of %1: %2").arg(path, file.errorString()));
}

// makeMovie() calls this first, so a bad recipe throws before any folder or file is made.
// writeRotation() relies on it too, since it knows no other angles.
void checkRecipe(const MovieRecipe &recipe)
{
    if (!recipe.video && !recipe.audio)
        fail(QStringLiteral("a movie needs video or audio"));
    if (recipe.seconds <= 0)
        fail(QStringLiteral("a movie needs a positive length"));
    if (recipe.video && (recipe.width <= 0 || recipe.height <= 0 || recipe.frameRate <= 0))
        fail(QStringLiteral("a video needs a positive size and frame rate"));
    if (recipe.audio && (recipe.audioSampleRate <= 0 || recipe.audioChannels <= 0))
        fail(QStringLiteral("audio needs a positive sample rate and channel count"));
    if (recipe.rotationDegrees != 0 && recipe.rotationDegrees != 90 && recipe.rotationDegrees != 180
        && recipe.rotationDegrees != 270)
        fail(QStringLiteral("rotation must be 0, 90, 180 or 270 degrees"));
    if (recipe.rotationDegrees != 0 && !recipe.video)
        fail(QStringLiteral("only a video track can be rotated"));
    if (recipe.videoStartSeconds < 0 || (recipe.videoStartSeconds > 0 && !recipe.video))
        fail(QStringLiteral("only a video track can start late, and never early"));
}

// A movie is the same for the same recipe, so each is made once per build and
// copied from the cache by every test process after that. Its name is a hash
// of everything that shapes it: ffmpeg's arguments, the rotation written
// afterwards and the ffmpeg program itself. It is made under a temporary name
// and renamed into place, so a test process running beside the maker never
// reads half a movie; two makers of one recipe write the same movie, and the
// last rename wins.
QString cachedMovie(const QString &cache, const QStringList &args, const MovieRecipe &recipe,
                    const std::function<void(const QString &)> &make)
{
    // Path, size and modification time stand for the program, so replacing ffmpeg leads to new
    // movies instead of old cached ones.
    const QFileInfo program(MediaFixtures::ffmpegProgram());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // This text goes into every key. Changing it retires all cached movies, which is needed when a
    // step that the arguments do not show, such as writeRotation(), starts to write something
    // else.
    hash.addData("movie recipe 1\n");
    hash.addData(program.canonicalFilePath().toUtf8() + '\n');
    hash.addData(QByteArray::number(program.size()) + ' '
                 + QByteArray::number(program.lastModified().toMSecsSinceEpoch()) + '\n');
    // The zero byte after each argument keeps the boundaries in the hash: "ab", "c" and "a", "bc"
    // give different keys. The output path is not among the arguments, so the same recipe under
    // another file name shares one cached movie.
    for (const QString &arg : args)
        hash.addData(arg.toUtf8() + '\0');
    // Rotation is written after ffmpeg has run, so its arguments do not show it.
    hash.addData(QByteArray::number(recipe.video ? recipe.rotationDegrees : 0));
    const QString key = QString::fromLatin1(hash.result().toHex().left(32));
    const QString cached = QDir(cache).filePath(key + QStringLiteral(".movie"));
    if (QFileInfo::exists(cached))
        return cached;

    try {
        FileSystem::createFolder(cache);
    } catch (const PlatformError &error) {
        fail(error.description());
    }
    // The file is made in the cache folder itself, so the rename stays within one folder. Qt
    // replaces the X's with a unique ending.
    QTemporaryFile temporary(QDir(cache).filePath(QStringLiteral(".") + key + QStringLiteral(".XXXXXX")));
    if (!temporary.open())
        fail(QStringLiteral("cannot create a file in %1: %2").arg(cache, temporary.errorString()));
    // Closing keeps the file and its name, and ffmpeg's -y lets it overwrite the empty file. If
    // make throws, the QTemporaryFile removes what is left.
    temporary.close();
    make(temporary.fileName());
    // The temporary file was made private; a movie made in place was not.
    QFile::setPermissions(temporary.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    try {
        FileSystem::rename(temporary.fileName(), cached, FileSystem::Overwrite::Replace);
    } catch (const PlatformError &error) {
        fail(error.description());
    }
    return cached;
}

} // namespace

// Puts the movie at fileName in the folder, replacing a file already there, and returns its path.
// Errors throw.
QString MediaFixtures::makeMovie(const QString &folder, const QString &fileName, const MovieRecipe &recipe)
{
    checkRecipe(recipe);
    try {
        FileSystem::createFolder(folder);
    } catch (const PlatformError &error) {
        fail(error.description());
    }
    const QString path = QDir(folder).filePath(fileName);
    const QString length = number(recipe.seconds);
    // A late video lengthens the file: a start at 1 s with 2 s of video gives 3 s.
    const QString fileLength = number(recipe.videoStartSeconds + recipe.seconds);

    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-y")};
    if (recipe.video) {
        QString source = QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                             .arg(recipe.width)
                             .arg(recipe.height)
                             .arg(number(recipe.frameRate), length);
        // The counter is drawn inside the source, before any time offset, so the first picture has
        // index 0 even when the video starts late.
        if (recipe.frameCounter)
            source += QLatin1Char(',') + counterFilter();
        // The offset applies only to the input named next, so it must stand before the video's -i;
        // the sound input after it still starts at 0.
        if (recipe.videoStartSeconds > 0)
            args << QStringLiteral("-itsoffset") << number(recipe.videoStartSeconds);
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << source;
    }
    // The tone lasts for the whole file, so there is sound during the gap before a late video.
    if (recipe.audio) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3")
                    .arg(number(recipe.sineFrequency))
                    .arg(recipe.audioSampleRate)
                    .arg(fileLength);
    }
    if (recipe.video) {
        args << QStringLiteral("-map") << QStringLiteral("0:v") << QStringLiteral("-c:v") << recipe.videoCodec;
        // These options are meant for the two x26x encoders; other codecs keep their defaults.
        if (isX264Family(recipe.videoCodec))
            args << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt")
                 << QStringLiteral("yuv420p");
        if (recipe.videoStartSeconds > 0)
            // Keep the late start as a gap: by default ffmpeg fills it with copies of the first picture.
            args << QStringLiteral("-fps_mode") << QStringLiteral("passthrough");
        if (recipe.keyframeInterval > 0)
            // No extra keyframes at scene cuts: tests rely on the exact interval.
            args << QStringLiteral("-g") << QString::number(recipe.keyframeInterval) << QStringLiteral("-sc_threshold")
                 << QStringLiteral("0");
    }
    if (recipe.audio) {
        // Inputs are numbered in the order they were added: sound is input 1 after a video and
        // input 0 alone.
        args << QStringLiteral("-map") << QStringLiteral("%1:a").arg(recipe.video ? 1 : 0) << QStringLiteral("-c:a")
             << recipe.audioCodec << QStringLiteral("-ar") << QString::number(recipe.audioSampleRate)
             << QStringLiteral("-ac") << QString::number(recipe.audioChannels);
    }
    // The container is named outright because a temporary cache name has no extension for ffmpeg
    // to judge by.
    args << QStringLiteral("-t") << fileLength << QStringLiteral("-f")
         << (recipe.container == MovieRecipe::Container::QuickTime ? QStringLiteral("mov") : QStringLiteral("mp4"));
    if (!recipe.majorBrand.isEmpty())
        args << QStringLiteral("-brand") << QString::fromLatin1(recipe.majorBrand);

    // The target comes last, since ffmpeg applies the options before it to that output. Rotation
    // is written here, so a movie enters the cache only once it is complete.
    const auto make = [&](const QString &target) {
        runTool(ffmpegProgram(), args + QStringList{target});
        if (recipe.video && recipe.rotationDegrees != 0)
            writeRotation(target, recipe.rotationDegrees, recipe.width, recipe.height);
    };
    const QString cache = movieCacheFolder();
    // Without a cache folder the movie is made directly in its place.
    if (cache.isEmpty()) {
        make(path);
        return path;
    }
    const QString cached = cachedMovie(cache, args, recipe, make);
    // QFile::copy() refuses to overwrite, so an older file must go first. Copying also lets a test
    // change its movie without touching the cached one.
    QFile::remove(path);
    if (!QFile::copy(cached, path))
        fail(QStringLiteral("cannot copy %1 to %2").arg(cached, path));
    return path;
}

QString MediaFixtures::movieCacheFolder()
{
    // The environment comes before the folder set at build time. An empty variable counts as
    // unset.
    const QByteArray configured = qgetenv("QUIL_TEST_MEDIA_CACHE");
    if (!configured.isEmpty())
        return QFile::decodeName(configured);
#ifdef QUIL_TEST_MEDIA_CACHE_DIR
    return QStringLiteral(QUIL_TEST_MEDIA_CACHE_DIR);
#else
    return QString();
#endif
}

namespace {

// Reads the band along the top edge, giving the index or -1. One unclear cell rejects the whole
// reading, so a damaged band does not turn into a wrong number.
int readUprightCounter(const QImage &image)
{
    // Each cell needs at least one pixel column and the band one row, so 20 by 8 is the smallest
    // picture.
    if (image.width() < kCells || image.height() < kBandDivisor)
        return -1;
    // At 320 by 240 a cell is 16 wide and the band 30 high. The radii become 2 and 5, so each
    // patch is 5 by 11 pixels, and cell 2 has its centre at (40, 15).
    const double cellWidth = double(image.width()) / kCells;
    const double bandHeight = double(image.height()) / kBandDivisor;
    // Average a patch around each cell's centre: edges blur under compression
    // and scaling, centres keep their level.
    const int radiusX = std::max(0, int(cellWidth / 6));
    const int radiusY = std::max(0, int(bandHeight / 6));
    const int centreY = int(bandHeight / 2);

    std::array<int, kCells> bits{};
    for (int cell = 0; cell < kCells; ++cell) {
        const int centreX = int((cell + 0.5) * cellWidth);
        double red = 0, green = 0, blue = 0;
        int count = 0;
        for (int y = centreY - radiusY; y <= centreY + radiusY; ++y) {
            // The cast needs 4-byte pixels, which readFrameCounter() ensures by converting to
            // RGB32 first.
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(std::clamp(y, 0, image.height() - 1)));
            for (int x = centreX - radiusX; x <= centreX + radiusX; ++x) {
                const QRgb pixel = line[std::clamp(x, 0, image.width() - 1)];
                red += qRed(pixel);
                green += qGreen(pixel);
                blue += qBlue(pixel);
                ++count;
            }
        }
        red /= count;
        green /= count;
        blue /= count;
        // Black, white and grey have nearly equal channels. A wide spread means colour, so this is
        // picture content and not a counter cell.
        const double spread = std::max({red, green, blue}) - std::min({red, green, blue});
        const double luma = 0.299 * red + 0.587 * green + 0.114 * blue;
        if (spread > 64)
            return -1;
        // Levels from 85 to 170 count as neither black nor white.
        if (luma > 170)
            bits[cell] = 1;
        else if (luma < 85)
            bits[cell] = 0;
        else
            return -1;
    }
    // Each end must show both levels, so a band that is all white or all black is refused.
    if (bits[0] != 1 || bits[1] != 0 || bits[kCells - 2] != 0 || bits[kCells - 1] != 1)
        return -1;
    // Undoes counterFilter(): with cells 2 and 4 white, bits 0 and 2 add up to 1 + 4 = 5.
    int value = 0;
    for (int bit = 0; bit < kBits; ++bit)
        value |= bits[kFirstBitCell + bit] << bit;
    return value;
}

} // namespace

QString MediaFixtures::makeNonMovie(const QString &folder, const QString &fileName)
{
    const QString path = QDir(folder).filePath(fileName);
    // Varied bytes rather than one repeated: a probe must not find a pattern to sync on.
    QByteArray junk(64 * 1024, '\0');
    // The bytes depend only on the position, so every run writes the same file: it starts 0, 239,
    // 222. The folder must exist already, or opening fails and this throws.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char((i * 7919) & 0xff);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(junk) != junk.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

int MediaFixtures::readFrameCounter(const QImage &frame)
{
    if (frame.isNull())
        return -1;
    const QImage image = frame.convertToFormat(QImage::Format_RGB32);
    // A player that applies a movie's rotation moves the band to another
    // edge; turning the picture back finds it there.
    for (const int degrees : {0, -90, 180, 90}) {
        // In a movie shown turned by 90 degrees the band is on the right edge, and turning by -90
        // brings it back to the top. The first valid reading wins, with the picture as given tried
        // first.
        const int value = readUprightCounter(degrees == 0 ? image : image.transformed(QTransform().rotate(degrees)));
        if (value >= 0)
            return value;
    }
    return -1;
}

// Decodes the whole first video stream into memory, scaled to the given size. Pictures come as
// stored, without the movie's rotation.
QList<QImage> MediaFixtures::decodeFrames(const QString &path, QSize size)
{
    if (!size.isValid() || size.isEmpty()) {
        // Without a usable size, take the stored one from the first video stream; it fits because
        // ffmpeg is told not to rotate.
        const QJsonArray streams = probe(path).value(QStringLiteral("streams")).toArray();
        const auto video = std::find_if(streams.begin(), streams.end(), [](const QJsonValue &stream) {
            return stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("video");
        });
        if (video == streams.end())
            fail(QStringLiteral("%1 has no video stream").arg(path));
        size = QSize((*video).toObject().value(QStringLiteral("width")).toInt(),
                     (*video).toObject().value(QStringLiteral("height")).toInt());
    }
    // Passthrough gives one picture per decoded frame, with none repeated or dropped to even out
    // the rate. The final dash sends the pixels to standard output, which runTool() returns.
    const QByteArray raw = runTool(ffmpegProgram(),
                                   {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                                    QStringLiteral("-loglevel"), QStringLiteral("error"),
                                    QStringLiteral("-noautorotate"), QStringLiteral("-i"), path,
                                    QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-fps_mode"),
                                    QStringLiteral("passthrough"), QStringLiteral("-vf"),
                                    QStringLiteral("scale=%1:%2").arg(size.width()).arg(size.height()),
                                    QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                    QStringLiteral("rgb24"), QStringLiteral("-")});
    // Raw rgb24 has 3 bytes per pixel and no padding between rows: 320 by 240 takes 230400 bytes.
    // QImage is therefore given the row length, and an incomplete frame at the end is dropped.
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
    QList<QImage> frames;
    for (qsizetype at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        // copy(): the wrapped buffer dies with `raw`.
        frames << QImage(reinterpret_cast<const uchar *>(raw.constData() + at), size.width(), size.height(),
                         size.width() * 3, QImage::Format_RGB888)
                      .copy();
    }
    return frames;
}

QString MediaFixtures::ffmpegProgram()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return found.isEmpty() ? QStringLiteral("/usr/bin/ffmpeg") : found;
}

// Lists the box types in file order, so a test can tell whether moov comes before mdat. Only
// headers are read and contents are skipped; a file that cannot be opened gives an empty list.
QList<QByteArray> MediaFixtures::topLevelBoxes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> types;
    qint64 at = 0;
    while (file.seek(at)) {
        // Sixteen bytes cover the long header too. At the end of the file fewer than 8 arrive,
        // which ends the loop.
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        // Going through quint8 keeps a byte above 127 from being sign-extended where char is
        // signed.
        const auto byte = [&header](int i) { return quint64(quint8(header[i])); };
        quint64 size = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        // As in forEachBox(), size 1 points to a 64-bit size after the type, and 0 means up to the
        // end of the file.
        if (size == 1 && header.size() == 16) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = (size << 8) | byte(i);
        } else if (size == 0) {
            size = quint64(file.size() - at);
        }
        types.append(header.mid(4, 4));
        // A smaller size cannot even hold the header, and 0 would read the same box forever. The
        // type is already in the list by then.
        if (size < 8)
            break;
        at += qint64(size);
    }
    return types;
}

QJsonObject MediaFixtures::probe(const QString &path)
{
    const QByteArray json = runTool(ffprobeProgram(),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                     QStringLiteral("json"), QStringLiteral("-show_streams"),
                                     QStringLiteral("-show_format"), path});
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Output that is not valid JSON also ends here, since a failed parse leaves a document without
    // an object.
    if (!document.isObject())
        fail(QStringLiteral("ffprobe gave no JSON for %1: %2").arg(path, error.errorString()));
    return document.object();
}

} // namespace quil::test
