/*
 * Decides whether a folder may be swept, answering with a reason to refuse or with nothing when it
 * may. The same rules run twice, first on the path as written and then on the path with symbolic
 * links resolved, and either pass can refuse. The comparisons are made on path text, so paths are
 * cleaned first.
 */
#include "Uploads/SweepGuard.h"

#include <QuilPlatform/StandardPaths.h>

#include <QDir>
#include <QFileInfo>

namespace quil {

namespace {

// Folders of the system and of other programs; nothing inside them is ours to sweep.
const QStringList kSystemFolders = {
    QStringLiteral("/bin"),  QStringLiteral("/boot"), QStringLiteral("/dev"),   QStringLiteral("/etc"),
    QStringLiteral("/lib"),  QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
    QStringLiteral("/opt"),  QStringLiteral("/proc"), QStringLiteral("/root"),  QStringLiteral("/run"),
    QStringLiteral("/sbin"), QStringLiteral("/snap"), QStringLiteral("/srv"),   QStringLiteral("/sys"),
    QStringLiteral("/usr"),  QStringLiteral("/var"),
};

// The added slash makes the match stop at a folder boundary: "/var/log" is inside "/var", but
// "/variant" is not. The root already ends in a slash, and a second one would match nothing.
bool isSameOrInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder == u"/" ? folder : folder + u'/');
}

// Expects `folder` already cleaned. The first rule that matches supplies the reason.
std::optional<QString> judge(const QString &folder, const QStringList &kept, const QStringList &workingFolders)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QStringLiteral("%1 is not an absolute folder path").arg(folder);
    if (folder == u"/")
        return QStringLiteral("/ is the whole disk");
    for (const auto &system : kSystemFolders) {
        if (isSameOrInside(folder, system))
            return QStringLiteral("%1 is a system folder").arg(folder);
    }
    // A folder right below "/" (/home, /tmp, /mnt, /media) is shared by everything on the machine.
    if (folder.count(u'/') == 1)
        return QStringLiteral("%1 is a top-level folder").arg(folder);
    const auto home = QDir::cleanPath(StandardPaths::home());
    // The arguments ask whether home lies within the folder, not the reverse: "/home" and the home
    // folder itself are refused, while a folder below home passes this rule.
    if (isSameOrInside(home, folder))
        return QStringLiteral("%1 is the home folder or holds it").arg(folder);
    // Refused only when a kept path is the folder or lies within it; sweeping a subfolder of a
    // kept folder is not refused here.
    for (const auto &keep : kept) {
        const auto cleaned = QDir::cleanPath(keep);
        if (!cleaned.isEmpty() && isSameOrInside(cleaned, folder))
            return QStringLiteral("%1 holds %2").arg(folder, cleaned);
    }
    for (const auto &other : workingFolders) {
        const auto cleaned = QDir::cleanPath(other);
        // An empty entry must be skipped: with it, isSameOrInside(folder, cleaned) would compare
        // against "/" and refuse every absolute folder.
        if (cleaned.isEmpty())
            continue;
        if (cleaned == folder)
            return QStringLiteral("%1 is also the working folder %2").arg(folder, other);
        if (isSameOrInside(folder, cleaned))
            return QStringLiteral("%1 lies inside the working folder %2").arg(folder, cleaned);
        if (isSameOrInside(cleaned, folder))
            return QStringLiteral("%1 holds the working folder %2").arg(folder, cleaned);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> SweepGuard::refusal(const QString &folder, const QStringList &kept, const QStringList &workingFolders)
{
    // Removes "..", doubled and trailing slashes, so "/data/takes/../" is judged as "/data".
    const auto cleaned = QDir::cleanPath(folder);
    if (auto reason = judge(cleaned, kept, workingFolders))
        return reason;
    // A symbolic link may point anywhere, and so may the folders to spare: judge
    // where they all lead as well.
    const auto withResolved = [](const QStringList &folders) {
        // The written paths stay in the list beside their resolved forms, so a path that cannot be
        // resolved still counts.
        QStringList out = folders;
        for (const auto &path : folders) {
            const auto real = QFileInfo(path).canonicalFilePath();
            if (!real.isEmpty())
                out << real;
        }
        return out;
    };
    const auto resolved = QFileInfo(cleaned).canonicalFilePath();
    // A folder that does not exist has no canonical path and is judged as written again. A link
    // "/data/out" leading to "/usr/share" passes the first round and is refused here as a system
    // folder.
    if (auto reason = judge(resolved.isEmpty() ? cleaned : resolved, withResolved(kept), withResolved(workingFolders)))
        return reason;
    return std::nullopt;
}

} // namespace quil
