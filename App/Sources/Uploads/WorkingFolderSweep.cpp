/*
 * Lists the regular files below a folder in one walk, judges their age by local working day,
 * deletes the expired ones and then the folders left empty. sweep() carries a single listing from
 * the walk through expiredItems() to unlink, so tickets and takes are matched on the same
 * snapshot, and the folders go last because the deletions may have emptied them. sweepLeftovers()
 * is a separate path: it leaves the deleting to FileSystem and finds its counts by looking at the
 * disk before and after. The functions share no state beyond a compiled pattern.
 */
#include "Uploads/WorkingFolderSweep.h"

#include "Common/QuilPrintToFileSets.h"
#include "Uploads/SweepGuard.h"

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <fts.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

const QString kTicketSuffix = QStringLiteral(".ticket");

// The take a job ticket names: "<take>.ticket", or a ticket the queue could not
// use and kept aside, "<take>.ticket.damaged" or "<take>.ticket.damaged-<n>".
// Empty for any other file.
QString ticketTake(const QString &path)
{
    // Matched against the whole path, so the capture is a full path that compares directly with a
    // listed item: "/w/a.mov.ticket.damaged-2" gives "/w/a.mov".
    static const QRegularExpression pattern(QStringLiteral("^(.+)\\.ticket(?:\\.damaged(?:-\\d+)?)?$"));
    const auto match = pattern.match(path);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Walks `folder` without following a symbolic link below it (the folder itself
// may be one) and calls `visit` for every entry but the folder.
template<typename Visit>
void walk(const QString &folder, Visit visit)
{
    auto encoded = QFile::encodeName(QDir::cleanPath(folder));
    char *roots[] = {encoded.data(), nullptr};
    // FTS_PHYSICAL reports links as links and FTS_COMFOLLOW follows one only at the root.
    // FTS_NOCHDIR keeps fts from changing the working directory, which all threads of the process
    // share.
    FTS *tree = ::fts_open(roots, FTS_PHYSICAL | FTS_COMFOLLOW | FTS_NOCHDIR, nullptr);
    if (!tree)
        return;
    while (FTSENT *entry = ::fts_read(tree)) {
        // Level 0 is the folder itself. The entry belongs to the stream and later reads may
        // overwrite it, so `visit` must copy what it wants to keep.
        if (entry->fts_level > 0)
            visit(*entry);
    }
    ::fts_close(tree);
}

QString entryPath(const FTSENT &entry)
{
    return QDir::cleanPath(QFile::decodeName(entry.fts_path));
}

} // namespace

QList<WorkingFolderSweep::Item> WorkingFolderSweep::listItems(const QString &folder)
{
    QList<Item> items;
    walk(folder, [&](const FTSENT &entry) {
        // FTS_F is a regular file; links, folders and entries whose status
        // could not be read (FTS_NS) are left out.
        if (entry.fts_info != FTS_F)
            return;
        const struct stat &status = *entry.fts_statp;
        // Seconds and nanoseconds are joined into whole milliseconds: 12 s and 345678901 ns give
        // 12345.
        const auto modified = QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
        items.append(Item{entryPath(entry), modified.isValid() ? modified : QDateTime(QDate(9999, 12, 31), QTime(0, 0)),
                          qint64(status.st_size)});
    });
    return items;
}

QDateTime WorkingFolderSweep::workingDayStart(const QDateTime &instant, int cutoffMinutes, int days)
{
    // With a cut-off of 120 minutes, 01:30 on 10 March becomes 23:30 on 9 March and so counts as
    // the 9th; 02:00 still counts as the 10th.
    const QDate day = instant.toLocalTime().addSecs(-qint64(cutoffMinutes) * 60).date();
    const QDate moved = day.addDays(-qint64(days));
    // A date that cannot be represented falls back to the unmoved day. startOfDay() also copes
    // with days on which a clock change skips midnight.
    return (moved.isValid() ? moved : day).startOfDay();
}

QList<WorkingFolderSweep::Item> WorkingFolderSweep::expiredItems(const QList<Item> &items, const QSet<QString> &protectedPaths,
                                                                 const QDateTime &now, int daysToKeep, int cutoffMinutes)
{
    // Keeping 1 day on Wednesday at 10:00 puts the threshold at Tuesday 00:00: a file of Tuesday
    // 01:30 belongs to Monday and expires, one of Tuesday 02:00 stays. A negative count is raised
    // to 0, as it would otherwise move the threshold past today and expire today's files.
    const QDateTime threshold = workingDayStart(now, cutoffMinutes, std::max(daysToKeep, 0));
    QSet<QString> keep;
    for (const auto &path : protectedPaths)
        keep.insert(QDir::cleanPath(path));
    // All tickets are gathered before any item is judged, because a take may be listed ahead of
    // its ticket.
    for (const auto &item : items) {
        const auto path = QDir::cleanPath(item.path);
        if (const QString take = ticketTake(path); !take.isEmpty()) {
            keep.insert(path);
            keep.insert(take);
        }
    }
    QList<Item> expired;
    for (const auto &item : items) {
        if (keep.contains(QDir::cleanPath(item.path)))
            continue;
        if (workingDayStart(item.modified, cutoffMinutes) < threshold)
            expired.append(item);
    }
    return expired;
}

WorkingFolderSweep::Outcome WorkingFolderSweep::sweep(const QString &folder, const QSet<QString> &protectedPaths,
                                                      const QDateTime &now, int daysToKeep, const Context &context)
{
    // Asked before the disk is walked, so a refused folder is not even listed.
    if (SweepGuard::refusal(folder, context.keptFolders, context.workingFolders))
        return {};
    // The closing slash keeps a sibling out: "/w/done2/x" does not start with "/w/done/".
    const auto prefix = QDir::cleanPath(folder) + u'/';
    const auto items = listItems(folder);
    const auto expired = expiredItems(items, protectedPaths, now, daysToKeep, context.cutoffMinutes);
    Outcome outcome;
    for (const auto &item : expired) {
        // An expired item skipped here is in no count: it is not deleted, not failed, and not kept
        // either, since `kept` leaves out every expired item.
        if (!item.path.startsWith(prefix) || QuilPrintToFileSets::isInsideAnyRoot(item.path, context.companionRoots))
            continue;
        if (::unlink(QFile::encodeName(item.path).constData()) == 0) {
            ++outcome.deleted;
            outcome.bytes += item.size;
        } else {
            ++outcome.failed;
        }
    }
    outcome.foldersRemoved = removeEmptySubfolders(folder, context.companionRoots);
    outcome.kept = int(items.size() - expired.size());
    return outcome;
}

WorkingFolderSweep::Outcome WorkingFolderSweep::sweepLeftovers(const QStringList &folders,
                                                                const std::function<bool(const QString &)> &isLeftover,
                                                                const QDateTime &untouchedSince)
{
    Outcome outcome;
    for (const QString &folder : folders) {
        QList<Item> leftovers;
        const QByteArray base = QFile::encodeName(QDir::cleanPath(folder));
        // QDir::Files also lets through links that point to files, so the lstat below looks at the
        // entry itself and takes only regular files.
        const QStringList names =
            QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QString &name : names) {
            struct stat status {};
            const QByteArray path = base + '/' + QFile::encodeName(name);
            if (isLeftover(name) && ::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode))
                leftovers.append(Item{QFile::decodeName(path), QDateTime(), qint64(status.st_size)});
        }
        if (leftovers.isEmpty())
            continue;
        Clock &clock = Clock::system();
        // The age that puts the cut-off at `untouchedSince`: negative when that lies ahead of the system's time.
        const std::chrono::seconds lifetime(untouchedSince.secsTo(clock.now()));
        // With `untouchedSince` ten minutes ago the lifetime is 600 seconds, and the clock handed
        // over is the one it was measured with.
        FileSystem::removeStaleTemporaries(folder, isLeftover, clock, lifetime);
        // Each name is looked up again: one that is gone counts as deleted with the size noted
        // before, one still there as kept. `failed` stays 0 on this path.
        for (const Item &item : leftovers) {
            struct stat status {};
            if (::lstat(QFile::encodeName(item.path).constData(), &status) == 0) {
                ++outcome.kept;
            } else {
                ++outcome.deleted;
                outcome.bytes += item.size;
            }
        }
    }
    return outcome;
}

int WorkingFolderSweep::removeEmptySubfolders(const QString &folder, const QStringList &companionRoots)
{
    const auto prefix = QDir::cleanPath(folder) + u'/';
    QStringList folders;
    walk(folder, [&](const FTSENT &entry) {
        // Each folder is taken once, on the way in; a link to a folder is not one.
        if (entry.fts_info == FTS_D)
            folders.append(entryPath(entry));
    });
    // A subfolder's path is longer than its parent's, so "/w/a/b" is tried before "/w/a", which
    // may be empty only once "b" has gone. The folders are collected first so that the walk never
    // runs over a tree that is being changed.
    std::stable_sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    int removed = 0;
    for (const auto &path : folders) {
        if (!path.startsWith(prefix) || QuilPrintToFileSets::isInsideAnyRoot(path, companionRoots))
            continue;
        // rmdir removes only a folder with no entry at all, hidden ones included.
        if (::rmdir(QFile::encodeName(path).constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace quil
