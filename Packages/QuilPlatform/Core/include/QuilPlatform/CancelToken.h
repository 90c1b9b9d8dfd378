#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace quil {

// Cooperative cancellation shared by a flow and its owner. Copies share one
// state; any thread may cancel or ask. Callbacks run on the cancelling thread,
// outside any lock, exactly once.
class CancelToken {
public:
    // Removes its callback when destroyed, so a finished await cannot be called back.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        ~Registration();
        void reset();

    private:
        friend class CancelToken;
        struct State;
        Registration(std::shared_ptr<State> state, std::uint64_t id);
        std::shared_ptr<State> m_state;
        std::uint64_t m_id = 0;
    };

    CancelToken();

    void cancel() const;
    bool isCancelled() const noexcept;
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

    // Calls `callback` once when the token is cancelled, at once if it already is.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

    friend bool operator==(const CancelToken &a, const CancelToken &b) { return a.m_state == b.m_state; }

private:
    std::shared_ptr<Registration::State> m_state;
};

} // namespace quil
