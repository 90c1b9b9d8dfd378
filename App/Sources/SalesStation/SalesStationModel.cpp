/*
 * Turns scanner keys and station bus messages into searches and customer changes, and keeps the
 * player, the customer display and the timed kiosk notice in step with them. start() opens those
 * inputs and stop() closes them; the constructor only gathers what they need. Longer work runs as
 * coroutines, either in m_flows or in a task of its own that a later step can cancel. State goes
 * out through setters that signal real changes, and the sheets follow those signals and write back
 * when the operator closes them. While m_isProcessing is set, the sweep of old files, the removal
 * of trimmed copies and finishCustomer() hold back.
 */
#include "SalesStation/SalesStationModel.h"

#include "SalesStation/RunSalesWindowInKioskMode.h"
#include "Common/AppPrefs.h"
#include "Common/EncoderCheck.h"
#include "Common/SalesStationSettings.h"
#include "Common/StandardDefaults.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/DistributedNotificationCenter.h>
#include <QuilPlatform/LocalKeyMonitor.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace quil {

namespace {

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QList<QRect> applicationScreens()
{
    QList<QRect> frames;
    for (const QScreen *screen : QGuiApplication::screens())
        frames.append(screen->geometry());
    return frames;
}

// Tells the model of every change of the screens, each in a main-thread turn of its own.
class ScreenObserver : public QObject {
public:
    explicit ScreenObserver(std::function<void()> changed) : m_changed(std::move(changed))
    {
        // Without a QGuiApplication (none yet, or only a core application) there are no screens to
        // watch, and the observer stays silent.
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app)
            return;
        // A screen plugged in later needs its own geometry connection; the loop below covers only
        // those present now.
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            watch(screen);
            notify();
        });
        connect(app, &QGuiApplication::screenRemoved, this, [this] { notify(); });
        connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { notify(); });
        for (QScreen *screen : QGuiApplication::screens())
            watch(screen);
    }

private:
    void watch(QScreen *screen)
    {
        connect(screen, &QScreen::geometryChanged, this, [this] { notify(); });
    }
    // One physical change can give several notices, such as a new screen that also becomes the
    // primary one, so the callback must bear repeats. updateCustomerDisplay() does, as it reuses a
    // display that is already open.
    void notify() { runOnMain(m_changed); }

    std::function<void()> m_changed;
};

} // namespace

SalesStationModel::SalesStationModel(QObject *parent) : SalesStationModel(Setup(), parent) {}

// Members are initialised in the order the header declares them, and m_bus reads *m_defaults, so
// m_defaults must stay declared before it.
SalesStationModel::SalesStationModel(Setup setup, QObject *parent)
    : QObject(parent),
      m_defaults(setup.defaults ? setup.defaults : &StandardDefaults::shared()),
      m_clock(setup.clock ? setup.clock : &Clock::system()),
      m_encoderCheck(setup.encoderCheck ? setup.encoderCheck : &EncoderCheck::shared()),
      m_screens(setup.screens ? std::move(setup.screens) : std::function<QList<QRect>()>(applicationScreens)),
      m_makeCustomerDisplay(std::move(setup.makeCustomerDisplay)),
      m_player(std::make_unique<QuilPlayerController>(setup.audio)),
      m_barcode(kBarcodeInterKeyGap),
      m_bus(setup.notifications ? *setup.notifications : DistributedNotificationCenter::shared(), *m_defaults)
{
}

SalesStationModel::~SalesStationModel()
{
    // The flows go first: none may run on into a half-destroyed model.
    m_flows.clear();
    // Shuts the remaining sources of callbacks while the members they use still exist. Unlike
    // stop(), this emits no change signals.
    m_kioskNoticeTask.cancel();
    m_loadTask.cancel();
    m_bus.stop();
    m_keyMonitor.reset();
    m_screenObserver.reset();
    if (m_customerDisplay)
        m_customerDisplay->close();
}

void SalesStationModel::startFlow(std::function<QCoro::Task<>(CancelToken)> flow)
{
    // Drops finished flows so the list does not grow with each scan. `started` protects an entry
    // whose start() is still on the stack: if that flow reaches startFlow() again, its task may
    // not count as running yet, but it must not be erased. The std::list keeps `added` valid
    // whatever is added or removed around it.
    m_flows.remove_if([](const Flow &running) { return running.started && !running.task.isRunning(); });
    Flow &added = m_flows.emplace_back();
    added.task.start(std::move(flow), [](std::exception_ptr error) {
        Log::shared().error("sales", QStringLiteral("Sales Station task failed: ") + AsyncTask::describe(error));
    });
    added.started = true;
}

