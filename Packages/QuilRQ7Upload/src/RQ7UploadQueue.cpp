/*
 * Sends the photos and movies waiting in one folder to a server, moves the sent files to a done
 * folder, and copies dropped files into the waiting folder. A pass lists the folder in the
 * background, applies the result to m_index and lets schedule start jobs until nothing runs or can
 * start; the scan timer, finished jobs and imports wake it. The sorted list, pair maps and rows
 * are derived from m_index and match it only while m_rowsInSync holds. Background work gets copies
 * of its input, and the flows check their cancel token after waiting, before they touch the queue
 * again.
 */
#include "QuilRQ7Upload/RQ7UploadQueue.h"

#include "FileMoves.h"
#include "RQ7FolderWalk.h"
#include "QuilRQ7Upload/RQ7ImportError.h"
#include "QuilRQ7Upload/RQ7ItemProgress.h"
#include "QuilRQ7Upload/RQ7Naming.h"
#include "QuilRQ7Upload/RQ7UploadError.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

QString cleanPathOf(const QUrl &url)
{
    const QString local = url.isLocalFile() ? url.toLocalFile() : url.path();
    return local.isEmpty() ? QString() : QDir::cleanPath(local);
}

// "/a/b.jpg" gives "/a"; a file directly under the root, or a path without a slash, gives "/".
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString namesOf(const QList<RQ7UploadQueue::Entry> &entries)
{
    QStringList names;
    for (const auto &entry : entries)
        names << entry.name;
    return names.join(QStringLiteral(" + "));
}

std::chrono::nanoseconds secondsToDuration(double seconds)
{
    return std::chrono::nanoseconds(qint64(seconds * 1e9));
}

// Counts in whole milliseconds and turns negative when the clock was set back between the two
// times.
double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

} // namespace

// What the background half of relist hands to applyListing; problem is set when the folder exists
// but cannot be opened.
struct RQ7UploadQueue::ListingResult {
    ListingComparison comparison;
    std::optional<QString> problem;
};

// The primary file comes first, and finishJob keeps its lists of new names and paths in this same
// order.
QList<RQ7UploadQueue::Entry> RQ7UploadQueue::Job::entries() const
{
    QList<Entry> list{primary};
    if (thumbnail)
        list << *thumbnail;
    return list;
}

RQ7UploadQueue::RQ7UploadQueue(RQ7UploadConfig config, Log log, QObject *parent)
    : RQ7UploadQueue(std::move(config), std::move(log), Options{}, parent)
{
}

