/*
 * Carries out the file actions around the upload queue: adding dropped files, moving finished
 * uploads to the Trash and uploading them again. The longer actions are coroutines that turn away
 * conflicting requests, do their disk work in the background and then report by message and log.
 * Both ways of adding files pass through runImport(), which logs the result or the failure. After
 * a background wait they test a copy of the life token before touching members, because the object
 * may be gone by then.
 */
#include "QuilRQ7Upload/RQ7FileOperations.h"

#include "QuilRQ7Upload/RQ7Naming.h"
#include "QuilRQ7Upload/RQ7ThumbnailSibling.h"
#include "QuilRQ7Upload/RQ7UploadQueue.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

namespace quil {

namespace {

const QString kSeparator = QStringLiteral(" \u00b7 ");

QString grouped(qint64 number)
{
    return QLocale().toString(number);
}

// Prefers the fuller description that a PlatformError carries over the plain what() text.
QString describe(const std::exception &error)
{
    if (const auto *platform = dynamic_cast<const PlatformError *>(&error))
        return platform->description();
    return QString::fromUtf8(error.what());
}

// Makes the path absolute and cleans it first, so that "a/../b.jpg" and "b.jpg" give the same key
// and one file isn't listed twice.
QString pathKey(const QString &path)
{
    return FileSystem::nameKey(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Every regular file below `folder`, without entering hidden folders or
// following links to folders; links to files are not regular files either.
void collectFiles(const QString &folder, QStringList &files)
{
    // Both limits come from flags left out here: QDir::Hidden and QDirIterator::FollowSymlinks.
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink() && info.isFile())
            files << info.absoluteFilePath();
    }
}

} // namespace

RQ7FileOperations::RQ7FileOperations(RQ7UploadQueue &queue, Log log, std::function<void()> reloadDoneList,
                                     Clock &clock, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_log(std::move(log))
    , m_reloadDoneList(std::move(reloadDoneList))
    , m_clock(clock)
    , m_removeDoneFile(&RQ7FileOperations::moveFileToTrash)
    , m_self(std::make_shared<RQ7FileOperations *>(this))
{
}

// Progress reports still waiting for the main thread share m_self and find null in it. Suspended
// coroutines hold copies of the token and stop at their next test of it.
RQ7FileOperations::~RQ7FileOperations()
{
    *m_self = nullptr;
    m_lifeToken.cancel();
}

// The function is called on a background thread, once for each file, and must report failure by
// throwing a std::exception. A removal already running keeps the function it started with.
void RQ7FileOperations::setRemoveDoneFile(RemoveFile removeFile)
{
    m_removeDoneFile = std::move(removeFile);
}

// Turns Qt's false into an exception, because the removal loop counts a file as removed whenever
// nothing is thrown.
void RQ7FileOperations::moveFileToTrash(const QString &path)
{
    QFile file(path);
    if (!file.moveToTrash())
        throw PlatformError(QStringLiteral("Trash"), file.error(), file.errorString());
}

void RQ7FileOperations::setImportMessage(std::optional<QString> message)
{
    if (m_importMessage == message)
        return;
    m_importMessage = std::move(message);
    Q_EMIT importMessageChanged();
}

// The progress value doubles as the mark of a running removal: as long as it is set,
// refuseWhileRemoving() turns other actions away.
void RQ7FileOperations::setRemoveProgress(std::optional<RemoveProgress> progress)
{
    if (m_removeProgress == progress)
        return;
    m_removeProgress = progress;
    Q_EMIT removeProgressChanged();
}

void RQ7FileOperations::log(RQ7UploadLogLevel level, const QString &line) const
{
    if (m_log)
        m_log(level, line);
}

QString RQ7FileOperations::doneFolder() const
{
    return m_queue.config().doneFolder.toLocalFile();
}

// Returns true after leaving a message for the user; the caller must then stop without changing
// anything.
bool RQ7FileOperations::refuseWhileImporting()
{
    if (!m_queue.importProgress())
        return false;
    setImportMessage(QStringLiteral("Still adding files \u2014 wait or cancel."));
    return true;
}

bool RQ7FileOperations::refuseWhileRemoving()
{
    if (!m_removeProgress)
        return false;
    setImportMessage(QStringLiteral("Still removing files \u2014 wait for it to finish."));
    return true;
}

// Replaces each folder by the files below it and makes all paths absolute. Paths that don't exist
// are left out without a message. A link to a file is kept when it was dropped itself, but not
// when it is found inside a folder.
QStringList RQ7FileOperations::expandDroppedItems(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isSymLink() && info.isDir())
            continue; // a link to a folder is never followed
        if (info.isDir())
            collectFiles(info.absoluteFilePath(), files);
        else if (info.exists())
            files << info.absoluteFilePath();
    }
    return files;
}

