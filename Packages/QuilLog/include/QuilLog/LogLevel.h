#pragma once

#include <QString>

#include <array>
#include <optional>

namespace quil {

// How much a log entry matters. The raw values are stored and compared:
// Error < Info < Debug, from least to most verbose.
enum class LogLevel : int {
    Error = 0,
    Info = 1,
    Debug = 2,
};

inline constexpr std::array<LogLevel, 3> kAllLogLevels = {LogLevel::Error, LogLevel::Info, LogLevel::Debug};

constexpr int rawValue(LogLevel level) noexcept
{
    return static_cast<int>(level);
}

// Nothing for any value other than 0, 1 or 2.
constexpr std::optional<LogLevel> logLevelFromRawValue(int raw) noexcept
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return static_cast<LogLevel>(raw);
}

// "E", "I" or "D": the letter of the line format.
QString logLevelLetter(LogLevel level);
// The console view's level picker texts.
QString logLevelLabel(LogLevel level);

} // namespace quil
