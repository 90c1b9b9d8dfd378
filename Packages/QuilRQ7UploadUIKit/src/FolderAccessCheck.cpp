/*
 * Checks folders for read problems without holding up the main thread. request() runs the lister
 * on the global thread pool and starts a deadline beside it; finish() stores the answer on the
 * main thread and emits answered. A timeout only emits timedOut: the listing goes on, and its late
 * answer is still stored.
 */
#include "QuilRQ7UploadUIKit/FolderAccessCheck.h"

#include <QuilPlatform/Async.h>

#include <QPointer>
#include <QThreadPool>

namespace quil {

FolderAccessCheck::FolderAccessCheck(QObject *parent)
    : FolderAccessCheck(Options{}, parent)
{
}

FolderAccessCheck::FolderAccessCheck(Options options, QObject *parent)
    : QObject(parent)
    , m_clock(options.clock ? *options.clock : Clock::system())
    , m_timeout(options.timeout)
    , m_lister(options.lister ? std::move(options.lister) : Lister(&FolderAccessProblem::check))
{
}

FolderAccessCheck::~FolderAccessCheck()
{
    qDeleteAll(m_deadlines);
}

// The outer optional is empty until a listing has finished; an empty inner one means the folder
// was listed and no problem found.
std::optional<std::optional<FolderAccessProblem>> FolderAccessCheck::answer(const QString &folder) const
{
    const auto found = m_answers.constFind(folder);
    if (found == m_answers.cend())
        return std::nullopt;
    return *found;
}

void FolderAccessCheck::request(const QString &folder)
{
    // A folder stays in m_listing until its lister returns, even past the timeout, so a stuck
    // folder ties up one pool thread at most.
    if (m_listing.contains(folder))
        return;
    m_listing.insert(folder);
    // The answer comes back through the main thread's queue; a check that is
    // gone by then drops it.
    QPointer<FolderAccessCheck> self(this);
    // The lister is copied into the job, so the worker never reads this object's members.
    QThreadPool::globalInstance()->start([self, folder, lister = m_lister] {
        const std::optional<FolderAccessProblem> problem = lister(folder);
        runOnMain([self, folder, problem] {
            if (self)
                self->finish(folder, problem);
        });
    });
    auto *deadline = new AsyncTask;
    m_deadlines.insert(folder, deadline);
    deadline->start([this, folder](CancelToken token) { return giveUpLater(folder, std::move(token)); });
}

// The folder is taken by value because the coroutine outlives the call that started it.
QCoro::Task<> FolderAccessCheck::giveUpLater(QString folder, CancelToken token)
{
    co_await m_clock.sleep(m_timeout, token);
    if (token.isCancelled())
        co_return;
    Q_EMIT timedOut(folder);
}

void FolderAccessCheck::finish(const QString &folder, const std::optional<FolderAccessProblem> &problem)
{
    m_listing.remove(folder);
    delete m_deadlines.take(folder);
    // Stored before the signal, so a slot can read it through answer().
    m_answers.insert(folder, problem);
    Q_EMIT answered(folder);
}

} // namespace quil
