#pragma once

#include "QuilPlatform/MediaTime.h"

namespace quil {

// A stretch of a timeline: a start and a duration. Valid when both are valid
// and the duration is not negative. A plain value.
class MediaTimeRange {
public:
    constexpr MediaTimeRange() = default;
    constexpr MediaTimeRange(MediaTime start, MediaTime duration) : m_start(start), m_duration(duration) {}
    static MediaTimeRange fromStartEnd(MediaTime start, MediaTime end) { return MediaTimeRange(start, end - start); }

    constexpr MediaTime start() const { return m_start; }
    constexpr MediaTime duration() const { return m_duration; }
    MediaTime end() const { return m_start + m_duration; }

    bool isValid() const { return m_start.isValid() && m_duration.isValid() && m_duration >= MediaTime::zero(); }
    bool isEmpty() const { return !isValid() || m_duration == MediaTime::zero(); }
    // start <= time < end.
    bool contains(MediaTime time) const;

    // The overlap of both ranges; an empty range at the later start when they
    // do not overlap, and an invalid range when either is invalid.
    MediaTimeRange intersected(const MediaTimeRange &other) const;

    friend bool operator==(const MediaTimeRange &a, const MediaTimeRange &b) = default;

private:
    MediaTime m_start;
    MediaTime m_duration;
};

} // namespace quil