// m_self is a shared pointer to the queue's own address. Callbacks that may outlive the queue hold
// it weakly, and the destructor resets it so that they find nothing.
RQ7UploadQueue::RQ7UploadQueue(RQ7UploadConfig config, Log log, Options options, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
    , m_clock(options.clock ? *options.clock : Clock::system())
    , m_transport(std::move(options.transport))
    , m_listingRead(std::move(options.listingRead))
    , m_self(std::make_shared<RQ7UploadQueue *>(this))
{
    // Settled before the sweep starts, because the sweep must clean the same folder that later
    // uploads write their bodies to.
    if (m_transport.bodyFolder.isEmpty())
        m_transport.bodyFolder = RQ7Wire::bodyFolder();
    // Nothing of this process runs yet, so whatever lies there was left by a
    // process that died: a ".part" of an import or a body of an upload. Off
    // the main thread: forUpload may be a stalled share.
    m_sweepTask.start([this, root = forUploadRoot(), bodies = m_transport.bodyFolder,
                       extensions = m_config.movieExtensions](CancelToken token) {
        return sweepFlow(root, bodies, extensions, std::move(token));
    });
}

// The arguments are taken by value so that they live in the coroutine's own frame. Passes and
// imports wait for this flow through afterSweep: a sweep running beside an import could delete the
// import's fresh ".part" files.
QCoro::Task<> RQ7UploadQueue::sweepFlow(QString forUploadFolder, QString bodyFolder, QStringList movieExtensions,
                                        CancelToken token)
{
    auto sweep = [forUploadFolder, bodyFolder, movieExtensions] {
        sweepLeftovers(forUploadFolder, bodyFolder, movieExtensions);
    };
    co_await runInBackground(std::move(sweep));
    if (token.isCancelled())
        co_return;
    m_swept = true;
    // The list is taken out before anyone is resolved, so a flow that resumes at once cannot
    // change the list being walked. m_swept is already true by then, and later callers no longer
    // queue up.
    const QList<Completion<void>> waiters = std::exchange(m_sweepWaiters, {});
    for (const auto &waiter : waiters)
        waiter.resolve();
}

// Returns at once when the sweep is over; otherwise it waits until sweepFlow resolves the
// completion or the token is cancelled.
QCoro::Task<> RQ7UploadQueue::afterSweep(CancelToken token)
{
    if (m_swept)
        co_return;
    Completion<void> swept;
    m_sweepWaiters << swept;
    // The registration has to live until the wait ends. Without it a cancelled caller would stay
    // suspended until the sweep answers.
    const auto registration = token.onCancel([swept] { swept.fail(std::make_exception_ptr(CancellationError())); });
    co_await swept;
    // The sweep's answer may come after the queue was cancelled on its way out.
    token.throwIfCancelled();
}

// m_self goes first, so progress calls already on their way find no queue. m_lifeToken ends
// imports, which are not held by a task member here, and the tasks and transfers follow.
RQ7UploadQueue::~RQ7UploadQueue()
{
    m_self.reset();
    m_lifeToken.cancel();
    m_passTask.cancel();
    m_timerTask.cancel();
    m_progressFlushTask.cancel();
    m_inFlight.clear(); // cancels the transfers; their answers are dropped
}

void RQ7UploadQueue::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

QString RQ7UploadQueue::forUploadRoot() const
{
    return cleanPathOf(m_config.forUploadFolder);
}

// ---- Lifecycle and passes ----

void RQ7UploadQueue::setConfig(RQ7UploadConfig config)
{
    // Jobs under way keep the config copied when they started; the new values apply to jobs
    // started later.
    const RQ7UploadConfig old = m_config;
    m_config = std::move(config);
    if (!(old == m_config))
        Q_EMIT configChanged();
    configDidChange(old);
}

// Applies what a new config changes at once, but starts no pass itself; a caller that needs one
// asks for it with requestRelist.
void RQ7UploadQueue::configDidChange(const RQ7UploadConfig &old)
{
    if (!(old.scanIntervalSeconds == m_config.scanIntervalSeconds) && m_isRunning)
        restartScanTimer();
    // Another folder makes the known files meaningless. Clearing m_hasListed makes the next
    // applyListing take the new listing as a whole instead of as a few changes.
    if (cleanPathOf(old.forUploadFolder) != forUploadRoot()) {
        m_index.clear();
        m_stableSet.clear();
        m_hasListed = false;
        m_needsRelist = true;
    }
    // Rows depend on the config as well: makeRow derives the time of the next attempt from
    // retryDelaySeconds. The next schedule rebuilds them.
    m_rowsInSync = false;
}

// Pausing stops the timer and makes schedule start nothing more, but uploads under way go on to
// their end; cancelUploads is the call that stops those.
void RQ7UploadQueue::setRunning(bool running)
{
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    Q_EMIT isRunningChanged(running);
    log(QStringLiteral("RQ7 queue ") + (running ? QStringLiteral("started") : QStringLiteral("paused")));
    if (running) {
        restartScanTimer();
        requestRelist();
    } else {
        m_timerTask.cancel();
    }
}

void RQ7UploadQueue::cancelUploads()
{
    // Pause first, so that a pass woken during the cancelling has no reason to start new jobs in
    // the places that become free.
    setRunning(false);
    for (auto &[key, task] : m_inFlight)
        task->cancel();
}

// During a pass the flag is enough, and the wake makes the pass look at it. If nobody waits at
// that moment the flag stays set, and a later turn of the loop or the next pass acts on it.
void RQ7UploadQueue::requestRelist()
{
    m_needsRelist = true;
    if (m_processing) {
        wakeChangeWaiters();
        return;
    }
    startPass(true);
}

// Without relistFirst the pass works from the files already in m_index, unless no listing was
// applied yet.
void RQ7UploadQueue::startPass(bool relistFirst)
{
    if (m_processing)
        return;
    m_passTask.start([this, relistFirst](CancelToken token) { return runPass(relistFirst, token); });
}

void RQ7UploadQueue::wakeChangeWaiters()
{
    // Taking the list out first lets a resumed pass wait again: its new completion lands in the
    // fresh list and is not resolved by this same wake.
    const QList<Completion<void>> waiters = std::exchange(m_changeWaiters, {});
    for (const auto &waiter : waiters)
        waiter.resolve();
}

// A wake that came before this call is not remembered. runPass therefore calls it straight after
// schedule, without suspending in between, and looks at the state again once it returns.
QCoro::Task<> RQ7UploadQueue::waitForChange(CancelToken token)
{
    Completion<void> woken;
    m_changeWaiters << woken;
    const auto registration = token.onCancel([woken] { woken.fail(std::make_exception_ptr(CancellationError())); });
    co_await woken;
}

// One pass: list if needed, then alternate between starting jobs and waiting for a change until
// schedule starts nothing and nothing is in flight. Changes are a finished job, a relist request
// or a nudge from an import.
QCoro::Task<> RQ7UploadQueue::runPass(bool relistFirst, CancelToken token)
{
    if (m_processing)
        co_return;
    // Set before the first wait, so that requests arriving meanwhile wake this pass instead of
    // starting a second one.
    m_processing = true;
    m_attemptedThisPass.clear();
    co_await afterSweep(token);
    if (relistFirst || !m_hasListed)
        m_needsRelist = true;
    if (m_needsRelist)
        co_await relist(token);
    for (;;) {
        const QStringList started = schedule();
        // Both conditions are needed: with uploads still running, a finished one may free a place
        // or a relist may bring new files.
        if (started.isEmpty() && m_inFlight.empty())
            break;
        co_await waitForChange(token);
        token.throwIfCancelled();
        if (m_needsRelist) {
            // Keeps listings apart. With minRescanSeconds at 0.5 and the last scan 0.2 s ago it
            // sleeps for 0.3 s; without an earlier scan the elapsed time counts as huge and it
            // does not sleep. Requests that arrive during the sleep share the one listing that
            // follows.
            const double elapsed = m_lastScanAt ? secondsBetween(*m_lastScanAt, m_clock.now()) : 1e18;
            if (m_config.minRescanSeconds > elapsed) {
                co_await m_clock.sleep(secondsToDuration(m_config.minRescanSeconds - elapsed), token);
                token.throwIfCancelled();
            }
            if (m_needsRelist)
                co_await relist(token);
        }
    }
    m_processing = false;
    m_attemptedThisPass.clear();
}

// A new interval counts from now. NaN and values under 0.5 become 0.5 s, since a tiny or zero
// interval would relist without pause. The cap of 1e9 s is 1e18 ns, which still fits the 64-bit
// count in secondsToDuration.
void RQ7UploadQueue::restartScanTimer()
{
    m_timerTask.cancel();
    double seconds = m_config.scanIntervalSeconds;
    if (std::isnan(seconds) || seconds < 0.5)
        seconds = 0.5;
    const auto interval = secondsToDuration(std::min(seconds, 1e9));
    m_timerTask.start([this, interval](CancelToken token) { return runScanTimer(interval, token); });
}

// The first tick comes after a full interval, which is why setRunning asks for a listing itself.
QCoro::Task<> RQ7UploadQueue::runScanTimer(std::chrono::nanoseconds interval, CancelToken token)
{
    for (;;) {
        co_await m_clock.sleep(interval, token);
        token.throwIfCancelled();
        requestRelist();
    }
}

// The change goes through setConfig so that configChanged is emitted. Lowering the limit stops no
// upload: with 5 running and a new limit of 2, schedule counts max(0, 2 - 5) = 0 free places until
// enough have ended.
void RQ7UploadQueue::setMaxConcurrentPhotos(qint64 value)
{
    value = std::max<qint64>(value, 1);
    if (value == m_config.maxConcurrentPhotos)
        return;
    RQ7UploadConfig next = m_config;
    next.maxConcurrentPhotos = value;
    setConfig(std::move(next));
    log(QStringLiteral("RQ7 photos at once: ") + QString::number(value));
    if (m_isRunning)
        requestRelist();
}

void RQ7UploadQueue::setMaxConcurrentMovies(qint64 value)
{
    value = std::max<qint64>(value, 1);
    if (value == m_config.maxConcurrentMovies)
        return;
    RQ7UploadConfig next = m_config;
    next.maxConcurrentMovies = value;
    setConfig(std::move(next));
    log(QStringLiteral("RQ7 movies at once: ") + QString::number(value));
    if (m_isRunning)
        requestRelist();
}

// Takes effect with the next plan; planImport reads the policy once, so an import already planned
// keeps the old one.
void RQ7UploadQueue::setImportCollision(RQ7ImportCollision value)
{
    if (value == m_config.importCollision)
        return;
    RQ7UploadConfig next = m_config;
    next.importCollision = value;
    setConfig(std::move(next));
    log(QStringLiteral("RQ7 drop of a waiting name: ") + rawValue(value));
}

// Uploads under way still finish with the policy they were started with, because runJob carries
// its own copy of the config.
void RQ7UploadQueue::setDoneCollision(RQ7DoneCollision value)
{
    if (value == m_config.doneCollision)
        return;
    RQ7UploadConfig next = m_config;
    next.doneCollision = value;
    setConfig(std::move(next));
    log(QStringLiteral("RQ7 name already in done: ") + rawValue(value));
}

// Created on first request and owned by the queue. The same object is returned for a path until
// clearProgress retires it at the end of the job, so a caller must not keep the pointer beyond
// that.
RQ7ItemProgress *RQ7UploadQueue::progressObject(const QString &path)
{
    auto &holder = m_progressObjects[QDir::cleanPath(path)];
    if (!holder)
        holder = std::make_unique<RQ7ItemProgress>();
    return holder.get();
}

// ---- Listing ----

QString RQ7UploadQueue::pairKey(RQ7ItemKind kind, const QString &rel)
{
    // Links a movie with the picture named after it: the movie "Trip/X.MP4" and the thumbnail
    // "Trip/x.mp4.jpg" both give "trip/x.mp4". The folder is part of the key when a relative path
    // is passed, so equal names in different folders stay apart. Photos have no partner and get an
    // empty key.
    switch (kind) {
    case RQ7ItemKind::Photo:
        return {};
    case RQ7ItemKind::Movie:
        return rel.toLower();
    case RQ7ItemKind::MovieThumbnail: {
        // A thumbnail's name always ends in its own extension.
        const qsizetype dot = rel.lastIndexOf(QLatin1Char('.'));
        return (dot > 0 ? rel.left(dot) : rel).toLower();
    }
    }
    return {};
}

QList<RQ7UploadQueue::Entry> RQ7UploadQueue::listFolder(const QString &root, const QStringList &movieExtensions)
{
    return walkUploadFolder(root, movieExtensions);
}

// Compares a finished walk with copies of the queue's state and touches no member, so it can run
// in the background. A file is stable once its size and modification time have stayed the same for
// stableSeconds, which keeps half-written files from being sent.
RQ7UploadQueue::ListingComparison RQ7UploadQueue::compareListing(const QList<Entry> &entries,
                                                                 const QHash<QString, Entry> &index,
                                                                 const QHash<QString, Seen> &seen,
                                                                 const QDateTime &now, double stableSeconds)
{
    ListingComparison result;
    result.fresh.reserve(entries.size());
    result.seen.reserve(entries.size());
    for (const Entry &entry : entries) {
        result.fresh.insert(entry.url, entry);
        if (!index.contains(entry.url))
            result.added << entry;
        const auto previous = seen.constFind(entry.url);
        if (previous != seen.constEnd() && previous->size == entry.size && previous->mdate == entry.mdate) {
            // The old record is kept with its first time. With stableSeconds at 2, a file first
            // seen at 10:00:00 and unchanged at 10:00:03 has waited 3 s and is stable; storing the
            // present time instead would restart the wait at each listing.
            result.seen.insert(entry.url, *previous);
            if (secondsBetween(previous->since, now) >= stableSeconds)
                result.stable.insert(entry.url);
        } else {
            // A new or changed file starts its wait now, and counts as stable at first sight only
            // when no wait is configured.
            result.seen.insert(entry.url, Seen{entry.size, entry.mdate, now});
            if (stableSeconds <= 0)
                result.stable.insert(entry.url);
        }
    }
    for (auto it = index.cbegin(); it != index.cend(); ++it) {
        if (!result.fresh.contains(it.key()))
            result.removed << it.key();
    }
    return result;
}

// Reports a folder that exists but cannot be opened. One that cannot even be looked up, such as a
// missing folder, gives no problem and simply lists as empty.
std::optional<QString> RQ7UploadQueue::probeReadable(const QString &root)
{
    struct stat info {};
    if (::stat(QFile::encodeName(root).constData(), &info) != 0)
        return std::nullopt;
    DIR *dir = ::opendir(QFile::encodeName(root).constData());
    if (!dir) {
        // Copied at once, because the calls that build the text may change errno.
        const int error = errno;
        return QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(" (POSIX ") + QString::number(error)
            + QLatin1Char(')');
    }
    ::closedir(dir);
    return std::nullopt;
}

// Shortens the text for display: "Permission denied (POSIX 13)" loses the part in brackets, while
// the log line in applyListing keeps it.
QString RQ7UploadQueue::folderProblemText(const QString &root, const QString &problem)
{
    const qsizetype cut = problem.indexOf(QLatin1String(" (POSIX"));
    return QStringLiteral("Can't read ") + root + QStringLiteral(" \u2014 ") + (cut < 0 ? problem : problem.left(cut));
}

QCoro::Task<> RQ7UploadQueue::relist(CancelToken token)
{
    // Cleared before the walk, not after, so that a request made while the walk runs survives and
    // leads to another listing.
    m_needsRelist = false;
    m_listing = true;
    // While m_listing is set, noteImportedFile and forgetFile record their changes in these two
    // sets. applyListing needs them because the walk may have passed a folder before the change.
    m_removedDuringListing.clear();
    m_addedDuringListing.clear();
    m_lastScanAt = m_clock.now();

    // The background work sees only these copies. The main thread may go on changing the real
    // members, or destroy the queue, while a slow folder is being read.
    const QString root = forUploadRoot();
    const QStringList extensions = m_config.movieExtensions;
    const QHash<QString, Entry> index = m_index;
    const QHash<QString, Seen> seen = m_sizeSeen;
    const double stableSeconds = m_config.stableSeconds;
    // Read here: the walk may outlive the queue and its clock.
    const QDateTime now = m_clock.now();
    auto work = [root, extensions, index, seen, stableSeconds, now, listingRead = m_listingRead] {
        ListingResult result;
        const QList<Entry> entries = listFolder(root, extensions);
        if (listingRead)
            listingRead();
        result.comparison = compareListing(entries, index, seen, now, stableSeconds);
        result.problem = probeReadable(root);
        return result;
    };
    ListingResult result = co_await runInBackground(std::move(work));
    // Only behind this check is the queue known to be still there, so nothing of it is touched
    // earlier.
    token.throwIfCancelled();
    applyListing(std::move(result), root);
}

// Merges a listing that may already be out of date with what happened on the main thread
// meanwhile; for those files the queue's own knowledge wins.
void RQ7UploadQueue::applyListing(ListingResult result, const QString &root)
{
    const std::optional<QString> &problem = result.problem;
    // Logged when the problem appears, changes or ends, not at each scan, which would otherwise
    // repeat the same line every few seconds.
    if (problem && problem != m_listingProblemLogged)
        log(QStringLiteral("RQ7 cannot list ") + root + QStringLiteral(" \u2014 ") + *problem);
    else if (!problem && m_listingProblemLogged)
        log(QStringLiteral("RQ7 ") + RQ7Naming::lastPathComponent(root) + QStringLiteral(" readable again"));
    m_listingProblemLogged = problem;

    const std::optional<QString> folderProblem =
        problem ? std::optional<QString>(folderProblemText(root, *problem)) : std::nullopt;
    if (folderProblem != m_sourceFolderProblem) {
        m_sourceFolderProblem = folderProblem;
        Q_EMIT sourceFolderProblemChanged();
    }

    m_listing = false;
    // The folder was changed during the walk, so the result describes the old one. It is dropped,
    // and the flag makes the queue list the new folder.
    if (forUploadRoot() != root) {
        m_needsRelist = true;
        return;
    }

    ListingComparison &comparison = result.comparison;
    // The walk may have seen these files before they were moved to done; left in, they would count
    // as ready to send.
    for (const QString &url : std::as_const(m_removedDuringListing)) {
        comparison.stable.remove(url);
        comparison.seen.remove(url);
    }
    // The walk may have met an imported file before it was placed, or met the one it replaced.
    // What noteImportedFile recorded is newer and is copied over the walk's answer, including the
    // absence of a record.
    for (auto it = m_addedDuringListing.cbegin(); it != m_addedDuringListing.cend(); ++it) {
        const auto seen = m_sizeSeen.constFind(it.key());
        if (seen != m_sizeSeen.constEnd())
            comparison.seen.insert(it.key(), *seen);
        else
            comparison.seen.remove(it.key());
        if (m_stableSet.contains(it.key()))
            comparison.stable.insert(it.key());
        else
            comparison.stable.remove(it.key());
    }
    m_stableSet = std::move(comparison.stable);
    m_sizeSeen = std::move(comparison.seen);

    QStringList reallyRemoved;
    // The comparison used a copy of the index from before the walk. A file imported since then is
    // not gone merely because the walk missed it, and one already forgotten needs no second
    // removal.
    for (const QString &url : std::as_const(comparison.removed)) {
        if (!m_addedDuringListing.contains(url) && m_index.contains(url))
            reallyRemoved << url;
    }
    QList<Entry> reallyAdded;
    for (const Entry &entry : std::as_const(comparison.added)) {
        if (!m_removedDuringListing.contains(entry.url) && !m_index.contains(entry.url))
            reallyAdded << entry;
    }

    // A half left by a failed move is marked while that file stays.
    for (auto it = m_lonelyHalves.begin(); it != m_lonelyHalves.end();) {
        if (comparison.fresh.contains(it.key())) {
            ++it;
        } else {
            it = m_lonelyHalves.erase(it);
            m_rowsInSync = false;
        }
    }

    // Up to 200 changes are applied row by row, which keeps the rows in step. Removals go first:
    // when "x.MP4" was renamed to "x.mp4" both have the same pair key, and insertEntry would find
    // it still taken and ask for a rebuild.
    if (m_rowsInSync && m_hasListed && reallyRemoved.size() + reallyAdded.size() <= 200) {
        for (const QString &url : std::as_const(reallyRemoved))
            removeEntry(url);
        for (const Entry &entry : std::as_const(reallyAdded))
            insertEntry(entry);
    } else {
        // For the first listing, stale rows or many changes, the index is replaced as a whole and
        // then corrected by the two sets; the next schedule rebuilds the rows from it.
        m_index = std::move(comparison.fresh);
        for (const QString &url : std::as_const(m_removedDuringListing))
            m_index.remove(url);
        for (auto it = m_addedDuringListing.cbegin(); it != m_addedDuringListing.cend(); ++it)
            m_index.insert(it.key(), it.value());
        m_rowsInSync = false;
    }

    m_removedDuringListing.clear();
    m_addedDuringListing.clear();
    m_hasListed = true;
    // Failures of files that are gone are forgotten, so a new file that later takes the name does
    // not inherit the old one's retry delay.
    for (auto it = m_failedAt.begin(); it != m_failedAt.end();) {
        if (m_index.contains(it.key()))
            ++it;
        else
            it = m_failedAt.erase(it);
    }
    Q_EMIT listingApplied();
}

// Builds for a single file the kind of entry a listing yields. For the root "/a/in", the path
// "/a/in/b/x.jpg" gets the relative path "b/x.jpg"; a path outside the root falls back to its bare
// name.
RQ7UploadQueue::Entry RQ7UploadQueue::makeEntry(const QString &path, qint64 size, qint64 mdate) const
{
    const QString root = forUploadRoot();
    // The added slash keeps "/a/in2/x.jpg" from counting as a file below "/a/in"; a root of "/"
    // already ends in one.
    const QString rootWithSlash = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    Entry entry;
    entry.url = path;
    entry.name = RQ7Naming::lastPathComponent(path);
    entry.rel = path.startsWith(rootWithSlash) ? path.mid(rootWithSlash.size()) : entry.name;
    entry.kind = RQ7Naming::kind(entry.name, m_config.movieExtensions).value_or(RQ7ItemKind::Photo);
    entry.code = RQ7Naming::code(entry.name);
    entry.size = size;
    entry.mdate = mdate;
    entry.pairKey = pairKey(entry.kind, entry.rel);
    return entry;
}

// Applies the rule of compareListing to one file, but also records a new or changed file in
// m_sizeSeen. The second value is the number of seconds the file has stayed unchanged.
std::pair<bool, double> RQ7UploadQueue::checkStable(const Entry &entry, const QDateTime &now)
{
    const auto seen = m_sizeSeen.constFind(entry.url);
    if (seen != m_sizeSeen.constEnd() && seen->size == entry.size && seen->mdate == entry.mdate) {
        const double elapsed = secondsBetween(seen->since, now);
        return {elapsed >= m_config.stableSeconds, elapsed};
    }
    m_sizeSeen.insert(entry.url, Seen{entry.size, entry.mdate, now});
    return {m_config.stableSeconds <= 0, 0.0};
}

// Enters a file just placed by an import without waiting for the next listing. Names that are
// neither photo, movie nor thumbnail are ignored.
void RQ7UploadQueue::noteImportedFile(const QString &path)
{
    const QString url = QDir::cleanPath(path);
    if (!RQ7Naming::kind(RQ7Naming::lastPathComponent(url), m_config.movieExtensions))
        return;
    struct stat info {};
    // These values stay when stat fails. They will hardly match what a later listing reads, so the
    // file then starts its wait anew.
    qint64 size = -1;
    qint64 mdate = kDistantPast;
    if (::stat(QFile::encodeName(url).constData(), &info) == 0) {
        size = qint64(info.st_size);
        mdate = qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec);
    }
    const Entry entry = makeEntry(url, size, mdate);
    // A replaced file is already in the index under the same path; without the removal it would
    // get a second row.
    if (m_index.contains(url))
        removeEntry(url);
    insertEntry(entry);
    if (m_listing) {
        m_addedDuringListing.insert(url, entry);
        m_removedDuringListing.remove(url);
    }
    // With a wait configured, a first sighting is not stable yet, so the file is sent only after a
    // later listing has found it unchanged for long enough.
    if (checkStable(entry, m_clock.now()).first)
        m_stableSet.insert(url);
    else
        m_stableSet.remove(url);
}

