/*
 * Keeps the state behind a log viewer and does the slow work in background tasks. A reload lists
 * the log files, reads one, stores the raw lines and then starts a filter pass, whose result
 * replaces the filtered lines. Loads and filter passes each carry a generation number, and a
 * result whose number is no longer the newest is thrown away. Each visible change ends in
 * stateChanged, after which a listener reads the state again.
 */
#include "QuilUIKit/LogViewerModel.h"

#include <QuilLog/Log.h>
#include <QuilLog/RotatingFileLogSink.h>

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>

namespace quil {

namespace {

// Clears out finished tasks first, so the list does not grow with each call. Tasks still running
// stay in it; their late results are sorted out by the generation checks, not here.
template<typename Flow>
void startOwned(std::list<AsyncTask> &tasks, Flow &&flow, AsyncTask::FailureHandler onFailure)
{
    tasks.remove_if([](const AsyncTask &task) { return !task.isRunning(); });
    tasks.emplace_back().start(std::forward<Flow>(flow), std::move(onFailure));
}

} // namespace

LogViewerModel::LogViewerModel(std::optional<QString> overrideFile, Clock &clock, Reader reader, QObject *parent)
    : QObject(parent), m_clock(clock), m_reader(std::move(reader)), m_overrideFile(std::move(overrideFile))
{
}

LogViewerModel::~LogViewerModel() = default;

LogFileContents LogViewerModel::readWithDefaults(const QString &path, LogFileReader::Extent extent)
{
    return LogFileReader::read(path, extent, LogFileReader::defaultMaxLines, LogFileReader::defaultMaxBytes);
}

std::optional<QString> LogViewerModel::shownFile() const
{
    if (m_overrideFile)
        return m_overrideFile;
    if (m_logFiles.isEmpty())
        return std::nullopt;
    return m_logFiles.first();
}

void LogViewerModel::reload()
{
    // Raising the number makes loads already under way stale, for their results as well as their
    // errors. The file and extent are captured now, so later changes do not reach this load.
    const qint64 generation = ++m_loadGeneration;
    const LogFileReader::Extent extent = m_wantsWholeLog ? LogFileReader::Extent::Whole : LogFileReader::Extent::Tail;
    m_isLoading = true;
    changed();
    startOwned(
        m_readTasks,
        [this, overrideFile = m_overrideFile, extent, generation](CancelToken token) {
            return load(overrideFile, extent, generation, token);
        },
        [this, generation](std::exception_ptr error) {
            if (generation == m_loadGeneration)
                failed(QStringLiteral("read"), error);
        });
}

// Parameters are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<> LogViewerModel::load(std::optional<QString> overrideFile, LogFileReader::Extent extent, qint64 generation,
                                   CancelToken token)
{
    // The folder listing and the read both touch the disk: neither runs on the main thread.
    const std::shared_ptr<RotatingFileLogSink> sink = Log::shared().fileSink();
    auto list = [sink] { return sink ? sink->logFiles() : QStringList(); };
    auto listing = runInBackground(std::move(list));
    const QStringList files = co_await std::move(listing);
    // The token comes first: once it is cancelled the model may be gone, and its members must not
    // be read. The same order holds after the other waits.
    if (token.isCancelled() || generation != m_loadGeneration)
        co_return; // a newer load lists again and will clear the loading state
    m_logFiles = files;

    // Comes after m_logFiles is stored, because shownFile picks the first entry of that list. With
    // no file at all, contents stays as constructed and the log counts as empty.
    const std::optional<QString> path = overrideFile ? overrideFile : shownFile();
    LogFileContents contents;
    if (path) {
        Reader reader = m_reader;
        // Named before the co_await (README, Conventions: temporaries in co_await).
        auto read = [reader, path = *path, extent] { return reader(path, extent); };
        auto reading = runInBackground(std::move(read));
        contents = co_await std::move(reading);
        if (token.isCancelled() || generation != m_loadGeneration)
            co_return;
    }
    m_rawLines = std::move(contents.lines);
    m_isTail = contents.isTail;
    m_totalLines = contents.totalLines;
    m_isLoading = false;
    m_errorText.reset();
    // Until this pass ends, the filtered lines are still those of the previous load beside the new
    // raw ones.
    startFilter();
    changed();
}

void LogViewerModel::loadWholeLog()
{
    // reload does not clear the flag, so later reloads read the whole file as well.
    m_wantsWholeLog = true;
    reload();
}

void LogViewerModel::startFilter()
{
    const qint64 generation = ++m_filterGeneration;
    // The task gets copies of the lines and settings, so the user can go on typing or toggling
    // while it runs. A change then starts another pass, which makes this one stale.
    startOwned(
        m_filterTasks,
        [this, lines = m_rawLines, error = m_showError, info = m_showInfo, debug = m_showDebug, query = m_searchText,
         generation](CancelToken token) { return filterLines(lines, error, info, debug, query, generation, token); },
        [this, generation](std::exception_ptr error) {
            if (generation == m_filterGeneration)
                failed(QStringLiteral("filter"), error);
        });
}