bool SalesStationModel::kioskMode() const
{
    return runSalesWindowInKioskMode(*m_defaults);
}

bool SalesStationModel::loopSetting() const
{
    return SalesStationSettings::loopMovieInPlayback.read(*m_defaults);
}

// --- Start and stop ---

void SalesStationModel::start()
{
    m_encoderCheck->check(QStringLiteral("Sales Station start"));
    // A window shown again while a sale delivers must not sweep that sale's files.
    if (!m_isProcessing)
        startFlow([this](CancelToken token) { return sweepInterruptedSales(std::move(token)); });
    const bool kiosk = kioskMode();
    // Must come before updateCustomerDisplay(), which has the last word: with the loop setting off
    // and a customer display on a second screen, this gives false and that call then turns looping
    // on.
    m_player->setLoops(kiosk || loopSetting());
    if (!kiosk)
        setShowSearchSheet(true);
    installKeyMonitor();
    updateCustomerDisplay();
    // The observer is kept when start() runs again without a stop(), so screen changes are not
    // reported twice.
    if (!m_screenObserver) {
        const QPointer<SalesStationModel> self(this);
        m_screenObserver = std::make_unique<ScreenObserver>([self] {
            if (self)
                self->updateCustomerDisplay();
        });
        Q_EMIT screenObserverChanged();
    }
    const QPointer<SalesStationModel> self(this);
    m_bus.startSales(
        [self](QString movieFile, QStringList) {
            if (self)
                self->handleBusBurnVideo(movieFile);
        },
        [self](QString moviePath) {
            if (self)
                self->handleBusPlayVideoFile(moviePath);
        },
        [self] {
            if (self)
                self->nextCustomer();
        },
        [self](QString action) {
            if (self)
                self->handleBusUnknownAction(action);
        });
}

// Leaves m_flows alone, so a purchase under way goes on after the window has gone; that is why
// start() looks at m_isProcessing before it sweeps.
void SalesStationModel::stop()
{
    removeKeyMonitor();
    m_bus.stop();
    // Cancelled before the unload, so that loadAndPlay() does not call play() on a player that has
    // just been emptied.
    m_loadTask.cancel();
    m_player->unload();
    if (m_screenObserver) {
        m_screenObserver.reset();
        Q_EMIT screenObserverChanged();
    }
    if (m_customerDisplay) {
        m_customerDisplay->close();
        m_customerDisplay.reset();
        Q_EMIT customerDisplayChanged();
    }
    setCustomerDisplayActive(false);
}

// --- The scanner ---

void SalesStationModel::installKeyMonitor()
{
    if (m_keyMonitor)
        return;
    const QPointer<SalesStationModel> self(this);
    m_barcode.setOnCode([self](const QString &code) {
        // A turn of its own: the key event that finished the code is still being delivered.
        runOnMain([self, code] {
            if (!self)
                return;
            // The bare pointer is enough inside the flow, because the flow lives in m_flows and
            // the destructor clears that first. The weak pointer is needed only for the wait until
            // this turn.
            SalesStationModel *model = self;
            model->startFlow([model, code](CancelToken) { return model->handleWedgeScan(code); });
        });
    });
    m_keyMonitor = std::make_unique<LocalKeyMonitor>([self](QKeyEvent *event) {
        if (self)
            self->handleKeyEvent(event);
    });
    Q_EMIT keyMonitorChanged();
}

void SalesStationModel::removeKeyMonitor()
{
    if (!m_keyMonitor)
        return;
    m_keyMonitor.reset();
    Q_EMIT keyMonitorChanged();
}

// Escape throws away a half-typed code. Keys without text, such as a bare Shift or an arrow, are
// passed over and do not disturb the code. The time goes along with the text because the
// accumulator works with a gap between keys, kBarcodeInterKeyGap (500 ms).
void SalesStationModel::handleKeyEvent(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        m_barcode.reset();
    else if (!event->text().isEmpty())
        m_barcode.feed(event->text(), m_clock->steadyNow());
}

// search() takes no argument: the code reaches it through searchText, which therefore has to be
// set first.
QCoro::Task<> SalesStationModel::handleWedgeScan(QString code)
{
    Log::shared().info("sales", QStringLiteral("Wedge scan [") + code + QStringLiteral("] kiosk=") + flag(kioskMode()));
    setSearchText(code);
    co_await search();
}

// --- Customer display ---

