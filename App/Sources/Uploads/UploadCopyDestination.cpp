/*
 * Turns the stored upload-copy setting into one destination folder, or into a sentence telling the
 * operator why there is none. resolve() picks a branch from the setting, and that branch's lookup
 * yields either a candidate or a reason; a candidate's path is then expanded, cleaned and required
 * to be an existing, writable directory. A web-upload destination carries only the name of its day
 * folder: folderURL() makes that folder when asked, so it can still throw after resolve()
 * succeeded. Nothing is cached, so a changed setting or disk shows at the next call.
 */
#include "Uploads/UploadCopyDestination.h"

#include "Common/QuilPrintToFileSets.h"
#include "Common/AppPrefs.h"
#include "Uploads/UploadsController.h"
#include "Common/CameraStationSettings.h"
#include "Common/UploadSettings.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/NamingError.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

const QString kSourceKey = CameraStationSettings::copyToUploadFolderSource.key();
const QString kSetNameKey = QStringLiteral("prefCopyToUploadFolderQuilSetName");
const QString kForUploadKey = QString::fromLatin1(UploadSettings::kForUploadFolderKey);
const QString kDefaultSite = QStringLiteral("rq7");

enum class Branch { printToFileSet, webUpload, duplicateFolder, forUpload };

// Texts with no branch of their own, among them the empty text and "directUpload", end in
// forUpload. The strings compared here must stay equal to those rawValue(UploadCopySource)
// returns, or a picked source would silently fall through to it.
Branch branchOf(const QString &source)
{
    if (source == u"quilPrintToFileSet")
        return Branch::printToFileSet;
    if (source == u"webUploadFolder" || source == u"httpUploaderFolder")
        return Branch::webUpload;
    if (source == u"quilMorvanexDuplicateFolder")
        return Branch::duplicateFolder;
    return Branch::forUpload;
}