// The path must be spelled exactly as in the index, as it is not cleaned here. The record in
// m_sizeSeen is left alone; finishJob removes it itself before calling this.
void RQ7UploadQueue::forgetFile(const QString &path)
{
    removeEntry(path);
    m_stableSet.remove(path);
    if (m_listing) {
        m_removedDuringListing.insert(path);
        m_addedDuringListing.remove(path);
    }
}

// ---- Rows ----

RQ7UploadItem RQ7UploadQueue::makeRow(const Entry &entry) const
{
    // The key of the job whose state this row shows. A photo is its own job, a movie is one only
    // when its thumbnail is present, and a thumbnail shows the state of its movie's job. Without a
    // key the file waits for its partner.
    std::optional<QString> key;
    RQ7ItemState::Kind state = RQ7ItemState::Kind::Queued;
    switch (entry.kind) {
    case RQ7ItemKind::Photo:
        key = entry.url;
        break;
    case RQ7ItemKind::Movie:
        if (m_thumbByMovieKey.contains(entry.pairKey))
            key = entry.url;
        else
            state = RQ7ItemState::Kind::WaitingForThumbnail;
        break;
    case RQ7ItemKind::MovieThumbnail: {
        const auto movie = m_movieByKey.constFind(entry.pairKey);
        if (movie == m_movieByKey.constEnd()) {
            state = RQ7ItemState::Kind::WaitingForMovie;
        } else {
            const auto thumb = m_thumbByMovieKey.constFind(entry.pairKey);
            // Two thumbnails can share one movie, such as "x.mp4.jpg" and "x.mp4.jpeg". Only the
            // one in the map travels with the job, so the other does not take on the job's state.
            if (thumb != m_thumbByMovieKey.constEnd() && thumb->url == entry.url)
                key = movie->url;
        }
        break;
    }
    }

    RQ7UploadItem row;
    row.id = entry.url;
    row.fileName = entry.name;
    row.kind = entry.kind;
    row.code = entry.code;
    row.state = RQ7ItemState::of(state);
    if (const auto attempt = m_lastAttempt.constFind(entry.url); attempt != m_lastAttempt.constEnd())
        row.lastAttempt = *attempt;
    if (key) {
        // Being in flight outranks an earlier failure, whose record stays in m_failedAt during the
        // new attempt.
        if (m_inFlight.count(*key)) {
            row.state = RQ7ItemState::of(RQ7ItemState::Kind::Uploading);
        } else if (const auto failure = m_failedAt.constFind(*key); failure != m_failedAt.constEnd()) {
            row.state = RQ7ItemState::failed(failure->second);
            row.nextAttempt = failure->first.addMSecs(qint64(m_config.retryDelaySeconds * 1000.0));
        }
    } else if (const auto half = m_lonelyHalves.constFind(entry.url); half != m_lonelyHalves.constEnd()) {
        // Its partner already reached done: it would wait for ever.
        row.state = RQ7ItemState::failed(*half);
    }
    return row;
}

