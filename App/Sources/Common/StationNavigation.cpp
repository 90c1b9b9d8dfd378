/*
 * Holds what is known about the station's windows and carries out the operations on them. Setters
 * store a value first and signal only when it changed. Windows are held weakly, so operations look
 * them up anew and cope with their being gone. showStationWindow() is the common way back to the
 * front and clears the hidden flag that hideStationWindow() sets. Screen choice and the ways-back
 * text are worked out from the live windows at each call, not cached.
 */
#include "Common/StationNavigation.h"

#include "Common/StandardDefaults.h"
#include "Common/GeneralSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace quil {

namespace {

// The default argument is evaluated at the call, so the log entry carries the caller's place in
// the source, not this helper's.
void logApp(const QString &message, Log::Source where = std::source_location::current())
{
    Log::shared().info("app", message, where);
}

QRect frameOf(const QWidget *window)
{
    return window->frameGeometry();
}

} // namespace

StationNavigation &StationNavigation::shared()
{
    static StationNavigation *navigation = new StationNavigation;
    return *navigation;
}

void StationNavigation::setCameraStationShown(bool shown)
{
    if (m_cameraStationShown == shown)
        return;
    m_cameraStationShown = shown;
    Q_EMIT cameraStationShownChanged(shown);
}

void StationNavigation::setSalesStationShown(bool shown)
{
    if (m_salesStationShown == shown)
        return;
    m_salesStationShown = shown;
    Q_EMIT salesStationShownChanged(shown);
}

// The flag follows hideStationWindow() and showStationWindow() only. A window that is minimised,
// or hidden directly by other code, does not count as hidden here.
void StationNavigation::setStationWindowHidden(bool hidden)
{
    if (m_stationWindowHidden == hidden)
        return;
    m_stationWindowHidden = hidden;
    Q_EMIT stationWindowHiddenChanged(hidden);
}

void StationNavigation::setStationCompact(bool compact)
{
    if (m_stationCompact == compact)
        return;
    m_stationCompact = compact;
    Q_EMIT stationCompactChanged(compact);
}

void StationNavigation::requestSettings(bool uploads)
{
    if (m_settingsRequestUploads != uploads) {
        m_settingsRequestUploads = uploads;
        Q_EMIT settingsRequestUploadsChanged(uploads);
    }
    // A counter rather than a flag, so asking twice for the same page is still noticed: two
    // requestSettings(false) calls at the start give 1 and then 2, with no change of page
    // signalled.
    ++m_settingsRequest;
    Q_EMIT settingsRequestChanged(m_settingsRequest);
}

void StationNavigation::setStationWindow(QWidget *window)
{
    m_stationWindow = window;
}

void StationNavigation::setSettingsWindow(QWidget *window)
{
    m_settingsWindow = window;
}

void StationNavigation::addVideoStatusPanel(QWidget *panel)
{
    // Destroyed panels are dropped whenever one is registered, so the list does not fill up with
    // null entries.
    m_videoStatusPanels.removeIf([](const QPointer<QWidget> &held) { return held.isNull(); });
    if (panel && !m_videoStatusPanels.contains(panel))
        m_videoStatusPanels.append(panel);
}

QList<QWidget *> StationNavigation::videoStatusPanels() const
{
    QList<QWidget *> panels;
    for (const QPointer<QWidget> &panel : m_videoStatusPanels) {
        if (panel)
            panels.append(panel.data());
    }
    return panels;
}

QWidget *StationNavigation::stationWindow()
{
    return shared().m_stationWindow.data();
}

QWidget *StationNavigation::settingsWindow()
{
    return shared().m_settingsWindow.data();
}

QWidget *StationNavigation::videoStatusPanel()
{
    // The first visible one in order of registration.
    for (QWidget *panel : shared().videoStatusPanels()) {
        if (panel->isVisible())
            return panel;
    }
    return nullptr;
}