// Completes movie and thumbnail pairs from the same folder, so that dropping one half brings the
// other. A movie dropped alone gets its thumbnail appended after the dropped files; if both were
// dropped, nothing is added.
QStringList RQ7FileOperations::addPairPartners(const QStringList &files, const QStringList &movieExtensions)
{
    QStringList result = files;
    QSet<QString> noted;
    // All dropped files are noted before the search, since a partner may stand later in the list.
    for (const QString &file : files)
        noted.insert(pathKey(file));
    for (const QString &file : files) {
        const QFileInfo info(file);
        const std::optional<RQ7ItemKind> kind = RQ7Naming::kind(info.fileName(), movieExtensions);
        std::optional<QString> partner;
        if (kind == RQ7ItemKind::Movie)
            partner = RQ7ThumbnailSibling::find(info.absolutePath(), info.fileName());
        else if (kind == RQ7ItemKind::MovieThumbnail)
            partner = RQ7ThumbnailSibling::findMovie(info.absolutePath(), info.fileName());
        if (!partner)
            continue;
        const QString key = pathKey(*partner);
        if (noted.contains(key))
            continue;
        // Noted as well, so that a partner reached from two files is appended once.
        noted.insert(key);
        result << *partner;
    }
    return result;
}

// Lists those files of an entry that are still on disk, its own file first and then, for a movie,
// the thumbnail. A movie can thus give none, one or two paths, and uploadAgain() tells from the
// count whether the pair is complete.
QStringList RQ7FileOperations::doneEntryFiles(const DoneUploadEntry &entry, const QString &doneFolder)
{
    QStringList files;
    // A name refused here gives an empty list, so no path for removal or upload is built from it.
    if (!FileSystem::isSafeChildName(entry.fileName))
        return files;
    const QString own = FileSystem::childPath(doneFolder, entry.fileName);
    if (QFileInfo(own).isFile())
        files << own;
    if (entry.kind == RQ7ItemKind::Movie) {
        if (auto thumbnail = RQ7ThumbnailSibling::find(doneFolder, entry.fileName))
            files << *thumbnail;
    }
    return files;
}

// Leaves out every count that is zero except the first. Three files added, one of them renamed,
// with two already waiting, give "Added 3 · 1 renamed · 2 already waiting".
QString RQ7FileOperations::importSummary(const RQ7ImportResult &result)
{
    QStringList parts{QStringLiteral("Added ") + grouped(result.imported.size())};
    const auto add = [&](qsizetype count, const QString &what) {
        if (count != 0)
            parts << grouped(count) + what;
    };
    add(result.renamed.size(), QStringLiteral(" renamed"));
    add(result.replaced.size(), QStringLiteral(" replaced"));
    add(result.skipped.size(), QStringLiteral(" already waiting"));
    add(result.notMedia.size(), QStringLiteral(" skipped (not a photo or movie+thumbnail)"));
    add(result.skippedLoneHalf.size(), QStringLiteral(" skipped (half of a movie pair)"));
    add(result.failed.size(), QStringLiteral(" failed (see log)"));
    if (result.cancelled)
        parts << QStringLiteral("cancelled after ") + grouped(result.imported.size());
    return parts.join(kSeparator);
}

// Gives names and failure reasons where importSummary() gives counts. It also lists files that
// were uploading and were duplicated instead, which the summary doesn't mention.
QString RQ7FileOperations::importLogLine(const RQ7ImportResult &result)
{
    QStringList importedNames;
    for (const QString &path : result.imported)
        importedNames << RQ7Naming::lastPathComponent(path);
    QString line = QStringLiteral("Imported ") + QString::number(result.imported.size())
        + QStringLiteral(" file(s) into forUpload: ") + importedNames.join(QStringLiteral(", "));
    const auto add = [&](const QString &label, const QStringList &names) {
        if (!names.isEmpty())
            line += QStringLiteral("; ") + label + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    };
    add(QStringLiteral("skipped (already waiting)"), result.skipped);
    add(QStringLiteral("skipped (half of a movie pair, name taken)"), result.skippedLoneHalf);
    add(QStringLiteral("not a photo/movie"), result.notMedia);
    QStringList renames;
    for (const auto &rename : result.renamed)
        renames << rename.from + QStringLiteral(" \u2192 ") + rename.to;
    add(QStringLiteral("renamed"), renames);
    add(QStringLiteral("replaced"), result.replaced);
    add(QStringLiteral("uploading, duplicated instead"), result.busyFellBackToDuplicate);
    QStringList failures;
    for (const auto &failure : result.failed)
        failures << failure.name + QStringLiteral(" (") + failure.reason + QStringLiteral(")");
    add(QStringLiteral("failed"), failures);
    if (result.cancelled)
        line += QStringLiteral("; cancelled before the rest");
    return line;
}

