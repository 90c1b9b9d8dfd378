/*
 * Checks that times are exact fractions of a value over a timescale, and that ranges built from
 * them intersect without rounding. Whatever cannot be represented, such as a zero timescale, NaN
 * or an overflow, becomes an invalid time that stays invalid through later arithmetic and sorts
 * after all valid ones.
 */
#include <QuilPlatform/MediaTime.h>
#include <QuilPlatform/MediaTimeRange.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quil;

TEST(MediaTime, AddsAndComparesExactly)
{
    const MediaTime frame(1001, 30000);
    MediaTime sum = MediaTime::zero();
    for (int i = 0; i < 30; ++i)
        sum += frame;
    // Thirty times 1001 is 30030 with no error, where adding up floating-point seconds could
    // drift.
    EXPECT_EQ(sum, MediaTime(30030, 30000));
    EXPECT_EQ(MediaTime(1, 2), MediaTime(2, 4));
    // Very close values are still told apart: 1 x 1000 is less than 334 x 3 = 1002.
    EXPECT_LT(MediaTime(1, 3), MediaTime(334, 1000));
    // The least common multiple of 600 and 44100 is 88200, so the sum is 147 + 2 = 149 parts of
    // it.
    EXPECT_EQ(MediaTime(1, 600) + MediaTime(1, 44100), MediaTime(149, 88200));
    EXPECT_EQ((MediaTime(1, 600) + MediaTime(1, 44100)).timescale(), 88200);
    EXPECT_EQ(MediaTime(5, 1) - MediaTime(1, 20), MediaTime(99, 20));
    EXPECT_EQ(-MediaTime(3, 10), MediaTime(-3, 10));
}

TEST(MediaTime, ConvertsSecondsAndScales)
{
    EXPECT_EQ(MediaTime::fromSeconds(2.5, 600), MediaTime(1500, 600));
    EXPECT_EQ(MediaTime::fromSeconds(2.5, 600).timescale(), 600);
    // -0.75 s is -1.5 halves.
    EXPECT_EQ(MediaTime::fromSeconds(-0.75, 2).value(), -2); // halves away from zero
    EXPECT_DOUBLE_EQ(MediaTime(3, 4).seconds(), 0.75);
    // 1001 x 600 / 30000 is 20.02, so converting to a coarser scale rounds and is not exact.
    EXPECT_EQ(MediaTime(1001, 30000).convertedTo(600).value(), 20);
    EXPECT_FALSE(MediaTime::fromSeconds(std::nan(""), 600).isValid());
    // The value would not fit in 64 bits.
    EXPECT_FALSE(MediaTime::fromSeconds(1e300, 600).isValid());
}

TEST(MediaTime, InvalidTimesStayInvalidAndSortLast)
{
    const MediaTime invalid;
    EXPECT_FALSE(invalid.isValid());
    EXPECT_FALSE(MediaTime(1, 0).isValid());
    EXPECT_FALSE((invalid + MediaTime(1, 1)).isValid());
    EXPECT_TRUE(std::isnan(invalid.seconds()));
    EXPECT_GT(invalid, MediaTime(std::numeric_limits<std::int64_t>::max(), 1));
    EXPECT_EQ(invalid, MediaTime());
    // An overflow must give an invalid time and not wrap round to a negative one.
    EXPECT_FALSE((MediaTime(std::numeric_limits<std::int64_t>::max(), 1) + MediaTime(1, 1)).isValid());
    EXPECT_EQ(invalid.toString(), QStringLiteral("invalid"));
    EXPECT_EQ(MediaTime(1001, 30000).toString(), QStringLiteral("1001/30000"));
}

TEST(MediaTimeRange, IntersectsAndContains)
{
    const MediaTimeRange video(MediaTime::zero(), MediaTime(5, 1));
    // The second argument is a duration, so this range runs from 0.1 s to 6.1 s, and the overlap
    // is cut at 5 s.
    const MediaTimeRange audio(MediaTime(1, 10), MediaTime(6, 1));
    const MediaTimeRange overlap = audio.intersected(video);
    EXPECT_EQ(overlap.start(), MediaTime(1, 10));
    EXPECT_EQ(overlap.end(), MediaTime(5, 1));
    EXPECT_TRUE(video.contains(MediaTime::zero()));
    // The end is not part of the range, so ranges laid end to end share no moment.
    EXPECT_FALSE(video.contains(MediaTime(5, 1)));

    const MediaTimeRange later(MediaTime(7, 1), MediaTime(1, 1));
    // Two valid ranges that do not meet give an empty one of zero length. An invalid result is
    // kept for invalid input.
    const MediaTimeRange none = video.intersected(later);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.duration(), MediaTime::zero());
    EXPECT_FALSE(video.intersected(MediaTimeRange()).isValid());
    EXPECT_FALSE(MediaTimeRange(MediaTime::zero(), MediaTime(-1, 1)).isValid());
}
