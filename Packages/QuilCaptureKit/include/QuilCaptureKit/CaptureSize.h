#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace quil {

// A video size in pixels. A value; any thread.
struct CaptureSize {
    qint64 width = 0;
    qint64 height = 0;

    bool operator==(const CaptureSize &) const = default;

    // "1920×1080" (multiplication sign, no blanks): for display.
    QString label() const;
    // "1920x1080": the form settings store.
    QString storageValue() const;

    // Reads stored text: case-insensitive, "×" or "x" between two positive
    // integers, blanks and tabs around each; absent when it is no size.
    static std::optional<CaptureSize> fromStorageValue(const QString &text);
    // The size a session preset stands for ("1280x720", "1920x1080",
    // "3840x2160", "640x480"); absent for every other preset.
    static std::optional<CaptureSize> fromSessionPreset(const QString &preset);
};

inline size_t qHash(const CaptureSize &size, size_t seed = 0)
{
    return qHashMulti(seed, size.width, size.height);
}

} // namespace quil
