#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "QuilPlatform/Completion.h"

namespace quil {

// One worker thread that runs jobs one at a time in the order they were
// given: the serial queue for state that touches files. Any thread may submit.
// Destruction runs the jobs already queued, then joins the worker.
class SerialExecutor {
public:
    explicit SerialExecutor(QString name);
    SerialExecutor(const SerialExecutor &) = delete;
    SerialExecutor &operator=(const SerialExecutor &) = delete;
    ~SerialExecutor();

    // Runs `fn` on the worker; the caller resumes on its own thread with the
    // result or with the exception `fn` threw.
    template<typename F>
    QCoro::Task<std::invoke_result_t<F>> run(F fn)
    {
        using R = std::invoke_result_t<F>;
        Completion<R> done;
        post([fn = std::move(fn), done]() mutable { done.settleWith(fn); });
        co_return co_await done;
    }

    // Queues `fn` without waiting for it. `fn` must not throw.
    void post(std::function<void()> fn);

    // True on this executor's worker thread.
    bool isCurrent() const;
    const QString &name() const { return m_name; }

private:
    void work();

    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_worker; // last: started once the rest is ready
};

} // namespace quil
