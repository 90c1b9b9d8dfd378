/*
 * Runs one upload station: it joins stored settings, an upload queue, folder watchers and an
 * account check, and reduces their state to one health value for the interface. Settings arrive
 * through the setters or as change notices from the store, and both routes end at the queue, which
 * holds the config in force. Whether the queue may run is decided in one place from the user's
 * wish, an account hold, an address problem and quitting, so code that alters one of these must
 * then call syncQueueRunning. Finished uploads are noted in an optional index, keyed by their path
 * below the done folder. Changes that affect health are gathered for a short delay before they are
 * published.
 */
#include "QuilRQ7Upload/RQ7UploadStation.h"

#include "QuilRQ7Upload/DoneUploadsModel.h"
#include "QuilRQ7Upload/RQ7DoneIndex.h"
#include "QuilRQ7Upload/RQ7HalfPairWatch.h"
#include "QuilRQ7Upload/RQ7UploadQueue.h"
#include "QuilRQ7Upload/RefusalRelay.h"
#include "QuilRQ7Upload/UploadFolderWatcher.h"

#include "CurlTransfer.h"

#include <QuilPlatform/UserDefaults.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <algorithm>

namespace quil {

namespace {

using Key = RQ7UploadPrefs::Key;

// Falls back to the system clock when the options carry none. The result is a reference that the
// station keeps and passes to its parts, so a supplied clock must outlive the station.
Clock &clockOf(const RQ7UploadStation::Options &options)
{
    return options.clock ? *options.clock : Clock::system();
}

// Works on a copy, so the caller's options stay as they are. A clock set for the account check
// itself wins; only a missing one is filled from the station's options.
RQ7AccountCheck::Options accountOptions(const RQ7UploadStation::Options &options)
{
    RQ7AccountCheck::Options result = options.accountCheck;
    if (!result.clock)
        result.clock = options.clock;
    return result;
}

QString folderPath(const QUrl &folder)
{
    return QDir::cleanPath(folder.toLocalFile());
}

} // namespace

RQ7UploadStation::RQ7UploadStation(RQ7UploadPrefs prefs, QString setID, bool checksAccount, Log log,
                                   QObject *parent)
    : RQ7UploadStation(std::move(prefs), std::move(setID), checksAccount, std::move(log), Options(), parent)
{
}

// Passes no done index, so finished uploads are not recorded, doneRecord finds nothing and
// accountLabels holds just the current account.
RQ7UploadStation::RQ7UploadStation(RQ7UploadPrefs prefs, QString setID, bool checksAccount, Log log,
                                   Options options, QObject *parent)
    : RQ7UploadStation(std::move(prefs), std::move(setID), nullptr, checksAccount, std::move(log),
                       std::move(options), parent)
{
}

// The other constructors end here. The order of the body matters: the queue comes first because
// the later parts read it, the running state is settled before the start is logged, and the result
// callback is set before the first account check runs.
RQ7UploadStation::RQ7UploadStation(RQ7UploadPrefs prefs, QString setID, std::unique_ptr<RQ7DoneIndex> doneIndex,
                                   bool checksAccount, Log log, Options options, QObject *parent)
    : QObject(parent)
    , m_prefs(std::move(prefs))
    , m_setID(std::move(setID))
    , m_checksAccount(checksAccount)
    , m_log(std::move(log))
    , m_clock(clockOf(options))
    , m_done(new DoneUploadsModel(m_clock, this))
    , m_doneIndex(std::move(doneIndex))
{
    // This copy also serves the log line and the watchers below, so the start uses one consistent
    // set of settings.
    const RQ7UploadConfig config = m_prefs.makeConfig();
    ensureFolders();

    // The queue's log holds the host's callback, not the station.
    const Log hostLog = m_log;
    m_queue = new RQ7UploadQueue(
        config, [hostLog](const QString &line) { if (hostLog) hostLog(RQ7UploadLogLevel::Info, line); },
        RQ7UploadQueue::Options{&m_clock, std::move(options.queueTransport)}, this);
    // A refusal is read from the queue's typed failure, never from log text.
    connect(m_queue, &RQ7UploadQueue::uploadFailed, this,
            [this](const QStringList &, int httpStatus, const QString &failureText) {
                if (RefusalRelay::isRefusal(httpStatus))
                    noteRefusal(httpStatus, failureText);
            });

    // The closures below hold a guarded pointer, which turns null once the queue is deleted. A
    // late call then gets an empty config or row list instead of reaching a dead object.
    QPointer<RQ7UploadQueue> queue = m_queue;
    m_account = new RQ7AccountCheck([queue] { return queue ? queue->config() : RQ7UploadConfig(); },
                                    [hostLog](RQ7UploadLogLevel level, const QString &message) {
                                        if (hostLog)
                                            hostLog(level, message);
                                    },
                                    accountOptions(options), this);

    // The file actions and the half-pair watch hold the queue, which outlives them (see the destructor).
    m_files = new RQ7FileOperations(*m_queue, hostLog, [this] { reloadDoneList(true); }, m_clock, this);
    connect(m_files, &RQ7FileOperations::importMessageChanged, this, &RQ7UploadStation::importMessageChanged);
    connect(m_files, &RQ7FileOperations::removeProgressChanged, this, &RQ7UploadStation::removeProgressChanged);
    connect(m_files, &RQ7FileOperations::removalRefreshCountChanged, this,
            &RQ7UploadStation::removalRefreshCountChanged);
    connect(m_queue, &RQ7UploadQueue::importProgressChanged, this, &RQ7UploadStation::importProgressChanged);
    m_halfPairs = new RQ7HalfPairWatch([queue] { return queue ? queue->rows() : QList<RQ7UploadItem>(); },
                                       [queue] {
                                           if (queue)
                                               queue->requestRelist();
                                       },
                                       hostLog, m_clock, this);
    connect(m_halfPairs, &RQ7HalfPairWatch::halfPairFlagsChanged, this, &RQ7UploadStation::halfPairFlagsChanged);

    // Taken straight from the store without a signal. syncQueueRunning needs both this wish and
    // the address problem, so it comes after them.
    m_wantsRunning = m_prefs.isRunning();
    updateAddressProblem();
    syncQueueRunning();

    // The running value is the queue's real state, not the wish: with uploads switched on but a
    // bad server address it reads false.
    writeLog(RQ7UploadLogLevel::Info, QStringLiteral("Uploads: ") + config.account + u'/' + config.locationID
                                     + QStringLiteral(" → ") + redactedUrl(config.baseURL)
                                     + QStringLiteral(", watching ") + folderPath(config.forUploadFolder)
                                     + QStringLiteral(", running=")
                                     + (m_queue->isRunning() ? QStringLiteral("true") : QStringLiteral("false")));
    if (m_addressProblem)
        writeLog(RQ7UploadLogLevel::Error, QStringLiteral("Uploads: nothing is sent: ") + *m_addressProblem);

    startWatchers(config);
    m_queue->requestRelist();
    reloadDoneList(true);
    if (m_doneIndex) {
        // Marks the newest finished item as already seen, so that uploads the queue lists at start
        // are not recorded again with today's time and the current account.
        if (!m_queue->recentlyDone().isEmpty())
            m_lastRecordedDone = m_queue->recentlyDone().first();
        connect(m_queue, &RQ7UploadQueue::recentlyDoneChanged, this, &RQ7UploadStation::recordFinishedUploads);
    }
    m_halfPairs->start();

    // Set before the first run, so that its result cannot be missed. The guarded pointer makes a
    // result that arrives after the station is gone do nothing.
    m_account->setOnResult([self = QPointer<RQ7UploadStation>(this)](const RQ7AccountCheck::State &state) {
        if (self)
            self->applyAccountResult(state);
    });
    // One check at start; an unreachable service is asked again only while uploads are on.
    m_account->setRetrying(m_wantsRunning);
    if (m_checksAccount)
        m_account->run();

    // Health follows the rows, the check, the hold and the wish, coalesced.
    connect(m_queue, &RQ7UploadQueue::rowsChanged, this, &RQ7UploadStation::scheduleHealth);
    connect(m_account, &RQ7AccountCheck::stateChanged, this, &RQ7UploadStation::scheduleHealth);
    connect(this, &RQ7UploadStation::accountHoldChanged, this, &RQ7UploadStation::scheduleHealth);
    connect(this, &RQ7UploadStation::wantsRunningChanged, this, &RQ7UploadStation::scheduleHealth);
    // Publishes a first value at once instead of after the delay. The update already scheduled by
    // updateAddressProblem still follows, and emits only if something has changed by then.
    updateHealth();

    if (auto *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &RQ7UploadStation::stopForQuit);

    // Every writer of the stored settings is followed, not only the Uploads
    // tab: the switch of other screens, a restore, an undo, another window.
    if (auto *defaults = m_prefs.defaults)
        connect(defaults, &UserDefaults::changed, this, &RQ7UploadStation::storedSettingChanged);
}

RQ7UploadStation::~RQ7UploadStation()
{
    // Watchers first: nothing may call back into a station being torn down.
    m_forUploadWatcher.reset();
    m_doneWatcher.reset();
    // Then what holds the queue, before the children go in the order they were made.
    delete m_halfPairs;
    // Deleting a child also removes it from its parent's list, so the QObject destructor does not
    // delete these two a second time; it still disposes of the queue they used.
    delete m_files;
}

void RQ7UploadStation::writeLog(RQ7UploadLogLevel level, const QString &message) const
{
    if (m_log)
        m_log(level, message);
}

// The wish is updated before it is stored, because storing it may bring storedSettingChanged back
// here; that method then finds both values equal and does not call again. Repeating the current
// wish still stores it, logs it and, when on, asks for a new listing.
void RQ7UploadStation::setRunning(bool wish)
{
    // Must be worked out before m_wantsRunning is overwritten. Only a change from off to on starts
    // an account check, so a repeated "on" does not.
    const bool switchedOn = wish && !m_wantsRunning;
    if (m_wantsRunning != wish) {
        m_wantsRunning = wish;
        Q_EMIT wantsRunningChanged(m_wantsRunning);
    }
    m_prefs.defaults->set(m_prefs.key(Key::IsRunning), wish);
    writeLog(RQ7UploadLogLevel::Info, QStringLiteral("Uploading ") + (wish ? QStringLiteral("started") : QStringLiteral("paused")));
    m_account->setRetrying(wish);
    if (switchedOn && m_checksAccount)
        m_account->run();
    syncQueueRunning();
    if (wish)
        m_queue->requestRelist();
}

// Brings the running station into line with a value that is already stored. The limits and
// collision policies go straight to the queue rather than through the station's setters, which
// would write the store again.
void RQ7UploadStation::storedSettingChanged(const QString &key)
{
    const auto changed = std::find_if(RQ7UploadPrefs::kAllKeys.begin(), RQ7UploadPrefs::kAllKeys.end(),
                                      [&](Key candidate) { return m_prefs.key(candidate) == key; });
    if (changed == RQ7UploadPrefs::kAllKeys.end())
        return;
    switch (*changed) {
    case Key::IsRunning:
        // The comparison stops the echo of setRunning's own write from starting another round.
        if (m_prefs.isRunning() != m_wantsRunning)
            setRunning(m_prefs.isRunning());
        break;
    case Key::MaxConcurrentPhotos:
        m_queue->setMaxConcurrentPhotos(m_prefs.maxConcurrentPhotos());
        break;
    case Key::MaxConcurrentMovies:
        m_queue->setMaxConcurrentMovies(m_prefs.maxConcurrentMovies());
        break;
    case Key::ImportCollision:
        m_queue->setImportCollision(m_prefs.importCollision());
        break;
    case Key::DoneCollision:
        m_queue->setDoneCollision(m_prefs.doneCollision());
        break;
    case Key::Account:
    case Key::LocationID:
    case Key::BaseURL:
    case Key::ForUploadFolder:
    case Key::DoneFolder:
        // A restore writes several keys in a row: they are applied together,
        // once control returns to the event loop.
        if (!m_applyPending) {
            // The first change queues one call and the rest join it: a restore that writes
            // account, location and address in turn leads to a single applyPrefs. It reads the
            // store when it runs, so it sees the last values written.
            m_applyPending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // applyPrefs clears the flag, so if it has already run by another route, this
                    // queued call has nothing left to do.
                    if (m_applyPending)
                        applyPrefs();
                },
                Qt::QueuedConnection);
        }
        break;
    case Key::ListTab:
    case Key::ShowThumbnails:
    case Key::ProgressStyle:
        break; // the views' own
    }
}

