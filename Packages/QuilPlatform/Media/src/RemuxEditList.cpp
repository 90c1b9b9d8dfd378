/*
 * Reads and patches the box structure of MP4 and QuickTime files directly, without a muxer.
 * limitPresentation shortens how much of a movie is shown by overwriting duration fields in place,
 * so no box moves and no media data is touched. storedSampleCount only reads, adding up the
 * samples that the movie header and any fragments declare. Both find their way with children and
 * child, which walk boxes by size, and read big-endian numbers through readUnsigned, which throws
 * on a short read.
 */
#include "RemuxEditList.h"

#include "QuilPlatform/PlatformError.h"

#include <QFile>

#include <optional>

namespace quil::remux {

namespace {

// All positions are absolute file offsets, so a box can be read or searched without knowing its
// parents.
struct Box {
    qint64 offset = 0;  // of the header
    qint64 payload = 0; // offset of the contents
    qint64 end = 0;
    QByteArray type;
};

PlatformError fileError(const QFile &file, const QString &action)
{
    return PlatformError(QStringLiteral("POSIX"), file.error(), action + QStringLiteral(" ") + file.fileName()
                                                                    + QStringLiteral(": ") + file.errorString());
}

quint64 readUnsigned(QFile &file, qint64 at, int bytes)
{
    file.seek(at);
    const QByteArray data = file.read(bytes);
    if (data.size() != bytes)
        throw fileError(file, QStringLiteral("read"));
    quint64 value = 0;
    for (char c : data)
        value = (value << 8) | quint8(c);
    return value;
}

// Fills the bytes from the last to the first, giving big-endian order, and overwrites exactly the
// field's width so that everything after it stays in place.
void writeUnsigned(QFile &file, qint64 at, int bytes, quint64 value)
{
    QByteArray data(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        data[i] = char(value & 0xff);
    file.seek(at);
    if (file.write(data) != bytes)
        throw fileError(file, QStringLiteral("write"));
}

// Lists the boxes lying directly between two offsets, without descending into them. A malformed
// size ends the walk quietly and the boxes before it are still returned, so a caller that needs
// completeness has to check how far the last one reaches.
QList<Box> children(QFile &file, qint64 from, qint64 to)
{
    QList<Box> boxes;
    qint64 at = from;
    while (at + 8 <= to) {
        Box box;
        box.offset = at;
        quint64 size = readUnsigned(file, at, 4);
        file.seek(at + 4);
        box.type = file.read(4);
        box.payload = at + 8;
        // Size 1 means the real size follows the type as 64 bits, which pushes the contents back
        // to 16 bytes after the start.
        if (size == 1) {
            size = readUnsigned(file, at + 8, 8);
            box.payload = at + 16;
        } else if (size == 0) {
            // Size 0 means the box runs to the end of the enclosing range.
            size = quint64(to - at);
        }
        // A size below the 8-byte header cannot be right, and zero progress would repeat the loop
        // forever.
        if (size < 8 || at + qint64(size) > to)
            break;
        box.end = at + qint64(size);
        boxes.append(box);
        at = box.end;
    }
    return boxes;
}

std::optional<Box> child(QFile &file, const Box &parent, const char *type)
{
    for (const Box &box : children(file, parent.payload, parent.end)) {
        if (box.type == type)
            return box;
    }
    return std::nullopt;
}

// Both header boxes keep their duration after version/flags and two times
// (four bytes each, eight in version 1); tkhd has eight more bytes before it.
void limitHeaderDuration(QFile &file, const Box &box, qint64 skipBeforeDuration, std::int64_t duration)
{
    const bool wide = readUnsigned(file, box.payload, 1) == 1;
    // For a version 0 mvhd this is 4 + 8 + 4 = 16 bytes into the contents, the 4 skipped being its
    // timescale; for tkhd it is 4 + 8 + 8 = 20.
    const qint64 at = box.payload + 4 + (wide ? 16 : 8) + skipBeforeDuration;
    const int bytes = wide ? 8 : 4;
    // Only ever lowers the field: a track already shorter than the limit keeps its own duration.
    if (qint64(readUnsigned(file, at, bytes)) > duration)
        writeUnsigned(file, at, bytes, quint64(duration));
}

// Cuts the edits so that their durations add up to at most the limit. With a limit of 1000,
// segments of 600, 600 and 300 become 600, 400 and 0. Entries past the limit stay in the list with
// zero length, because removing them would change the box's size.
void limitEditList(QFile &file, const Box &elst, std::int64_t duration)
{
    const bool wide = readUnsigned(file, elst.payload, 1) == 1;
    const quint64 count = readUnsigned(file, elst.payload + 4, 4);
    const int field = wide ? 8 : 4;
    // An entry holds a segment duration and a media time, both of the version's width, then a
    // 4-byte rate: 12 or 20 bytes.
    const qint64 entrySize = 2 * field + 4;
    std::int64_t shown = 0;
    for (quint64 i = 0; i < count; ++i) {
        const qint64 entry = elst.payload + 8 + qint64(i) * entrySize;
        // The count may promise more entries than the box holds; stop before writing into whatever
        // follows.
        if (entry + entrySize > elst.end)
            return;
        const std::int64_t segment = std::int64_t(readUnsigned(file, entry, field));
        if (shown + segment > duration) {
            writeUnsigned(file, entry, field, quint64(std::max<std::int64_t>(0, duration - shown)));
            shown = duration;
        } else {
            shown += segment;
        }
    }
}

} // namespace

// Limits the shown length to duration / timescale seconds. Movie header, track headers and edit
// lists all count in the movie's timescale, so a single converted limit serves all three.
void limitPresentation(const QString &path, std::int64_t duration, std::int32_t timescale)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw fileError(file, QStringLiteral("open"));
    std::optional<Box> moov;
    for (const Box &box : children(file, 0, file.size())) {
        if (box.type == "moov")
            moov = box;
    }
    if (!moov)
        throw PlatformError(QStringLiteral("FFmpeg"), 0, QStringLiteral("no movie header in ") + path);
    const std::optional<Box> mvhd = child(file, *moov, "mvhd");
    if (!mvhd)
        throw PlatformError(QStringLiteral("FFmpeg"), 0, QStringLiteral("no movie header in ") + path);
    const bool wide = readUnsigned(file, mvhd->payload, 1) == 1;
    const auto movieTimescale = std::int64_t(readUnsigned(file, mvhd->payload + 4 + (wide ? 16 : 8), 4));
    // Without a usable timescale on both sides there is nothing to convert, and the file is left
    // unchanged.
    if (movieTimescale <= 0 || timescale <= 0)
        return;
    // Round up, so that the last asked frame is never cut off.
    const std::int64_t limit = (duration * movieTimescale + timescale - 1) / timescale;
    // For example, 1001/30000 s in a movie timescale of 600 is 20.02 units, which gives a limit of
    // 21.
    limitHeaderDuration(file, *mvhd, 4, limit);
    for (const Box &trak : children(file, moov->payload, moov->end)) {
        if (trak.type != "trak")
            continue;
        if (const auto tkhd = child(file, trak, "tkhd"))
            limitHeaderDuration(file, *tkhd, 8, limit);
        if (const auto edts = child(file, trak, "edts")) {
            if (const auto elst = child(file, *edts, "elst"))
                limitEditList(file, *elst, limit);
        }
    }
    // QFile buffers writes, so a full disk may show up only here.
    if (!file.flush())
        throw fileError(file, QStringLiteral("write"));
}

// Adds the counts of all tracks in moov to those of all fragment runs. Returns nothing, rather
// than a number that may be too low, when the file cannot be opened or read, has no moov, or is
// not covered by whole boxes to its last byte.
std::optional<std::int64_t> storedSampleCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    std::int64_t samples = 0;
    bool sawMovie = false;
    qint64 covered = 0;
    try {
        for (const Box &box : children(file, 0, size)) {
            covered = box.end;
            if (box.type == "moov") {
                sawMovie = true;
                for (const Box &trak : children(file, box.payload, box.end)) {
                    if (trak.type != "trak")
                        continue;
                    const auto mdia = child(file, trak, "mdia");
                    // An absent box anywhere along the chain leaves the rest empty, and the track
                    // then adds nothing.
                    const auto minf = mdia ? child(file, *mdia, "minf") : std::nullopt;
                    const auto stbl = minf ? child(file, *minf, "stbl") : std::nullopt;
                    if (!stbl)
                        continue;
                    // Both size boxes keep the count after version/flags and four more bytes.
                    for (const char *type : {"stsz", "stz2"}) {
                        if (const auto sizes = child(file, *stbl, type))
                            samples += std::int64_t(readUnsigned(file, sizes->payload + 8, 4));
                    }
                }
            } else if (box.type == "moof") {
                for (const Box &traf : children(file, box.payload, box.end)) {
                    if (traf.type != "traf")
                        continue;
                    for (const Box &trun : children(file, traf.payload, traf.end)) {
                        // A run's sample count comes directly after its version/flags.
                        if (trun.type == "trun")
                            samples += std::int64_t(readUnsigned(file, trun.payload + 4, 4));
                    }
                }
            }
        }
    } catch (const PlatformError &) {
        return std::nullopt;
    }
    // If the last box ends before the file does, the walk broke off early and later fragments may
    // be uncounted.
    if (!sawMovie || covered != size)
        return std::nullopt;
    return samples;
}

} // namespace quil::remux
