// The small value records of the upload engine: kinds, collision policies,
// progress fractions and the import error.
#include "QuilRQ7Upload/RQ7DoneCollision.h"
#include "QuilRQ7Upload/RQ7ImportCollision.h"
#include "QuilRQ7Upload/RQ7ImportError.h"
#include "QuilRQ7Upload/RQ7ItemKind.h"
#include "QuilRQ7Upload/RQ7Progress.h"

#include <algorithm>

namespace quil {

QString kindName(RQ7ItemKind kind)
{
    switch (kind) {
    case RQ7ItemKind::Photo:
        return QStringLiteral("photo");
    case RQ7ItemKind::Movie:
        return QStringLiteral("movie");
    case RQ7ItemKind::MovieThumbnail:
        return QStringLiteral("movieThumbnail");
    }
    // Reached only by a value outside the enumeration, since each listed kind returns above.
    return {};
}

QString rawValue(RQ7ImportCollision value)
{
    switch (value) {
    case RQ7ImportCollision::Skip:
        return QStringLiteral("skip");
    case RQ7ImportCollision::Replace:
        return QStringLiteral("replace");
    case RQ7ImportCollision::Duplicate:
        return QStringLiteral("duplicate");
    }
    return {};
}

// Compares against rawValue() so that both directions use the same spellings. The match is exact,
// including case, and unknown text gives no value, leaving the fallback to the caller.
std::optional<RQ7ImportCollision> importCollisionFromRaw(const QString &raw)
{
    for (const auto value : kAllImportCollisions) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

QString rawValue(RQ7DoneCollision value)
{
    // Any value other than Replace reads as keepBoth, the choice that overwrites nothing.
    return value == RQ7DoneCollision::Replace ? QStringLiteral("replace") : QStringLiteral("keepBoth");
}

std::optional<RQ7DoneCollision> doneCollisionFromRaw(const QString &raw)
{
    for (const auto value : kAllDoneCollisions) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

double RQ7Progress::fraction() const
{
    // An unknown or empty total gives 0 and avoids dividing by zero. The cap below handles counts
    // beyond the total: 50 of 200 bytes is 0.25, and 120 of 100 is 1.0.
    if (totalBytes < 1)
        return 0.0;
    return std::min(1.0, double(bytesSent) / double(totalBytes));
}

const char *RQ7ImportError::what() const noexcept
{
    // The escaped bytes are an em dash in UTF-8. A literal needs no allocation, so nothing here
    // can throw.
    return "Still adding files \xe2\x80\x94 wait or cancel";
}

} // namespace quil