// A value of another type counts as not stored instead of being converted: a number 5 gives
// nothing, not "5". A stored empty text is returned as it is, so a caller's value_or replaces only
// a missing value.
std::optional<QString> storedText(const UserDefaults &defaults, const QString &key)
{
    const auto value = defaults.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// mid(1) drops just the tilde, so "~/Movies" becomes the home folder plus "/Movies". A form such
// as "~other/Movies" passes unchanged.
QString expandingTilde(const QString &path)
{
    if (path == u"~" || path.startsWith(u"~/"))
        return StandardPaths::home() + path.mid(1);
    return path;
}

bool accessAllowsWriting(const QString &folder)
{
    return ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

// What a lookup found before the common checks in resolve(): rootPath may still start with a tilde
// and need not exist.
struct Candidate {
    explicit Candidate(QString root) : rootPath(std::move(root)) {}

    QString rootPath;
    std::optional<QString> dailySubfolder;
    QString site = kDefaultSite;
    std::optional<QuilPrintToFileSets::PrintToFileSet> quilSet;
};

using Lookup = std::variant<Candidate, QString>;

// Tells an unset name from a name that no enabled set answers to, so the operator reads which of
// the two applies. A set without an upload site of its own gets the default site.
Lookup printToFileSetCandidate(const UserDefaults &defaults)
{
    const auto name = storedText(defaults, kSetNameKey).value_or(QString());
    if (name.isEmpty())
        return QStringLiteral("No QUIL print-to-file set chosen");
    const auto set = QuilPrintToFileSets::setNamed(name, QuilPrintToFileSets::CompanionDomains::fromSettings(defaults));
    if (!set)
        return QStringLiteral("QUIL print-to-file set ") + quoted(name) + QStringLiteral(" is missing or disabled in QUIL Processor");
    Candidate candidate(set->path);
    candidate.site = set->uploadSite().value_or(kDefaultSite);
    candidate.quilSet = *set;
    return candidate;
}

Lookup duplicateFolderCandidate(const UserDefaults &defaults)
{
    const auto label = quoted(QStringLiteral("Duplicate incoming images to …"));
    const auto folder = QuilPrintToFileSets::companionFolderPath(QStringLiteral("prefSavedFolderBackupIncoming"),
                                                                 QuilPrintToFileSets::CompanionDomains::fromSettings(defaults));
    if (!folder)
        return QStringLiteral("QUIL-Morvanex's ") + label + QStringLiteral(" folder is not set");
    if (!folder->enabled)
        return QStringLiteral("QUIL-Morvanex's ") + label + QStringLiteral(" is turned off (") + folder->path + u')';
    return Candidate(folder->path);
}

Lookup forUploadCandidate(const UserDefaults &defaults)
{
    if (auto stored = storedText(defaults, kForUploadKey))
        return Candidate(*stored);
    // A fresh station gets its default folder; a stored one is never made here.
    const auto path = UploadsController::defaultFolderPath(kForUploadKey);
    try {
        FileSystem::createFolder(expandingTilde(path));
    } catch (const PlatformError &) {
        // The folder check below reports it.
    }
    return Candidate(path);
}

// Files a take under its working day by subtracting the cutoff before the date is formatted. With
// a cutoff of 240 minutes, a take at 02:30 on 5 May counts as 22:30 on 4 May and goes to the
// folder of 4 May, while one at 04:00 goes to that of 5 May.
Lookup webUploadCandidate(const UserDefaults &defaults, const QDateTime &takeDate)
{
    const auto key = QLatin1String(AppPrefs::kForWebUploadFolderKey);
    Candidate candidate(storedText(defaults, key).value_or(AppPrefs::defaultFolderPath(key)));
    const int cutoffMinutes = AppPrefs::workingDayCutoffMinutes(defaults);
    try {
        candidate.dailySubfolder =
            QuilVideoNaming::dayFolderName(takeDate.addSecs(-qint64(cutoffMinutes) * 60), AppPrefs::dailyDateFormat(defaults), 0);
    } catch (const NamingError &) {
        // dailyDateFormat only answers patterns the formatter reads.
        candidate.dailySubfolder = QuilVideoNaming::dayFolderName(takeDate.addSecs(-qint64(cutoffMinutes) * 60),
                                                                  QuilVideoNaming::defaultDayFolderFormat, 0);
    }
    return candidate;
}

} // namespace

UploadCopyDestination::Resolution UploadCopyDestination::Resolution::ready(Destination destination)
{
    Resolution resolution;
    resolution.m_destination = std::move(destination);
    return resolution;
}

UploadCopyDestination::Resolution UploadCopyDestination::Resolution::unavailable(QString reason)
{
    Resolution resolution;
    resolution.m_reason = std::move(reason);
    return resolution;
}

UploadCopyDestination::Resolution UploadCopyDestination::resolve(const UserDefaults &defaults, const QDateTime &takeDate)
{
    return resolve(defaults, takeDate, accessAllowsWriting);
}

UploadCopyDestination::Resolution UploadCopyDestination::resolve(const UserDefaults &defaults, const QDateTime &takeDate,
                                                                 const WritableCheck &isWritable)
{
    Lookup lookup = QString();
    switch (branchOf(storedText(defaults, kSourceKey).value_or(QString()))) {
    case Branch::printToFileSet:
        lookup = printToFileSetCandidate(defaults);
        break;
    case Branch::duplicateFolder:
        lookup = duplicateFolderCandidate(defaults);
        break;
    case Branch::webUpload:
        lookup = webUploadCandidate(defaults, takeDate);
        break;
    case Branch::forUpload:
        lookup = forUploadCandidate(defaults);
        break;
    }
    if (const auto *reason = std::get_if<QString>(&lookup))
        return Resolution::unavailable(*reason);

    auto candidate = std::get<Candidate>(std::move(lookup));
    const auto root = QDir::cleanPath(expandingTilde(candidate.rootPath));
    // Existence is tested first, so a missing folder is reported as not found and not as
    // unwritable.
    if (!QFileInfo(root).isDir())
        return Resolution::unavailable(QStringLiteral("Folder not found: ") + root);
    if (!isWritable(root))
        return Resolution::unavailable(QStringLiteral("Folder not writable: ") + root);
    return Resolution::ready(
        Destination{root, std::move(candidate.dailySubfolder), std::move(candidate.site), std::move(candidate.quilSet)});
}

QString UploadCopyDestination::Destination::folderURL() const
{
    if (!dailySubfolder)
        return root;
    // The name comes from a date pattern the operator typed: it stays one folder inside root.
    const auto folder = FileSystem::childPath(root, *dailySubfolder);
    if (QFileInfo(folder).isDir())
        return folder;
    // mkdir makes a single level, so a root that vanished since resolve() fails here and is not
    // recreated. The process's umask narrows the mode 0777.
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) == 0)
        return folder;
    // Saved at once, because later calls may change errno. EEXIST alone is not enough: mkdir also
    // gives it when a plain file has the name, and that case goes on to throw.
    const int error = errno;
    // Made by another writer meanwhile: just as good.
    if (error == EEXIST && QFileInfo(folder).isDir())
        return folder;
    throw PlatformError::fromErrno(error, QStringLiteral("create folder ") + folder);
}

} // namespace quil
