/*
 * Finds the pieces the script pipeline needs, ffmpeg and lumeWard.sh, and words the warning when
 * one is absent. `scriptProblem` combines the two lookups into a value that holds what failed, and
 * the texts are made from that value alone, without touching the disk again. Nothing is cached:
 * each call looks at the settings and files anew, so a tool installed meanwhile is found by the
 * next call.
 */
#include "CameraStation/PipelineProvider.h"

#include "Shared/AppResources.h"

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>

#include <QFileInfo>

namespace quil {

namespace {

QString pipelineMode(const UserDefaults &defaults)
{
    return defaults.stringValue(QStringLiteral("prefPipelineMode"), QStringLiteral("auto"));
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // Directories usually carry execute bits too, so being executable is not enough.
    return info.isFile() && info.isExecutable();
}

} // namespace

// Needs at least one flag set, as `scriptProblem` ensures: with ffmpeg present, the script is
// taken to be the absent one.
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

QStringList PipelineProvider::ffmpegPaths()
{
    return {QStringLiteral("/opt/homebrew/bin/ffmpeg"), QStringLiteral("/usr/local/bin/ffmpeg"),
            QStringLiteral("/usr/bin/ffmpeg")};
}

std::optional<PipelineProvider::ScriptProblem> PipelineProvider::scriptProblem(const UserDefaults &defaults)
{
    // This mode reports no problem whatever is installed; any other value, "auto" included, goes
    // on to the checks.
    if (pipelineMode(defaults) == u"avfoundation")
        return std::nullopt;
    ScriptProblem problem;
    problem.ffmpegMissing = !ffmpegAvailable(defaults);
    problem.scriptMissing = !scriptURL();
    if (!problem.ffmpegMissing && !problem.scriptMissing)
        return std::nullopt;
    // The same list `ffmpegAvailable` went through, so the message names the places really looked
    // at.
    problem.ffmpegPathsChecked = ffmpegPaths();
    return problem;
}

std::optional<QString> PipelineProvider::scriptURL()
{
    // The operator's own copy wins, even without its executable bit: the
    // script engine runs it through bash.
    const auto own = StandardPaths::applicationSupport() + QStringLiteral("/QuilVideo/lumeWard.sh");
    if (QFileInfo::exists(own))
        return own;
    // The copy in the "Scripts" folder is preferred; the lookup without a folder is the last
    // resort, and its empty result means no script at all.
    if (auto packaged = AppResources::path(QStringLiteral("lumeWard"), QStringLiteral("sh"), QStringLiteral("Scripts")))
        return packaged;
    return AppResources::path(QStringLiteral("lumeWard"), QStringLiteral("sh"));
}

bool PipelineProvider::ffmpegAvailable(const UserDefaults &defaults)
{
    // The debug setting beats a real ffmpeg, so the warning can be seen on a machine that has one.
    if (defaults.boolValue(QStringLiteral("debugPretendFFmpegMissing"), false))
        return false;
    const auto paths = ffmpegPaths();
    // PATH is not consulted: an ffmpeg in any other folder counts as absent.
    return std::any_of(paths.cbegin(), paths.cend(), isExecutableFile);
}

std::optional<QString> PipelineProvider::chapterURL(const QString &name, const QString &folder)
{
    // The order decides: with both intro.mov and intro.mp4 in the folder, intro.mov is returned.
    for (const auto *extension : {"mov", "mp4"}) {
        const auto path = folder + u'/' + name + u'.' + QLatin1String(extension);
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

} // namespace quil
