/*
 * Turns a request into a finished movie by running a bash script as a background child process.
 * The entry point copies the request, the script's location and the time limit into a coroutine,
 * which checks that the input and the script exist, builds the search path and the option list,
 * then waits for bash to exit. A time-out or a non-zero status becomes an error carrying the end
 * of the script's standard error, and even status 0 counts only if the output file is on disk. The
 * time limit is read when a run is started, so changing it later leaves that run alone.
 */
#include "QuilVideoPipelineKit/ScriptPipeline.h"

#include "QuilVideoPipelineKit/OutputTail.h"
#include "QuilVideoPipelineKit/PipelineError.h"

#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/Process.h>

#include <QDir>
#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace quil {

namespace {

const QString kBash = QStringLiteral("/bin/bash");
const QString kDefaultPath = QStringLiteral("/usr/bin:/bin");
const QString kSystemFolder = QStringLiteral("/usr/bin");

// printf's "%g": six significant digits, no trailing zeros, "." whatever the locale.
QString formatGeneral(double value)
{
    // 2.5 gives "2.5", 0 gives "0" and 1234567 gives "1.23457e+06", so 64 bytes are ample and the
    // error code needs no check.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// printf's "%04.2f": two decimals, zero-padded to four characters, "." whatever the locale.
QString formatTwoDecimals(double value)
{
    // The largest double has 309 digits before the point, so 400 bytes hold it with sign, point
    // and decimals. 0.4 becomes "0.40".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (text.size() < 4) {
        // printf pads "inf" and "nan" with blanks; numbers with zeros after the sign.
        if (!std::isfinite(value))
            return text.rightJustified(4, QLatin1Char(' '));
        const qsizetype signLength = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        text.insert(signLength, QString(4 - text.size(), QLatin1Char('0')));
    }
    return text;
}

// Truncated toward zero; 0 for what is no number, the nearest bound beyond the range.
qint64 wholePixels(double value)
{
    if (std::isnan(value))
        return 0;
    // 9.2e18 lies just under the qint64 limit of about 9.223e18. Converting a double outside the
    // range is undefined, so such values never reach the cast below.
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

// Requires an absolute path to an existing folder that belongs to user 0 and that neither its
// group nor others may write to. A relative path would change meaning with the working folder.
bool isTrustedFolder(const QString &folder)
{
    if (!QDir::isAbsolutePath(folder))
        return false;
    const QFileInfo info(folder);
    return info.isDir() && info.ownerId() == 0
        && !(info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

// Earlier entries win a lookup: the accepted extra folders come first, then the inherited value
// unchanged. With "/opt/x" accepted and "/bin" inherited, the result is "/opt/x:/bin:/usr/bin".
QString searchPath(const QStringList &extraPATH, const std::optional<QString> &current)
{
    QStringList entries;
    for (const QString &folder : extraPATH) {
        if (isTrustedFolder(folder))
            entries.append(folder);
    }
    const QString rest = current.value_or(kDefaultPath);
    entries.append(rest);
    // ffmpeg comes from Debian's package: make sure its folder is searched.
    if (!rest.split(QLatin1Char(':')).contains(kSystemFolder))
        entries.append(kSystemFolder);
    return entries.join(QLatin1Char(':'));
}

// Everything but the clock is taken by value, because the coroutine outlives the call that starts
// it. The clock is only pointed to and must live until the run ends.
QCoro::Task<PipelineResult> runScript(PipelineRequest request, QUrl scriptURL, QStringList extraPATH,
                                      std::chrono::nanoseconds timeout, Clock *clock, CancelToken token)
{
    if (!QFileInfo::exists(request.inputURL.toLocalFile()))
        throw PipelineError::inputNotFound(request.inputURL);
    const QString scriptPath = scriptURL.toLocalFile();
    if (!QFileInfo::exists(scriptPath))
        throw PipelineError::scriptNotFound(scriptURL);

    auto environment = Process::systemEnvironment();
    // An empty PATH would put the working folder on the search path; it counts as none.
    const QString path = environment.value(QStringLiteral("PATH"));
    const auto current = path.isEmpty() ? std::nullopt : std::optional<QString>(path);
    environment.insert(QStringLiteral("PATH"), searchPath(extraPATH, current));

    // Declared before the process, so it is destroyed after it: the standard error handler holds a
    // reference to it.
    OutputTail tail;
    Process script(kBash, QStringList{scriptPath} + ScriptPipeline::arguments(request));
    script.setEnvironment(environment);
    script.setPriority(Process::Priority::Background);
    script.setStandardErrorHandler([&tail](const QByteArray &bytes) { tail.append(bytes); });
    script.setTimeout(timeout, *clock);

    const Process::Exit exit = co_await script.run(token);
    // Tested before the status, so that a run ended by the limit is always reported with the added
    // note. The cast cuts to whole seconds: 1500 ms reads as 1 s.
    if (exit.timedOut) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
        throw PipelineError::scriptFailed(
            exit.status, tail.text() + QStringLiteral("\n[ended after running longer than %1 s]").arg(seconds));
    }
    if (exit.status != 0)
        throw PipelineError::scriptFailed(exit.status, tail.text());

    const QString outputPath = request.outputURL.toLocalFile();
    if (!QFileInfo::exists(outputPath))
        throw PipelineError::outputMissing(request.outputURL);

    // The thumbnail the script wrote beside the output, found ignoring case as
    // the stations' original file system did.
    const QFileInfo output(outputPath);
    std::optional<QUrl> thumbnailURL;
    // Finding no thumbnail is no error; the result then simply has no thumbnail URL.
    if (const auto thumbnail = FileSystem::findIgnoringCase(output.absolutePath(), output.fileName() + QStringLiteral(".jpg")))
        thumbnailURL = QUrl::fromLocalFile(*thumbnail);
    co_return PipelineResult(request.outputURL, thumbnailURL, std::nullopt);
}

} // namespace

ScriptPipeline::ScriptPipeline(QUrl scriptURL, QStringList extraPATH)
    : scriptURL(std::move(scriptURL)), extraPATH(std::move(extraPATH))
{
}

void ScriptPipeline::setTimeout(std::chrono::nanoseconds timeout, Clock &clock)
{
    m_timeout = timeout;
    // Only the address is kept, so the clock has to outlive this engine and the runs it starts.
    m_clock = &clock;
}

QStringList ScriptPipeline::arguments(const PipelineRequest &request)
{
    // The script always gets a time stamp, with 0 standing in when the request has none.
    QStringList options{QStringLiteral("--inputFile"), request.inputURL.toLocalFile(),
                        QStringLiteral("--outputFile"), request.outputURL.toLocalFile(),
                        QStringLiteral("--thumbnailTimeStamp"), formatGeneral(request.thumbnailTimestamp.value_or(0))};
    if (request.overlayURL) {
        options << QStringLiteral("--overlayFile") << request.overlayURL->toLocalFile();
        // The square flag is sent only along with an overlay; without one it is dropped.
        if (request.overlayIsSquare)
            options << QStringLiteral("--square");
    }
    options << QStringLiteral("--loopCount") << QString::number(request.loopCount);
    options << QStringLiteral("--timeLapse") << formatTwoDecimals(request.timeLapse);
    if (request.preset && !request.preset->isEmpty())
        options << QStringLiteral("--preset") << request.preset->toLower();
    if (request.outputSize) {
        // Fractions are cut, not rounded: 151.9 by 99.5 is sent as "151x99".
        options << QStringLiteral("--outputSize")
                << QStringLiteral("%1x%2").arg(wholePixels(request.outputSize->width())).arg(wholePixels(request.outputSize->height()));
    }
    if (request.introURL)
        options << QStringLiteral("--introFile") << request.introURL->toLocalFile();
    if (request.outroURL)
        options << QStringLiteral("--outroFile") << request.outroURL->toLocalFile();
    return options;
}

QCoro::Task<PipelineResult> ScriptPipeline::process(PipelineRequest request, CancelToken token) const
{
    // Not a coroutine itself: the run works on copies, so this engine may go away meanwhile.
    return runScript(std::move(request), scriptURL, extraPATH, m_timeout, m_clock, std::move(token));
}

} // namespace quil
