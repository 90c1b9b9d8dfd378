/*
 * Checks the kiosk window's geometry rules and how a window gets back to normal afterwards. The
 * geometry tests call static functions with made-up screens, so they don't depend on the real
 * display. The window tests use a real QMainWindow, defaults of their own and a log capture,
 * because a restore shows in three places: the window's frame and flags, the saved keys and the
 * log.
 */
#include "Common/KioskWindow.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilTestSupport/WaitFor.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

using Screen = KioskWindow::Screen;

// Each screen is its whole frame followed by its free part. The first loses 30 pixels at the top,
// the second nothing, and they meet at x = 1920.
const QList<Screen> kTwoScreens = {{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}}, {{1920, 0, 1280, 720}, {1920, 0, 1280, 720}}};

// A random domain name for each call, so no saved frame can pass from one test or case to the
// next.
UserDefaults freshDefaults()
{
    return UserDefaults(QStringLiteral("test.kiosk.") + QUuid::createUuid().toString(QUuid::Id128),
                        UserDefaults::Access::ReadWrite, {});
}

} // namespace

TEST(KioskWindowGeometry, ScreenSizedWithinTwoPixelsOfAFrameOrItsFreePart)
{
    struct Case {
        const char *name;
        QRect frame;
        bool sized;
    };
    // Position and size are each allowed to be 2 pixels off. {2, 32, 1918, 1048} differs from the
    // free part {0, 30, 1920, 1050} by exactly 2 in all four numbers and passes, while a single
    // number that is 3 off is enough to fail.
    const Case cases[] = {
        {"first frame", {0, 0, 1920, 1080}, true},
        {"first free part", {0, 30, 1920, 1050}, true},
        {"second frame", {1920, 0, 1280, 720}, true},
        {"1 off everywhere", {1, 1, 1919, 1079}, true},
        {"2 off everywhere", {2, 32, 1918, 1048}, true},
        {"3 off in x", {3, 0, 1920, 1080}, false},
        {"3 off in height", {0, 0, 1920, 1077}, false},
        {"a window", {100, 100, 900, 750}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KioskWindow::isScreenSized(c.frame, kTwoScreens), c.sized);
    }
    EXPECT_FALSE(KioskWindow::isScreenSized({0, 0, 1920, 1080}, {}));
}

TEST(KioskWindowGeometry, DefaultFrameAndFittingOntoAScreen)
{
    // The default is 900 by 750, centred in the free part and cut to fit. For 1280 by 720, x is
    // (1280 − 900) / 2 = 190 and the height shrinks to 720. For the second, y is 30 + (1050 − 750)
    // / 2 = 180. With no screen a fixed frame is used.
    EXPECT_EQ(KioskWindow::defaultWindowFrame(QRect(0, 0, 1280, 720)), QRect(190, 0, 900, 720));
    EXPECT_EQ(KioskWindow::defaultWindowFrame(QRect(0, 30, 1920, 1050)), QRect(510, 180, 900, 750));
    EXPECT_EQ(KioskWindow::defaultWindowFrame(std::nullopt), QRect(270, 75, 900, 750));

    struct Case {
        const char *name;
        QRect frame;
        QRect fitted;
    };
    // A frame that touches a screen is kept, even when it runs past the edge: 3100 + 800 is beyond
    // 3200. One that touches none keeps its size and is centred in the first screen's free part,
    // here x = (1920 − 800) / 2 = 560 and y = 30 + (1050 − 600) / 2 = 255. If it is too large, it
    // is cut to that free part.
    const Case cases[] = {
        {"on the first", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"partly on the second", {3100, 600, 800, 600}, {3100, 600, 800, 600}},
        {"on a screen that went", {4000, 100, 800, 600}, {560, 255, 800, 600}},
        {"too large for the first", {-5000, 0, 4000, 2000}, {0, 30, 1920, 1050}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KioskWindow::fitFrameOntoScreen(c.frame, kTwoScreens), c.fitted);
    }
    // With no screen to fit onto, the requested size is dropped too and the default frame is
    // returned.
    EXPECT_EQ(KioskWindow::fitFrameOntoScreen({5000, 5000, 2000, 1000}, {}), QRect(270, 75, 900, 750));
}

TEST(KioskWindowGeometry, TheKioskTakesTheLastScreenWhenAskedAndThereAreTwo)
{
    struct Case {
        int count;
        int own;
        bool external;
        int chosen;
    };
    // When an external screen is wanted, the last index is chosen. Otherwise the window's own
    // screen is kept, and an own index out of range, such as −1 or 5 of 2, becomes 0. No screens
    // at all gives −1, which must not be used as an index.
    const Case cases[] = {
        {1, 0, true, 0}, {2, 0, true, 1}, {3, 0, true, 2}, {3, 1, false, 1},
        {2, -1, false, 0}, {0, 0, true, -1}, {2, 5, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " screens, own " << c.own << ", external " << c.external);
        EXPECT_EQ(KioskWindow::kioskScreenIndex(c.count, c.own, c.external), c.chosen);
    }
}

