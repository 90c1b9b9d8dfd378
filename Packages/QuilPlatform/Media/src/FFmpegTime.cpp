/*
 * Converts between FFmpeg's counted timestamps and MediaTime, with AV_NOPTS_VALUE standing for an
 * invalid time in both directions.
 */
#include "FFmpegTime.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <limits>

namespace quil::ffmpeg {

MediaTime mediaTime(std::int64_t timestamp, AVRational timeBase)
{
    if (timestamp == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0)
        return MediaTime();
    // Timestamp 90 in 1001/30000 becomes 90090 over 30000; 128 bits keep the product from
    // overflowing.
    const __int128 value = __int128(timestamp) * timeBase.num;
    if (value > std::numeric_limits<std::int64_t>::max() || value < std::numeric_limits<std::int64_t>::min())
        return MediaTime();
    return MediaTime(std::int64_t(value), timeBase.den);
}

std::int64_t timestamp(MediaTime time, AVRational timeBase)
{
    if (!time.isValid() || timeBase.num <= 0 || timeBase.den <= 0)
        return AV_NOPTS_VALUE;
    // Rounds to nearest: 1/30 s in milliseconds is 33.
    return av_rescale_q_rnd(time.value(), AVRational{1, time.timescale()}, timeBase,
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

} // namespace quil::ffmpeg
