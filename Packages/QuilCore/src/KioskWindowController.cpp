#include "QuilCore/KioskWindowController.h"

#include <QuilLog/Log.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <unordered_map>

namespace quil {

namespace {

// A number as the photo system's logs write it: 1920.0, 0.5.
QString numberText(double value)
{
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString rectText(const QRectF &rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(numberText(rect.x()), numberText(rect.y()), numberText(rect.width()), numberText(rect.height()));
}

QScreen *screenOf(const QWidget *window)
{
    if (QScreen *screen = window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

void fitToScreen(QWidget *window)
{
    if (QScreen *screen = screenOf(window))
        window->setGeometry(screen->geometry());
}

// A dialog of this window is open over it.
bool hasOpenDialog(const QWidget *window)
{
    const auto dialogs = window->findChildren<QDialog *>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog *dialog) { return dialog->isVisible(); });
}

// The focused control takes typed text (a field being edited).
bool isEditingText(const QWidget *window)
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || focus->window() != window)
        return false;
    return focus->testAttribute(Qt::WA_InputMethodEnabled) || qobject_cast<const QAbstractSpinBox *>(focus);
}

// Watches the application's key presses for Escape in one window.
class EscapeMonitor : public QObject {
public:
    EscapeMonitor(QWidget *window, std::function<void()> action, QString category)
        : m_window(window), m_action(std::move(action)), m_category(std::move(category))
    {
        qApp->installEventFilter(this);
    }
    // Stops watching at once, even when deleted later.
    void stop()
    {
        qApp->removeEventFilter(this);
        m_window = nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key reaches the window object first and then its widgets: judge it once, at a widget.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape)
            return false;
        if (!m_window || static_cast<QWidget *>(watched)->window() != m_window)
            return false;
        if (hasOpenDialog(m_window) || isEditingText(m_window))
            return false;
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        Log::shared().info(m_category, QStringLiteral("kiosk: Esc pressed — leaving"));
        // The action may end this monitor (by leaving the kiosk): keep it alive until done.
        const std::function<void()> action = m_action;
        action();
        return true;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_action;
    QString m_category;
};

// Refits the window to its screen whenever the screens change.
class ScreenObserver : public QObject {
public:
    explicit ScreenObserver(QWidget *window) : m_window(window)
    {
        const auto refit = [this] {
            if (m_window)
                fitToScreen(m_window);
        };
        const auto watch = [this, refit](QScreen *screen) {
            connect(screen, &QScreen::geometryChanged, this, refit);
        };
        for (QScreen *screen : QGuiApplication::screens())
            watch(screen);
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [watch, refit](QScreen *screen) {
            watch(screen);
            refit();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, refit);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, refit);
    }

private:
    QPointer<QWidget> m_window;
};