void RQ7UploadQueue::setRows(QList<RQ7UploadItem> rows)
{
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}

namespace {

// When two files share a pair key the later one wins, so the input must be sorted for a repeatable
// choice: "x.mp4.jpeg" sorts before "x.mp4.jpg", and the latter is kept.
void buildPairMaps(const QList<RQ7UploadQueue::Entry> &sorted, QHash<QString, RQ7UploadQueue::Entry> &movies,
                   QHash<QString, RQ7UploadQueue::Entry> &thumbs)
{
    movies.clear();
    thumbs.clear();
    for (const auto &entry : sorted) {
        if (entry.kind == RQ7ItemKind::Movie)
            movies.insert(entry.pairKey, entry);
        else if (entry.kind == RQ7ItemKind::MovieThumbnail)
            thumbs.insert(entry.pairKey, entry);
    }
}

} // namespace

// Derives the sorted list, pair maps and rows from m_index again. Waiting files come first, in the
// order of m_sorted, followed by the finished ones; insertEntry, removeEntry and refreshRow rely
// on row i belonging to m_sorted[i].
void RQ7UploadQueue::rebuildRows()
{
    m_sorted = m_index.values();
    std::sort(m_sorted.begin(), m_sorted.end(), [](const Entry &a, const Entry &b) { return a.rel < b.rel; });
    buildPairMaps(m_sorted, m_movieByKey, m_thumbByMovieKey);
    QList<RQ7UploadItem> rows;
    rows.reserve(m_sorted.size() + m_recentlyDone.size());
    for (const Entry &entry : std::as_const(m_sorted))
        rows << makeRow(entry);
    rows << m_recentlyDone;
    if (rows != m_rows)
        setRows(std::move(rows));
    m_rowsInSync = true;
}

// A binary search, valid only while m_sorted is ordered by rel with the same comparison
// rebuildRows sorts by. For an unknown path it gives the place to insert at.
qsizetype RQ7UploadQueue::sortedPosition(const QString &rel) const
{
    const auto it = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), rel,
                                     [](const Entry &entry, const QString &value) { return entry.rel < value; });
    return it - m_sorted.cbegin();
}

// The index is always updated; the derived lists follow only while they are in step, since a
// rebuild makes them anew anyway.
void RQ7UploadQueue::insertEntry(const Entry &entry)
{
    m_index.insert(entry.url, entry);
    if (!m_rowsInSync)
        return;
    // With a second file for the same pair key, which one counts depends on the full order. The
    // insertion still goes on, but the next schedule rebuilds everything; an equal relative path
    // below is treated the same way.
    if ((entry.kind == RQ7ItemKind::Movie && m_movieByKey.contains(entry.pairKey))
        || (entry.kind == RQ7ItemKind::MovieThumbnail && m_thumbByMovieKey.contains(entry.pairKey)))
        m_rowsInSync = false;
    const qsizetype position = sortedPosition(entry.rel);
    if (position < m_sorted.size() && m_sorted.at(position).rel == entry.rel)
        m_rowsInSync = false;
    m_sorted.insert(position, entry);
    // The maps are updated before makeRow runs, because it looks there for the partner.
    if (entry.kind == RQ7ItemKind::Movie)
        m_movieByKey.insert(entry.pairKey, entry);
    else if (entry.kind == RQ7ItemKind::MovieThumbnail)
        m_thumbByMovieKey.insert(entry.pairKey, entry);
    m_rows.insert(std::min(position, m_rows.size()), makeRow(entry));
    Q_EMIT rowsChanged();
    // The partner's state may change with this file: a movie waiting for its thumbnail becomes
    // queued as soon as that arrives.
    refreshPartnerRow(entry);
}

void RQ7UploadQueue::removeEntry(const QString &url)
{
    const auto found = m_index.constFind(url);
    if (found == m_index.constEnd())
        return;
    // A copy, because the next line destroys the entry that found points to, and its path and pair
    // key are still needed below.
    const Entry entry = *found;
    m_index.erase(found);
    if (!m_rowsInSync)
        return;
    const qsizetype position = sortedPosition(entry.rel);
    // Both lists must hold this very file at the position. If one does not, they are left as they
    // are and marked for a rebuild, rather than removing somebody else's row.
    if (position >= m_sorted.size() || m_sorted.at(position).url != url || position >= m_rows.size()
        || m_rows.at(position).id != url) {
        m_rowsInSync = false;
        return;
    }
    m_sorted.removeAt(position);
    if (entry.kind == RQ7ItemKind::MovieThumbnail) {
        const auto thumb = m_thumbByMovieKey.constFind(entry.pairKey);
        // The map may name another file with the same pair key, which then has to stay.
        if (thumb != m_thumbByMovieKey.constEnd() && thumb->url == url)
            m_thumbByMovieKey.remove(entry.pairKey);
    } else if (entry.kind == RQ7ItemKind::Movie) {
        const auto movie = m_movieByKey.constFind(entry.pairKey);
        if (movie != m_movieByKey.constEnd() && movie->url == url)
            m_movieByKey.remove(entry.pairKey);
    }
    m_rows.removeAt(position);
    Q_EMIT rowsChanged();
    refreshPartnerRow(entry);
}

// Looks in the map of the opposite kind; photos have no partner and change no other row.
void RQ7UploadQueue::refreshPartnerRow(const Entry &entry)
{
    const QHash<QString, Entry> *map = nullptr;
    if (entry.kind == RQ7ItemKind::Movie)
        map = &m_thumbByMovieKey;
    else if (entry.kind == RQ7ItemKind::MovieThumbnail)
        map = &m_movieByKey;
    if (!map)
        return;
    const auto partner = map->constFind(entry.pairKey);
    if (partner != map->constEnd())
        refreshRow(*partner);
}

// Makes one row again from the present state and signals only when it differs, so callers may call
// it freely after a change that might matter.
void RQ7UploadQueue::refreshRow(const Entry &entry)
{
    if (!m_rowsInSync)
        return;
    const qsizetype position = sortedPosition(entry.rel);
    if (position >= m_sorted.size() || m_sorted.at(position).url != entry.url || position >= m_rows.size()
        || m_rows.at(position).id != entry.url) {
        m_rowsInSync = false;
        return;
    }
    RQ7UploadItem row = makeRow(m_sorted.at(position));
    if (row == m_rows.at(position))
        return;
    m_rows[position] = std::move(row);
    Q_EMIT rowsChanged();
}

// ---- Jobs ----

QStringList RQ7UploadQueue::schedule()
{
    // Rows are brought up to date even while paused, so a listing still shows; only the starting
    // of jobs is skipped then.
    const QDateTime now = m_clock.now();
    if (!m_rowsInSync)
        rebuildRows();
    if (!m_isRunning) {
        updateRate(now);
        return {};
    }
    qint64 movies = 0;
    for (const RQ7ItemKind kind : std::as_const(m_inFlightKinds))
        movies += kind == RQ7ItemKind::Movie ? 1 : 0;
    // Movies and photos have separate places, and each limit counts as at least 1. With limits of
    // 4 photos and 2 movies and 3 jobs running, one of them a movie, there is 2 - 1 = 1 movie
    // place and 4 - (3 - 1) = 2 photo places.
    qint64 moviePlaces = std::max<qint64>(0, std::max<qint64>(1, m_config.maxConcurrentMovies) - movies);
    qint64 photoPlaces = std::max<qint64>(
        0, std::max<qint64>(1, m_config.maxConcurrentPhotos) - (qint64(m_inFlight.size()) - movies));

    // Jobs are gathered first and started after the loop, so nothing that starting one sets off
    // can change m_sorted while it is walked.
    QList<Job> taken;
    for (const Entry &entry : std::as_const(m_sorted)) {
        if (moviePlaces == 0 && photoPlaces == 0)
            break;
        if (entry.kind == RQ7ItemKind::Photo && photoPlaces >= 1) {
            Job job{entry, std::nullopt};
            if (isEligible(job, now)) {
                taken << job;
                --photoPlaces;
            }
        } else if (entry.kind == RQ7ItemKind::Movie && moviePlaces >= 1) {
            // A movie without its thumbnail is passed over and takes no place, so it cannot hold
            // up those behind it.
            const auto thumb = m_thumbByMovieKey.constFind(entry.pairKey);
            if (thumb == m_thumbByMovieKey.constEnd())
                continue;
            Job job{entry, *thumb};
            if (isEligible(job, now)) {
                taken << job;
                --moviePlaces;
            }
        }
    }

    QStringList keys;
    for (const Job &job : std::as_const(taken)) {
        startJob(job);
        keys << job.primary.url;
        for (const Entry &entry : job.entries()) {
            if (m_rowsInSync)
                refreshRow(entry);
        }
    }
    updateRate(now);
    return keys;
}

// A job may start when it is not running, its retry delay is over and each of its files is stable.
// One file of a pair that is still being written holds back both.
bool RQ7UploadQueue::isEligible(const Job &job, const QDateTime &now) const
{
    const QString &key = job.primary.url;
    if (m_inFlight.count(key))
        return false;
    const auto failure = m_failedAt.constFind(key);
    if (failure != m_failedAt.constEnd() && secondsBetween(failure->first, now) < m_config.retryDelaySeconds)
        return false;
    // A file tried in this pass is tried again only after a recorded failure and at least 1 s,
    // even with a retry delay of 0; otherwise a failing file would be sent over and over. Without
    // a recorded failure it waits for the next pass.
    if (m_attemptedThisPass.contains(key)) {
        if (failure == m_failedAt.constEnd()
            || secondsBetween(failure->first, now) < std::max(1.0, m_config.retryDelaySeconds))
            return false;
    }
    for (const Entry &entry : job.entries()) {
        if (!m_stableSet.contains(entry.url))
            return false;
    }
    return true;
}

