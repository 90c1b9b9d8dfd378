#pragma once

namespace quil {

// The upload station's rows by state; movie thumbnails travel with their
// movie and are never counted.
struct RQ7UploadCounts {
    int sending = 0;
    int waiting = 0; // queued or waiting for their partner file
    int failed = 0;
    friend bool operator==(const RQ7UploadCounts &, const RQ7UploadCounts &) = default;
};

} // namespace quil
