/*
 * Checks the two widgets that show an encoder problem: a line of text and a message box. Both
 * follow the same check object, whose answer the fixture sets, so a call to check is enough to
 * make them appear or go. The box also depends on whether its window is the one to show it and on
 * whether the station is busy.
 */
#include "Common/EncoderCheck.h"
#include "Common/EncoderMissingAlert.h"
#include "Common/EncoderMissingLine.h"

#include <QuilTestSupport/LogCapture.h>

#include <QuilTestSupport/WaitFor.h>

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quil;

namespace {

// Only the script is missing here, so the texts below name lumeWard.sh and not ffmpeg.
const EncoderCheck::Problem kScriptMissing{false, true, {QStringLiteral("/usr/bin/ffmpeg")}};

class EncoderMissingViews : public ::testing::Test {
protected:
    EncoderMissingViews() : check([this] { return present; }) {}

    std::optional<EncoderCheck::Problem> present;
    EncoderCheck check;
    test::LogCapture log;
    // Declared last and so destroyed first: its child widgets go while the check they refer to is
    // still alive.
    QWidget window;
};

TEST_F(EncoderMissingViews, TheLineShowsTheNoticeOnlyWithAProblem)
{
    auto *line = new EncoderMissingLine(check, &window);
    // A child of a hidden window is never visible, so without this the expectation on the next
    // line would prove nothing.
    window.show();
    EXPECT_FALSE(line->isVisible());
    present = kScriptMissing;
    check.check(QStringLiteral("Settings"));
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("lumeWard.sh not found — using the built-in encoder"));
    EXPECT_EQ(line->toolTip(), kScriptMissing.message());
    present.reset();
    check.check(QStringLiteral("Settings"));
    EXPECT_FALSE(line->isVisible());
}

TEST_F(EncoderMissingViews, TheAlertAppearsInItsWindowOnlyAndItsButtonsRunTheActions)
{
    window.show();
    auto *alert = new EncoderMissingAlert(&window, check);
    // With the box held back the problem stays pending, so it can still be shown once the window
    // takes it over.
    alert->setInWindow(false);
    present = kScriptMissing;
    check.check(QStringLiteral("Camera Station start"));
    EXPECT_EQ(alert->alert(), nullptr);
    EXPECT_TRUE(check.alertPending());

    alert->setInWindow(true);
    ASSERT_NE(alert->alert(), nullptr);
    QMessageBox *box = alert->alert();
    EXPECT_EQ(box->text(), QStringLiteral("WARNING! lumeWard.sh not found"));
    // Found by object name and then told apart by their text, so the order of the children does
    // not matter.
    const auto buttons = box->findChildren<QPushButton *>(QStringLiteral("operatorPromptAction"));
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Quit and Fix Problem"));
    QPushButton *continueButton = nullptr;
    for (auto *button : buttons) {
        if (button->text() == u"Continue with Built-in Encoder")
            continueButton = button;
    }
    ASSERT_NE(continueButton, nullptr);
    continueButton->click();
    EXPECT_FALSE(check.alertPending());
    // The flag is cleared within the click, but the box goes away later, which needs the event
    // loop to run.
    EXPECT_TRUE(test::waitFor([&] { return alert->alert() == nullptr; }));
    EXPECT_EQ(log.messages().last(), QStringLiteral("Continue with Built-in Encoder chosen"));
}

TEST_F(EncoderMissingViews, DismissingTheAlertClearsThePendingFlag)
{
    window.show();
    auto *alert = new EncoderMissingAlert(&window, check);
    alert->setBusy(true);
    present = kScriptMissing;
    check.check(QStringLiteral("recording"));
    ASSERT_NE(alert->alert(), nullptr);
    EXPECT_EQ(alert->alert()->findChildren<QPushButton *>(QStringLiteral("operatorPromptAction")).size(), 1);
    // Closes the box without choosing an action. The flag has to be cleared here too, or the alert
    // would stay pending with no box to answer it.
    alert->alert()->reject();
    EXPECT_FALSE(check.alertPending());
}

} // namespace
