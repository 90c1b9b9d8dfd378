/*
 * Membership and overlap of time ranges that include their start but not their end, so adjoining
 * ranges share no time.
 */
#include "QuilPlatform/MediaTimeRange.h"

#include <algorithm>

namespace quil {

bool MediaTimeRange::contains(MediaTime time) const
{
    return isValid() && time.isValid() && m_start <= time && time < end();
}

MediaTimeRange MediaTimeRange::intersected(const MediaTimeRange &other) const
{
    if (!isValid() || !other.isValid())
        return MediaTimeRange();
    const MediaTime start = std::max(m_start, other.m_start);
    const MediaTime end = std::min(this->end(), other.end());
    // Ranges that merely touch, or lie apart, give a zero-length range at the later start.
    if (end <= start)
        return MediaTimeRange(start, MediaTime::zero());
    return MediaTimeRange::fromStartEnd(start, end);
}

} // namespace quil