void RQ7UploadQueue::startJob(const Job &job)
{
    const QString key = job.primary.url;
    m_attemptedThisPass.insert(key);
    const QDateTime now = m_clock.now();
    QStringList urls;
    for (const Entry &entry : job.entries()) {
        // Recorded for both files of a pair, so that both rows show the time of the attempt.
        m_lastAttempt.insert(entry.url, now);
        urls << entry.url;
    }
    // The job works with this copy to its end, so a setConfig in between cannot send it to one
    // server and file it by another's settings.
    const RQ7UploadConfig config = m_config;
    const bool isMovie = job.primary.kind == RQ7ItemKind::Movie;
    log(QStringLiteral("RQ7 POST ") + kindName(job.primary.kind) + QLatin1Char(' ') + namesOf(job.entries())
        + QStringLiteral(" code=") + job.primary.code + QStringLiteral(" -> ")
        + redactedUrl(config.endpointURL(isMovie ? RQ7UploadConfig::Carries::Movie
                                                 : RQ7UploadConfig::Carries::Photo)));
    // The three in-flight maps share the movie's or photo's path as key and are filled before the
    // task starts: noteProgress drops calls for unknown keys, and finishJob looks for its own task
    // in m_inFlight.
    m_inFlightKinds.insert(key, job.primary.kind);
    m_inFlightRows.insert(key, urls);
    auto &task = m_inFlight[key];
    task = std::make_unique<AsyncTask>();
    task->start([this, job, config](CancelToken token) { return runJob(job, config, token); });
}

// Sends one job and hands the answer to finishJob. Job and config are taken by value because the
// flow outlives the call that started it.
QCoro::Task<> RQ7UploadQueue::runJob(Job job, RQ7UploadConfig config, CancelToken token)
{
    const bool isMovie = job.primary.kind == RQ7ItemKind::Movie;
    // The primary file goes first under the part name of its kind; a thumbnail is sent under the
    // part name used for photos.
    QList<RQ7Wire::FilePart> parts{
        {isMovie ? config.moviePartName : config.photoPartName, job.primary.url}};
    if (job.thumbnail)
        parts << RQ7Wire::FilePart{config.photoPartName, job.thumbnail->url};

    // Progress is passed to the main thread and may arrive there after the queue is gone. The lock
    // fails once the destructor has reset m_self, and the call is then dropped.
    const std::weak_ptr<RQ7UploadQueue *> weak = m_self;
    const QString key = job.primary.url;
    RQ7Wire::Progress progress = [weak, key](qint64 sent, qint64 expected) {
        runOnMain([weak, key, sent, expected] {
            if (const auto self = weak.lock())
                (*self)->noteProgress(key, sent, expected);
        });
    };

    // Holds the server's response, an RQ7UploadError with its status, or the plain text of another
    // exception. finishJob tells them apart by type, so a failed transfer still goes through the
    // same clean-up.
    Outcome outcome;
    try {
        outcome = co_await RQ7Wire::upload(job.primary.url, isMovie, job.primary.code, parts, config, m_transport,
                                           progress, token);
    } catch (const RQ7UploadError &error) {
        outcome = error;
    } catch (const std::exception &error) {
        outcome = QString::fromUtf8(error.what());
    }
    // Once cancelled, the queue is gone or going: the answer is dropped.
    token.throwIfCancelled();
    co_await finishJob(std::move(job), std::move(outcome), std::move(config), token);
}

// newNames and newPaths hold one item per file in the order of the job; a suffix of 0 means the
// files kept their own names.
struct RQ7UploadQueue::MoveResult {
    qint64 suffix = 0;
    QStringList newNames;
    QList<std::optional<QString>> newPaths; // per file; none when it did not move
    QString error; // the last failure's text
};

namespace {

// Ignores case, so "img.jpg" counts as taken when "IMG.JPG" is there, even on a file system that
// would allow both.
bool existsIgnoringCase(const QString &folder, const QString &name)
{
    return FileSystem::findIgnoringCase(folder, name).has_value();
}

// Returns 0 or an errno value. With Replace, rename puts the file over an existing one in a single
// step; the other policies refuse an existing target.
int moveFile(const QString &from, const QString &to, RQ7DoneCollision policy)
{
    int error = 0;
    if (policy == RQ7DoneCollision::Replace)
        error = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
    else
        error = renameNoReplace(from, to);
    // EXDEV means that source and target lie on different file systems, where a rename is
    // impossible; other errors are final.
    if (error != EXDEV)
        return error;
    // Another file system: a complete copy appears under the name, then the source goes.
    try {
        FileSystem::copy(from, to,
                         policy == RQ7DoneCollision::Replace ? FileSystem::Overwrite::Replace
                                                             : FileSystem::Overwrite::Refuse);
    } catch (const PlatformError &failure) {
        return int(failure.code());
    }
    return ::unlink(QFile::encodeName(from).constData()) == 0 ? 0 : errno;
}

} // namespace

// Turns an outcome into file moves, rows and records, then takes the job out of the in-flight maps
// and wakes the pass. The wake comes last, so that schedule sees the final state and can give the
// freed place to the next job.
QCoro::Task<> RQ7UploadQueue::finishJob(Job job, Outcome outcome, RQ7UploadConfig config, CancelToken token)
{
    const QString key = job.primary.url;
    const QList<Entry> files = job.entries();
    const QString names = namesOf(files);
    QStringList urls;
    for (const Entry &entry : files)
        urls << entry.url;

    if (const auto *response = std::get_if<RQ7Wire::Response>(&outcome)) {
        const QString doneRoot = cleanPathOf(config.doneFolder);
        const RQ7DoneCollision policy = config.doneCollision;
        auto work = [files, doneRoot, policy] {
            MoveResult result;
            // Keeps subfolders: with the done folder "/d", a file at "trip/x.jpg" goes to
            // "/d/trip".
            auto targetFolder = [&](const Entry &entry) {
                const qsizetype slash = entry.rel.lastIndexOf(QLatin1Char('/'));
                return slash < 0 ? doneRoot : doneRoot + QLatin1Char('/') + entry.rel.left(slash);
            };
            auto candidate = [](const Entry &entry, qint64 n) {
                return n == 0 ? entry.name : RQ7Naming::numbered(entry.name, entry.kind, n);
            };
            // Finds the smallest number that is free for all files of the job, so a movie and its
            // thumbnail get the same one and still match. If the plain names and number 1 are
            // taken, both files get number 2.
            if (policy == RQ7DoneCollision::KeepBoth) {
                for (qint64 n = 0;; ++n) {
                    const bool free = std::all_of(files.cbegin(), files.cend(), [&](const Entry &entry) {
                        const QString name = candidate(entry, n);
                        // For a number above 0 the name must also be free in the folder the file
                        // comes from. At 0 that test is left out, since the file itself has that
                        // name there.
                        return !existsIgnoringCase(targetFolder(entry), name)
                            && (n == 0 || !existsIgnoringCase(folderOf(entry.url), name));
                    });
                    if (free) {
                        result.suffix = n;
                        break;
                    }
                }
            }
            // One file's failure does not stop the other. Each branch appends to newPaths, even
            // when nothing moved, because the results are matched to the files by index below.
            for (const Entry &entry : files) {
                const QString name = candidate(entry, result.suffix);
                result.newNames << name;
                const QString folder = targetFolder(entry);
                const QString target = folder + QLatin1Char('/') + name;
                try {
                    FileSystem::createFolder(folder);
                } catch (const PlatformError &failure) {
                    result.error = errorText(int(failure.code()));
                    result.newPaths << std::nullopt;
                    continue;
                }
                const int error = moveFile(entry.url, target, policy);
                if (error) {
                    result.error = errorText(error);
                    result.newPaths << std::nullopt;
                } else {
                    result.newPaths << target;
                }
            }
            return result;
        };
        const MoveResult moved = co_await runInBackground(std::move(work));
        token.throwIfCancelled();

        if (moved.suffix > 0)
            log(QStringLiteral("RQ7 ") + names + QStringLiteral(" already in done \u2014 kept both, saved as ")
                + moved.newNames.join(QStringLiteral(" + ")));
        bool allMoved = true;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const Entry &entry = files.at(i);
            if (!moved.newPaths.at(i)) {
                allMoved = false;
                continue;
            }
            // Forgets the sighting as well, so a new file that arrives under the same path has to
            // prove stable from the start.
            m_sizeSeen.remove(entry.url);
            forgetFile(entry.url);
            RQ7UploadItem row;
            row.id = *moved.newPaths.at(i);
            row.fileName = moved.newNames.at(i);
            row.kind = entry.kind;
            row.code = entry.code;
            row.state = RQ7ItemState::of(RQ7ItemState::Kind::Done);
            if (const auto attempt = m_lastAttempt.constFind(entry.url); attempt != m_lastAttempt.constEnd())
                row.lastAttempt = *attempt;
            // Newest first, which leaves the oldest at the end for the trimming below.
            m_recentlyDone.prepend(row);
            if (m_rowsInSync) {
                // Finished rows start right behind the waiting ones, at index m_sorted.size().
                // forgetFile has already taken this file out of m_sorted, so the position is up to
                // date.
                m_rows.insert(std::min(m_sorted.size(), m_rows.size()), row);
                Q_EMIT rowsChanged();
            }
        }
        // Keeps the newest 100. With 102 entries, extra is 2: the list loses those from index 100
        // on, and the rows lose their last 2, which are the same files.
        if (m_recentlyDone.size() > 100) {
            const qsizetype extra = m_recentlyDone.size() - 100;
            m_recentlyDone.remove(100, extra);
            if (m_rowsInSync) {
                m_rows.remove(m_rows.size() - extra, extra);
                Q_EMIT rowsChanged();
            }
        }
        Q_EMIT recentlyDoneChanged();

        if (!allMoved) {
            const QString text = QStringLiteral("Uploaded, but move to done failed: ") + moved.error;
            // A failed move is recorded like a failed upload, so the row shows this text and the
            // retry delay applies.
            m_failedAt.insert(key, {m_clock.now(), text});
            log(QStringLiteral("RQ7 move-to-done FAILED ") + names + QStringLiteral(": ") + text);
            // A half whose partner reached done would wait for ever: show it failed.
            if (files.size() == 2 && moved.newPaths.at(0).has_value() != moved.newPaths.at(1).has_value()) {
                const Entry &left = moved.newPaths.at(0) ? files.at(1) : files.at(0);
                const QString reason = left.kind == RQ7ItemKind::Movie
                    ? QStringLiteral("Its thumbnail is already in done without it")
                    : QStringLiteral("Its movie is already in done without it");
                if (!m_lonelyHalves.contains(left.url))
                    log(QStringLiteral("RQ7 ") + left.name + QStringLiteral(" waits alone: ") + reason);
                m_lonelyHalves.insert(left.url, reason);
            }
        } else {
            m_failedAt.remove(key);
            QStringList info;
            if (response->message && !response->message->isEmpty())
                info << *response->message;
            if (response->host && !response->host->isEmpty())
                info << QStringLiteral("@ ") + *response->host;
            log(QStringLiteral("RQ7 OK ") + names + QStringLiteral(" -> done")
                + (info.isEmpty() ? QString() : QStringLiteral(" (server: ") + info.join(QLatin1Char(' ')) + QLatin1Char(')')));
        }
    } else {
        QString text;
        // Stays 0 when the outcome is plain text, that is, when the exception carried no status.
        int status = 0;
        if (const auto *error = std::get_if<RQ7UploadError>(&outcome)) {
            text = error->description();
            status = error->httpStatus();
        } else {
            text = std::get<QString>(outcome);
        }
        // Recorded before the rows are refreshed and the pass is woken, so that both see the
        // failure and isEligible holds the job back for the retry delay.
        m_failedAt.insert(key, {m_clock.now(), text});
        log(QStringLiteral("RQ7 FAIL ") + names + QStringLiteral(": ") + text);
        Q_EMIT uploadFailed(urls, status, text);
    }

    // The job leaves the running set only now, so that nothing plans to
    // replace its files while they move.
    m_inFlightKinds.remove(key);
    m_inFlightRows.remove(key);
    clearProgress(key, urls);
    const auto running = m_inFlight.find(key);
    // The map owns the task that runs this very flow. Moving it out lets the entry go, so
    // m_inFlight is right for the code below, while the task lives on until the last line.
    std::unique_ptr<AsyncTask> ownTask;
    if (running != m_inFlight.end()) {
        ownTask = std::move(running->second); // this flow: kept until it returns
        m_inFlight.erase(running);
    }
    // With nothing left to send, no further progress would come to correct the displayed rate.
    if (m_inFlight.empty())
        updateRate(m_clock.now());
    for (const Entry &entry : files) {
        // Only files that were not moved are still in the index; they change from uploading to
        // failed.
        if (m_index.contains(entry.url))
            refreshRow(m_index.value(entry.url));
    }
    wakeChangeWaiters();
    // Destroying the owner of this flow here only marks it; the flow ends on return.
    ownTask.reset();
}

