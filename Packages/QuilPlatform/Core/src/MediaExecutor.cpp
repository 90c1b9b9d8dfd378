#include "QuilPlatform/MediaExecutor.h"

#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quil {

namespace {

// How far below the threads that start it media work runs: an encode's own
// codec threads would otherwise share the processor evenly with the window's
// thread and hold up its event loop for a tenth of a second at a time.
constexpr int kMediaNiceStep = 10;

// Lowers the calling thread once. Linux keeps niceness per thread, and the
// codec threads an encode starts inherit it. It can't be raised again without
// privileges, so a media thread stays lowered: the pool runs only media work.
void lowerThisThreadOnce()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const auto self = id_t(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, self, std::min(19, now + kMediaNiceStep));
}

} // namespace

MediaExecutor::MediaExecutor(int maxThreadCount) : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(std::max(1, maxThreadCount));
    m_pool->setObjectName(QStringLiteral("quil.media"));
}

MediaExecutor::~MediaExecutor()
{
    m_pool->waitForDone();
}

MediaExecutor &MediaExecutor::shared()
{
    // Never destroyed: an encode still running at exit must not be joined from a static destructor.
    static auto *executor = new MediaExecutor(std::max(2, QThread::idealThreadCount() / 2));
    return *executor;
}

int MediaExecutor::maxThreadCount() const
{
    return m_pool->maxThreadCount();
}

void MediaExecutor::start(std::function<void()> job)
{
    m_pool->start([job = std::move(job)] {
        lowerThisThreadOnce();
        job();
    });
}

} // namespace quil
