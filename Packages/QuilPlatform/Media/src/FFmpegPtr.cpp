#include "FFmpegPtr.h"

#include <QuilPlatform/PlatformError.h>

#include <new>

namespace quil::ffmpeg {

PacketPtr makePacket()
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw std::bad_alloc();
    return packet;
}

FramePtr makeFrame()
{
    FramePtr frame(av_frame_alloc());
    if (!frame)
        throw std::bad_alloc();
    return frame;
}

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

int check(int code, const QString &action)
{
    if (code < 0)
        throw PlatformError(QStringLiteral("FFmpeg"), code, action + QStringLiteral(": ") + errorText(code));
    return code;
}

} // namespace quil::ffmpeg
