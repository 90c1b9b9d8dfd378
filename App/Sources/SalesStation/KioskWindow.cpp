/*
 * Turns a window that still looks like a kiosk back into an ordinary one, at the saved frame if
 * that is usable, else at a default size in the middle of its screen. It does nothing when no
 * frame is saved and the window looks ordinary. The saved keys are removed at the end, so a
 * restored window is left alone next time.
 */
#include "SalesStation/KioskWindow.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace quil {

namespace {

const QString kFrameKey = QStringLiteral("uiPreKioskWindowFrame");
const QString kFramelessKey = QStringLiteral("uiPreKioskWindowStyleMask");

// The saved frame as "x y width height"; nothing for any other text.
std::optional<QRect> savedFrame(const UserDefaults &defaults)
{
    const QStringList parts = defaults.stringValue(kFrameKey).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // "10 20 900 750" passes; a zero or negative width or height counts as no saved frame.
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

} // namespace

void restoreWindowLeftKioskSized(QWidget *window, UserDefaults &defaults)
{
    if (!window)
        return;
    const QScreen *screen = window->screen();
    const QRect screenFrame = screen ? screen->geometry() : QRect();
    const bool frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    const bool screenSized = window->isFullScreen() || (!screenFrame.isEmpty() && window->geometry().size() == screenFrame.size());
    const auto saved = savedFrame(defaults);
    // Tests the stored value and not `saved`, so unreadable text also gets past here, leads to the
    // default frame and is removed.
    if (!defaults.value(kFrameKey).isValid() && !frameless && !screenSized)
        return;
    if (frameless) {
        window->setWindowFlag(Qt::FramelessWindowHint, false);
        window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    }
    if (window->isFullScreen())
        window->showNormal();
    QRect frame;
    // A saved frame as large as the screen would leave the window kiosk-sized, so it is passed
    // over.
    if (saved && saved->size() != screenFrame.size()) {
        frame = *saved;
    } else {
        // On a 1920 by 1080 screen this gives 900 by 750 at (510, 165); on 800 by 600 it shrinks
        // to the whole screen.
        const QSize size = QSize(900, 750).boundedTo(screenFrame.isEmpty() ? QSize(900, 750) : screenFrame.size());
        frame = QRect(QPoint(), size);
        frame.moveCenter(screenFrame.isEmpty() ? frame.center() : screenFrame.center());
    }
    window->setGeometry(frame);
    defaults.remove(kFrameKey);
    defaults.remove(kFramelessKey);
    Log::shared().info("app", QStringLiteral("Window was left kiosk-sized — restored to %1 %2 %3 %4")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height()));
}

} // namespace quil
