#pragma once

#include <QString>

#include <optional>

namespace quil {

// How an uploading thumbnail shows its progress: a bar under it, the unsent
// part dimmed, or a ring closing clockwise. Stored by its raw text.
enum class RQ7ProgressStyle { Bar, Reveal, Ring };

inline constexpr RQ7ProgressStyle kAllProgressStyles[] = {RQ7ProgressStyle::Bar, RQ7ProgressStyle::Reveal,
                                                          RQ7ProgressStyle::Ring};

// "bar", "reveal", "ring".
QString rawValue(RQ7ProgressStyle style);
// Exact raw texts only; any other text gives none, so the reader's default applies.
std::optional<RQ7ProgressStyle> progressStyleFromRaw(const QString &raw);
// The picker's text: "Bar under thumbnail", "Dim and reveal", "Ring".
QString label(RQ7ProgressStyle style);

} // namespace quil
