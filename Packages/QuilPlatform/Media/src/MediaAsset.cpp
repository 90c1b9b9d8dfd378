/*
 * Reads a movie's description into plain values: its tracks, its duration and its major brand.
 * open() goes through the streams once, with small helpers that turn FFmpeg's fields into a kind,
 * a time range, a rotation and a frame rate. The input is closed when open() returns, so the asset
 * holds copies and no FFmpeg pointers. tracks() and firstTrack() then search the stored list.
 */
#include "QuilPlatform/MediaAsset.h"

#include "FFmpegPtr.h"
#include "MediaStreams.h"
#include "FFmpegTime.h"

extern "C" {
#include <libavutil/display.h>
}

#include <QFile>

#include <cmath>

namespace quil {

namespace {

MediaAsset::TrackKind kindOf(AVMediaType type)
{
    switch (type) {
    case AVMEDIA_TYPE_VIDEO:
        return MediaAsset::TrackKind::Video;
    case AVMEDIA_TYPE_AUDIO:
        return MediaAsset::TrackKind::Audio;
    default:
        return MediaAsset::TrackKind::Other;
    }
}

// The display matrix says how far to turn the picture counter-clockwise; we
// keep the clockwise quarter turns that show it upright.
int rotationOf(const AVStream *stream)
{
    // The size is in bytes; the matrix is 3x3, so anything below 36 bytes cannot be read as one.
    size_t size = 0;
    const auto *matrix = reinterpret_cast<const int32_t *>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    // A matrix that cannot be resolved into an angle gives NaN, which must not reach lround.
    if (!std::isfinite(counterClockwise))
        return 0;
    const long quarters = std::lround(-counterClockwise / 90.0);
    // The remainder may be negative in C++, hence the added 4: 90 degrees counter-clockwise gives
    // -1, then 3, so 270 clockwise. An angle of -88 rounds to one quarter turn, 90.
    return int(((quarters % 4) + 4) % 4) * 90;
}

// The average rate comes first, FFmpeg's base rate second; 0 means that neither is known.
double frameRateOf(const AVStream *stream)
{
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(rate);
    }
    return 0;
}

// Without a duration there is no range at all, while a missing start only counts as zero.
MediaTimeRange timeRangeOf(const AVStream *stream)
{
    const MediaTime duration = ffmpeg::mediaTime(stream->duration, stream->time_base);
    if (!duration.isValid())
        return MediaTimeRange();
    MediaTime start = ffmpeg::mediaTime(stream->start_time, stream->time_base);
    if (!start.isValid())
        start = MediaTime::zero();
    return MediaTimeRange(start, duration);
}

} // namespace

QSize MediaAsset::Track::uprightSize() const
{
    // The rotation is a multiple of 90, so only 90 and 270 swap the sides: 1920x1080 becomes
    // 1080x1920.
    return rotationDegrees % 180 == 0 ? naturalSize : naturalSize.transposed();
}

MediaAsset MediaAsset::open(const QString &path)
{
    const ffmpeg::InputFormatPtr context = ffmpeg::openDescribedInput(path);

    MediaAsset asset;
    asset.m_path = path;
    if (const AVDictionaryEntry *brand = av_dict_get(context->metadata, "major_brand", nullptr, 0))
        asset.m_majorBrand = QString::fromUtf8(brand->value);

    MediaTime end;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *parameters = stream->codecpar;
        Track track;
        // Every stream gets an entry, whatever its kind, so the index is also the stream's number
        // in any other input opened on the same file.
        track.index = int(i);
        track.kind = kindOf(parameters->codec_type);
        track.codec = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
        track.timeRange = timeRangeOf(stream);
        if (track.kind == TrackKind::Video) {
            // Cover art is stored as a one-picture video stream; it is no track of the movie.
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
                track.kind = TrackKind::Other;
            // The size as coded, before rotation; uprightSize() applies the turn.
            track.naturalSize = QSize(parameters->width, parameters->height);
            track.rotationDegrees = rotationOf(stream);
            track.nominalFrameRate = frameRateOf(stream);
        } else if (track.kind == TrackKind::Audio) {
            track.sampleRate = parameters->sample_rate;
            track.channelCount = parameters->ch_layout.nb_channels;
        }
        // The movie lasts until its latest video or audio end: video to 10 s and sound to 10.02 s
        // give 10.02 s. Cover art and other streams do not count.
        if (track.kind != TrackKind::Other && track.timeRange.isValid() && (!end.isValid() || track.timeRange.end() > end))
            end = track.timeRange.end();
        asset.m_tracks.append(track);
    }
    // The container's own duration, in microseconds, serves only when no such track has a known
    // range.
    asset.m_duration = end.isValid() ? end : ffmpeg::mediaTime(context->duration, AVRational{1, AV_TIME_BASE});
    return asset;
}

QList<MediaAsset::Track> MediaAsset::tracks(TrackKind kind) const
{
    QList<Track> matching;
    for (const Track &track : m_tracks) {
        if (track.kind == kind)
            matching.append(track);
    }
    return matching;
}

// Returns a copy, so the result stays valid after the asset is gone.
std::optional<MediaAsset::Track> MediaAsset::firstTrack(TrackKind kind) const
{
    for (const Track &track : m_tracks) {
        if (track.kind == kind)
            return track;
    }
    return std::nullopt;
}

} // namespace quil
