/*
 * Copies a saved master and its thumbnail as a pair into an upload folder and answers whether a
 * problem came up. uploadCopy settles the sources and the destination first, then hands plain
 * values to copyPair, which does the blocking file work in the background and reports failure by
 * throwing. A missing thumbnail or destination ends the call before any copying, with `failed`
 * left false; an exception from the copy is turned into text and sets `failed`, which is what lets
 * the caller tell a skipped copy from one worth repeating.
 */
#include "Jobs/JobUploads.h"

#include "Uploads/UploadCopyDestination.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilVideoCore/AtomicPairCopier.h>
#include <QuilVideoCore/ExifPlistError.h>
#include <QuilVideoCore/UploadInfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quil {

namespace {

const QString kUploadInfoVersion = QStringLiteral("1.0.2");

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Where the pair goes: the root, or its daily subfolder.
struct UploadFolder {
    QString root;
    std::optional<QString> dailySubfolder;
    QString site;

    // Used for log lines only: root "/up" with subfolder "0312" gives "/up/0312". copyPair builds
    // the real folder through FileSystem::childPath instead.
    QString path() const { return dailySubfolder ? root + QLatin1Char('/') + *dailySubfolder : root; }
};

// Before means the whole pair was found in place and nothing was written. Both values end in a
// successful answer and differ only in the log line.
enum class Copied { Now, Before };

// Blocking: makes the daily subfolder (not its parents) and copies the pair.
// A job resumed after a stop may find its own pair there already, whole or
// with the movie alone: the copy is then done, or completed.
Copied copyPair(const UploadFolder &destination, const QString &master, const QString &thumbnail, bool resumed)
{
    QString folder = destination.root;
    if (destination.dailySubfolder) {
        // The subfolder's name comes from a ticket: it must stay one folder below the root.
        folder = FileSystem::childPath(destination.root, *destination.dailySubfolder);
        // mkdir makes a single level. When the root itself is missing, the second test skips the
        // creation and the copy below meets the missing folder.
        if (!QFileInfo(folder).isDir() && QFileInfo(destination.root).isDir() && !QDir().mkdir(folder))
            throw PlatformError(QStringLiteral("POSIX"), EIO, QStringLiteral("Could not create folder ") + folder);
    }
    UploadInfo info;
    info.version = kUploadInfoVersion;
    info.fuseAction = destination.site;
    // A fresh job never asks to overwrite. Replace is chosen only for a resumed job whose movie is
    // already there in full size.
    auto overwrite = AtomicPairCopier::Overwrite::Refuse;
    if (resumed) {
        const QString name = QFileInfo(master).fileName();
        const QFileInfo present(folder + QLatin1Char('/') + name);
        // Sameness is judged by name and byte count, not by content. A file of another size leaves
        // Refuse in force.
        if (present.isFile() && present.size() == QFileInfo(master).size()) {
            if (QFileInfo(folder + QLatin1Char('/') + name + QStringLiteral(".jpg")).isFile())
                return Copied::Before;
            overwrite = AtomicPairCopier::Overwrite::Replace;
        }
    }
    AtomicPairCopier::copy(master, thumbnail, folder, info, overwrite);
    return Copied::Now;
}

// Rethrowing gives the stored exception its type back. Handlers are tried in order, so the two
// types with a description() stand before the general one.
QString copyErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AtomicPairCopier::CopyError &e) {
        return e.description();
    } catch (const PlatformError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

JobUploads::JobUploads(Setup setup) : m_setup(std::move(setup))
{
}

QCoro::Task<JobUploads::UploadCopyAnswer> JobUploads::uploadCopy(QUrl master, RecordingJob job)
{
    if (!job.prepareForUpload)
        co_return UploadCopyAnswer{};
    Log &log = Log::shared();
    const QString masterPath = master.toLocalFile();
    const QString name = fileName(masterPath);
    // For "a.mov" this looks for "a.mov.jpg" beside it, in any letter case, so "a.mov.JPG" is
    // found too.
    const auto thumbnail = FileSystem::findIgnoringCase(QFileInfo(masterPath).absolutePath(), name + QStringLiteral(".jpg"));
    if (!thumbnail) {
        log.error("upload", QStringLiteral("Upload copy skipped [") + name + QStringLiteral("]: no thumbnail"));
        co_return UploadCopyAnswer{QStringLiteral("no thumbnail")};
    }

    UploadFolder destination;
    if (job.uploadTarget) {
        // cleanPath turns "/up//day/" into "/up/day", so a name can be joined on with a single
        // slash.
        destination.root = QDir::cleanPath(job.uploadTarget->rootPath);
        destination.dailySubfolder = job.uploadTarget->dailySubfolder;
        destination.site = job.uploadTarget->site;
        if (job.uploadTarget->quilSetName)
            log.info("upload", QStringLiteral("QUIL set \"") + *job.uploadTarget->quilSetName + QStringLiteral("\" site ") +
                                   destination.site);
    } else {
        // None could be fixed at record start: perhaps the folder is back now.
        const auto resolution = UploadCopyDestination::resolve(m_setup.defaults(), job.recordedAt);
        // The destination was looked up for the time the take was recorded, not for the moment of
        // this call.
        if (!resolution.isReady()) {
            log.error("upload", QStringLiteral("Upload copy skipped [") + name + QStringLiteral("]: ") + resolution.reason());
            co_return UploadCopyAnswer{resolution.reason()};
        }
        const auto &ready = resolution.destination();
        destination.root = ready.root;
        destination.dailySubfolder = ready.dailySubfolder;
        destination.site = ready.site;
        log.info("upload", QStringLiteral("Upload destination unavailable at record start (") +
                               job.uploadUnavailableReason.value_or(QStringLiteral("?")) + QStringLiteral("), now ") +
                               destination.path());
    }

    const QString thumbnailPath = *thumbnail;
    // A job that had recorded its master before this run may have copied it too.
    const bool resumed = job.savedMasterPath.has_value();
    // The captures are copies, so the background thread reads neither this object nor the job.
    auto copying = runInBackground(
        [destination, masterPath, thumbnailPath, resumed] { return copyPair(destination, masterPath, thumbnailPath, resumed); });
    Copied copied = Copied::Now;
    try {
        copied = co_await std::move(copying);
    } catch (...) {
        const QString text = copyErrorText(std::current_exception());
        log.error("upload", QStringLiteral("Upload copy failed [") + name + QStringLiteral("] → ") + destination.path() +
                                QStringLiteral(": ") + text);
        co_return UploadCopyAnswer{text, true};
    }
    // Reached for a new copy and for one found in place, but not after a failure. The function is
    // called untested, so Setup must supply it.
    m_setup.checkpoint("uploadCopied");
    if (copied == Copied::Before) {
        log.info("upload", QStringLiteral("Already copied for upload [") + name + QStringLiteral("] → ") + destination.path());
        co_return UploadCopyAnswer{};
    }
    log.info("upload", QStringLiteral("Copied for upload [") + name + QStringLiteral("] f=") + destination.site +
                           QStringLiteral(" → ") + destination.path());
    co_return UploadCopyAnswer{};
}

} // namespace quil