QCoro::Task<RQ7ImportResult> RQ7FileOperations::runImport(QStringList files)
{
    // Copied before the wait, because m_lifeToken can't be read once the object is gone.
    const CancelToken life = m_lifeToken;
    RQ7ImportResult result;
    try {
        result = co_await m_queue.importFiles(std::move(files));
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &error) {
        // Must come before log(), which reads a member. If the object has gone, the caller gets a
        // cancellation in place of this error.
        life.throwIfCancelled();
        log(RQ7UploadLogLevel::Error, QStringLiteral("Import failed: ") + describe(error));
        throw;
    }
    life.throwIfCancelled();
    log(RQ7UploadLogLevel::Info, importLogLine(result));
    co_return result;
}

// Gives nullopt if no URL is a local file, if an import is already running, if the drop holds no
// files, or if the import throws. In all but the first case a message tells the user why;
// cancellation is passed on as an exception.
QCoro::Task<std::optional<RQ7ImportResult>> RQ7FileOperations::importFiles(QList<QUrl> urls)
{
    QStringList paths;
    for (const QUrl &url : std::as_const(urls)) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    if (paths.isEmpty())
        co_return std::nullopt;
    if (refuseWhileImporting())
        co_return std::nullopt;
    setImportMessage(std::nullopt);
    const QStringList movieExtensions = m_queue.config().movieExtensions;
    const CancelToken life = m_lifeToken;
    // Captures copies and not this, so the search on disk doesn't depend on the object staying
    // alive.
    auto gather = [paths, movieExtensions] { return addPairPartners(expandDroppedItems(paths), movieExtensions); };
    const QStringList files = co_await runInBackground(std::move(gather));
    life.throwIfCancelled();
    if (files.isEmpty()) {
        setImportMessage(QStringLiteral("Nothing to add \u2014 no files in what was dropped."));
        co_return std::nullopt;
    }
    try {
        // Files that failed one by one come back inside the result and are counted in the summary;
        // only an import that throws as a whole reaches the handler below.
        RQ7ImportResult result = co_await runImport(files);
        setImportMessage(importSummary(result));
        co_return result;
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &error) {
        setImportMessage(QStringLiteral("Could not add: ") + describe(error));
    }
    co_return std::nullopt;
}

// Only passes the request on; the message for the user comes from the action that is still
// awaiting the queue.
void RQ7FileOperations::cancelImport()
{
    log(RQ7UploadLogLevel::Info, QStringLiteral("Import cancel requested"));
    m_queue.cancelImport();
}

