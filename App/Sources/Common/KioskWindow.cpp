/*
 * Turns a station window into the kiosk's black borderless surface and back. kioskTakeWindow() has
 * the old shape recorded, in memory and in the settings, before it alters the window.
 * restoreKioskWindow() prefers the record in memory and falls back on the settings, while
 * restoreWindowLeftKioskSized() works from the settings alone; both erase them at the end.
 * handBackKioskWindow() makes its window the held one and goes through the same restore. The held
 * window, the record and the taking flag are statics shared by these methods, so a process has one
 * kiosk at a time.
 */
#include "Common/KioskWindow.h"

#include "Common/GeneralSettings.h"
#include "Common/SalesStationSettings.h"
#include "Common/StationNavigation.h"

#include <QuilCore/KioskWindowController.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/UserDefaults.h>

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace quil {

namespace {

const QString kFrameKey = QStringLiteral("uiPreKioskWindowFrame");
const QString kStyleMaskKey = QStringLiteral("uiPreKioskWindowStyleMask");
// The bit that tells the two stored masks apart: 32777 & 1 is 1 (titled), 32776 & 1 is 0.
constexpr qint64 kTitledBit = 1;
// In pixels, inclusive, for each value by itself: a width of 1918 matches 1920, 1917 does not.
constexpr int kTolerance = 2;

// The window's shape before the kiosk took it, for this run.
struct PreKiosk {
    Qt::WindowFlags flags;
    QRect frame;
    QPalette palette;
    bool autoFillBackground = false;
    // Turns null when the monitor goes away; moveToScreen() then leaves the window where it is.
    QPointer<QScreen> screen;
};

QPointer<QWidget> &heldWindow()
{
    static QPointer<QWidget> window;
    return window;
}

std::optional<PreKiosk> &preKiosk()
{
    static std::optional<PreKiosk> record;
    return record;
}

bool &takingWindow()
{
    static bool taking = false;
    return taking;
}

void info(const QString &line)
{
    Log::shared().info("app", line);
}

bool isTitled(const QWidget *window)
{
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Changes the flags of the window as it stands, without the new native
// window QWidget::setWindowFlags would make (and the window manager adopt anew).
void setFlags(QWidget *window, Qt::WindowFlags flags)
{
    // This updates only the widget's own record of its flags, so the native window, if there is
    // one yet, has to be told separately.
    window->overrideWindowFlags(flags);
    if (QWindow *handle = window->windowHandle())
        handle->setFlags(flags);
}

void moveToScreen(QWidget *window, QScreen *screen)
{
    QWindow *handle = window->windowHandle();
    if (!screen || !handle || handle->screen() == screen)
        return;
    const bool shown = window->isVisible();
    handle->setScreen(screen);
    // A screen of another X display (a second X screen rather than a second
    // monitor of one) gets a new native window, and the widget comes out
    // unshown without being marked hidden: hide it properly, then show it.
    if (shown && !window->isVisible()) {
        window->hide();
        window->show();
    }
}

QString toolbarText(const QWidget *window)
{
    // The empty name matches any toolbar, but only a direct child counts: one nested deeper in the
    // window is logged as "none".
    const auto *toolbar = window->findChild<QToolBar *>(QString(), Qt::FindDirectChildrenOnly);
    if (!toolbar)
        return QStringLiteral("none");
    return QString::number(toolbar->actions().size()) + QStringLiteral(" items");
}

std::optional<QRect> primaryAvailable()
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

std::optional<QRect> availableOf(const QWidget *window)
{
    if (QScreen *screen = window->screen())
        return screen->availableGeometry();
    return primaryAvailable();
}

std::optional<QRect> savedFrame(const UserDefaults &defaults)
{
    return KioskWindow::rectangleFromText(defaults.stringValue(kFrameKey));
}

// A missing value, or one stored as text even if it holds digits, leaves `ok` false and reads as
// titled, so a damaged setting gives the window a title bar rather than none.
qint64 savedStyleMask(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(kStyleMaskKey);
    bool ok = false;
    const qlonglong mask = value.typeId() == QMetaType::QString ? 0 : value.toLongLong(&ok);
    return ok ? mask : KioskWindow::kTitledStyleMask;
}

// A failure is only logged, so a restore in progress still runs to its end. If the first removal
// throws, the second key stays as well.
void forgetSaved(UserDefaults &defaults)
{
    try {
        defaults.remove(kFrameKey);
        defaults.remove(kStyleMaskKey);
    } catch (const PlatformError &error) {
        Log::shared().error("app", QStringLiteral("Kiosk: could not forget the pre-kiosk window: ") + error.description());
    }
}

bool closeTo(int a, int b)
{
    return std::abs(a - b) <= kTolerance;
}

bool matches(const QRect &a, const QRect &b)
{
    return closeTo(a.x(), b.x()) && closeTo(a.y(), b.y()) && closeTo(a.width(), b.width())
        && closeTo(a.height(), b.height());
}

} // namespace

QList<KioskWindow::Screen> KioskWindow::screens()
{
    QList<Screen> result;
    for (QScreen *screen : QGuiApplication::screens())
        result.append({screen->geometry(), screen->availableGeometry()});
    return result;
}

bool KioskWindow::isScreenSized(const QRect &frame, const QList<Screen> &screens)
{
    // Both areas count because the kiosk covers the free part when the menus are shown and the
    // whole screen otherwise. A window that fills the free part for another reason matches too.
    return std::any_of(screens.begin(), screens.end(), [&](const Screen &screen) {
        return matches(frame, screen.frame) || matches(frame, screen.available);
    });
}

// Without a screen this gives x = (1440 - 900) / 2 = 270 and y = (900 - 750) / 2 = 75, at 900 by
// 750. An area of 800 by 600 is filled completely.
QRect KioskWindow::defaultWindowFrame(const std::optional<QRect> &available)
{
    const QRect area = available.value_or(QRect(0, 0, 1440, 900));
    QRect frame(0, 0, std::min(area.width(), 900), std::min(area.height(), 750));
    frame.moveCenter(area.center());
    // QRect's centre rounds down; keep the frame exactly centred on even sizes.
    frame.moveLeft(area.x() + (area.width() - frame.width()) / 2);
    frame.moveTop(area.y() + (area.height() - frame.height()) / 2);
    return frame;
}

QRect KioskWindow::fitFrameOntoScreen(const QRect &frame, const QList<Screen> &screens)
{
    // One shared pixel is enough, so a window mostly off the screen is left where it is.
    const bool onScreen = std::any_of(screens.begin(), screens.end(),
                                      [&](const Screen &screen) { return screen.available.intersects(frame); });
    if (onScreen)
        return frame;
    // For a first free part of 1920 by 1040 at the origin, a 900 by 750 frame at x = 3000 moves to
    // x = 510, y = 145. With no screens the default frame serves as the area.
    const QRect area = screens.isEmpty() ? defaultWindowFrame(std::nullopt) : screens.first().available;
    QRect fitted(0, 0, std::min(frame.width(), area.width()), std::min(frame.height(), area.height()));
    fitted.moveLeft(area.x() + (area.width() - fitted.width()) / 2);
    fitted.moveTop(area.y() + (area.height() - fitted.height()) / 2);
    return fitted;
}

// `own` is -1 when the window's screen is not in the list, which falls back to 0. With three
// screens and `own` = 1 the answer is 2 with the external screen wanted and 1 without; with a
// single screen the wish changes nothing.
int KioskWindow::kioskScreenIndex(int screenCount, int own, bool useExternalScreen)
{
    if (screenCount <= 0)
        return -1;
    if (useExternalScreen && screenCount >= 2)
        return screenCount - 1;
    return own >= 0 && own < screenCount ? own : 0;
}

QString KioskWindow::rectangleText(const QRect &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

std::optional<QRect> KioskWindow::rectangleFromText(const QString &text)
{
    // The whole text must match, spaces aside. Origins may be negative, for screens left of or
    // above the primary one; sizes may not. Fractions are accepted and rounded below: "{{10.5,
    // -20}, {900, 750}}" gives x = 11, y = -20.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}\s*,\s*\{\s*(\d+(?:\.\d+)?)\s*,\s*(\d+(?:\.\d+)?)\s*\}\s*\}\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = match.captured(i + 1).toDouble();
        // Beyond any screen: a damaged value, not a frame.
        if (std::abs(values[i]) > 1e6)
            return std::nullopt;
    }
    // The bound checked in the loop makes these conversions to int fit.
    const QRect rect(int(std::lround(values[0])), int(std::lround(values[1])), int(std::lround(values[2])),
                     int(std::lround(values[3])));
    // Tested after rounding, so a width of 0.4, which becomes 0, is refused too.
    if (rect.isEmpty())
        return std::nullopt;
    return rect;
}

void KioskWindow::rememberPreKioskWindow(QWidget *window, UserDefaults &defaults)
{
    if (!window)
        return;
    // The content rectangle is what setGeometry() takes back later. The test below uses the outer
    // frame instead, since a titled window fills a screen together with its decorations.
    QRect frame = window->geometry();
    if (isScreenSized(window->frameGeometry(), screens()))
        frame = savedFrame(defaults).value_or(defaultWindowFrame(availableOf(window)));
    // Kept in memory before the settings are written, so a failed write still leaves this run able
    // to restore the window; only the repair at the next start goes without it.
    preKiosk() = PreKiosk{window->windowFlags(), frame, window->palette(), window->autoFillBackground(),
                          window->screen()};
    info(QStringLiteral("Kiosk: toolbar before borderless = ") + toolbarText(window));
    try {
        defaults.set(kFrameKey, rectangleText(frame));
        defaults.set(kStyleMaskKey, isTitled(window) ? kTitledStyleMask : kKioskStyleMask);
    } catch (const PlatformError &error) {
        Log::shared().error("app", QStringLiteral("Kiosk: could not save the pre-kiosk window: ") + error.description());
    }
}

bool KioskWindow::kioskTakeWindow(QWidget *window, UserDefaults &defaults)
{
    if (!window)
        return false;
    takingWindow() = true;
    const auto taken = qScopeGuard([] { takingWindow() = false; });
    // Callers repeat this call until it answers true. By then the window is borderless or in the
    // controller's kiosk state, and remembering it again would replace the real shape with the
    // kiosk's.
    if (isTitled(window) && !KioskWindowController::isKiosk(window)) {
        rememberPreKioskWindow(window, defaults);
        info(QStringLiteral("Kiosk takes the window: pre-kiosk frame ") + rectangleText(preKiosk()->frame));
    }
    heldWindow() = window;

    // Comes after the remembering, so the record holds the original colours. Only the Window
    // colour is changed, and auto-fill has Qt paint it behind the content.
    QPalette black = window->palette();
    black.setColor(QPalette::Window, Qt::black);
    window->setPalette(black);
    window->setAutoFillBackground(true);

    const QList<QScreen *> all = QGuiApplication::screens();
    const int index = kioskScreenIndex(int(all.size()), int(all.indexOf(window->screen())),
                                       SalesStationSettings::kioskOnExternalScreen.read(defaults));
    // With no screen there is nothing to cover, and true ends the caller's asking.
    if (index < 0)
        return true;
    QScreen *screen = all[index];
    const bool showMenuBar = GeneralSettings::showMenuBar.read(defaults);
    const QRect kioskFrame = showMenuBar ? screen->availableGeometry() : screen->geometry();
    // Goes first, so the steps below act on a window that is already on the chosen screen.
    moveToScreen(window, screen);
    if (showMenuBar) {
        // The desktop's panels stay: a borderless window over the free part.
        if (isTitled(window))
            setFlags(window, window->windowFlags() | Qt::FramelessWindowHint);
        // A repeated call does not ask again for a geometry the window already has.
        if (window->geometry() != kioskFrame)
            window->setGeometry(kioskFrame);
        window->show();
        window->raise();
        window->activateWindow();
    } else {
        // Borderless and the window manager's full screen, above the panels.
        KioskWindowController::enter(window, {}, QStringLiteral("app"));
    }
    // An open settings window would otherwise end up beneath the kiosk.
    if (QWidget *settings = StationNavigation::settingsWindow(); settings && settings->isVisible())
        settings->raise();
    // An exact comparison, without the tolerance of isScreenSized(): false until the window
    // reports the requested frame.
    return window->geometry() == kioskFrame;
}

void KioskWindow::restoreKioskWindow(UserDefaults &defaults)
{
    QPointer<QWidget> window = heldWindow();
    if (!window)
        return;
    // The hold is dropped and the record emptied before the window is touched, so a second call,
    // even one made from an event of the steps below, finds nothing to restore.
    heldWindow() = nullptr;

    const std::optional<PreKiosk> record = std::exchange(preKiosk(), std::nullopt);
    const qint64 mask = record ? (record->flags.testFlag(Qt::FramelessWindowHint) ? kKioskStyleMask : kTitledStyleMask)
                               : savedStyleMask(defaults);
    const QRect frame = record ? record->frame : savedFrame(defaults).value_or(defaultWindowFrame(availableOf(window)));

    // Full screen is left before the flags and the frame are set, as the window manager decides
    // the geometry of a full-screen window. The second branch is for a window made full screen
    // without the controller.
    if (KioskWindowController::isKiosk(window)) {
        KioskWindowController::exit(window, QStringLiteral("app"));
    } else if (window->windowState() & Qt::WindowFullScreen) {
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    }
    const bool titled = mask & kTitledBit;
    // True when the wanted and the present state differ: titled wanted on a borderless window
    // compares true with true, and the flags are changed.
    if (titled == !isTitled(window))
        setFlags(window, window->windowFlags().setFlag(Qt::FramelessWindowHint, !titled));
    if (record) {
        window->setPalette(record->palette);
        window->setAutoFillBackground(record->autoFillBackground);
        moveToScreen(window, record->screen);
    } else {
        // The original colours are unknown without a record, so the black gives way to the default
        // palette.
        window->setPalette(QPalette());
        window->setAutoFillBackground(false);
    }
    // Fitted to the screens of this moment: the one the frame was taken on may have been unplugged
    // since.
    window->setGeometry(fitFrameOntoScreen(frame, screens()));
    // The settings go only once the frame is set, so a crash during the steps above still leaves
    // them for the next start.
    forgetSaved(defaults);
    window->show();
    window->raise();
    window->activateWindow();
    info(QStringLiteral("Kiosk window restored: titled frame ") + rectangleText(window->geometry())
         + QStringLiteral(", toolbar ") + toolbarText(window));
}

void KioskWindow::handBackKioskWindow(QWidget *window, const QString &reason, UserDefaults &defaults)
{
    if (!window)
        return;
    const bool borderless = !isTitled(window);
    const bool screenSized = isScreenSized(window->frameGeometry(), screens());
    // A titled window of ordinary size that the kiosk does not hold is left untouched, along with
    // the saved settings.
    if (!borderless && !screenSized && heldWindow() != window)
        return;
    info(QStringLiteral("Kiosk window handed back (") + reason + QStringLiteral("): borderless=")
         + (borderless ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" screenSized=")
         + (screenSized ? QStringLiteral("true") : QStringLiteral("false")));
    // restoreKioskWindow() acts on the held window alone, so this one is made the held one first.
    // If no record is in memory, the settings or the default frame supply its shape.
    heldWindow() = window;
    restoreKioskWindow(defaults);
}

void KioskWindow::restoreWindowLeftKioskSized(QWidget *window, UserDefaults &defaults)
{
    if (!window)
        return;
    const QList<Screen> all = screens();
    const bool screenSized = window->isFullScreen() || isScreenSized(window->frameGeometry(), all);
    // A saved frame is reason enough to go on, even for a window that looks ordinary: a completed
    // restore erases it, so one still present was left by a kiosk that did not give its window
    // back.
    if (!defaults.value(kFrameKey).isValid() && isTitled(window) && !screenSized)
        return;
    if (!isTitled(window)) {
        // A missing mask counts as titled, so the title bar returns; a stored 32776 leaves the
        // window borderless.
        const bool titled = savedStyleMask(defaults) & kTitledBit;
        setFlags(window, window->windowFlags().setFlag(Qt::FramelessWindowHint, !titled));
        window->setPalette(QPalette());
        window->setAutoFillBackground(false);
    }
    if (window->windowState() & Qt::WindowFullScreen)
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
    const auto saved = savedFrame(defaults);
    // A saved frame that is itself screen-sized would leave the window covering the screen. With
    // 0, 0, 1920 by 1080 saved on such a screen without panels, the default gives 510, 165, 900 by
    // 750 instead.
    const QRect frame = saved && !isScreenSized(*saved, all) ? *saved : defaultWindowFrame(primaryAvailable());
    window->setGeometry(fitFrameOntoScreen(frame, all));
    forgetSaved(defaults);
    info(QStringLiteral("Window was left kiosk-sized — restored to ") + rectangleText(window->geometry()));
}

bool KioskWindow::isTakingWindow()
{
    // True only while kioskTakeWindow() runs; its scope guard clears the flag on each way out.
    return takingWindow();
}

QWidget *KioskWindow::kioskWindow()
{
    // Read through the guarded pointer, so a window destroyed while held gives null.
    return heldWindow();
}

} // namespace quil
