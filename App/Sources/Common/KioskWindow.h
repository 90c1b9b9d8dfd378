#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

class QWidget;

namespace quil {

class UserDefaults;

// The kiosk's hold on the station window: it takes the window as a
// borderless black surface covering a whole screen, gives it back as it was,
// and repairs a window that a crash left kiosk-sized. The shape before the
// kiosk is kept in memory and, for the next start, under the settings
// "uiPreKioskWindowFrame" ("{{x, y}, {w, h}}", our own top-left screen
// coordinates of the window's content) and "uiPreKioskWindowStyleMask"
// (32777 titled, 32776 borderless). Log lines go to "app".
//
// Main thread only; the window it holds is watched weakly, so a closed
// window simply ends the kiosk.
class KioskWindow {
public:
    KioskWindow() = delete;

    // A screen as the kiosk sees it: its whole frame and the part the
    // desktop's panels leave free.
    struct Screen {
        QRect frame;
        QRect available;
        bool operator==(const Screen &) const = default;
    };

    static constexpr qint64 kTitledStyleMask = 32777;
    static constexpr qint64 kKioskStyleMask = 32776;

    // The application's screens, in the system's order (the primary first).
    static QList<Screen> screens();

    // Within 2 pixels in x, y, width and height of some screen's frame or free part.
    static bool isScreenSized(const QRect &frame, const QList<Screen> &screens);
    // At most 900 by 750, centred on `available`; on 1440 by 900 at the origin without a screen.
    static QRect defaultWindowFrame(const std::optional<QRect> &available);
    // `frame` when it touches some screen's free part; else shrunk to fit the
    // first screen's free part and centred on it.
    static QRect fitFrameOntoScreen(const QRect &frame, const QList<Screen> &screens);
    // Which screen the kiosk covers: the last with `useExternalScreen` and two
    // or more screens, else `own` (the window's), else the first; -1 without screens.
    static int kioskScreenIndex(int screenCount, int own, bool useExternalScreen);

    // "{{x, y}, {w, h}}", and back; nothing for any other text or an empty size.
    static QString rectangleText(const QRect &rect);
    static std::optional<QRect> rectangleFromText(const QString &text);

    // Keeps the window's shape (flags, content frame, background) in memory
    // and in the two settings. A window that is already screen-sized keeps
    // the frame saved before, or a default one, rather than the screen.
    static void rememberPreKioskWindow(QWidget *window, UserDefaults &defaults);
    // Takes the window (remembering it first when it has a title bar) and
    // covers the chosen screen; answers whether it covers it already (the
    // window manager may take a moment: ask again until true).
    static bool kioskTakeWindow(QWidget *window, UserDefaults &defaults);
    // Gives the taken window its shape back; nothing when no window is taken.
    static void restoreKioskWindow(UserDefaults &defaults);
    // For a window that another station is about to use: restored when it
    // is kiosk-shaped (borderless or screen-sized) or the kiosk holds it.
    static void handBackKioskWindow(QWidget *window, const QString &reason, UserDefaults &defaults);
    // At start-up: a window left kiosk-sized (or with a saved pre-kiosk frame)
    // gets its saved frame and title bar back, and the settings are removed.
    static void restoreWindowLeftKioskSized(QWidget *window, UserDefaults &defaults);

    // The window the kiosk holds; null when none.
    static QWidget *kioskWindow();
    // Whether the kiosk is taking a window now: moving it to another screen
    // can make its native window anew, which hides and shows its views.
    static bool isTakingWindow();
};

} // namespace quil
