#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

#include "QuilPlatform/CancelToken.h"

namespace quil {

// Owns one running flow and its token. Destroying or cancelling it cancels the
// token; a flow that uses its owner after an await is kept in an AsyncTask
// member of that owner and checks the token after each await. Main thread.
class AsyncTask {
public:
    AsyncTask() = default;
    AsyncTask(const AsyncTask &) = delete;
    AsyncTask &operator=(const AsyncTask &) = delete;
    ~AsyncTask() { cancel(); }

    // Cancels any flow still running, then starts `flow(token)` with a fresh token.
    template<typename Flow>
    void start(Flow &&flow)
    {
        cancel();
        m_token = CancelToken();
        m_task.emplace(std::forward<Flow>(flow)(m_token));
    }

    void cancel()
    {
        m_token.cancel();
        m_task.reset();
    }

    bool isRunning() const { return m_task && !m_task->isReady(); }
    CancelToken token() const { return m_token; }

private:
    CancelToken m_token;
    std::optional<QCoro::Task<>> m_task;
};

} // namespace quil