void SalesStationModel::updateCustomerDisplay()
{
    const QList<QRect> screens = m_screens();
    if (!kioskMode() && SalesStationSettings::customerWindowOnExternalScreen.read(*m_defaults) && screens.size() > 1 &&
        m_makeCustomerDisplay) {
        // The last frame in the list is the one covered: with three screens, the third.
        const QRect frame = screens.last();
        // An open display is kept and only covers the new frame, so a change of geometry does not
        // make a second window.
        if (!m_customerDisplay) {
            m_customerDisplay = m_makeCustomerDisplay(*this);
            Q_EMIT customerDisplayChanged();
        }
        m_customerDisplay->showCovering(frame);
        setCustomerDisplayActive(true);
        m_player->setLoops(true);
        return;
    }
    if (m_customerDisplay) {
        m_customerDisplay->close();
        m_customerDisplay.reset();
        Q_EMIT customerDisplayChanged();
    }
    // Looping is put back only when a display was really active. Otherwise a kiosk with the loop
    // setting off would lose the looping that start() has just given it, since this branch also
    // runs when there never was a display.
    if (m_customerDisplayActive) {
        setCustomerDisplayActive(false);
        m_player->setLoops(loopSetting());
    }
}

// --- Kiosk notice ---

void SalesStationModel::showKioskNotice(const QString &text)
{
    setKioskNotice(text);
    // The old timer must not clear the new text. With notices at 0 s and 4 s, the first timer
    // would fire at 6 s, while the second notice should stay until 10 s.
    m_kioskNoticeTask.cancel();
    const quint64 id = ++m_nextKioskNoticeTaskId;
    setKioskNoticeTaskId(id);
    m_kioskNoticeTask.start([this, id](CancelToken token) { return clearKioskNoticeLater(id, std::move(token)); });
}

QCoro::Task<> SalesStationModel::clearKioskNoticeLater(quint64 id, CancelToken token)
{
    try {
        co_await m_clock->sleep(kKioskNoticeLifetime, token);
    } catch (const CancellationError &) {
        co_return;
    }
    // The cancel can also arrive after the sleep has ended but before this coroutine goes on; then
    // no exception tells of it.
    if (token.isCancelled())
        co_return;
    setKioskNotice(std::nullopt);
    // Clearing the notice emits a signal, and a slot may show another notice at once. If this is
    // task 1 and the slot started task 2, the id is now 2 and must not be set to 0.
    if (m_kioskNoticeTaskId == id)
        setKioskNoticeTaskId(0);
}

// --- Playing and changing customer ---

void SalesStationModel::playClip(const BrowseClip &clip)
{
    setSelectedClip(clip);
    m_kioskNoticeTask.cancel();
    setKioskNoticeTaskId(0);
    setKioskNotice(std::nullopt);
    const bool kiosk = kioskMode();
    // Worked out afresh for each clip, so a changed loop setting takes effect with the next movie.
    // Kiosk mode or an active customer display loops whatever the setting says.
    m_player->setLoops(kiosk || m_customerDisplayActive || loopSetting());
    Log::shared().info("sales", QStringLiteral("Load movie [") + clip.url + QStringLiteral("] loops=") +
                                    flag(m_player->loops()) + QStringLiteral(" kiosk=") + flag(kiosk));
    const QUrl url = QUrl::fromLocalFile(clip.url);
    m_loadTask.start([this, url](CancelToken token) { return loadAndPlay(url, std::move(token)); });
}

QCoro::Task<> SalesStationModel::loadAndPlay(QUrl url, CancelToken token)
{
    // Started here rather than by the load itself, so that a purchase that
    // paused the player while the movie was still loading keeps it paused.
    co_await m_player->load(url, QuilPlayerController::Autoplay::Off);
    // A load cancelled by nextCustomer() or stop() must not start playback when it returns.
    if (!token.isCancelled())
        m_player->play();
}

void SalesStationModel::nextCustomer()
{
    m_loadTask.cancel();
    m_player->unload();
    setSelectedClip(std::nullopt);
    setClips({});
    setSearchText(QString());
    setStatusText(kIdleStatus);
    // A purchase already composing is not harmed: purchase() received its clip by value. Clearing
    // the m_trimmedFrom records as well keeps the last customer's trimmed copies from counting for
    // the next one.
    m_purchaseClip.reset();
    m_trimmedFrom.clear();
    // A purchase may still be composing from its trimmed copy: the folder
    // goes when that purchase is done.
    if (m_isProcessing)
        m_removeTrimmedAfterPurchase = true;
    else
        removeTrimmedFolder();
}

