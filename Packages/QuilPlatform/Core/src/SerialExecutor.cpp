/*
 * Runs posted functions one at a time, in posting order, on a worker thread the constructor
 * starts. The queue and the stop flag change only under the mutex, and m_wake tells the worker to
 * look again.
 */
#include "QuilPlatform/SerialExecutor.h"

#include <pthread.h>

namespace quil {

SerialExecutor::SerialExecutor(QString name) : m_name(std::move(name))
{
    m_worker = std::thread([this] { work(); });
    // Named so a stack dump says which queue a thread serves (15 bytes at most).
    pthread_setname_np(m_worker.native_handle(), m_name.left(15).toUtf8().constData());
}

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void SerialExecutor::post(std::function<void()> fn)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
    }
    m_wake.notify_one();
}

bool SerialExecutor::isCurrent() const
{
    return std::this_thread::get_id() == m_worker.get_id();
}

void SerialExecutor::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Stopping ends the loop only once the queue is empty, so jobs still waiting run
            // before the destructor's join returns.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs with the mutex released, so a job may itself post.
        job();
    }
}

} // namespace quil
