/*
 * Cancellation shared by the copies of a token: the flag and the callbacks live in one State,
 * which registrations hold too. cancel runs the registered callbacks on the calling thread, and a
 * Registration takes its callback out again when it is reset or destroyed.
 */
#include "QuilPlatform/CancelToken.h"

#include "QuilPlatform/CancellationError.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace quil {

struct CancelToken::Registration::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    // Starts at 1 because an id of 0 marks an empty registration.
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
};

CancelToken::Registration::Registration(std::shared_ptr<State> state, std::uint64_t id)
    : m_state(std::move(state)), m_id(id)
{
}

CancelToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state)), m_id(std::exchange(other.m_id, 0))
{
}

CancelToken::Registration &CancelToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        reset();
        m_state = std::move(other.m_state);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

CancelToken::Registration::~Registration()
{
    reset();
}

void CancelToken::Registration::reset()
{
    if (m_state && m_id) {
        std::lock_guard lock(m_state->mutex);
        m_state->callbacks.erase(m_id);
    }
    m_state.reset();
    m_id = 0;
}

CancelToken::CancelToken() : m_state(std::make_shared<Registration::State>()) {}

void CancelToken::cancel() const
{
    std::map<std::uint64_t, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled.exchange(true))
            return;
        // Taken out under the lock but called after it is released, so a callback may use the
        // token or reset a registration without deadlock.
        callbacks.swap(m_state->callbacks);
    }
    for (auto &[id, callback] : callbacks)
        callback();
}

bool CancelToken::isCancelled() const noexcept
{
    return m_state->cancelled.load(std::memory_order_acquire);
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) const
{
    {
        std::lock_guard lock(m_state->mutex);
        // Checked under the lock that cancel takes, so a callback is either in the map before
        // cancel empties it or is run right below.
        if (!m_state->cancelled.load()) {
            const auto id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return Registration(m_state, id);
        }
    }
    callback();
    return {};
}

} // namespace quil
