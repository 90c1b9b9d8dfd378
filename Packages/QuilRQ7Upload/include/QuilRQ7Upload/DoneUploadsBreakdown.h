#pragma once

namespace quil {

// What one scan of the doneUpload folder counted. A plain value.
struct DoneUploadsBreakdown {
    int photos = 0;
    int moviePairs = 0; // movies with their thumbnail
    int unpaired = 0; // movies without their thumbnail and thumbnails without their movie
    int other = 0; // regular files that are no upload
    int files = 0; // every regular, non-hidden file at the top level
    int customers = 0; // distinct customer codes, any letter case

    friend bool operator==(const DoneUploadsBreakdown &, const DoneUploadsBreakdown &) = default;
};

} // namespace quil