// ---- Progress and throughput ----

void RQ7UploadQueue::noteProgress(const QString &key, qint64 sent, qint64 expected)
{
    // A call can arrive after its job has ended; accepting it would leave progress behind that
    // nothing clears.
    if (!m_inFlight.count(key))
        return;
    const QDateTime now = m_clock.now();
    // The transfer reports totals, while the throughput wants amounts: after 100 bytes, a report
    // of 250 adds 150.
    const qint64 previous = m_progressByKey.value(key).bytesSent;
    m_progressByKey.insert(key, RQ7Progress{sent, expected});
    m_throughput.add(now, sent - previous);
    m_pendingProgressKeys.insert(key);
    // The first report plans one flush, and those of the next 250 ms only add their key, so many
    // small reports cause a few updates.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    m_progressFlushTask.start([this](CancelToken token) { return flushProgressLater(token); });
}

QCoro::Task<> RQ7UploadQueue::flushProgressLater(CancelToken token)
{
    co_await m_clock.sleep(std::chrono::milliseconds(250), token);
    token.throwIfCancelled();
    flushProgress(m_clock.now());
}

void RQ7UploadQueue::flushProgress(const QDateTime &now)
{
    // Reset first, so that a report coming after this flush plans the next one.
    m_flushScheduled = false;
    const QSet<QString> keys = std::exchange(m_pendingProgressKeys, {});
    for (const QString &key : keys) {
        const auto progress = m_progressByKey.constFind(key);
        const auto files = m_inFlightRows.constFind(key);
        // The job may have ended while the flush was waiting.
        if (progress == m_progressByKey.constEnd() || files == m_inFlightRows.constEnd())
            continue;
        // Both files of a pair show the progress of their common transfer.
        for (const QString &file : *files)
            progressObject(file)->setProgress(*progress);
    }
    updateRate(now);
}

void RQ7UploadQueue::updateRate(const QDateTime &now)
{
    const double rate = m_throughput.rate(now, !m_inFlight.empty());
    if (rate == m_bytesPerSecond)
        return;
    m_bytesPerSecond = rate;
    Q_EMIT bytesPerSecondChanged(rate);
}

// Looks objects up without creating them, as a file nobody asked about has none. Views are told
// there is no progress before the object goes.
void RQ7UploadQueue::clearProgress(const QString &key, const QStringList &files)
{
    m_progressByKey.remove(key);
    m_pendingProgressKeys.remove(key);
    for (const QString &file : files) {
        const auto holder = m_progressObjects.find(file);
        if (holder == m_progressObjects.end())
            continue;
        holder->second->setProgress(std::nullopt);
        // A view may still hold it: it goes with the next turn of the event loop.
        holder->second.release()->deleteLater();
        m_progressObjects.erase(holder);
    }
}

// ---- Import ----

namespace {

// The aside suffix ends in this one too, so a test for ".part" alone matches both kinds;
// sweepLeftovers therefore looks for the aside suffix first.
const QLatin1String kPartSuffix(".part");
// A waiting file moved aside while its replacement is placed.
const QLatin1String kAsideSuffix(".old.part");

// Lower case makes the later lookups ignore case. The empty check matters because QDir takes an
// empty path for the current directory, whose names would be wrong here.
QSet<QString> lowerNamesIn(const QString &folder)
{
    QSet<QString> names;
    if (folder.isEmpty())
        return names;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries)
        names.insert(name.toLower());
    return names;
}

QString pairKeyOfName(RQ7ItemKind kind, const QString &name)
{
    return RQ7UploadQueue::pairKey(kind, name);
}

// A movie without its thumbnail, or the reverse. Giving it a number would break the link to its
// partner by name, so callers leave such a file out instead of renaming it.
bool isLoneHalf(const QList<std::pair<QString, RQ7ItemKind>> &files)
{
    return files.size() == 1 && files.first().second != RQ7ItemKind::Photo;
}

// lstat does not follow links, so a link whose target is gone still counts as a name in use.
bool pathExists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

void removeQuietly(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

} // namespace

// Cleans up after an earlier run. Only the top level of the folder is looked at, since imports
// place their files there, and a ".part" file is touched only if the name before the suffix is one
// the queue handles: "x.jpg.part" goes, "notes.part" stays.
void RQ7UploadQueue::sweepLeftovers(const QString &forUploadFolder, const QString &bodyFolder,
                                    const QStringList &movieExtensions)
{
    if (!bodyFolder.isEmpty())
        RQ7Wire::sweepBodyFiles(bodyFolder);
    if (forUploadFolder.isEmpty())
        return;
    const QStringList names = QDir(forUploadFolder).entryList(QDir::Files | QDir::System);
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(kPartSuffix))
            continue;
        const QString path = forUploadFolder + QLatin1Char('/') + name;
        if (name.endsWith(kAsideSuffix)) {
            // Put a waiting file back unless its replacement was placed.
            const QString original = path.chopped(kAsideSuffix.size());
            if (!RQ7Naming::kind(RQ7Naming::lastPathComponent(original), movieExtensions))
                continue;
            if (pathExists(original) || renameNoReplace(path, original) != 0)
                removeQuietly(path);
        } else if (RQ7Naming::kind(name.chopped(kPartSuffix.size()), movieExtensions)) {
            removeQuietly(path);
        }
    }
}

// Collects the names an import must avoid, in lower case: those in forUpload, in done and in the
// uploads under way. The folders are read in the background because either may be slow.
QCoro::Task<RQ7UploadQueue::ImportNameSnapshot> RQ7UploadQueue::nameSnapshot(CancelToken life)
{
    auto listing = [forUpload = forUploadRoot(), done = cleanPathOf(m_config.doneFolder)] {
        ImportNameSnapshot listed;
        listed.forUploadNames = lowerNamesIn(forUpload);
        listed.doneNames = lowerNamesIn(done);
        return listed;
    };
    ImportNameSnapshot snapshot = co_await runInBackground(std::move(listing));
    life.throwIfCancelled();
    // What is being sent is read once the listing is in, so nothing starts
    // between this and the plan or commit that follows on the main thread.
    for (const QStringList &files : m_inFlightRows) {
        // In-flight names are kept in a set of their own, since replacing a waiting file is
        // allowed while replacing one that is being sent is not.
        for (const QString &file : files) {
            const QString name = RQ7Naming::lastPathComponent(file);
            snapshot.inFlightNames.insert(name.toLower());
            const auto kind = RQ7Naming::kind(name, m_config.movieExtensions);
            if (kind && *kind != RQ7ItemKind::Photo)
                snapshot.inFlightPairKeys.insert(pairKeyOfName(*kind, name));
        }
    }
    co_return snapshot;
}

