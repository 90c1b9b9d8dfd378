#include "QuilRQ7Upload/DoneUploadsModel.h"

#include "QuilRQ7Upload/RQ7Naming.h"
#include "QuilRQ7Upload/RQ7ThumbnailSibling.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/FileSystem.h>

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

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
    // A sleep that had ended can resume after the model went.
    if (token.isCancelled())
        co_return;
    startScan();
}

QCoro::Task<> DoneUploadsModel::runScan(Request request, CancelToken token)
{
    const QString folder = request.folder;
    const int limit = request.limit;
    const QDateTime now = m_clock.now();
    auto listing = [folder, limit, now] { return scan(folder, limit, now); };
    ScanResult result = co_await runInBackground(std::move(listing));
    if (token.isCancelled())
        co_return;
    apply(std::move(result));
}

void DoneUploadsModel::apply(ScanResult result)
{
    // Only real changes are told, so an unchanged folder redraws nothing.
    if (m_entries != result.entries) {
        m_entries = std::move(result.entries);
        Q_EMIT entriesChanged();
    }
    if (m_totalCount != result.total) {
        m_totalCount = result.total;
        Q_EMIT totalCountChanged(m_totalCount);
    }
    if (m_todayCount != result.today) {
        m_todayCount = result.today;
        Q_EMIT todayCountChanged(m_todayCount);
    }
    if (m_breakdown != result.breakdown) {
        m_breakdown = result.breakdown;
        Q_EMIT breakdownChanged();
    }
    if (m_fileNames != result.names) {
        m_fileNames = std::move(result.names);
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

const QStringList &DoneUploadsModel::movieExtensions()
{
    static const QStringList extensions{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    return extensions;
}

DoneUploadsModel::ScanResult DoneUploadsModel::scan(const QString &folder, int limit, const QDateTime &now)
{
    ScanResult result;
    const QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return result;
    // Files keyed ignoring case, as the original's file system named them: a
    // later one of two names that differ only in case replaces the earlier.
    QHash<QString, File> files;
    // Regular files only: QDir::Files without System leaves out links to nowhere,
    // sockets and devices; links to files count as what they name.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (!info.isFile())
            continue;
        ++result.breakdown.files;
        result.names.insert(info.fileName());
        const std::optional<RQ7ItemKind> kind = RQ7Naming::kind(info.fileName(), movieExtensions());
        if (!kind) {
            ++result.breakdown.other;
            continue;
        }
        // The status change stands for the original's attribute-modification date.
        QDateTime date = info.metadataChangeTime();
        if (!date.isValid())
            date = info.lastModified();
        files.insert(FileSystem::nameKey(info.fileName()), File{info.fileName(), *kind, date, info.size()});
    }

    const auto later = [](const QDateTime &a, const QDateTime &b) {
        if (!a.isValid())
            return b;
        if (!b.isValid())
            return a;
        return std::max(a, b);
    };
    QSet<QString> customers;
    QList<DoneUploadEntry> entries;
    for (const File &file : std::as_const(files)) {
        const QString code = RQ7Naming::code(file.name);
        customers.insert(FileSystem::nameKey(code));
        DoneUploadEntry entry{file.name, file.name, file.kind, code, file.date, file.size, false};
        switch (file.kind) {
        case RQ7ItemKind::Photo:
            ++result.breakdown.photos;
            break;
        case RQ7ItemKind::Movie: {
            const File *thumbnail = nullptr;
            for (const QString &name : RQ7ThumbnailSibling::candidateNames(file.name)) {
                if (const auto found = files.constFind(FileSystem::nameKey(name)); found != files.cend()) {
                    thumbnail = &found.value();
                    break;
                }
            }
            if (thumbnail) {
                ++result.breakdown.moviePairs;
                entry.date = later(file.date, thumbnail->date);
                entry.size = file.size + thumbnail->size;
                entry.hasPartner = true;
            } else {
                ++result.breakdown.unpaired;
            }
            break;
        }
        case RQ7ItemKind::MovieThumbnail:
            if (files.contains(FileSystem::nameKey(RQ7Naming::movieNameForThumbnail(file.name))))
                continue; // its movie's entry stands for it
            ++result.breakdown.unpaired;
            break;
        }
        entries << entry;
    }
    result.breakdown.customers = int(customers.size());
    // Newest first; an entry without a date sorts last.
    std::stable_sort(entries.begin(), entries.end(), [](const DoneUploadEntry &a, const DoneUploadEntry &b) {
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        return a.date > b.date;
    });
    result.total = int(entries.size());
    const QDate today = now.date();
    result.today = int(std::count_if(entries.cbegin(), entries.cend(), [&](const DoneUploadEntry &entry) {
        return entry.date.isValid() && entry.date.toTimeZone(now.timeZone()).date() == today;
    }));
    if (limit < entries.size())
        entries.resize(std::max(limit, 0));
    result.entries = std::move(entries);
    return result;
}

} // namespace quil