void RQ7UploadStation::setMaxConcurrentPhotos(qint64 count)
{
    // The limited value goes to both the store and the queue, so the two agree: a request for 0
    // becomes 1, and one above kMaxPhotos becomes kMaxPhotos.
    const qint64 limited = std::clamp<qint64>(count, 1, RQ7UploadPrefs::kMaxPhotos);
    m_prefs.defaults->set(m_prefs.key(Key::MaxConcurrentPhotos), limited);
    m_queue->setMaxConcurrentPhotos(limited);
    writeLog(RQ7UploadLogLevel::Info, QStringLiteral("Photos at once: ") + QString::number(limited));
}

void RQ7UploadStation::setMaxConcurrentMovies(qint64 count)
{
    const qint64 limited = std::clamp<qint64>(count, 1, RQ7UploadPrefs::kMaxMovies);
    m_prefs.defaults->set(m_prefs.key(Key::MaxConcurrentMovies), limited);
    m_queue->setMaxConcurrentMovies(limited);
    writeLog(RQ7UploadLogLevel::Info, QStringLiteral("Movies at once: ") + QString::number(limited));
}

void RQ7UploadStation::setImportCollision(RQ7ImportCollision policy)
{
    m_prefs.defaults->set(m_prefs.key(Key::ImportCollision), rawValue(policy));
    m_queue->setImportCollision(policy);
}