bool StationNavigation::showStationWindow()
{
    QWidget *window = stationWindow();
    if (!window)
        return false;
    // Clears only the minimised bit, so a maximised or full-screen window comes back as it was.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    StationNavigation &navigation = shared();
    // The flag changes before show(), so watchers of stationWindowHiddenChanged run while the
    // window may still be off screen.
    if (navigation.m_stationWindowHidden) {
        navigation.setStationWindowHidden(false);
        logApp(QStringLiteral("Station window shown again"));
    }
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void StationNavigation::hideStationWindow(QWidget *window)
{
    if (!window)
        return;
    // Set before hide(), so whatever reacts to the window going finds it already marked as hidden.
    shared().setStationWindowHidden(true);
    logApp(QStringLiteral("Station window hidden (Close Window) — station keeps running"));
    window->hide();
}

void StationNavigation::showHiddenStationWindow(const QString &reason)
{
    // Does nothing for a window not marked as hidden, so callers need not check first.
    if (!shared().m_stationWindowHidden)
        return;
    logApp(QStringLiteral("Showing the hidden station window: ") + reason);
    if (QWidget *window = stationWindow())
        QApplication::alert(window);
    showStationWindow();
}

void StationNavigation::openSettings(const std::function<void()> &openSettingsWindow)
{
    StationNavigation &navigation = shared();
    // The second half of the test acts as well: it brings the station window forward. It fails
    // only when no station window is registered, and then the separate Settings window is used
    // even for the Camera Station.
    if (navigation.m_cameraStationShown && showStationWindow()) {
        navigation.requestSettings(false);
        return;
    }
    if (openSettingsWindow)
        openSettingsWindow();
    // Raised on a later turn of the event loop, once openSettingsWindow has returned.
    if (navigation.m_salesStationShown)
        QTimer::singleShot(0, &navigation, [] { shared().raiseSettingsWindow(); });
}

void StationNavigation::raiseSettingsWindow()
{
    QWidget *window = settingsWindow();
    if (!window)
        return;
    window->show();
    window->raise();
    window->activateWindow();
    // One watcher at a time: a second raise replaces the first.
    if (m_settingsCloseObserver)
        m_settingsCloseObserver->removeEventFilter(this);
    m_settingsCloseObserver = window;
    // The watch covers one hiding: eventFilter() ends it, and the next raise starts another.
    window->installEventFilter(this);
}

bool StationNavigation::eventFilter(QObject *watched, QEvent *event)
{
    // Hide is watched rather than Close because the window is also taken down with hide(), as
    // closeSettingsWindowForCamera() does.
    if (watched == m_settingsCloseObserver && event->type() == QEvent::Hide) {
        m_settingsCloseObserver->removeEventFilter(this);
        m_settingsCloseObserver = nullptr;
        // The Sales Station has no in-window settings: its window comes back once Settings go.
        QTimer::singleShot(0, this, [this] {
            // Checked when the timer fires, so nothing is brought forward if the Sales Station has
            // left the screen by then.
            if (m_salesStationShown)
                showStationWindow();
        });
    }
    // The base class returns false, so the event still reaches the window.
    return QObject::eventFilter(watched, event);
}

void StationNavigation::closeSettingsWindowForCamera()
{
    // With no Settings window open, the station window is not brought forward either.
    QWidget *window = settingsWindow();
    if (!window || !window->isVisible())
        return;
    window->hide();
    showStationWindow();
    logApp(QStringLiteral("Camera Station mounted: closed the Settings window (Camera uses its in-window Settings)"));
}

void StationNavigation::closeSettingsAndStatusWindows()
{
    // If raiseSettingsWindow() is watching this window, hiding it still reaches eventFilter(), so
    // with the Sales Station shown the station window is brought forward shortly after.
    if (QWidget *settings = settingsWindow(); settings && settings->isVisible())
        settings->hide();
    for (QWidget *panel : shared().videoStatusPanels()) {
        if (panel->isVisible())
            panel->hide();
    }
}

// Tries a compact station window that is not hidden, then a visible Video Status panel, then the
// station window in any state, then the primary screen. A window that overlaps no screen falls
// through to the next step. The returned screen is null only when there are no screens at all.
StationNavigation::PreferredScreen StationNavigation::preferredScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const StationNavigation &navigation = shared();
    QWidget *station = stationWindow();
    if (!navigation.m_stationWindowHidden && navigation.m_stationCompact && station) {
        if (QScreen *screen = screenWithLargestOverlap(screens, frameOf(station)))
            return {screen, QStringLiteral("the compact station window's screen")};
    }
    if (QWidget *panel = videoStatusPanel()) {
        if (QScreen *screen = screenWithLargestOverlap(screens, frameOf(panel)))
            return {screen, QStringLiteral("the Video Status panel's screen")};
    }
    if (station) {
        if (QScreen *screen = screenWithLargestOverlap(screens, frameOf(station)))
            return {screen, QStringLiteral("the station window's screen")};
    }
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary && !screens.isEmpty())
        primary = screens.first();
    return {primary, QStringLiteral("the main screen")};
}