// Waits for a window to leave the desktop's full-screen state.
class FullScreenExitObserver : public QObject {
public:
    FullScreenExitObserver(QWidget *window, std::function<void()> done) : m_window(window), m_done(std::move(done))
    {
        window->installEventFilter(this);
    }
    bool isWindowGone() const { return m_window.isNull(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowStateChange
            && !(m_window->windowState() & Qt::WindowFullScreen)) {
            // Later, not inside the window's own state change.
            QTimer::singleShot(0, qApp, m_done);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_done;
};

// Changes the flags of the window as it stands: QWidget::setWindowFlags
// would hide it and make a new native window, which the window manager has
// to adopt all over again.
void setFlags(QWidget *window, Qt::WindowFlags flags)
{
    window->overrideWindowFlags(flags);
    if (QWindow *handle = window->windowHandle())
        handle->setFlags(flags);
}

struct Saved {
    QPointer<QWidget> window; // null once the window is gone: the entry is then dropped
    Qt::WindowFlags flags;
    Qt::WindowStates states;
    QRect geometry;
    std::unique_ptr<ScreenObserver> screenObserver;
    std::unique_ptr<EscapeMonitor> escapeMonitor;
};

// Keyed by window identity; touched on the main thread only.
std::unordered_map<const QWidget *, Saved> &savedTable()
{
    static std::unordered_map<const QWidget *, Saved> table;
    // A window deleted in kiosk mode leaves an entry whose address a new
    // window could take: drop those first.
    std::erase_if(table, [](const auto &entry) { return entry.second.window.isNull(); });
    return table;
}

std::unordered_map<const QWidget *, std::unique_ptr<FullScreenExitObserver>> &waitingTable()
{
    static std::unordered_map<const QWidget *, std::unique_ptr<FullScreenExitObserver>> table;
    // A window deleted while waiting is never entered; its entry would hold
    // off a new window at the same address for good.
    std::erase_if(table, [](const auto &entry) { return entry.second->isWindowGone(); });
    return table;
}

} // namespace

bool KioskWindowController::isKiosk(const QWidget *window)
{
    return savedTable().count(window) > 0;
}

bool KioskWindowController::isLeavingFullScreen(const QWidget *window)
{
    return waitingTable().count(window) > 0;
}

void KioskWindowController::enter(QWidget *window, std::function<void()> onEscape, const QString &logCategory)
{
    if (!window || isKiosk(window))
        return;
    Log &log = Log::shared();
    // Widgets leave full screen at once but the window manager takes its
    // time: while waiting for it, a new request only says so.
    if (isLeavingFullScreen(window)) {
        log.info(logCategory, QStringLiteral("kiosk: leaving native full screen first"));
        return;
    }
    if (window->windowState() & Qt::WindowFullScreen) {
        log.info(logCategory, QStringLiteral("kiosk: leaving native full screen first"));
        QPointer<QWidget> weak(window);
        const QWidget *key = window;
        waitingTable()[key] = std::make_unique<FullScreenExitObserver>(window, [weak, key, onEscape, logCategory] {
            // Gone, its entry went with it, and the address may be another window's by now.
            auto &table = waitingTable();
            if (!weak)
                return;
            table.erase(key);
            enter(weak, onEscape, logCategory);
        });
        window->setWindowState(window->windowState() & ~Qt::WindowFullScreen);
        return;
    }

    Saved saved;
    saved.window = window;
    saved.flags = window->windowFlags();
    saved.states = window->windowState();
    saved.geometry = window->geometry();
    saved.screenObserver = std::make_unique<ScreenObserver>(window);
    if (onEscape)
        saved.escapeMonitor = std::make_unique<EscapeMonitor>(window, std::move(onEscape), logCategory);
    savedTable()[window] = std::move(saved);

    // Borderless, then the window manager's full-screen state, which keeps
    // the desktop's panels below the window.
    setFlags(window, window->windowFlags() | Qt::FramelessWindowHint);
    QScreen *screen = screenOf(window);
    if (screen) {
        if (QWindow *handle = window->windowHandle())
            handle->setScreen(screen);
        window->setGeometry(screen->geometry());
    }
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    window->show();
    window->raise();
    window->activateWindow();
    log.info(logCategory, QStringLiteral("kiosk full screen ON — screen ")
                              + (screen ? rectText(screen->geometry()) : QStringLiteral("?"))
                              + QStringLiteral(" window ") + rectText(window->geometry()));
}

void KioskWindowController::exit(QWidget *window, const QString &logCategory)
{
    auto &table = savedTable();
    auto found = table.find(window);
    if (found == table.end())
        return;
    Saved saved = std::move(found->second);
    table.erase(found);
    saved.screenObserver.reset();
    if (saved.escapeMonitor) {
        saved.escapeMonitor->stop();
        saved.escapeMonitor.release()->deleteLater(); // may be the caller: Escape runs the exit
    }

    // Out of full screen while still borderless, then the frame back: the
    // window manager then decorates a normal window again.
    window->setWindowState(saved.states);
    setFlags(window, saved.flags);
    window->setGeometry(saved.geometry);
    window->show();
    window->raise();
    window->activateWindow();
    Log::shared().info(logCategory, QStringLiteral("kiosk full screen OFF — window ") + rectText(window->geometry()));
}

} // namespace quil
