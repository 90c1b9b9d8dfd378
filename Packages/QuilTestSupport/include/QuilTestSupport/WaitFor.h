#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <functional>

namespace quil::test {

using namespace std::chrono_literals;

// Runs the event loop until `condition` holds or `deadline` passes; returns
// whether it held. Tests wait on conditions, never on fixed sleeps.
bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline = 20s);

namespace detail {

template<typename T, typename Stored>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<Stored> &result, std::exception_ptr &error)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            result.emplace();
        } else {
            result.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace detail

// Runs the event loop until `task` ends and returns its result or rethrows its
// exception; throws std::runtime_error when it has not ended by `deadline`.
// (QCoro::waitFor never returns when the task throws.)
template<typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds deadline = 60s)
{
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Stored> result;
    std::exception_ptr error;
    auto runner = detail::settle<T, Stored>(std::move(task), result, error);
    if (!waitFor([&] { return result.has_value() || error; }, deadline))
        throw std::runtime_error("task did not finish before its deadline");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace quil::test