void RQ7UploadStation::setDoneCollision(RQ7DoneCollision policy)
{
    m_prefs.defaults->set(m_prefs.key(Key::DoneCollision), rawValue(policy));
    m_queue->setDoneCollision(policy);
}

// These getters answer from the queue, so they show the value in force rather than the one in the
// store.
qint64 RQ7UploadStation::maxConcurrentPhotos() const { return m_queue->maxConcurrentPhotos(); }
qint64 RQ7UploadStation::maxConcurrentMovies() const { return m_queue->maxConcurrentMovies(); }
RQ7ImportCollision RQ7UploadStation::importCollision() const { return m_queue->importCollision(); }
RQ7DoneCollision RQ7UploadStation::doneCollision() const { return m_queue->doneCollision(); }

// Moves the stored settings into the queue as one config. The address check reads the queue's
// config and so must follow setConfig, and syncQueueRunning must follow the address check. An
// existing hold is not lifted here; that is left to the result of an account check.
void RQ7UploadStation::applyPrefs()
{
    m_applyPending = false;
    const RQ7UploadConfig config = m_prefs.makeConfig();
    ensureFolders();
    const RQ7UploadConfig &current = m_queue->config();
    // Has to be compared before setConfig, after which the queue's own config is the new one and
    // no difference would show. Watchers are rebuilt only for a changed folder, not for a new
    // account or address.
    const bool folderChanged = current.forUploadFolder != config.forUploadFolder || current.doneFolder != config.doneFolder;
    m_queue->setConfig(config);
    updateAddressProblem();
    syncQueueRunning();
    m_queue->requestRelist();
    if (m_checksAccount)
        m_account->check();
    if (folderChanged) {
        startWatchers(config);
        reloadDoneList(true);
    }
}