QCoro::Task<> LogViewerModel::filterLines(QList<LogLine> lines, bool showError, bool showInfo, bool showDebug,
                                          QString query, qint64 generation, CancelToken token)
{
    auto filter = [lines = std::move(lines), showError, showInfo, showDebug, query] {
        return LogFileReader::filter(lines, showError, showInfo, showDebug, query);
    };
    auto filtering = runInBackground(std::move(filter));
    QList<LogLine> passed = co_await std::move(filtering);
    if (token.isCancelled() || generation != m_filterGeneration)
        co_return;
    m_filteredLines = std::move(passed);
    // The version tells the view that the lines differ, so it can skip rebuilding its text on
    // other state changes.
    ++m_filterVersion;
    changed();
}

void LogViewerModel::startDebounce()
{
    m_debounceTask.start([this](CancelToken token) { return debounceSearch(token); },
                         [this](std::exception_ptr error) { failed(QStringLiteral("filter"), error); });
}

QCoro::Task<> LogViewerModel::debounceSearch(CancelToken token)
{
    try {
        co_await sleepFor(kSearchDebounce, token, m_clock);
    } catch (const CancellationError &) {
        // Only the check below decides.
    }
    if (token.isCancelled())
        co_return;
    // Reads m_searchText only now, so the pass uses the latest text and not the one that began the
    // wait.
    startFilter();
}

// The new text is announced at once, while the filtered lines follow after the debounce delay and
// the pass.
void LogViewerModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    startDebounce();
    changed();
}

void LogViewerModel::setShowError(bool show)
{
    setLevelShown(m_showError, show);
}

void LogViewerModel::setShowInfo(bool show)
{
    setLevelShown(m_showInfo, show);
}

void LogViewerModel::setShowDebug(bool show)
{
    setLevelShown(m_showDebug, show);
}

// Level changes filter at once, without the debounce. The early return also ends the round trip in
// which a view updates its toggle and the toggle calls back with the same value.
void LogViewerModel::setLevelShown(bool &shown, bool show)
{
    if (shown == show)
        return;
    shown = show;
    startFilter();
    changed();
}

void LogViewerModel::bumpFilterVersion()
{
    ++m_filterVersion;
    changed();
}

// Returns the text and leaves the clipboard to the caller. The copied mark goes up at once, and
// resetCopied takes it down after a delay.
QString LogViewerModel::copyFilteredLines()
{
    QStringList texts;
    texts.reserve(m_filteredLines.size());
    for (const LogLine &line : std::as_const(m_filteredLines))
        texts.append(line.text);
    m_justCopied = true;
    changed();
    m_copyTask.start([this](CancelToken token) { return resetCopied(token); });
    return texts.join(QLatin1Char('\n'));
}

QCoro::Task<> LogViewerModel::resetCopied(CancelToken token)
{
    try {
        co_await sleepFor(kCopiedConfirmation, token, m_clock);
    } catch (const CancellationError &) {
        // Only the check below decides.
    }
    // Also after a sleep that ended normally: the wake-up may have been
    // queued just before the model went.
    if (token.isCancelled())
        co_return; // the model is gone, or a newer copy resets the icon itself
    m_justCopied = false;
    changed();
}

void LogViewerModel::deleteLogs()
{
    m_deleteTask.start([this](CancelToken token) { return clearAndReload(token); },
                       [this](std::exception_ptr error) { failed(QStringLiteral("delete"), error); });
}

QCoro::Task<> LogViewerModel::clearAndReload(CancelToken token)
{
    if (const std::shared_ptr<RotatingFileLogSink> sink = Log::shared().fileSink()) {
        // The sink's clearing waits for its queue: keep that off the main thread.
        auto clear = [sink] { sink->clearLogs(); };
        auto clearing = runInBackground(std::move(clear));
        co_await std::move(clearing);
    }
    // Logged after the clearing, so that the entry is not wiped with the rest, and before the
    // check, so that it is written even if the model has gone.
    Log::shared().info("log", QStringLiteral("log cleared by user"));
    if (token.isCancelled())
        co_return;
    reload();
}

void LogViewerModel::failed(const QString &what, const std::exception_ptr &error)
{
    // The first argument is a verb that completes the sentence: "read" gives "Could not read the
    // log: ...". Passing both at once keeps a "%1" or "%2" inside the error text from being
    // replaced.
    const QString text = QStringLiteral("Could not %1 the log: %2").arg(what, AsyncTask::describe(error));
    Log::shared().error("log", text);
    m_isLoading = false;
    // Stays until a load succeeds; a filter pass that ends well does not clear it.
    m_errorText = text;
    changed();
}

void LogViewerModel::changed()
{
    Q_EMIT stateChanged();
}

} // namespace quil