TEST(KioskWindowGeometry, RectangleTextRoundTripsAndRefusesOtherText)
{
    EXPECT_EQ(KioskWindow::rectangleText({10, -20, 900, 750}), QStringLiteral("{{10, -20}, {900, 750}}"));
    EXPECT_EQ(KioskWindow::rectangleFromText(QStringLiteral("{{10, -20}, {900, 750}}")), QRect(10, -20, 900, 750));
    // Spacing is free and fractions are rounded to the nearest pixel: 10.4 becomes 10 and 20.6
    // becomes 21.
    EXPECT_EQ(KioskWindow::rectangleFromText(QStringLiteral(" {{10.4,20.6},{900.0, 750}} ")), QRect(10, 21, 900, 750));
    // The whole text has to match, so trailing characters are refused, and so is a width or height
    // of zero or less.
    for (const char *text : {"", "10 20 900 750", "{{10, 20}, {0, 750}}", "{{10, 20}, {-5, 750}}", "{{a, 20}, {1, 1}}",
                             "{{10, 20}, {900, 750}} x", "{{1e9, 0}, {1, 1}}"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(KioskWindow::rectangleFromText(QString::fromLatin1(text)), std::nullopt);
    }
}

TEST(KioskWindow, AHandBackOfAnOrdinaryWindowChangesAndLogsNothing)
{
    UserDefaults defaults = freshDefaults();
    QMainWindow window;
    window.setGeometry(40, 50, 300, 200);
    LogCapture log;
    // Both ways back are tried on a window that is neither borderless nor screen-sized. Neither
    // may move it or write to the log.
    KioskWindow::handBackKioskWindow(&window, QStringLiteral("Camera Station mounted"), defaults);
    KioskWindow::restoreWindowLeftKioskSized(&window, defaults);
    EXPECT_EQ(window.geometry(), QRect(40, 50, 300, 200));
    EXPECT_TRUE(log.messages(QStringLiteral("app")).isEmpty());
    KioskWindow::restoreKioskWindow(defaults); // nothing taken: nothing to give back
    EXPECT_TRUE(log.messages(QStringLiteral("app")).isEmpty());
}

TEST(KioskWindow, AWindowLeftBorderlessGetsItsSavedFrameAndTitleBarBack)
{
    // `screenFrameSaved` picks the expected result: the default frame instead of the saved one. It
    // is therefore also true for the unreadable text, where no usable frame was saved.
    struct Case {
        const char *name;
        QVariant frame;
        QVariant mask;
        bool screenFrameSaved;
        bool titled;
    };
    const Case cases[] = {
        {"saved frame and mask", QStringLiteral("{{60, 70}, {400, 300}}"), 32777, false, true},
        {"mask missing", QStringLiteral("{{60, 70}, {400, 300}}"), QVariant(), false, true},
        {"mask not a number", QStringLiteral("{{60, 70}, {400, 300}}"), QStringLiteral("x"), false, true},
        {"frame unreadable", QStringLiteral("60 70 400 300"), 32777, true, true},
        {"saved frame is the screen", QVariant(), 32777, true, true},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults = freshDefaults();
        // An invalid frame in the table stands for the screen's own free part, which is known only
        // at run time. Restoring to that would leave the window kiosk-sized, so the default frame
        // is expected.
        if (c.frame.isValid())
            defaults.set(QStringLiteral("uiPreKioskWindowFrame"), c.frame);
        else
            defaults.set(QStringLiteral("uiPreKioskWindowFrame"), KioskWindow::rectangleText(screen));
        if (c.mask.isValid())
            defaults.set(QStringLiteral("uiPreKioskWindowStyleMask"), c.mask);
        QMainWindow window;
        // Borderless and covering the whole screen is the state the restore has to recognise.
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        LogCapture log;
        KioskWindow::restoreWindowLeftKioskSized(&window, defaults);
        EXPECT_EQ(!window.windowFlags().testFlag(Qt::FramelessWindowHint), c.titled);
        const QRect expected = c.screenFrameSaved ? KioskWindow::defaultWindowFrame(screen) : QRect(60, 70, 400, 300);
        EXPECT_EQ(window.geometry(), expected);
        // Both keys are gone after the restore, whether or not they could be read, so old values
        // can't be applied to a later window.
        EXPECT_FALSE(defaults.value(QStringLiteral("uiPreKioskWindowFrame")).isValid());
        EXPECT_FALSE(defaults.value(QStringLiteral("uiPreKioskWindowStyleMask")).isValid());
        EXPECT_EQ(log.messages(QStringLiteral("app")),
                  QStringList{QStringLiteral("Window was left kiosk-sized — restored to ") +
                              KioskWindow::rectangleText(expected)});
    }
}