void RQ7UploadStation::ensureFolders()
{
    for (const Key key : {Key::ForUploadFolder, Key::DoneFolder}) {
        // A folder the user chose is never made here.
        if (!m_prefs.isUnset(key))
            continue;
        const QUrl folder = key == Key::ForUploadFolder ? m_prefs.forUploadFolder() : m_prefs.doneFolder();
        QDir().mkpath(folderPath(folder)); // a failure shows as the queue's folder problem
    }
}

void RQ7UploadStation::startWatchers(const RQ7UploadConfig &config)
{
    // Both old watchers are destroyed before a new one is made. Plain assignment would build the
    // new watcher while the old one was still alive.
    m_forUploadWatcher.reset();
    m_doneWatcher.reset();
    m_forUploadWatcher = std::make_unique<UploadFolderWatcher>(
        folderPath(config.forUploadFolder), [this] { m_queue->requestRelist(); }, kWatchDebounce, kWatchRetry, m_clock);
    // A running Move to Trash reloads the list itself when it ends.
    m_doneWatcher = std::make_unique<UploadFolderWatcher>(
        folderPath(config.doneFolder),
        [this] {
            if (!m_files->removeProgress())
                reloadDoneList(false);
        },
        kWatchDebounce, kWatchRetry, m_clock);
}

