#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quil {

// Turns the keystrokes of a keyboard-wedge scanner into one code per line
// break. A pause longer than the inter-key time-out discards an unfinished
// scan. Owned by a station model and fed on the main thread; times come from
// the caller (the key event's steady time), so tests drive it with a ManualClock.
class BarcodeAccumulator {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit BarcodeAccumulator(std::chrono::duration<double> interKeyTimeout);

    // Called synchronously inside feed() or flush() with each trimmed, non-empty code.
    void setOnCode(std::function<void(const QString &)> onCode) { m_onCode = std::move(onCode); }

    const QString &buffer() const { return m_buffer; }
    std::optional<TimePoint> lastKeyAt() const { return m_lastKeyAt; }

    // Runs each user-perceived character of `characters` through the rule in
    // order; a carriage return followed by a line feed counts as one.
    void feed(const QString &characters, TimePoint time);
    // Commits the buffer now, as a line break would.
    void flush();
    // Empties the buffer and forgets the last key; calls nothing.
    void reset();

private:
    void feedCharacter(const QString &character, TimePoint time);

    std::chrono::duration<double> m_interKeyTimeout;
    std::function<void(const QString &)> m_onCode;
    QString m_buffer;
    std::optional<TimePoint> m_lastKeyAt;
};

} // namespace quil
