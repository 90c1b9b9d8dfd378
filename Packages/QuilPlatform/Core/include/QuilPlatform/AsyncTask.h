#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "QuilPlatform/CancelToken.h"

namespace quil {

// Owns one running flow and its token. Destroying or cancelling it cancels the
// token; a flow that uses its owner after an await is kept in an AsyncTask
// member of that owner and checks the token after each await. Main thread.
//
// Nobody awaits the flow, so its end is watched here: a failure other than
// cancellation goes to the owner's failure handler (never after the token was
// cancelled, so a destroyed owner is never called back). Without a handler it
// is written to the Qt log, so no failure is ever lost silently.
class AsyncTask {
public:
    // Called on the owner's thread with what the flow threw.
    using FailureHandler = std::function<void(std::exception_ptr)>;

    AsyncTask() = default;
    AsyncTask(const AsyncTask &) = delete;
    AsyncTask &operator=(const AsyncTask &) = delete;
    ~AsyncTask() { cancel(); }

    // Cancels any flow still running, then starts `flow(token)` with a fresh token.
    template<typename Flow>
    void start(Flow &&flow, FailureHandler onFailure = {})
    {
        cancel();
        m_token = CancelToken();
        // Named first (README, Conventions: temporaries in co_await).
        QCoro::Task<> running = std::forward<Flow>(flow)(m_token);
        m_task.emplace(watch(std::move(running), m_token, std::move(onFailure)));
    }

    void cancel()
    {
        m_token.cancel();
        m_task.reset();
    }

    bool isRunning() const { return m_task && !m_task->isReady(); }
    CancelToken token() const { return m_token; }

    // The one-line text of a failure for logs and error states: what() of a
    // std::exception, else "unknown error".
    static QString describe(const std::exception_ptr &error);

private:
    static QCoro::Task<> watch(QCoro::Task<> flow, CancelToken token, FailureHandler onFailure);

    CancelToken m_token;
    std::optional<QCoro::Task<>> m_task;
};

} // namespace quil