void RQ7UploadStation::reloadDoneList(bool force)
{
    // The folder comes from the queue's config, so after a settings change this must run later
    // than setConfig, as it does in applyPrefs.
    m_done->requestRescan(folderPath(m_queue->config().doneFolder), doneListLimit(), force);
    // The rescan just asked for ends later: this prunes by the one before it.
    if (m_doneIndex && m_done->isLoaded())
        m_doneIndex->prune(m_done->fileNames(), kDoneIndexGrace);
}

// The current account is included even when nothing has been uploaded with it yet. If the index
// already holds the same label, the duplicate is dropped before sorting.
QStringList RQ7UploadStation::accountLabels() const
{
    const RQ7UploadConfig &config = m_queue->config();
    QStringList labels = m_doneIndex ? m_doneIndex->accountLabels() : QStringList();
    labels << config.account + QStringLiteral(" / ") + config.locationID;
    labels.removeDuplicates();
    labels.sort();
    return labels;
}

std::optional<RQ7DoneRecord> RQ7UploadStation::doneRecord(const DoneUploadEntry &entry) const
{
    if (!m_doneIndex)
        return std::nullopt;
    return m_doneIndex->record(entry.fileName);
}

std::optional<QString> RQ7UploadStation::lastRecordedDoneID() const
{
    if (!m_lastRecordedDone)
        return std::nullopt;
    return m_lastRecordedDone->id;
}

// Reads the queue's list from the front, newest first, up to the item seen last time. With C, B, A
// in the list and A as the mark, C and B are recorded and C becomes the mark. If there is no mark,
// or it is no longer in the list, the whole list counts as new. Connected only when an index
// exists, which is why m_doneIndex is used unchecked.
void RQ7UploadStation::recordFinishedUploads()
{
    const RQ7UploadConfig &config = m_queue->config();
    const QString doneRoot = folderPath(config.doneFolder);
    const QList<RQ7UploadItem> &recent = m_queue->recentlyDone();
    QList<RQ7UploadItem> fresh;
    for (const RQ7UploadItem &item : recent) {
        if (m_lastRecordedDone && item == *m_lastRecordedDone)
            break;
        fresh << item;
    }
    // Moved forward before the early return, so an emptied list clears the mark too and whatever
    // finishes next counts as new.
    m_lastRecordedDone = recent.isEmpty() ? std::nullopt : std::optional(recent.first());
    if (fresh.isEmpty())
        return;
    const QDateTime now = m_clock.now();
    // The slash keeps a sibling folder from matching: with /up/done as root, /up/done/a/x.jpg
    // gives the key a/x.jpg, while /up/done2/x.jpg does not match and falls back to its file name.
    // Keys must have the form of the done list's file names, since doneRecord looks up by those
    // and pruning compares with them.
    const QString prefix = doneRoot + u'/';
    for (const RQ7UploadItem &item : std::as_const(fresh)) {
        const QString path = QDir::cleanPath(item.id);
        const QString key = path.startsWith(prefix) ? path.mid(prefix.size()) : item.fileName;
        m_doneIndex->set(RQ7DoneRecord{m_setID, config.account, config.locationID, now}, key);
    }
    // Raised once per batch, after the records are in place, so a listener that reads the index on
    // this signal finds them all.
    ++m_doneIndexRevision;
    Q_EMIT doneIndexRevisionChanged(m_doneIndexRevision);
}

void RQ7UploadStation::refresh()
{
    m_queue->requestRelist();
    reloadDoneList(true);
}

QCoro::Task<std::optional<RQ7ImportResult>> RQ7UploadStation::importFiles(QList<QUrl> urls)
{
    return m_files->importFiles(std::move(urls));
}

void RQ7UploadStation::cancelImport()
{
    m_files->cancelImport();
}

QCoro::Task<> RQ7UploadStation::moveToTrash(QList<DoneUploadEntry> entries)
{
    return m_files->moveToTrash(std::move(entries));
}

QCoro::Task<> RQ7UploadStation::uploadAgain(QList<DoneUploadEntry> entries)
{
    return m_files->uploadAgain(std::move(entries));
}

const std::optional<QString> &RQ7UploadStation::importMessage() const { return m_files->importMessage(); }
const std::optional<RQ7ImportProgress> &RQ7UploadStation::importProgress() const { return m_queue->importProgress(); }
const std::optional<RQ7FileOperations::RemoveProgress> &RQ7UploadStation::removeProgress() const
{
    return m_files->removeProgress();
}
int RQ7UploadStation::removalRefreshCount() const { return m_files->removalRefreshCount(); }