// Returns the smallest number from 1 up that is free for the whole group, so a movie and its
// thumbnail stay linked by name. Names in done count as well, although they are no conflict for a
// plain import: if number 1 waits and number 2 is in done, the answer is 3.
qint64 RQ7UploadQueue::duplicateNumber(const QList<std::pair<QString, RQ7ItemKind>> &files,
                                       const ImportNameSnapshot &snapshot)
{
    bool hasMovie = false;
    bool hasThumb = false;
    for (const auto &file : files) {
        hasMovie |= file.second == RQ7ItemKind::Movie;
        hasThumb |= file.second == RQ7ItemKind::MovieThumbnail;
    }
    for (qint64 n = 1;; ++n) {
        bool taken = false;
        for (const auto &[name, kind] : files) {
            const QString candidate = RQ7Naming::numbered(name, kind, n);
            const QString lower = candidate.toLower();
            taken = snapshot.forUploadNames.contains(lower) || snapshot.plannedNames.contains(lower)
                || snapshot.inFlightNames.contains(lower) || snapshot.doneNames.contains(lower)
                || (kind != RQ7ItemKind::Photo && snapshot.inFlightPairKeys.contains(pairKeyOfName(kind, candidate)))
                || (kind == RQ7ItemKind::MovieThumbnail && !hasMovie
                    && snapshot.forUploadNames.contains(RQ7Naming::deletingPathExtension(candidate).toLower()))
                || (kind == RQ7ItemKind::Movie && !hasThumb
                    && (snapshot.forUploadNames.contains(lower + QStringLiteral(".jpg"))
                        || snapshot.forUploadNames.contains(lower + QStringLiteral(".jpeg"))));
            if (taken)
                break;
        }
        if (!taken)
            return n;
    }
}

// Decides the target names without touching a file. The snapshot is a copy the plan may extend,
// and files that are left out are noted in result. A unit groups the files that must arrive
// together.
QList<RQ7UploadQueue::PlannedUnit> RQ7UploadQueue::planImport(const QStringList &sources, ImportNameSnapshot snapshot,
                                                              RQ7ImportResult &result)
{
    const RQ7ImportCollision policy = m_config.importCollision;
    struct Item {
        QString src;
        QString name;
        RQ7ItemKind kind;
    };
    QList<Item> items;
    for (const QString &src : sources) {
        const QString name = RQ7Naming::lastPathComponent(src);
        const auto kind = RQ7Naming::kind(name, m_config.movieExtensions);
        if (!kind) {
            result.notMedia << name;
            log(QStringLiteral("RQ7 import skipped (not a photo/movie): ") + name);
            continue;
        }
        items << Item{src, name, *kind};
    }
    // Movies come first, so a thumbnail dropped along with its movie joins the group the movie
    // opened. The stable sort keeps the dropped order within a kind.
    auto order = [](RQ7ItemKind kind) {
        return kind == RQ7ItemKind::Movie ? 0 : (kind == RQ7ItemKind::Photo ? 1 : 2);
    };
    std::stable_sort(items.begin(), items.end(),
                     [&](const Item &a, const Item &b) { return order(a.kind) < order(b.kind); });

    // A photo forms a group of its own; a movie and its thumbnail meet through their pair key,
    // even when they come from different folders.
    QList<QList<Item>> groups;
    QHash<QString, qsizetype> groupByKey;
    for (const Item &item : std::as_const(items)) {
        if (item.kind == RQ7ItemKind::Photo) {
            groups << QList<Item>{item};
            continue;
        }
        const QString key = pairKeyOfName(item.kind, item.name);
        const auto found = groupByKey.constFind(key);
        if (found != groupByKey.constEnd()) {
            groups[*found] << item;
        } else {
            groupByKey.insert(key, groups.size());
            groups << QList<Item>{item};
        }
    }

    QList<PlannedUnit> plan;
    // Planned names go into the snapshot, so a later group of the same drop sees them. Two photos
    // called "x.jpg" from different folders thus conflict although neither is in forUpload yet.
    auto addUnit = [&](PlannedUnit unit) {
        for (const PlannedFile &file : std::as_const(unit.files))
            snapshot.plannedNames.insert(file.name.toLower());
        plan << std::move(unit);
    };
    // Names in done are no conflict here; finishJob deals with those by its own policy after the
    // upload.
    auto nameTaken = [&](const Item &item) {
        const QString lower = item.name.toLower();
        return snapshot.forUploadNames.contains(lower) || snapshot.plannedNames.contains(lower)
            || snapshot.inFlightNames.contains(lower);
    };
    // Looks at uploads alone. The pair key catches a thumbnail dropped for a movie that is on its
    // way, even when its own name is new.
    auto busy = [&](const Item &item) {
        return snapshot.inFlightNames.contains(item.name.toLower())
            || (item.kind != RQ7ItemKind::Photo
                && snapshot.inFlightPairKeys.contains(pairKeyOfName(item.kind, item.name)));
    };

    for (const QList<Item> &group : std::as_const(groups)) {
        // One taken name puts the whole group under the policy, so that a pair is not split
        // between old and new names.
        const bool conflict = std::any_of(group.cbegin(), group.cend(), [&](const Item &item) {
            return nameTaken(item)
                || (item.kind != RQ7ItemKind::Photo
                    && snapshot.inFlightPairKeys.contains(pairKeyOfName(item.kind, item.name)));
        });
        if (!conflict) {
            PlannedUnit unit;
            for (const Item &item : group)
                unit.files << PlannedFile{item.src, item.kind, item.name, false};
            addUnit(std::move(unit));
            continue;
        }
        const bool groupBusy = std::any_of(group.cbegin(), group.cend(), busy);
        QList<std::pair<QString, RQ7ItemKind>> files;
        for (const Item &item : group)
            files << std::pair{item.name, item.kind};

        // Used when both versions are to be kept; the whole group gets one common number.
        auto numberedUnit = [&] {
            if (isLoneHalf(files)) {
                result.skippedLoneHalf << group.first().name;
                log(QStringLiteral("RQ7 import skipped ") + group.first().name
                    + QStringLiteral(": its name is taken \u2014 drop the movie and its thumbnail together"));
                return;
            }
            const qint64 n = duplicateNumber(files, snapshot);
            PlannedUnit unit;
            for (const Item &item : group)
                unit.files << PlannedFile{item.src, item.kind, RQ7Naming::numbered(item.name, item.kind, n), false};
            addUnit(std::move(unit));
        };

        // Decided per file: with the movie already waiting and its thumbnail new, the thumbnail
        // alone is added and completes the pair.
        if (policy == RQ7ImportCollision::Skip) {
            PlannedUnit unit;
            for (const Item &item : group) {
                if (nameTaken(item) || (item.kind != RQ7ItemKind::Photo
                                        && snapshot.inFlightPairKeys.contains(pairKeyOfName(item.kind, item.name)))) {
                    result.skipped << item.name;
                    log(QStringLiteral("RQ7 import skipped (already in forUpload): ") + item.name);
                } else {
                    unit.files << PlannedFile{item.src, item.kind, item.name, false};
                }
            }
            if (!unit.files.isEmpty())
                addUnit(std::move(unit));
        } else if (policy == RQ7ImportCollision::Replace) {
            // The name may be taken by an earlier group of this same drop. Replacing would then
            // throw away a file the user has just added, so it gets a number instead.
            const bool planned = std::any_of(group.cbegin(), group.cend(), [&](const Item &item) {
                return snapshot.plannedNames.contains(item.name.toLower());
            });
            if (groupBusy) {
                if (!isLoneHalf(files)) {
                    for (const Item &item : group) {
                        result.busyFellBackToDuplicate << item.name;
                        log(QStringLiteral("RQ7 import: ") + item.name
                            + QStringLiteral(" is uploading right now \u2014 kept both instead of replacing"));
                    }
                }
                numberedUnit();
            } else if (planned) {
                numberedUnit();
            } else {
                PlannedUnit unit;
                // The copying takes time and an upload of the waiting file may start meanwhile, so
                // commitUnit has to look again before it replaces anything.
                unit.renumberIfBusy = true;
                for (const Item &item : group)
                    unit.files << PlannedFile{item.src, item.kind, item.name,
                                              snapshot.forUploadNames.contains(item.name.toLower())};
                addUnit(std::move(unit));
            }
        } else {
            numberedUnit();
        }
    }
    return plan;
}

// Only a unit that replaces a waiting file needs the second look; for the others the extra folder
// listing is saved.
bool RQ7UploadQueue::needsSnapshotAtCommit(const PlannedUnit &unit)
{
    return unit.renumberIfBusy
        && std::any_of(unit.files.cbegin(), unit.files.cend(), [](const PlannedFile &file) { return file.replacing; });
}

