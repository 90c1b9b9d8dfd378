/*
 * Checks the text form of a window frame, {{x, y}, {width, height}}, in both directions, and its
 * conversion to Qt's screen coordinates. Parsing tolerates spacing but gives no value for
 * malformed text. The conversion flips the y axis about the primary screen's bottom edge, so the
 * same primary rectangle has to be used for reading and writing. The last test covers switching a
 * window's decorations on and off.
 */
#include <QuilPlatform/SavedFrameText.h>
#include <QuilPlatform/WindowDecorations.h>

#include <QWidget>

#include <gtest/gtest.h>

using namespace quil;

TEST(SavedFrameText, FormatsAndReadsTheOriginalsRectangleText)
{
    struct Case {
        const char *text;
        QRectF frame;
    };
    // Whole numbers are written without a decimal part and fractions keep theirs. The all-zero
    // frame is a valid value and must not be taken for a failed parse.
    const Case cases[] = {
        {"{{100, 200}, {480, 536}}", {100, 200, 480, 536}},
        {"{{-1440, 0}, {1280, 800}}", {-1440, 0, 1280, 800}},
        {"{{10.5, 20.25}, {480.5, 536}}", {10.5, 20.25, 480.5, 536}},
        {"{{0, 0}, {0, 0}}", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SavedFrameText::format(c.frame), QString::fromUtf8(c.text));
        EXPECT_EQ(SavedFrameText::parse(QString::fromUtf8(c.text)), c.frame);
    }
}

TEST(SavedFrameText, ReadsLooseSpacingAndRejectsAnythingElse)
{
    EXPECT_EQ(SavedFrameText::parse(QStringLiteral("{{1,2},{3,4}}")), QRectF(1, 2, 3, 4));
    EXPECT_EQ(SavedFrameText::parse(QStringLiteral("  { { 1 , 2 } , { 3e2 , .5 } }  ")), QRectF(1, 2, 300, 0.5));
    // Near misses: too few or too many numbers, missing braces, a letter, text after the end, a
    // number too large for a double, and no comma between the two pairs.
    const char *bad[] = {"", "{{1, 2}, {3}}", "{{1, 2}, {3, 4, 5}}", "1 2 3 4", "{{a, 2}, {3, 4}}",
                         "{{1, 2}, {3, 4}} trailing", "{{1e999, 2}, {3, 4}}", "{{1, 2} {3, 4}}"};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SavedFrameText::parse(QString::fromUtf8(text)).has_value());
    }
}

TEST(SavedFrameText, AFrameSavedByTheOriginalOpensAtTheSamePlaceOnScreen)
{
    // The original measured from the primary screen's bottom-left corner, y up.
    struct Case {
        const char *name;
        QRect primary;
        const char *saved;
        QRect onScreen; // Qt's coordinates: top-left origin, y down
    };
    // Screen y is the primary's top plus its height, minus the saved y and the frame height; x
    // gains the primary's left. The first case gives 900 - 200 - 536 = 164. In the last, x is 1280
    // + 100 = 1380 and y is 120 + 1080 - 200 - 536 = 464. A negative y is valid and lies above the
    // primary.
    const Case cases[] = {
        {"on the primary screen", {0, 0, 1440, 900}, "{{100, 200}, {480, 536}}", {100, 164, 480, 536}},
        {"touching the top", {0, 0, 1440, 900}, "{{0, 364}, {480, 536}}", {0, 0, 480, 536}},
        {"on a screen left of the primary", {0, 0, 1920, 1080}, "{{-1200, 100}, {600, 600}}", {-1200, 380, 600, 600}},
        {"on a screen above the primary", {0, 0, 1920, 1080}, "{{10, 1100}, {500, 540}}", {10, -560, 500, 540}},
        {"primary placed right of another screen", {1280, 120, 1920, 1080}, "{{100, 200}, {480, 536}}",
         {1380, 464, 480, 536}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString saved = QString::fromUtf8(c.saved);
        EXPECT_EQ(SavedFrameText::toScreenFrame(saved, c.primary), c.onScreen);
        // Saved again, it reads as the original wrote it.
        EXPECT_EQ(SavedFrameText::fromScreenFrame(c.onScreen, c.primary), saved);
    }
    EXPECT_FALSE(SavedFrameText::toScreenFrame(QStringLiteral("garbage"), {0, 0, 1440, 900}).has_value());
}

TEST(WindowDecorations, AreSwitchedOnTheWindowItselfWithoutRecreatingIt)
{
    QWidget window;
    window.resize(200, 100);
    window.show();
    // QWidget::setWindowFlags hides a visible widget, so the id and the visibility are both
    // checked to show that this switch disturbs neither.
    const WId before = window.winId();
    EXPECT_TRUE(WindowDecorations::isDecorated(&window));
    WindowDecorations::setDecorated(&window, false);
    EXPECT_FALSE(WindowDecorations::isDecorated(&window));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.winId(), before);
    WindowDecorations::setDecorated(&window, true);
    EXPECT_TRUE(WindowDecorations::isDecorated(&window));

    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    EXPECT_FALSE(WindowDecorations::isDecorated(&frameless));
}