void SalesStationModel::removeTrimmedFolder()
{
    // Cleared before the attempt, so a removal that fails is not left marked as still to do.
    m_removeTrimmedAfterPurchase = false;
    try {
        // Create::No, as asking for the path should not make the very folder that is to be
        // removed.
        QDir(AppPrefs::appSubfolder(QLatin1String(AppPrefs::kTrimmedFolderName), AppPrefs::Create::No))
            .removeRecursively();
    } catch (const std::exception &) {
        // A Trimmed folder that cannot be named or removed only keeps old copies.
    }
}

// Does nothing while a purchase is processing. With no clip selected it skips nextCustomer(), so
// the clips and the status text stay as they are; outside kiosk mode the search sheet opens either
// way.
void SalesStationModel::finishCustomer()
{
    if (m_isProcessing)
        return;
    if (m_selectedClip)
        nextCustomer();
    if (!kioskMode())
        setShowSearchSheet(true);
}

// --- Observed state ---

void SalesStationModel::setStatusText(const QString &text)
{
    // The setters below share this pattern. An equal value returns without a signal, which ends
    // the loop when a listener writes back what it was just told, and the member is stored before
    // the signal so that slots read the new value.
    if (m_statusText == text)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void SalesStationModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    Q_EMIT searchTextChanged();
}

void SalesStationModel::setClips(const QList<BrowseClip> &clips)
{
    if (m_clips == clips)
        return;
    m_clips = clips;
    Q_EMIT clipsChanged();
}

// Playing the selected clip again emits nothing here, though playClip() still loads it anew.
void SalesStationModel::setSelectedClip(const std::optional<BrowseClip> &clip)
{
    if (m_selectedClip == clip)
        return;
    m_selectedClip = clip;
    Q_EMIT selectedClipChanged();
}

void SalesStationModel::setKioskNotice(const std::optional<QString> &notice)
{
    if (m_kioskNotice == notice)
        return;
    m_kioskNotice = notice;
    Q_EMIT kioskNoticeChanged();
}

void SalesStationModel::setKioskNoticeTaskId(quint64 id)
{
    if (m_kioskNoticeTaskId == id)
        return;
    m_kioskNoticeTaskId = id;
    Q_EMIT kioskNoticeTaskChanged();
}

void SalesStationModel::setIsProcessing(bool processing)
{
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    Q_EMIT isProcessingChanged();
}

void SalesStationModel::setLastDeliveredURL(const std::optional<QString> &url)
{
    if (m_lastDeliveredURL == url)
        return;
    m_lastDeliveredURL = url;
    Q_EMIT lastDeliveredURLChanged();
}

// When the operator closes the sheet, SalesSheets writes false here. Without that, the next
// request to show it would be no change and no sheet would appear.
void SalesStationModel::setShowSearchSheet(bool shown)
{
    if (m_showSearchSheet == shown)
        return;
    m_showSearchSheet = shown;
    Q_EMIT showSearchSheetChanged();
}

void SalesStationModel::setShowEmailSheet(bool shown)
{
    if (m_showEmailSheet == shown)
        return;
    m_showEmailSheet = shown;
    Q_EMIT showEmailSheetChanged();
}

void SalesStationModel::setEmailText(const QString &text)
{
    if (m_emailText == text)
        return;
    m_emailText = text;
    Q_EMIT emailTextChanged();
}

void SalesStationModel::setEmailConfirmText(const QString &text)
{
    if (m_emailConfirmText == text)
        return;
    m_emailConfirmText = text;
    Q_EMIT emailConfirmTextChanged();
}

// No message and an empty message are different values here, so going from one to the other does
// emit.
void SalesStationModel::setEmailErrorMessage(const std::optional<QString> &message)
{
    if (m_emailErrorMessage == message)
        return;
    m_emailErrorMessage = message;
    Q_EMIT emailErrorMessageChanged();
}

// A different path makes SalesSheets replace the open trim sheet, and no path takes it down.
void SalesStationModel::setPendingTrimURL(const std::optional<QString> &url)
{
    if (m_pendingTrimURL == url)
        return;
    m_pendingTrimURL = url;
    Q_EMIT pendingTrimURLChanged();
}

// Follows the window rather than leading it: updateCustomerDisplay() sets it true only after the
// display has been made and shown, and false after it has been closed.
void SalesStationModel::setCustomerDisplayActive(bool active)
{
    if (m_customerDisplayActive == active)
        return;
    m_customerDisplayActive = active;
    Q_EMIT customerDisplayActiveChanged();
}

void SalesStationModel::setPendingEmails(const QStringList &emails)
{
    if (m_pendingEmails == emails)
        return;
    m_pendingEmails = emails;
    Q_EMIT pendingEmailsChanged();
}

} // namespace quil
