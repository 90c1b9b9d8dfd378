/*
 * Hashes a clip over its fields, standing in an empty text for a missing thumbnail and -1 for a
 * missing capture time.
 */
#include "QuilVideoCore/BrowseClip.h"

namespace quil {

size_t qHash(const BrowseClip &clip, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, clip.id);
    seed = combine(seed, clip.customerID);
    seed = combine(seed, clip.url);
    seed = combine(seed, clip.thumbnailURL.value_or(QString()));
    seed = combine(seed, clip.capturedAt ? clip.capturedAt->toMSecsSinceEpoch() : qint64(-1));
    return seed;
}

} // namespace quil
