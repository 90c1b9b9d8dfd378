#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "QuilPlatform/Completion.h"

class QThreadPool;

namespace quil {

// A bounded pool for long media work (encodes, joins, conforms, trims), kept
// apart from runInBackground's pool for short blocking work: however many
// compositions run, a file listing or a probe still finds a free thread.
// Jobs beyond the bound wait their turn in order. Its threads, and the codec
// threads they start, run ten steps nicer than the process, so the window's
// thread is never kept waiting for a processor by an encode. Any thread may
// submit; destruction waits for the jobs already started.
class MediaExecutor {
public:
    explicit MediaExecutor(int maxThreadCount);
    MediaExecutor(const MediaExecutor &) = delete;
    MediaExecutor &operator=(const MediaExecutor &) = delete;
    ~MediaExecutor();

    // The process's media pool: half the cores, at least two threads.
    static MediaExecutor &shared();

    // Runs `fn` on the pool; the caller resumes on its own thread with the
    // result or with the exception `fn` threw.
    template<typename F>
    QCoro::Task<std::invoke_result_t<F>> run(F fn)
    {
        using R = std::invoke_result_t<F>;
        Completion<R> done;
        start([fn = std::move(fn), done]() mutable { done.settleWith(fn); });
        co_return co_await done;
    }

    int maxThreadCount() const;

private:
    void start(std::function<void()> job);

    std::unique_ptr<QThreadPool> m_pool;
};

// Runs `fn` on the shared media pool: the long-work counterpart of runInBackground.
template<typename F>
QCoro::Task<std::invoke_result_t<F>> runMediaWork(F fn)
{
    return MediaExecutor::shared().run(std::move(fn));
}

} // namespace quil
