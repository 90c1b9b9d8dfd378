#include "QuilPlatform/MediaExecutor.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace quil {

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
    m_pool->start(std::move(job));
}

} // namespace quil