void RQ7UploadStation::setRemoveDoneFile(RQ7FileOperations::RemoveFile removeFile)
{
    m_files->setRemoveDoneFile(std::move(removeFile));
}

const QHash<QString, RQ7HalfPairFlag> &RQ7UploadStation::halfPairFlags() const { return m_halfPairs->halfPairFlags(); }

// Changes only the text and its signal. Callers must follow with syncQueueRunning, or the queue
// would go on in its former state.
void RQ7UploadStation::setAccountHold(std::optional<QString> hold)
{
    if (m_accountHold == hold)
        return;
    m_accountHold = std::move(hold);
    Q_EMIT accountHoldChanged();
}

void RQ7UploadStation::holdUploads(const QString &reason)
{
    // Logs only on entry into a hold. When several uploads are refused in a row, the first writes
    // the line and the later ones merely replace the reason.
    if (!m_accountHold)
        writeLog(RQ7UploadLogLevel::Error,
            QStringLiteral("Uploads held: ") + reason
                + QStringLiteral(". Files wait in forUpload — fix the account / location, or press ↻ to check again."));
    setAccountHold(reason);
    syncQueueRunning();
}

void RQ7UploadStation::resumeUploads()
{
    // Valid results also arrive when nothing is held; they end here without a log line.
    if (!m_accountHold && !m_refusedKey)
        return;
    if (m_accountHold) {
        writeLog(RQ7UploadLogLevel::Info, QStringLiteral("Uploads resumed: account / location accepted"));
        setAccountHold(std::nullopt);
    }
    m_refusedKey.reset();
    syncQueueRunning();
}

// Turns a check result into a hold or its release. An unreachable service is no proof against the
// account, so it releases a hold, except where the server has refused these very settings. After
// the user changes the account the keys differ, and an unreachable result lets uploads go on.
void RQ7UploadStation::applyAccountResult(const RQ7AccountCheck::State &state)
{
    using Kind = RQ7AccountCheck::State::Kind;
    switch (state.kind) {
    case Kind::Valid:
        resumeUploads();
        break;
    case Kind::Invalid:
        holdUploads(QStringLiteral("account / location not recognised (") + state.text + u')');
        break;
    case Kind::Unreachable:
        // A refusal of the current settings outlasts a service that cannot be reached.
        if (m_refusedKey && *m_refusedKey == RQ7AccountCheck::settingsKey(m_queue->config()))
            break;
        resumeUploads();
        break;
    case Kind::Checking:
        break;
    }
}

void RQ7UploadStation::noteRefusal(int httpStatus, const QString &failureText)
{
    // Remembers which settings were refused, not just that a refusal happened, so that
    // applyAccountResult can tell whether it still applies. A valid result clears it.
    m_refusedKey = RQ7AccountCheck::settingsKey(m_queue->config());
    holdUploads(QStringLiteral("the server refused the account / location (")
                + RefusalRelay::codeText(httpStatus, failureText) + u')');
}

// Judges the address in the queue's config, not the stored one. It only records the problem; the
// caller applies it through syncQueueRunning.
void RQ7UploadStation::updateAddressProblem()
{
    m_addressProblem.reset();
    if (insecureSchemeProblem(m_queue->config().baseURL))
        m_addressProblem = QStringLiteral("the server address must begin with https://");
    scheduleHealth();
}

void RQ7UploadStation::stopForQuit()
{
    if (m_quitting)
        return;
    // Set before the uploads are cancelled, so that a syncQueueRunning called from now on cannot
    // start the queue again.
    m_quitting = true;
    // Counted before cancelling, since the number is meant for the log and falls as transfers
    // stop. With none running, the quit goes on without waiting.
    const int running = RQ7Wire::transfersRunning();
    m_queue->cancelUploads();
    if (running == 0)
        return;
    // Blocks the quitting thread until the transfers have stopped or kQuitWait is over.
    if (RQ7Wire::waitForTransfers(kQuitWait))
        writeLog(RQ7UploadLogLevel::Info, QStringLiteral("Quit: stopped ") + QString::number(running)
                                              + QStringLiteral(" upload(s); their files wait in forUpload"));
    else
        writeLog(RQ7UploadLogLevel::Error, QStringLiteral("Quit: an upload did not stop within ")
                                               + QString::number(kQuitWait.count() / 1000) + QStringLiteral(" s"));
}

