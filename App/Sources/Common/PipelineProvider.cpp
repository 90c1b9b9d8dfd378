/*
 * Chooses the encoder for recordings, explains why the script cannot be used, and finds chapter
 * files. select() and scriptProblem() both read the mode setting and rest on scriptURL() and
 * ffmpegAvailable(), so the choice and the warning follow the same tests. Nothing found is cached:
 * each call looks at the settings and the disk again, and a script or ffmpeg installed meanwhile
 * counts at the next call. The only state kept is the set of chapter paths already logged.
 */
#include "Common/PipelineProvider.h"

#include "Common/AppPrefs.h"
#include "Common/AppResources.h"
#include "Common/CameraStationSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoPipelineKit/AVFoundationPipeline.h>
#include <QuilVideoPipelineKit/ScriptPipeline.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

QString pipelineMode(const UserDefaults &defaults)
{
    return CameraStationSettings::pipelineMode.read(defaults);
}

// bash runs the operator's script with this user's rights: a script that
// another user, or anyone through group or other write access, can change
// would run their commands as us.
std::optional<QString> untrustedScriptReason(const QString &path)
{
    // stat() follows symbolic links, so the owner and mode judged are those of the file the link
    // points to.
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // Root is accepted as owner because it can change any file of this user anyway.
    if (status.st_uid != ::geteuid() && status.st_uid != 0)
        return QStringLiteral("it is owned by user %1, not by this user or root").arg(status.st_uid);
    // Mode 0755 passes; 0775 is refused for its group write bit and 0757 for the one for others.
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("it is writable by group or others");
    return std::nullopt;
}

// Both tests are needed: a directory usually has its executable bit set too.
bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

// Assumes at least one flag is set, since the last line names the script without testing.
// scriptProblem() returns a problem only in that case.
QString PipelineProvider::ScriptProblem::missingText() const
{
    if (ffmpegMissing && scriptMissing)
        return QStringLiteral("ffmpeg and lumeWard.sh not found");
    if (ffmpegMissing)
        return QStringLiteral("ffmpeg not found");
    return QStringLiteral("lumeWard.sh not found");
}

QString PipelineProvider::ScriptProblem::alertTitle() const
{
    return QStringLiteral("WARNING! ") + missingText();
}

QString PipelineProvider::ScriptProblem::fallbackNotice() const
{
    return missingText() + QStringLiteral(" — using the built-in encoder");
}

// The list of paths comes from ffmpegPathsChecked, which scriptProblem() fills before it returns
// the problem. Paragraphs are separated by a blank line.
QString PipelineProvider::ScriptProblem::message() const
{
    QStringList paragraphs;
    if (ffmpegMissing) {
        paragraphs.append(QStringLiteral("ffmpeg expected at:\n") + ffmpegPathsChecked.join(u'\n'));
        paragraphs.append(QStringLiteral("Command tool missing or not installed yet? (sudo apt install ffmpeg)"));
    }
    if (scriptMissing)
        paragraphs.append(QStringLiteral("lumeWard.sh was not found in Application Support/QuilVideo or inside the app."));
    paragraphs.append(QStringLiteral("Until it's fixed, recordings use the built-in encoder."));
    return paragraphs.join(QStringLiteral("\n\n"));
}

// "avfoundation" forces the built-in encoder. Any other mode uses the script when both it and
// ffmpeg are found, and the built-in encoder otherwise; "script" differs only in the description
// it gives for that fallback.
PipelineProvider::Selection PipelineProvider::select(const UserDefaults &defaults)
{
    const auto mode = pipelineMode(defaults);
    // A lambda, so that the built-in pipeline is created only on the path that returns it.
    const auto builtIn = [](const QString &description) {
        const auto cache = AppPrefs::appSupportFolder() + QStringLiteral("/ChapterCacheForAVFoundation");
        return Selection{std::make_shared<AVFoundationPipeline>(QUrl::fromLocalFile(cache)), description};
    };
    if (mode == u"avfoundation")
        return builtIn(QStringLiteral("AVFoundation (forced)"));
    // Looked up after the forced case, because scriptURL() can log a refused script, which would
    // be noise when no script is wanted.
    const auto script = scriptURL();
    // ffmpeg is only looked for when there is a script to run it.
    const bool scriptWorks = script && ffmpegAvailable(defaults);
    if (mode == u"script" && !scriptWorks)
        return builtIn(QStringLiteral("AVFoundation (script requested but unavailable)"));
    if (scriptWorks) {
        // The folder tells the copies apart: the operator's own gives "script: lumeWard.sh
        // (QuilVideo)".
        const QFileInfo file(*script);
        return Selection{std::make_shared<ScriptPipeline>(QUrl::fromLocalFile(*script), extraSearchPath()),
                         QStringLiteral("script: %1 (%2)").arg(file.fileName(), file.dir().dirName())};
    }
    return builtIn(QStringLiteral("AVFoundation"));
}