// With two 1920×1080 screens side by side, a 400×300 window at 1820,100 covers 100×300 = 30000
// pixels of the first and 300×300 = 90000 of the second, so the result is index 1.
std::optional<qsizetype> StationNavigation::largestOverlapIndex(const QList<QRect> &screenFrames, const QRect &frame)
{
    std::optional<qsizetype> best;
    qint64 bestScore = 0;
    for (qsizetype i = 0; i < screenFrames.size(); ++i) {
        const QRect overlap = screenFrames[i].intersected(frame);
        // Without this test a screen that the window misses could become the best one, since the
        // first candidate is taken whatever its score.
        if (overlap.width() <= 0 || overlap.height() <= 0)
            continue;
        // Widened before multiplying, so that a large area cannot overflow int.
        const qint64 score = qint64(overlap.width()) * overlap.height();
        // A tie keeps the screen listed first.
        if (!best || score > bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

QScreen *StationNavigation::screenWithLargestOverlap(const QList<QScreen *> &screens, const QRect &frame)
{
    QList<QRect> frames;
    // Built in the order of `screens`, so the index found below fits both lists. The entries must
    // not be null.
    for (QScreen *screen : screens)
        frames.append(screen->geometry());
    const auto index = largestOverlapIndex(frames, frame);
    return index ? screens[*index] : nullptr;
}

void StationNavigation::setTrayIcon(QSystemTrayIcon *icon)
{
    m_trayIcon = icon;
}

StationNavigation::WaysBack StationNavigation::currentWaysBack()
{
    const UserDefaults &defaults = StandardDefaults::shared();
    WaysBack ways;
    ways.menuBarShown = GeneralSettings::showMenuBar.read(defaults);
    // Launching again from the launcher is a way back as long as the launch reaches us.
    ways.launcherEntry = shared().m_launchAgainForwards;
    // The shell shows the icon only where a system tray takes it in.
    const QSystemTrayIcon *icon = shared().m_trayIcon;
    ways.trayIcon = icon && icon->isVisible();
    QWidget *station = stationWindow();
    // The station window is left out because it is the one to be brought back, and a main window
    // counts only while its menu bar is visible too.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *main = qobject_cast<QMainWindow *>(window);
        if (main && main != station && main->isVisible() && main->menuWidget() && main->menuWidget()->isVisible())
            ways.windowMenu = true;
    }
    ways.videoStatusPanel = videoStatusPanel() != nullptr;
    return ways;
}

std::optional<QString> StationNavigation::waysBackText(const WaysBack &ways)
{
    QStringList items;
    // With the menu bar setting off these three are left out even when their own flags are set;
    // the Video Status panel does not depend on it.
    if (ways.menuBarShown) {
        if (ways.launcherEntry)
            items << QStringLiteral("the launcher icon");
        if (ways.trayIcon)
            items << QStringLiteral("the QuilVideo tray icon (Open QuilVideo)");
        if (ways.windowMenu)
            items << QStringLiteral("Window ▸ Show Station Window");
    }
    if (ways.videoStatusPanel)
        items << QStringLiteral("the Video Status panel (right-click ▸ Show Station Window)");
    if (items.isEmpty())
        return std::nullopt;
    if (items.size() == 1)
        return items.first();
    // Taken off in its own statement before the join, so the last item is not listed twice. Three
    // items read "A, B or C", two read "A or B".
    const QString last = items.takeLast();
    return items.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

std::optional<QString> StationNavigation::waysBackText(bool videoStatusPanel)
{
    // Only the panel's flag comes from the caller, so the phrase can be asked for a panel state
    // other than the present one.
    WaysBack ways = currentWaysBack();
    ways.videoStatusPanel = videoStatusPanel;
    return waysBackText(ways);
}

} // namespace quil
