#include "QuilRQ7Upload/DoneUploadsModel.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>

#include <QDir>
#include <QFileInfo>

namespace quil {

DoneUploadsModel::DoneUploadsModel(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

DoneUploadsModel::~DoneUploadsModel() = default;

void DoneUploadsModel::requestRescan(const QString &folder, int limit, bool force)
{
    m_pending = Request{folder, limit};
    if (m_scanTask.isRunning())
        return; // the scan's end takes the pending request
    if (!force && m_lastScanEnd) {
        const auto since = m_clock.steadyNow() - *m_lastScanEnd;
        if (since < kSpacing) {
            if (!m_trailingTask.isRunning()) {
                const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kSpacing - since);
                m_trailingTask.start([this, wait](CancelToken token) { return runTrailing(wait, std::move(token)); });
            }
            return;
        }
    }
    m_trailingTask.cancel();
    startScan();
}

void DoneUploadsModel::startScan()
{
    if (m_scanTask.isRunning() || !m_pending)
        return;
    Request request = *std::exchange(m_pending, std::nullopt);
    ++m_scanCount;
    m_scanTask.start([this, request](CancelToken token) { return runScan(request, std::move(token)); });
}

QCoro::Task<> DoneUploadsModel::runTrailing(std::chrono::nanoseconds wait, CancelToken token)
{
    try {
        co_await m_clock.sleep(wait, token);
    } catch (const CancellationError &) {
        co_return; // a forced request took over, or the model went
    }
    startScan();
}

QCoro::Task<> DoneUploadsModel::runScan(Request request, CancelToken token)
{
    const QString folder = request.folder;
    auto listing = [folder] { return scan(folder); };
    QSet<QString> names = co_await runInBackground(std::move(listing));
    if (token.isCancelled())
        co_return;
    apply(std::move(names));
}

void DoneUploadsModel::apply(QSet<QString> names)
{
    if (m_fileNames != names) {
        m_fileNames = std::move(names);
        Q_EMIT fileNamesChanged();
    }
    if (!m_isLoaded) {
        m_isLoaded = true;
        Q_EMIT isLoadedChanged(true);
    }
    m_lastScanEnd = m_clock.steadyNow();
    // This coroutine is the scan task's flow: the follow-up request is queued
    // so that the task has ended by the time it asks whether a scan runs.
    QMetaObject::invokeMethod(this, [this] {
        if (m_pending)
            requestRescan(m_pending->folder, m_pending->limit, false);
    }, Qt::QueuedConnection);
}

QSet<QString> DoneUploadsModel::scan(const QString &folder)
{
    QSet<QString> names;
    const QDir dir(folder);
    // Regular files only: QDir::Files without System leaves out links to nowhere,
    // sockets and devices; links to files count as what they name.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (info.isFile())
            names.insert(info.fileName());
    }
    return names;
}

} // namespace quil