// The same folders as in ffmpegPaths(), so an ffmpeg that counts as found lies in a folder handed
// to the script pipeline. Change both lists together.
QStringList PipelineProvider::extraSearchPath()
{
    return {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")};
}

QStringList PipelineProvider::ffmpegPaths()
{
    return {QStringLiteral("/opt/homebrew/bin/ffmpeg"), QStringLiteral("/usr/local/bin/ffmpeg"),
            QStringLiteral("/usr/bin/ffmpeg")};
}

std::optional<PipelineProvider::ScriptProblem> PipelineProvider::scriptProblem(const UserDefaults &defaults)
{
    if (pipelineMode(defaults) == u"avfoundation")
        return std::nullopt;
    ScriptProblem problem;
    // Unlike select(), this looks for ffmpeg even without a script, so that one message can name
    // both as missing.
    problem.ffmpegMissing = !ffmpegAvailable(defaults);
    problem.scriptMissing = !scriptURL();
    if (!problem.ffmpegMissing && !problem.scriptMissing)
        return std::nullopt;
    problem.ffmpegPathsChecked = ffmpegPaths();
    return problem;
}

std::optional<QString> PipelineProvider::scriptURL()
{
    // The operator's own copy wins, even without its executable bit: the
    // script engine runs it through bash.
    const auto own = StandardPaths::applicationSupport() + QStringLiteral("/QuilVideo/lumeWard.sh");
    // A refused copy does not end the search: it is logged, and the packaged script is tried next.
    if (QFileInfo::exists(own)) {
        const auto refusal = untrustedScriptReason(own);
        if (!refusal)
            return own;
        Log::shared().error("pipeline", QStringLiteral("Not running %1: %2 — using the packaged lumeWard.sh").arg(own, *refusal));
    }
    // The Scripts subfolder is tried before the top level of the resources; if neither has the
    // file, the result is empty and counts as a missing script.
    if (auto packaged = AppResources::path(QStringLiteral("lumeWard"), QStringLiteral("sh"), QStringLiteral("Scripts")))
        return packaged;
    return AppResources::path(QStringLiteral("lumeWard"), QStringLiteral("sh"));
}

bool PipelineProvider::ffmpegAvailable(const UserDefaults &defaults)
{
    // This setting makes an installed ffmpeg count as missing for both select() and
    // scriptProblem(), which brings up the fallback and its warning.
    if (defaults.boolValue(QStringLiteral("debugPretendFFmpegMissing"), false))
        return false;
    const auto paths = ffmpegPaths();
    return std::any_of(paths.cbegin(), paths.cend(), isExecutableFile);
}

namespace {

// A chapter saved under the name an older caption gave is logged once a process:
// a lookup runs for every take.
void noteChapterByOtherName(const QString &name, const QString &folder)
{
    QString other;
    QString role;
    // Only the lead-in and lead-out have another name to look for; a lookup of any other chapter
    // returns without touching the disk.
    if (name == QLatin1String(PipelineProvider::kLeadInName)) {
        other = QStringLiteral("intro");
        role = QStringLiteral("lead-in");
    } else if (name == QLatin1String(PipelineProvider::kLeadOutName)) {
        other = QStringLiteral("outro");
        role = QStringLiteral("lead-out");
    } else {
        return;
    }
    // Shared by all callers in the process, hence the mutex. The key is the full path, so the same
    // name in another folder, or with the other extension, is logged separately.
    static QMutex mutex;
    static QSet<QString> noted;
    for (const auto *extension : {"mov", "mp4"}) {
        const QString path = folder + u'/' + other + u'.' + QLatin1String(extension);
        if (!QFileInfo(path).isFile())
            continue;
        {
            // Held only for the check and the insert, which must be one step so that two threads
            // cannot both log the path. It is released before logging.
            const QMutexLocker lock(&mutex);
            if (noted.contains(path))
                continue;
            noted.insert(path);
        }
        Log::shared().error("pipeline", QStringLiteral("[%1] is not used as the %2: the %2 is %3.mov or %3.mp4 in %4")
                                            .arg(path, role, name, folder));
    }
}

} // namespace

// The other name is only logged, never returned, and this happens even when the proper file
// exists.
std::optional<QString> PipelineProvider::chapterURL(const QString &name, const QString &folder)
{
    noteChapterByOtherName(name, folder);
    // The order decides: with both name.mov and name.mp4 present, the mov is returned. A directory
    // of that name does not count.
    for (const auto *extension : {"mov", "mp4"}) {
        const auto path = folder + u'/' + name + u'.' + QLatin1String(extension);
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

} // namespace quil
