/*
 * Decides which size class the Camera Station window is in, dresses the window for it and resizes
 * it between classes. One process-wide state holds the current class, the window and the look each
 * window had before its compact chrome. The size functions are computed from their arguments
 * alone, while the chrome and frame functions act on the live window. Resizing does not change the
 * class here: the stored class stays as it is until setCurrentSizeClass is called, and saving the
 * full frame depends on that order.
 */
#include "CameraStation/CompactStation.h"

#include "Common/CloseXButton.h"
#include "Common/StandardDefaults.h"
#include "Common/StationNavigation.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/SavedFrameText.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/WindowDecorations.h>
#include <QuilPlatform/WindowGeometry.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace quil {

namespace {

using namespace std::chrono_literals;

constexpr auto kFadeOut = 200ms;
constexpr auto kFadeIn = 250ms;
constexpr auto kResize = 200ms;
// Running animations are found again by these object names, so the name set on an animation and
// the one searched for must stay the same.
constexpr const char *kFadeName = "titleStripFade";
constexpr const char *kResizeName = "compactStationResize";

// The look of a window's title before it first wore the compact chrome.
struct SavedBar {
    bool decorated = true;  // the window manager drew its frame and title bar
    bool titleShown = true; // our title strip showed its title text
    bool menuShown = false; // the window's own menu bar showed
};

// The window's menu bar, where it has one.
QWidget *menuBarOf(QWidget *window)
{
    auto *main = qobject_cast<QMainWindow *>(window);
    return main ? main->menuWidget() : nullptr;
}

// Shared by all the static functions of the class. Windows are held by QPointer, so a destroyed
// window turns into a null entry that is pruned later instead of a dangling pointer.
struct State {
    StationSizeClass sizeClass = StationSizeClass::full;
    QPointer<QWidget> window;
    QList<QPointer<QWidget>> compactWindows;
    // One entry per window from its first compact chrome to its next full one;
    // a closed window's entry goes with the next change.
    QList<std::pair<QPointer<QWidget>, SavedBar>> savedBars;

    // Prunes the entries of destroyed windows first, then searches. Pruning can shift the list, so
    // an iterator from an earlier call must not be used after this one; end() means the window has
    // no saved look.
    auto savedBar(const QWidget *window)
    {
        savedBars.removeIf([](const auto &entry) { return entry.first.isNull(); });
        return std::find_if(savedBars.begin(), savedBars.end(),
                            [window](const auto &entry) { return entry.first == window; });
    }
};

State &state()
{
    static State s;
    return s;
}

UserDefaults &defaultsOr(UserDefaults *defaults)
{
    return defaults ? *defaults : StandardDefaults::shared();
}

QRect primaryScreenGeometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

QLabel *titleLabel(const QWidget *strip)
{
    return strip ? strip->findChild<QLabel *>(QStringLiteral("closeXTitle")) : nullptr;
}

// The strip may itself be a tool bar; it is taken out because it fades on its own path instead of
// being hidden at once with the others.
QList<QToolBar *> toolBars(const QWidget *window, const QWidget *strip)
{
    QList<QToolBar *> bars = window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly);
    bars.removeAll(strip);
    return bars;
}

// A strip without an opacity effect has not been faded yet and counts as fully opaque.
qreal stripOpacity(const QWidget *strip)
{
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(strip->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Fades the strip to `opacity`; a fade still running is replaced, so the last request wins.
QPropertyAnimation *fadeStrip(QWidget *strip, qreal opacity, std::chrono::milliseconds duration)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(strip->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(strip);
        effect->setOpacity(1.0);
        strip->setGraphicsEffect(effect);
    }
    // Deleting the old animation does not emit finished, so a replaced fade-out never runs its
    // hiding step. The effect keeps the opacity reached so far.
    delete strip->findChild<QPropertyAnimation *>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly);
    auto *fade = new QPropertyAnimation(effect, "opacity", strip);
    fade->setObjectName(QLatin1String(kFadeName));
    fade->setDuration(int(duration.count()));
    // No start value is set, so the fade starts from the present opacity: a fade-out interrupted
    // at 0.4 comes back from 0.4 to 1 without a jump.
    fade->setEndValue(opacity);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    return fade;
}

