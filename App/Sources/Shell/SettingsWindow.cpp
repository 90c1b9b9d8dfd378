/*
 * Keeps the Settings window's frame across launches and turns close requests into a question. The
 * constructor restores a stored frame if enough of it is on a screen. Later moves and resizes
 * restart one timer, whose timeout writes the frame back to the same key. Hiding the window writes
 * a waiting change at once.
 */
#include "Shell/SettingsWindow.h"

#include "Settings/SettingsView.h"
#include "Shell/QuitConfirmations.h"
#include "Common/StationNavigation.h"
#include "Common/TrafficLightCloseX.h"

#include <QuilPlatform/SavedFrameText.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace quil {

namespace {

QRect primaryScreenGeometry()
{
    const QScreen *primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry() : QRect();
}

} // namespace

SettingsWindow::SettingsWindow(UserDefaults &defaults, QWidget *parent)
    : QMainWindow(parent)
    , m_defaults(defaults)
    , m_closeX(std::make_unique<TrafficLightCloseX>(QStringLiteral("Close Settings or quit"), QStringLiteral("Settings"),
                                                     [](QWidget *window) { confirmCloseSettings(window); }))
{
    setObjectName(QStringLiteral("Settings"));
    StationNavigation::shared().setSettingsWindow(this);
    setWindowTitle(QStringLiteral("Settings"));
    setCentralWidget(new SettingsView(defaults, this));
    m_closeX->attach(this);
    // Each move or resize restarts the 300 ms wait, so a continuous drag causes one write after it
    // pauses, not one per event.
    m_saveFrame.setSingleShot(true);
    m_saveFrame.setInterval(300);
    connect(&m_saveFrame, &QTimer::timeout, this, [this] {
        if (isVisible())
            saveFrame();
    });
    // Comes after the central widget is set, because the fallback size is taken from the size
    // hint.
    restoreFrame();
}

// Before the window's children go: the X's row is one of them.
SettingsWindow::~SettingsWindow() = default;

// Each screen is tested alone; overlaps are not added up. With a 1920-wide screen at x 0 and a 600
// × 400 frame vertically inside it, x = 1840 leaves 80 columns and is accepted, while x = 1850
// leaves 70 and is rejected. An accepted frame is returned unclipped.
std::optional<QRect> SettingsWindow::usableFrame(const std::optional<QRect> &saved, const QList<QRect> &screens)
{
    if (!saved || saved->width() <= 0 || saved->height() <= 0)
        return std::nullopt;
    for (const QRect &screen : screens) {
        const QRect onScreen = screen.intersected(*saved);
        if (onScreen.width() >= 80 && onScreen.height() >= 40)
            return saved;
    }
    return std::nullopt;
}

void SettingsWindow::restoreFrame()
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    const auto saved = usableFrame(
        SavedFrameText::toScreenFrame(m_defaults.stringValue(QString::fromLatin1(kFrameKey)), primaryScreenGeometry()),
        screens);
    if (saved)
        setGeometry(*saved);
    else
        resize(sizeHint());
}

void SettingsWindow::saveFrame()
{
    // A direct call from hideEvent may come while the timer is running; stopping it prevents a
    // second write of the same frame.
    m_saveFrame.stop();
    // A minimised window keeps the frame stored earlier.
    if (isMinimized())
        return;
    m_defaults.set(QString::fromLatin1(kFrameKey), SavedFrameText::fromScreenFrame(geometry(), primaryScreenGeometry()));
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open. The question is queued, so it opens only after
    // this handler has returned.
    event->ignore();
    QTimer::singleShot(0, this, [this] { confirmCloseSettings(this); });
}

void SettingsWindow::hideEvent(QHideEvent *event)
{
    // Still visible while it goes: the frame it is left with is the one kept.
    if (m_saveFrame.isActive())
        saveFrame();
    QMainWindow::hideEvent(event);
}

void SettingsWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Placement before the window is shown, such as restoreFrame() in the constructor, must not
    // schedule a write.
    if (isVisible())
        m_saveFrame.start();
}

void SettingsWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        m_saveFrame.start();
}

} // namespace quil