// The one place where the station starts or stops the queue. Because each condition is looked at
// afresh, lifting a hold does not start uploads that the user has paused, and switching uploads on
// does not override a hold.
void RQ7UploadStation::syncQueueRunning()
{
    // An address that is not https sends nothing, whatever the wish; nor does
    // a station whose application quits.
    const bool shouldRun = m_wantsRunning && !m_accountHold && !m_addressProblem && !m_quitting;
    if (m_queue->isRunning() != shouldRun)
        m_queue->setRunning(shouldRun);
}

void RQ7UploadStation::scheduleHealth()
{
    if (m_healthPending)
        return; // the waiting update covers this change
    m_healthPending = true;
    m_healthTask.start([this](CancelToken token) { return healthLater(token); });
}

QCoro::Task<> RQ7UploadStation::healthLater(CancelToken token)
{
    co_await m_clock.sleep(kHealthDelay, token);
    if (token.isCancelled())
        co_return;
    // Cleared before the update, so that a change made by a slot listening to its signals
    // schedules a pass of its own instead of being taken as covered.
    m_healthPending = false;
    updateHealth();
}

// Works from its arguments alone. The order of the tests sets the priority: paused hides every
// problem, an address problem or a hold hides the progress of rows, and active sending hides
// failures.
RQ7UploadHealth RQ7UploadStation::healthOf(const QList<RQ7UploadItem> &rows, bool wantsRunning,
                                           const std::optional<QString> &hold, const RQ7AccountCheck::State &account,
                                           const std::optional<QString> &addressProblem, RQ7UploadCounts *countsOut)
{
    using State = RQ7ItemState::Kind;
    RQ7UploadCounts counts;
    // Keeps the message of the first failed row in list order; later failures only add to the
    // count.
    std::optional<QString> firstFailure;
    for (const RQ7UploadItem &row : rows) {
        if (row.kind == RQ7ItemKind::MovieThumbnail)
            continue; // travels with its movie
        switch (row.state.kind) {
        case State::Queued:
        case State::WaitingForMovie:
        case State::WaitingForThumbnail:
            ++counts.waiting;
            break;
        case State::Uploading:
            ++counts.sending;
            break;
        case State::Failed:
            ++counts.failed;
            if (!firstFailure)
                firstFailure = row.state.message;
            break;
        case State::Done:
            break;
        }
    }
    // Filled in before the first return, so the caller gets the counts whichever health is chosen.
    if (countsOut)
        *countsOut = counts;
    // With 2 rows sending, 3 waiting and 1 failed, paused reports 6 in total; with uploads on and
    // nothing blocking, the same rows give sending 2 with 4 others.
    if (!wantsRunning)
        return RQ7UploadHealth::paused(counts.sending + counts.failed + counts.waiting);
    if (addressProblem)
        return RQ7UploadHealth::accountInvalid(*addressProblem);
    if (hold)
        return RQ7UploadHealth::accountInvalid(*hold);
    if (counts.sending > 0)
        return RQ7UploadHealth::sending(counts.sending, counts.waiting + counts.failed);
    if (counts.failed > 0)
        return RQ7UploadHealth::failing(counts.failed, firstFailure.value_or(QString()));
    // Tested before the unreachable service, so an outage shows only while files are waiting for
    // it. With no rows waiting, the station is idle even if the last check failed to connect.
    if (counts.waiting == 0)
        return RQ7UploadHealth::idle();
    if (account.kind == RQ7AccountCheck::State::Kind::Unreachable)
        return RQ7UploadHealth::unreachable(account.text);
    return RQ7UploadHealth::waitingRows(counts.waiting);
}

// Stores each value before its signal, and emits only on a real change. Health comes first, so a
// slot called directly by healthChanged still reads the previous counts.
void RQ7UploadStation::updateHealth()
{
    RQ7UploadCounts counts;
    const RQ7UploadHealth health =
        healthOf(m_queue->rows(), m_wantsRunning, m_accountHold, m_account->state(), m_addressProblem, &counts);
    if (health != m_health) {
        m_health = health;
        Q_EMIT healthChanged();
    }
    if (counts != m_counts) {
        m_counts = counts;
        Q_EMIT countsChanged();
    }
}

} // namespace quil