// A frame set while the full chrome still shows can be clamped by the chrome's
// minimum height (a busy machine may take the animation's last step before the
// class change hides tool bar and menu bar). One turn later the new class has
// dressed the window, so the frame is set once more.
void settleFrame(QWidget *window, const QRect &frame)
{
    QTimer::singleShot(0, window, [guarded = QPointer<QWidget>(window), frame] {
        // Nothing is done when the window is gone, when it already has the frame, or when a newer
        // resize is running, whose target must not be overwritten.
        if (!guarded || guarded->geometry() == frame || CompactStation::isResizing(guarded))
            return;
        // The layout is brought up to date first; otherwise the minimum size worked out with the
        // old chrome could still clamp the frame.
        if (QLayout *layout = guarded->layout())
            layout->activate();
        guarded->setGeometry(frame);
    });
}

void setFrame(QWidget *window, const QRect &frame, CompactStation::Animation animation)
{
    // The running resize goes first on both paths, because its next step would overwrite a frame
    // set directly.
    delete window->findChild<QPropertyAnimation *>(QLatin1String(kResizeName), Qt::FindDirectChildrenOnly);
    // A window that is not visible gets its frame at once, whatever animation was asked for.
    if (animation == CompactStation::Animation::Immediate || !window->isVisible()) {
        window->setGeometry(frame);
        if (window->geometry() != frame)
            settleFrame(window, frame);
        return;
    }
    auto *resize = new QPropertyAnimation(window, "geometry", window);
    resize->setObjectName(QLatin1String(kResizeName));
    resize->setDuration(int(kResize.count()));
    resize->setEasingCurve(QEasingCurve::InOutQuad);
    // With no start value the resize begins at the window's present geometry, so one that replaces
    // another continues from where that one stopped.
    resize->setEndValue(frame);
    QObject::connect(resize, &QAbstractAnimation::finished, window, [window, frame] {
        if (window->geometry() != frame)
            settleFrame(window, frame);
    });
    resize->start(QAbstractAnimation::DeleteWhenStopped);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

StationSizeClass CompactStation::currentSizeClass()
{
    return state().sizeClass;
}

// Navigation knows only two states: compact and mini both count as compact there.
void CompactStation::setCurrentSizeClass(StationSizeClass sizeClass)
{
    state().sizeClass = sizeClass;
    StationNavigation::shared().setStationCompact(sizeClass != StationSizeClass::full);
}

// The thresholds depend on the current class, so a window resting near a limit does not flip back
// and forth. By width, mini is entered below 250 but held until 270: at 260 a mini window stays
// mini, while a compact one is not made mini by its width. The height boundary moves by 10 either
// way in the same manner.
StationSizeClass CompactStation::sizeClass(QSizeF size, StationSizeClass current)
{
    const qreal width = size.width();
    const qreal height = size.height();
    // A window without a real size yet counts as full.
    if (width <= 0 || height <= 0)
        return StationSizeClass::full;
    const auto atLeast = [&](QSize minimum) { return width >= minimum.width() && height >= minimum.height(); };
    // Mini by width first, then full, then the height boundary: the order is the rule.
    qreal boundary = kCompactHeightBoundary - 10;
    if (current == StationSizeClass::mini) {
        if (width < 270)
            return StationSizeClass::mini;
        if (atLeast(kFullSize))
            return StationSizeClass::full;
        boundary = kCompactHeightBoundary + 10;
    } else {
        if (width < 250)
            return StationSizeClass::mini;
        // A full window stays full down to kFullMinimumSize; a compact one must reach kFullSize to
        // become full.
        if (atLeast(current == StationSizeClass::full ? kFullMinimumSize : kFullSize))
            return StationSizeClass::full;
    }
    return height >= boundary ? StationSizeClass::compact : StationSizeClass::mini;
}

// Chooses between the picture beside the controls and the picture above or below them, by which
// layout's natural shape is closer to the window's. The present choice is favoured, so small
// resizes do not toggle it; an empty size keeps it unchanged.
bool CompactStation::miniStacked(QSizeF size, qreal aspect, bool stacked)
{
    const qreal width = size.width();
    const qreal height = size.height();
    if (width <= 0 || height <= 0)
        return stacked;
    // A wide strip is side by side whatever its height; a stacked one has to reach 270 to leave by
    // this rule, 20 more than the other needs to stay.
    if (width >= (stacked ? 270 : 250))
        return false;
    // The strip's geometry: 12 around the picture, 6 between picture and
    // controls, 97 (side by side) or 72 (stacked) for the controls.
    const qreal a = std::max(0.1, aspect);
    // With an aspect of 1.5 the limit is 90 + 6 + 97 = 193.
    if (width < std::round(60 * a + 6 + 97))
        return true; // too narrow for a side-by-side picture 60 high
    // Logarithms make the comparison one of ratios: a shape twice too wide is as far off as one
    // twice too narrow.
    const qreal shape = std::log(width / height);
    const qreal sideBySide = std::log((std::max(10.0, height - 12) * a + 6 + 97) / height);
    const qreal stackedShape = std::log(width / std::round(std::max(10.0, width - 12) / a + 6 + 72));
    const qreal dSide = std::abs(shape - sideBySide);
    const qreal dStack = std::abs(shape - stackedShape);
    // The 0.15 is the favour given to the present choice. At 200 by 140 with aspect 1.5 the
    // distances are about 0.39 side by side and 0.37 stacked, so neither wins clearly and the
    // strip stays as it is, whichever way it was.
    return stacked ? dSide + 0.15 >= dStack : dSide > dStack + 0.15;
}

// The window given to setWindow comes first; once it is destroyed or was never set, navigation is
// asked.
QWidget *CompactStation::stationWindow()
{
    if (state().window)
        return state().window;
    return StationNavigation::stationWindow();
}

void CompactStation::setWindow(QWidget *window)
{
    state().window = window;
}

bool CompactStation::isCompactWindow(const QWidget *window)
{
    return window && state().compactWindows.contains(window);
}

// Finds the strip by its close button, as the topmost ancestor still below the window. Null is
// returned when that is the button itself or the central widget, so that callers hiding the strip
// cannot hide the whole content.
QWidget *CompactStation::titleStrip(const QWidget *window)
{
    if (!window)
        return nullptr;
    QWidget *closeButton = window->findChild<CloseXButton *>();
    if (!closeButton)
        return nullptr;
    // Climb from the close X while the parent has a parent of its own.
    QWidget *view = closeButton;
    while (view->parentWidget() && view->parentWidget()->parentWidget() && view->parentWidget() != window)
        view = view->parentWidget();
    const auto *mainWindow = qobject_cast<const QMainWindow *>(window);
    const QWidget *content = mainWindow ? mainWindow->centralWidget() : nullptr;
    return view == closeButton || view == window || view == content ? nullptr : view;
}

// Dresses the window for a class and may be called again for the same one. The first compact or
// mini call records the old look, later ones leave that record alone, and the next full call
// restores it and drops it.
void CompactStation::applyChrome(StationSizeClass sizeClass, QWidget *window)
{
    if (!window)
        return;
    State &s = state();
    QWidget *strip = titleStrip(window);
    QLabel *title = titleLabel(strip);
    if (sizeClass != StationSizeClass::full) {
        if (!isCompactWindow(window))
            s.compactWindows.append(window);
        s.compactWindows.removeIf([](const QPointer<QWidget> &held) { return held.isNull(); });
        if (const auto saved = s.savedBar(window); saved == s.savedBars.end()) {
            // Kept while the window moves between compact and mini.
            QWidget *menu = menuBarOf(window);
            // Recorded before anything below changes the window, or the compact look would be
            // saved as the one to restore. isHidden tells whether a widget was itself hidden, so
            // the answer also holds while the window is not on screen.
            s.savedBars.append({window, SavedBar{WindowDecorations::isDecorated(window), title && !title->isHidden(),
                                                 menu && !menu->isHidden()}});
        }
        WindowDecorations::setDecorated(window, false);
        // The compact and mini shapes are measured for the picture and the
        // controls alone (the other system's menu bar was never inside the
        // window): an in-window menu bar would clip them.
        if (QWidget *menu = menuBarOf(window); menu && !menu->isHidden())
            menu->hide();
        if (title)
            title->hide();
        // The strip is hidden only when its fade has finished; until then it still takes up its
        // place in the window.
        if (strip && !strip->isHidden()) {
            QPropertyAnimation *fade = fadeStrip(strip, 0.0, kFadeOut);
            QPointer<QWidget> guardedWindow = window;
            QPointer<QWidget> guardedStrip = strip;
            QObject::connect(fade, &QAbstractAnimation::finished, strip, [guardedWindow, guardedStrip] {
                // A return to full during the fade wins.
                if (guardedStrip && isCompactWindow(guardedWindow))
                    guardedStrip->hide();
            });
        }
        for (QToolBar *bar : toolBars(window, strip)) {
            if (!bar->isHidden())
                bar->hide();
        }
    } else {
        s.compactWindows.removeAll(window);
        s.compactWindows.removeIf([](const QPointer<QWidget> &held) { return held.isNull(); });
        // A window that never wore the compact chrome has no entry, and its decoration, title and
        // menu bar are left alone.
        if (const auto saved = s.savedBar(window); saved != s.savedBars.end()) {
            WindowDecorations::setDecorated(window, saved->second.decorated);
            if (title)
                title->setVisible(saved->second.titleShown);
            // The menu bar setting may have changed meanwhile: it has the last word.
            const QVariant wanted = window->property(kMenuBarWantedProperty);
            if (QWidget *menu = menuBarOf(window))
                menu->setVisible(wanted.isValid() ? wanted.toBool() : saved->second.menuShown);
            // Erased so that the next move to compact records the look the window has then.
            s.savedBars.erase(saved);
        }
        for (QToolBar *bar : toolBars(window, strip)) {
            if (bar->isHidden())
                bar->show();
        }
        // An opacity below 1 also catches a strip whose fade-out is still running: it is not
        // hidden yet but has to come back.
        if (strip && (strip->isHidden() || stripOpacity(strip) < 1.0)) {
            strip->show();
            fadeStrip(strip, 1.0, kFadeIn);
        }
    }
    // In each class a translucent window is made opaque, with the application's window colour in
    // place of its own.
    if (window->testAttribute(Qt::WA_TranslucentBackground)) {
        window->setAttribute(Qt::WA_TranslucentBackground, false);
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    logChrome(window, rawValue(sizeClass));
}

// Needs a window that is not null; logChrome checks this before calling. Only the first tool bar
// is described, and a bgAlpha of -1 stands for an invalid background colour.
QString CompactStation::chromeDescription(const QWidget *window, const QString &label)
{
    const QWidget *strip = titleStrip(window);
    const QList<QToolBar *> bars = toolBars(window, strip);
    QString toolbar = QStringLiteral("no toolbar");
    if (!bars.isEmpty()) {
        toolbar = QStringLiteral("toolbar %1 items").arg(bars.first()->actions().size());
        if (bars.first()->isHidden())
            toolbar += QStringLiteral(" (hidden)");
    }
    const QString bar = strip ? (strip->isHidden() ? QStringLiteral("bar hidden") : QStringLiteral("bar shown"))
                              : QStringLiteral("bar ?");
    const Qt::WindowFlags flags = window->windowFlags();
    const bool opaque = !window->testAttribute(Qt::WA_TranslucentBackground);
    const QColor background = window->palette().color(QPalette::Window);
    const qreal alpha = background.isValid() ? background.alphaF() : -1.0;
    const bool titled = WindowDecorations::isDecorated(window) && flags.testFlag(Qt::WindowTitleHint);
    // The window levels of the original: 0 normal, 3 floating above the others.
    const int level = flags.testFlag(Qt::WindowStaysOnTopHint) ? 3 : 0;
    const bool canKey = !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
    const Qt::WindowType type = window->windowType();
    const bool canMain = canKey && (type == Qt::Window || type == Qt::Widget);
    return QStringLiteral("Station chrome: ") + (titled ? QStringLiteral("titled") : QStringLiteral("borderless")) +
           QStringLiteral(", ") + toolbar + QStringLiteral(", ") + bar + QStringLiteral(", mask ") +
           QString::number(quint32(flags.toInt())) + QStringLiteral(" (") + label + QStringLiteral(")") +
           QStringLiteral(" — opaque ") + yesNo(opaque) + QStringLiteral(" bgAlpha ") +
           QString::asprintf("%.2f", alpha) + QStringLiteral(" ignoresMouse ") +
           yesNo(flags.testFlag(Qt::WindowTransparentForInput)) + QStringLiteral(" level ") + QString::number(level) +
           QStringLiteral(" movableByBg ") + yesNo(window->property("movableByBackground").toBool()) +
           QStringLiteral(" canKey ") + yesNo(canKey) + QStringLiteral(" canMain ") + yesNo(canMain);
}

void CompactStation::logChrome(QWidget *window, const QString &label)
{
    if (!window)
        return;
    Log::shared().info("camera", chromeDescription(window, label));
}

QRect CompactStation::grownFrame(const QRect &frame, const std::optional<QRect> &saved, const QList<QRect> &screens,
                                 const QRect &visible)
{
    // The saved frame is used only if it has the full size both ways and touches an attached
    // screen, so one saved on a display since unplugged is passed over.
    const bool savedUsable = saved && saved->width() >= kFullSize.width() && saved->height() >= kFullSize.height() &&
                             std::any_of(screens.begin(), screens.end(),
                                         [&](const QRect &screen) { return screen.intersects(*saved); });
    // Without a usable saved frame the window keeps its top left corner and grows only in the
    // dimension that falls short.
    const QRect target = savedUsable ? *saved : QRect(frame.topLeft(), frame.size().expandedTo(kFullSize));
    return WindowGeometry::clampedFrame(target, visible);
}

QRect CompactStation::shrunkFrame(const QRect &frame, QSize size)
{
    return QRect(frame.topLeft(), size);
}

// Returns true only when a new frame was requested. With an animation the window is still on its
// way there on return, so the size logged is the target, not the one reached.
bool CompactStation::growToFull(const QString &reason, Animation animation, UserDefaults *defaults)
{
    QWidget *window = stationWindow();
    if (!window)
        return false;
    const QRect frame = window->geometry();
    // Being short in one dimension is enough to grow; a full-screen window is left alone.
    if ((frame.width() >= kFullSize.width() && frame.height() >= kFullSize.height()) || window->isFullScreen())
        return false;
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : frame;
    QList<QRect> screens;
    for (const QScreen *attached : QGuiApplication::screens())
        screens.append(attached->availableGeometry());
    std::optional<QRect> saved;
    // The saved text is converted relative to the primary screen, so without one no saved frame is
    // read.
    if (QGuiApplication::primaryScreen()) {
        saved = SavedFrameText::toScreenFrame(defaultsOr(defaults).stringValue(QLatin1String(kLastFullFrameKey)),
                                              primaryScreenGeometry());
    }
    const QRect target = grownFrame(frame, saved, screens, visible);
    setFrame(window, target, animation);
    Log::shared().info("camera", QStringLiteral("Compact station: window back to full size %1×%2 (%3)")
                                     .arg(target.width())
                                     .arg(target.height())
                                     .arg(reason));
    return true;
}

void CompactStation::shrinkToCompact(QWidget *window, UserDefaults *defaults)
{
    shrink(window, kCompactSize, defaults);
}

void CompactStation::shrinkToMini(QWidget *window, UserDefaults *defaults)
{
    shrink(window, kMiniSize, defaults);
}

void CompactStation::shrink(QWidget *window, QSize size, UserDefaults *defaults)
{
    if (!window || window->isFullScreen())
        return;
    // The class is still the one before the resize: only leaving full saves the frame.
    saveFullFrame(window, defaults);
    // Taken after the save, since the resize changes the geometry that is being saved. The top
    // left corner stays where it is.
    const QRect target = shrunkFrame(window->geometry(), size);
    setFrame(window, target, Animation::Animated);
    const QString what = size == kMiniSize ? QStringLiteral("Compact station: window to the mini strip ")
                                           : QStringLiteral("Compact station: window shrunk to ");
    Log::shared().info("camera", what + QStringLiteral("%1×%2").arg(target.width()).arg(target.height()));
}

bool CompactStation::isResizing(const QWidget *window)
{
    const auto *resize = window ? window->findChild<QPropertyAnimation *>(QLatin1String(kResizeName), Qt::FindDirectChildrenOnly)
                                : nullptr;
    // A finished animation remains a child until its deferred deletion, so finding one is not
    // enough and its state is checked too.
    return resize && resize->state() == QAbstractAnimation::Running;
}

void CompactStation::saveFullFrame(QWidget *window, UserDefaults *defaults)
{
    // In compact or mini the stored frame must survive, as it is what growToFull goes back to.
    if (!window || currentSizeClass() != StationSizeClass::full)
        return;
    defaultsOr(defaults).set(QLatin1String(kLastFullFrameKey),
                             SavedFrameText::fromScreenFrame(window->geometry(), primaryScreenGeometry()));
}

// Returns at once; `then` runs one event loop turn later if the window needs no growing, and two
// turns later if it does. It is called untested, so it must hold a function.
void CompactStation::growToFullBeforeLeaving(const QString &destination, std::function<void()> then)
{
    QTimer::singleShot(0, [destination, then = std::move(then)] {
        // Immediate, because an animated resize would still be running when the next content comes
        // in.
        if (growToFull(QStringLiteral("leaving Camera Station → ") + destination, Animation::Immediate)) {
            Log::shared().info("camera", QStringLiteral("Station grown to full before leaving Camera Station (→ ") + destination +
                                             QStringLiteral(")"));
            // One more turn, so the new frame is in place before the next content replaces ours.
            QTimer::singleShot(0, then);
        } else {
            then();
        }
    });
}

} // namespace quil
