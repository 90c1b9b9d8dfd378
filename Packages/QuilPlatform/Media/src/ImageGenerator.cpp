/*
 * Takes one still picture out of a movie near a given time, and can store it as a JPEG. image()
 * looks up the video track and its rotation through MediaAsset, opens the file again for reading,
 * seeks to a key frame and decodes forward until a picture is late enough. The chosen frame is
 * then converted to RGB, turned upright and shrunk, in that order. Each call opens its own input
 * and decoder, so calls share only the settings.
 */
#include "QuilPlatform/ImageGenerator.h"

#include "FFmpegPtr.h"
#include "FFmpegTime.h"
#include "MediaStreams.h"

#include "QuilPlatform/MediaAsset.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>

#include <QImage>
#include <QImageWriter>
#include <QBuffer>
#include <QTransform>

#include <cerrno>

namespace quil {

namespace {

using namespace ffmpeg;

// Changes only the pixel format; width and height stay those of the frame.
QImage toImage(const AVFrame *frame)
{
    QImage image(frame->width, frame->height, QImage::Format_RGB888);
    if (image.isNull())
        throw std::bad_alloc();
    SwsPtr scaler(sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                 frame->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        throw PlatformError(QStringLiteral("FFmpeg"), AVERROR(EINVAL), QStringLiteral("cannot convert the picture"));
    uint8_t *planes[1] = {image.bits()};
    // QImage pads rows to four bytes: a row 5 pixels wide takes 16 bytes, not 15, so the stride
    // has to come from the image.
    const int strides[1] = {int(image.bytesPerLine())};
    check(sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides),
          QStringLiteral("convert the picture"));
    return image;
}

} // namespace

ImageGenerator::ImageGenerator(QString moviePath, Orientation orientation)
    : m_moviePath(std::move(moviePath)), m_orientation(orientation)
{
}

void ImageGenerator::setRequestedTimeTolerance(MediaTime before, MediaTime after)
{
    m_toleranceBefore = before;
    m_toleranceAfter = after;
}

void ImageGenerator::setMaximumSize(QSize size)
{
    m_maximumSize = size;
}

QImage ImageGenerator::image(MediaTime time, const CancelToken &token) const
{
    const MediaAsset asset = MediaAsset::open(m_moviePath);
    const std::optional<MediaAsset::Track> track = asset.firstTrack(MediaAsset::TrackKind::Video);
    if (!track)
        throw PlatformError(QStringLiteral("FFmpeg"), AVERROR_STREAM_NOT_FOUND,
                            QStringLiteral("no picture in ") + m_moviePath);

    InputFormatPtr input = openInput(m_moviePath, false);
    AVStream *stream = input->streams[track->index];
    // Packets of the other streams are dropped while reading, which saves work; the loop below
    // still checks the index.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (int(i) != track->index)
            input->streams[i]->discard = AVDISCARD_ALL;
    }
    CodecContextPtr decoder = openDecoder(stream, m_moviePath);

    // From the key frame before the time; the first picture inside the
    // tolerance will do, so a key frame close enough ends the search at once.
    const MediaTime wanted = time.isValid() ? time : MediaTime::zero();
    // With 5 s wanted and 1 s of tolerance before, any picture from 4 s on ends the search.
    // Without a valid tolerance the picture must be at 5 s or later.
    const MediaTime earliest = m_toleranceBefore.isValid() ? wanted - m_toleranceBefore : wanted;
    const std::int64_t target = timestamp(wanted, stream->time_base);
    // Decoding can only start at a key frame, so the seek goes to one at or before the target. A
    // target of zero or less needs no seek, as the input was just opened.
    if (target != AV_NOPTS_VALUE && target > 0)
        av_seek_frame(input.get(), stream->index, target, AVSEEK_FLAG_BACKWARD); // from the start when it fails

    FramePtr frame = makeFrame();
    FramePtr chosen;
    PacketPtr packet = makePacket();
    // Takes the pictures the decoder has ready and returns true once one is late enough. False
    // means that it needs more packets, has ended or met damaged data.
    auto receive = [&]() -> bool {
        for (;;) {
            const int result = avcodec_receive_frame(decoder.get(), frame.get());
            // A damaged picture is passed over; a later one may do.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF || isDamagedData(result))
                return false;
            check(result, QStringLiteral("decode ") + m_moviePath);
            const MediaTime at = mediaTime(frame->best_effort_timestamp, stream->time_base);
            // Earlier pictures are kept too, each replacing the one before, so that the last one
            // is at hand if the movie ends first.
            chosen = std::move(frame);
            frame = makeFrame();
            // A picture without a time cannot be compared, so it is accepted at once.
            if (!at.isValid() || at >= earliest)
                return true;
        }
    };
    bool found = false;
    while (!found) {
        token.throwIfCancelled();
        const int result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF)
            break;
        check(result, QStringLiteral("read ") + m_moviePath);
        if (packet->stream_index == stream->index) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            if (!isDamagedData(sent))
                check(sent, QStringLiteral("decode ") + m_moviePath);
            found = receive();
        }
        // The packet is used again for the next read and must give up its data first.
        av_packet_unref(packet.get());
    }
    if (!found) {
        // A decoder that reorders pictures may still hold some back at the end of the file; a null
        // packet makes it hand them out.
        const int flushed = avcodec_send_packet(decoder.get(), nullptr);
        if (flushed != AVERROR_EOF && !isDamagedData(flushed))
            check(flushed, QStringLiteral("decode ") + m_moviePath);
        found = receive();
    }
    // Past the end, the last picture is the nearest one.
    if (!chosen)
        throw PlatformError(QStringLiteral("FFmpeg"), AVERROR_INVALIDDATA,
                            QStringLiteral("no picture decoded from ") + m_moviePath);

    QImage picture = toImage(chosen.get());
    if (m_orientation == Orientation::Upright && track->rotationDegrees != 0)
        picture = picture.transformed(QTransform().rotate(track->rotationDegrees));
    // Done after turning, so the limit applies to the picture as shown: 1920x1080 turned by 90
    // degrees is 1080x1920, and a limit of 640x640 makes it 360x640. Smaller pictures are not
    // enlarged, and an empty limit means none.
    if (!m_maximumSize.isEmpty() && (picture.width() > m_maximumSize.width() || picture.height() > m_maximumSize.height()))
        picture = picture.scaled(m_maximumSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return picture;
}

ImageGenerator::JpegResult ImageGenerator::writeJpeg(MediaTime time, const QString &jpegPath, int quality,
                                                     const CancelToken &token) const
{
    const QImage picture = image(time, token);
    // Encoded in memory first, so a failure to encode never touches the destination.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(picture))
        return JpegResult::WriteFailed;
    // Only storing the file is covered here; errors and cancellation from image() reach the caller
    // as exceptions.
    try {
        FileSystem::writeAtomically(jpegPath, jpeg);
    } catch (const PlatformError &error) {
        // Failing to make the file at all (no such folder, no permission) is
        // told apart from failing while writing it (a full disk).
        switch (error.code()) {
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: // a folder where the picture belongs
            return JpegResult::CannotCreateDestination;
        default:
            return JpegResult::WriteFailed;
        }
    }
    return JpegResult::Written;
}

} // namespace quil