// Works through the entries one after the other in the background. A file that can't be removed is
// recorded and the rest still get their turn, so the closing message can name both moved and
// failed counts.
QCoro::Task<> RQ7FileOperations::moveToTrash(QList<DoneUploadEntry> entries)
{
    if (entries.isEmpty())
        co_return;
    if (refuseWhileImporting() || refuseWhileRemoving())
        co_return;
    const QString folder = doneFolder();
    const RemoveFile remove = m_removeDoneFile;
    const int total = int(entries.size());
    // Numbers the runs, so that a late progress report can be told from those of a newer run.
    const int run = ++m_removeRun;
    setRemoveProgress(RemoveProgress{0, total});
    setImportMessage(std::nullopt);
    const CancelToken life = m_lifeToken;

    Clock *clock = &m_clock;
    // Shared with the reports posted below, which may run after this object is destroyed; a plain
    // pointer would then dangle.
    std::shared_ptr<RQ7FileOperations *> self = m_self;
    auto work = [entries, folder, remove, total, run, clock, self] {
        Tally tally;
        std::optional<Clock::SteadyTime> lastReport;
        for (int i = 0; i < total; ++i) {
            const QStringList files = doneEntryFiles(entries.at(i), folder);
            int removed = 0;
            for (const QString &file : files) {
                try {
                    remove(file);
                    ++removed;
                } catch (const std::exception &error) {
                    tally.failures << QFileInfo(file).fileName() + QStringLiteral(": ") + describe(error);
                }
            }
            tally.files += removed;
            // An entry counts as moved only if it had files and all of them went. A movie whose
            // thumbnail fails adds 1 to the files, 0 to the rows and one failure.
            if (!files.isEmpty() && removed == files.size())
                ++tally.rows;
            const Clock::SteadyTime now = clock->steadyNow();
            // Reports the first entry, then one whenever more than kProgressSpacing has passed,
            // and always the last, so the main thread isn't flooded and the count still reaches
            // the total.
            if (!lastReport || now - *lastReport > kProgressSpacing || i == total - 1) {
                lastReport = now;
                const int completed = i + 1;
                runOnMain([self, run, completed, total] {
                    RQ7FileOperations *operations = *self;
                    // A report that arrives after its run ended changes nothing.
                    if (operations && operations->m_removeRun == run && operations->m_removeProgress)
                        operations->setRemoveProgress(RemoveProgress{completed, total});
                });
            }
        }
        return tally;
    };
    const Tally tally = co_await runInBackground(std::move(work));
    life.throwIfCancelled();

    for (const QString &failure : tally.failures) {
        log(RQ7UploadLogLevel::Error,
            QStringLiteral("Move to Trash: could not remove ") + failure + QStringLiteral(" from doneUpload"));
    }
    log(RQ7UploadLogLevel::Info, QStringLiteral("Move to Trash: ") + QString::number(tally.rows)
                                     + QStringLiteral(" doneUpload item(s), ") + QString::number(tally.files)
                                     + QStringLiteral(" file(s)"));
    QString message = QStringLiteral("Moved ") + grouped(tally.rows) + QStringLiteral(" to the Trash");
    if (!tally.failures.isEmpty())
        message += kSeparator + grouped(tally.failures.size()) + QStringLiteral(" failed (see log)");
    setImportMessage(message);
    // Ends the run: other actions are admitted again, and reports still on their way no longer
    // have an effect.
    setRemoveProgress(std::nullopt);
    // Counts up after every finished removal, even one with failures, so an observer sees a new
    // value each time.
    ++m_removalRefreshCount;
    Q_EMIT removalRefreshCountChanged();
    if (m_reloadDoneList)
        m_reloadDoneList();
}

