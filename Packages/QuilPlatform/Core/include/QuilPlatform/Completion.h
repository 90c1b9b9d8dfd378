#pragma once

#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

class QObject;

namespace quil {

namespace detail {

// Where a suspended flow resumes: the awaiting thread's event loop. Main
// thread: the application; other threads: an object owned by that thread.
QObject *resumeContextForCurrentThread();

enum class ResumeMode { Queued, InlineOnSameThread };

// The one-shot meeting point of an awaiting coroutine and whoever finishes the
// work: settled at most once, from any thread, and the coroutine resumed at
// most once, on the thread it suspended on.
class ResumePoint {
public:
    // Returns false when already settled (the awaiter must not suspend).
    bool suspend(std::coroutine_handle<> handle);
    // Runs `store` and resumes the awaiter if this is the first settle.
    bool settle(const std::function<void()> &store, ResumeMode mode = ResumeMode::Queued);
    bool isSettled() const;

private:
    mutable std::mutex m_mutex;
    bool m_settled = false;
    std::coroutine_handle<> m_handle;
    QPointer<QObject> m_context;
};

} // namespace detail

// Bridges a completion handler (a C callback, a worker thread, a timer) to one
// co_await. The first resolve()/fail() wins; later ones are ignored. Copies
// share one state, so the handler can hold a copy while the flow awaits.
// Await it once, from a thread with an event loop.
template<typename T>
class Completion {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct State : detail::ResumePoint {
        std::optional<Stored> value;
        std::exception_ptr error;
    };

public:
    Completion() : m_state(std::make_shared<State>()) {}

    template<typename U = T>
        requires(!std::is_void_v<U>)
    bool resolve(U value, detail::ResumeMode mode = detail::ResumeMode::Queued) const
    {
        auto *state = m_state.get();
        return state->settle([state, &value] { state->value.emplace(std::move(value)); }, mode);
    }

    template<typename U = T>
        requires std::is_void_v<U>
    bool resolve(detail::ResumeMode mode = detail::ResumeMode::Queued) const
    {
        auto *state = m_state.get();
        return state->settle([state] { state->value.emplace(); }, mode);
    }

    bool fail(std::exception_ptr error, detail::ResumeMode mode = detail::ResumeMode::Queued) const
    {
        auto *state = m_state.get();
        return state->settle([state, &error] { state->error = std::move(error); }, mode);
    }

    // Runs `fn` and settles with what it returns, or with the exception it threw.
    template<typename F>
    void settleWith(F &fn) const
    {
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
                resolve();
            } else {
                resolve(fn());
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    bool isSettled() const { return m_state->isSettled(); }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const { return state->isSettled(); }
            bool await_suspend(std::coroutine_handle<> handle) { return state->suspend(handle); }
            T await_resume()
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                if constexpr (!std::is_void_v<T>)
                    return std::move(*state->value);
            }
        };
        return Awaiter{m_state};
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace quil