// Turns the copied temporaries of one unit into waiting files, all or none; temporaries[i] belongs
// to unit.files[i]. It does not suspend, so on the main thread no job can start between the check
// for running uploads and the renames.
void RQ7UploadQueue::commitUnit(PlannedUnit unit, const QStringList &temporariesIn,
                                std::optional<ImportNameSnapshot> atCommit, RQ7ImportResult &result)
{
    const QString root = forUploadRoot();
    QStringList temporaries = temporariesIn;
    QStringList sourceNames;
    for (const PlannedFile &file : std::as_const(unit.files))
        sourceNames << RQ7Naming::lastPathComponent(file.src);

    const bool anyReplacing =
        std::any_of(unit.files.cbegin(), unit.files.cend(), [](const PlannedFile &file) { return file.replacing; });
    // The plan was made before the copying. If an upload of one of these names has started since,
    // the unit gets a number now instead of pulling a file away from under its transfer.
    if (unit.renumberIfBusy && anyReplacing && atCommit) {
        ImportNameSnapshot &snapshot = *atCommit;
        const bool busy = std::any_of(unit.files.cbegin(), unit.files.cend(), [&](const PlannedFile &file) {
            return snapshot.inFlightNames.contains(file.name.toLower())
                || (file.kind != RQ7ItemKind::Photo
                    && snapshot.inFlightPairKeys.contains(pairKeyOfName(file.kind, file.name)));
        });
        if (busy) {
            // A lone half cannot take a number, as its partner would no longer match, so its copy
            // is removed and reported as skipped.
            if (unit.files.size() == 1 && unit.files.first().kind != RQ7ItemKind::Photo) {
                removeQuietly(temporaries.first());
                result.skippedLoneHalf << sourceNames.first();
                log(QStringLiteral("RQ7 import skipped ") + sourceNames.first()
                    + QStringLiteral(": it is uploading right now \u2014 drop the movie and its thumbnail together"));
                return;
            }
            QList<std::pair<QString, RQ7ItemKind>> files;
            for (const PlannedFile &file : std::as_const(unit.files)) {
                snapshot.forUploadNames.remove(file.name.toLower());
                files << std::pair{file.name, file.kind};
            }
            const qint64 n = duplicateNumber(files, snapshot);
            for (qsizetype i = 0; i < unit.files.size(); ++i) {
                PlannedFile &file = unit.files[i];
                const QString newName = RQ7Naming::numbered(file.name, file.kind, n);
                // The copy already exists under the old name and has to follow the new one; the
                // placing loop below reads the changed list.
                const QString newTemporary = root + QLatin1Char('/') + newName + kPartSuffix;
                ::rename(QFile::encodeName(temporaries.at(i)).constData(), QFile::encodeName(newTemporary).constData());
                temporaries[i] = newTemporary;
                result.busyFellBackToDuplicate << sourceNames.at(i);
                log(QStringLiteral("RQ7 import: ") + file.name
                    + QStringLiteral(" is uploading right now \u2014 kept both instead of replacing"));
                file.name = newName;
                // The numbered name is a free one, so there is no waiting file left to move aside.
                file.replacing = false;
            }
        }
    }

    // Waiting files to be replaced are moved aside first and put back if the
    // unit fails, so a failed unit never loses one or pairs new with old.
    QStringList destinations;
    for (const PlannedFile &file : std::as_const(unit.files))
        destinations << root + QLatin1Char('/') + file.name;
    QList<std::pair<QString, QString>> asides; // destination, aside
    QStringList placed;
    std::optional<qsizetype> failedAt;
    int error = 0;
    for (qsizetype i = 0; i < unit.files.size() && !failedAt; ++i) {
        // The file may have been sent and moved away since the plan was made; then there is
        // nothing to set aside and the new one is simply placed.
        if (!unit.files.at(i).replacing || !pathExists(destinations.at(i)))
            continue;
        const QString aside = destinations.at(i) + kAsideSuffix;
        error = renameNoReplace(destinations.at(i), aside);
        if (error)
            failedAt = i;
        else
            asides << std::pair{destinations.at(i), aside};
    }
    // Starts only when each file to be replaced is out of the way. The rename refuses an existing
    // target, so a file that turned up under the name meanwhile ends the unit instead of being
    // overwritten.
    for (qsizetype i = 0; i < unit.files.size() && !failedAt; ++i) {
        error = renameNoReplace(temporaries.at(i), destinations.at(i));
        if (error)
            failedAt = i;
        else
            placed << destinations.at(i);
    }
    // Undoes the steps backwards: placed files go first to free their names, then the old ones
    // return to them. A temporary that was placed no longer exists under its old name, so removing
    // it does nothing.
    if (failedAt) {
        for (const QString &path : std::as_const(placed))
            removeQuietly(path);
        for (const QString &path : std::as_const(temporaries))
            removeQuietly(path);
        for (const auto &[destination, aside] : std::as_const(asides))
            renameNoReplace(aside, destination);
        // One failure is reported for the unit, naming the file at which it stopped.
        const QString reason = errorText(error);
        result.failed << RQ7ImportResult::Failure{sourceNames.at(*failedAt), reason};
        log(QStringLiteral("RQ7 import FAILED ") + unit.files.at(*failedAt).name + QStringLiteral(": ") + reason);
        return;
    }

    // The old files are deleted only here, once all the new ones are in place.
    QSet<QString> replacedDestinations;
    for (const auto &[destination, aside] : std::as_const(asides)) {
        removeQuietly(aside);
        replacedDestinations.insert(destination);
    }
    for (qsizetype i = 0; i < unit.files.size(); ++i) {
        const QString &name = unit.files.at(i).name;
        if (replacedDestinations.contains(destinations.at(i))) {
            const QString url = QDir::cleanPath(destinations.at(i));
            // The records belong to the old content. They must go before noteImportedFile below,
            // whose stability check reads m_sizeSeen, and a past failure would make the new file
            // wait out the old retry delay.
            m_sizeSeen.remove(url);
            m_failedAt.remove(url);
            result.replaced << name;
            log(QStringLiteral("RQ7 import replaced ") + name);
        } else {
            log(QStringLiteral("RQ7 imported ") + name);
        }
    }
    for (const QString &destination : std::as_const(destinations)) {
        result.imported << destination;
        noteImportedFile(destination);
    }
    // Compares with the source's own name, so both numbers from the plan and those given above are
    // reported.
    for (qsizetype i = 0; i < unit.files.size(); ++i) {
        const QString &name = unit.files.at(i).name;
        if (sourceNames.at(i) == name)
            continue;
        result.renamed << RQ7ImportResult::Rename{sourceNames.at(i), name};
        log(QStringLiteral("RQ7 import: ") + sourceNames.at(i) + QStringLiteral(" already waiting \u2014 added as ")
            + name);
    }
}

// Enough after an import: its files are already in the index, so the pass need not list the folder
// again.
void RQ7UploadQueue::nudge()
{
    if (m_processing)
        wakeChangeWaiters();
    else
        startPass(false);
}

// A set value also marks that an import is running: importFiles and cancelImport both test it.
void RQ7UploadQueue::setImportProgress(std::optional<RQ7ImportProgress> progress)
{
    if (progress == m_importProgress)
        return;
    m_importProgress = std::move(progress);
    Q_EMIT importProgressChanged();
}

// Only asks: importFiles looks at the flag before each unit, so the unit being copied is still
// finished and a pair is not cut in half.
void RQ7UploadQueue::cancelImport()
{
    if (m_importProgress)
        m_importCancelRequested = true;
}

// Plans the whole drop, then copies and commits it unit by unit, so that finished units can be
// uploaded while later ones are still being copied. A second call during an import throws.
QCoro::Task<RQ7ImportResult> RQ7UploadQueue::importFiles(QStringList sources)
{
    if (m_importProgress)
        throw RQ7ImportError();
    const QString root = forUploadRoot();
    // A copy of the token, as the member disappears with the queue while this flow may still be
    // waiting for a background copy.
    const CancelToken life = m_lifeToken;
    // Under way from here: a second import is refused while this one plans,
    // and until the plan is in every file asked for counts.
    setImportProgress(RQ7ImportProgress{int(sources.size()), 0, std::nullopt});
    m_importCancelRequested = false;
    RQ7ImportResult result;
    QList<PlannedUnit> plan;
    try {
        co_await afterSweep(life);
        auto createFolder = [root] { FileSystem::createFolder(root); };
        co_await runInBackground(std::move(createFolder));
        life.throwIfCancelled();
        plan = planImport(sources, co_await nameSnapshot(life), result);
    } catch (const CancellationError &) {
        throw; // the queue is gone: touch nothing of it
    } catch (...) {
        setImportProgress(std::nullopt);
        throw;
    }
    // Counted from the plan, so files left out as skipped or not media no longer weigh on the
    // progress.
    int total = 0;
    for (const PlannedUnit &unit : plan)
        total += int(unit.files.size());
    RQ7ImportProgress progress{total, 0, std::nullopt};
    setImportProgress(progress);

    int position = 0;
    int filesThroughUnit = 0;
    for (const PlannedUnit &unit : plan) {
        ++position;
        // Units already committed stay; the result says that the import was cut short.
        if (m_importCancelRequested) {
            result.cancelled = true;
            log(QStringLiteral("RQ7 import cancelled after ") + QString::number(progress.completed)
                + QStringLiteral(" of ") + QString::number(total));
            break;
        }
        // The count of files up to the end of this unit. When a copy fails, completed jumps to it:
        // with two units of 2 files, a failure in the second unit sets 4, so the bar still reaches
        // the total.
        filesThroughUnit += int(unit.files.size());
        QStringList temporaries;
        bool copied = true;
        for (const PlannedFile &file : unit.files) {
            progress.current = RQ7Naming::lastPathComponent(file.src);
            setImportProgress(progress);
            // The copy is made in the target folder itself, so that the last step is a plain
            // rename and the final name appears only with complete content.
            const QString temporary = root + QLatin1Char('/') + file.name + kPartSuffix;
            const QString source = file.src;
            auto copy = [source, temporary] {
                removeQuietly(temporary); // a stale temporary of an earlier run
                return copyFileExclusive(source, temporary);
            };
            const int error = co_await runInBackground(std::move(copy));
            // If the queue has gone, the temporary stays behind, and the sweep at the next start
            // removes it.
            life.throwIfCancelled();
            if (error == 0) {
                temporaries << temporary;
                ++progress.completed;
                setImportProgress(progress);
                continue;
            }
            // One failed file ends its unit, because a movie without its thumbnail could not be
            // sent; the parts copied before it are removed.
            for (const QString &path : std::as_const(temporaries))
                removeQuietly(path);
            const QString reason = errorText(error);
            result.failed << RQ7ImportResult::Failure{RQ7Naming::lastPathComponent(file.src), reason};
            log(QStringLiteral("RQ7 import FAILED ") + RQ7Naming::lastPathComponent(file.src) + QStringLiteral(": ")
                + reason);
            progress.completed = filesThroughUnit;
            setImportProgress(progress);
            copied = false;
            break;
        }
        if (copied) {
            std::optional<ImportNameSnapshot> atCommit;
            // Taken as late as possible: commitUnit runs right after the snapshot is in, with no
            // wait between them.
            if (needsSnapshotAtCommit(unit))
                atCommit = co_await nameSnapshot(life);
            commitUnit(unit, temporaries, std::move(atCommit), result);
        }
        // During a long import this lets uploads begin after each 25 units instead of only at the
        // end.
        if (position % 25 == 0)
            nudge();
    }
    if (!result.imported.isEmpty())
        nudge();
    // Clearing the progress is also what allows the next import to start.
    setImportProgress(std::nullopt);
    m_importCancelRequested = false;
    co_return result;
}

} // namespace quil