// Sends finished files through a normal import and then deletes from the done folder those entries
// whose files all came through. The originals stay in place until then, so a failed import loses
// nothing.
QCoro::Task<> RQ7FileOperations::uploadAgain(QList<DoneUploadEntry> entries)
{
    QList<DoneUploadEntry> selected;
    for (const DoneUploadEntry &entry : std::as_const(entries)) {
        // A thumbnail travels with its movie, and a movie never goes without one.
        if (entry.kind == RQ7ItemKind::Photo || (entry.kind == RQ7ItemKind::Movie && entry.hasPartner))
            selected << entry;
    }
    if (selected.isEmpty())
        co_return;
    if (refuseWhileRemoving())
        co_return;
    const QString folder = doneFolder();
    const CancelToken life = m_lifeToken;

    struct Search {
        QList<std::pair<DoneUploadEntry, QStringList>> found;
        int missing = 0;
        bool ownFileThere = false; // the one selected entry's own file still lies in doneUpload
    };
    auto search = [selected, folder] {
        Search result;
        for (const DoneUploadEntry &entry : selected) {
            const QStringList files = doneEntryFiles(entry, folder);
            // A movie needs both halves. If only one of them is left, the entry counts as missing
            // and isn't imported.
            const qsizetype wanted = entry.kind == RQ7ItemKind::Movie ? 2 : 1;
            if (files.size() == wanted)
                result.found.append({entry, files});
            else
                ++result.missing;
        }
        // Serves the wording of the message alone: with one movie selected, it tells a lost
        // thumbnail from a lost movie.
        if (selected.size() == 1 && FileSystem::isSafeChildName(selected.first().fileName))
            result.ownFileThere = QFileInfo(FileSystem::childPath(folder, selected.first().fileName)).isFile();
        return result;
    };
    const Search found = co_await runInBackground(std::move(search));
    life.throwIfCancelled();

    if (found.found.isEmpty()) {
        if (selected.size() == 1) {
            const DoneUploadEntry &entry = selected.first();
            const bool thumbnailGone = entry.kind == RQ7ItemKind::Movie && found.ownFileThere;
            setImportMessage(QStringLiteral("Upload Again: ") + entry.fileName
                             + (thumbnailGone ? QStringLiteral("'s thumbnail is no longer in doneUpload.")
                                              : QStringLiteral(" is no longer in doneUpload.")));
        } else {
            setImportMessage(QStringLiteral("Upload Again: none of the ") + grouped(selected.size())
                             + QStringLiteral(" are still in doneUpload."));
        }
        // The entries shown no longer match the folder, so the list is read again even though
        // nothing was uploaded.
        if (m_reloadDoneList)
            m_reloadDoneList();
        co_return;
    }
    // Tested after the search and not at the start, so it also catches an import that began while
    // the search was running.
    if (refuseWhileImporting())
        co_return;

    QStringList files;
    QStringList names;
    for (const auto &[entry, entryFiles] : found.found) {
        files << entryFiles;
        for (const QString &file : entryFiles)
            names << QFileInfo(file).fileName();
    }
    // Names the files for up to 20 entries; from 21 on the line gives counts, which keeps it
    // short.
    if (found.found.size() > 20) {
        log(RQ7UploadLogLevel::Info, QStringLiteral("Upload Again: ") + grouped(found.found.size())
                                         + QStringLiteral(" item(s), ") + grouped(files.size())
                                         + QStringLiteral(" file(s)"));
    } else {
        log(RQ7UploadLogLevel::Info, QStringLiteral("Upload Again: ") + names.join(QStringLiteral(" + ")));
    }

    RQ7ImportResult result;
    try {
        result = co_await runImport(files);
    } catch (const CancellationError &) {
        throw;
    } catch (const std::exception &) {
        co_return; // logged by runImport; every file stays in doneUpload
    }

    QSet<QString> imported;
    for (const QString &path : std::as_const(result.imported))
        imported.insert(RQ7Naming::lastPathComponent(path));
    // A file came through if its own name was imported, or if it was renamed and the new name was.
    // If "a.jpg" was renamed to "b.jpg", it counts when "b.jpg" is among the imported names.
    const auto cameThrough = [&](const QString &name) {
        if (imported.contains(name))
            return true;
        for (const auto &rename : std::as_const(result.renamed)) {
            if (rename.from == name)
                return imported.contains(rename.to); // the first rename of a name counts
        }
        return false;
    };
    QStringList toDelete;
    int through = 0;
    for (const auto &[entry, entryFiles] : found.found) {
        // Decided for the entry as a whole: if a movie came through but its thumbnail did not,
        // both originals stay and the pair remains complete.
        const bool all = std::all_of(entryFiles.begin(), entryFiles.end(),
                                     [&](const QString &file) { return cameThrough(QFileInfo(file).fileName()); });
        if (all) {
            ++through;
            toDelete << entryFiles;
        }
    }
    auto deletion = [toDelete] {
        QStringList failures;
        for (const QString &path : toDelete) {
            QFile file(path);
            // Removes the file for good and not to the Trash, since it has already come through
            // the import. A failure is only logged; it doesn't change the message.
            if (!file.remove())
                failures << QFileInfo(path).fileName() + QStringLiteral(": ") + file.errorString();
        }
        return failures;
    };
    const QStringList failures = co_await runInBackground(std::move(deletion));
    life.throwIfCancelled();
    for (const QString &failure : failures) {
        log(RQ7UploadLogLevel::Error,
            QStringLiteral("Upload Again: could not remove ") + failure + QStringLiteral(" from doneUpload"));
    }

    QString message;
    // Compares with the entries found, not with those selected. With three selected, one missing
    // and two through, the text is "Uploading 2 again · 1 no longer in doneUpload".
    if (through == found.found.size()) {
        message = QStringLiteral("Uploading ")
            + (through == 1 ? found.found.first().first.fileName : grouped(through)) + QStringLiteral(" again");
    } else {
        // If some entry didn't come through in full, the import's own counts show what happened to
        // the files.
        message = importSummary(result);
    }
    if (found.missing > 0)
        message += kSeparator + grouped(found.missing) + QStringLiteral(" no longer in doneUpload");
    setImportMessage(message);
    if (m_reloadDoneList)
        m_reloadDoneList();
}

} // namespace quil
