/*
 * Checks how a missing encoder is reported to the log and to the operator. The fixture supplies
 * the answer that each check gets, so a test sets it, calls check with the occasion, and then
 * looks at the log, the pending flag and the prompt. The log follows each change of the problem,
 * while the alert comes once until a check finds nothing wrong. The prompt's actions are run
 * directly, without any window.
 */
#include "Common/EncoderCheck.h"

#include <QuilTestSupport/LogCapture.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quil;

namespace {

using Problem = EncoderCheck::Problem;
const QStringList kPaths{QStringLiteral("/usr/bin/ffmpeg")};
// The first flag stands for ffmpeg and the second for lumeWard.sh, as the messages expected below
// show. The paths are listed in the log message.
const Problem kFfmpegMissing{true, false, kPaths};
const Problem kBothMissing{true, true, kPaths};

// A check whose answer the test sets.
class EncoderCheckTest : public ::testing::Test {
protected:
    // The lambda reads the member at each call, so a test changes the answer by assigning to it
    // between two checks.
    EncoderCheckTest() : check([this] { return present; }) {}

    std::optional<Problem> present;
    EncoderCheck check;
    test::LogCapture log;
};

TEST_F(EncoderCheckTest, TheSameProblemTwiceLogsOnceAndAlertsOnce)
{
    QSignalSpy pending(&check, &EncoderCheck::alertPendingChanged);
    present = kFfmpegMissing;
    check.check(QStringLiteral("Camera Station start"));
    // The occasion differs but the problem is equal. Only the problem is compared, so the log
    // keeps the line with the first occasion.
    check.check(QStringLiteral("recording"));
    EXPECT_EQ(log.messages(QStringLiteral("pipeline")),
              QStringList{QStringLiteral("ffmpeg not found (Camera Station start) — using the built-in encoder. "
                                         "ffmpeg checked at /usr/bin/ffmpeg")});
    EXPECT_EQ(log.entries().front().level, LogLevel::Error);
    EXPECT_TRUE(check.alertPending());
    EXPECT_EQ(pending.count(), 1);
    EXPECT_EQ(check.problem(), kFfmpegMissing);
}

TEST_F(EncoderCheckTest, AChangedProblemAfterContinuingLogsButDoesNotAlertAgain)
{
    present = kFfmpegMissing;
    check.check(QStringLiteral("Camera Station start"));
    // Builds a fresh prompt from the current problem. When not busy, action 0 quits and action 1
    // continues; the tests rely on that order.
    auto prompt = check.prompt(EncoderCheck::Busy::No);
    ASSERT_TRUE(prompt.has_value());
    ASSERT_EQ(prompt->actions.size(), 2);
    EXPECT_EQ(prompt->actions[0].title, QStringLiteral("Quit and Fix Problem"));
    EXPECT_EQ(prompt->actions[0].role, OperatorPrompt::Action::Role::defaultAction);
    EXPECT_EQ(prompt->actions[1].title, QStringLiteral("Continue with Built-in Encoder"));
    EXPECT_EQ(prompt->actions[1].role, OperatorPrompt::Action::Role::plain);
    // Does what a click on the button would do, and takes back the pending flag.
    prompt->actions[1].perform();
    EXPECT_FALSE(check.alertPending());

    // The problem is now a different one, so it is stored and logged, but the operator has already
    // chosen to continue and is not asked again.
    present = kBothMissing;
    check.check(QStringLiteral("purchase"));
    EXPECT_FALSE(check.alertPending());
    EXPECT_EQ(check.problem(), kBothMissing);
    EXPECT_EQ(log.messages().last(), QStringLiteral("ffmpeg and lumeWard.sh not found (purchase) — using the built-in "
                                                    "encoder. ffmpeg checked at /usr/bin/ffmpeg"));

    // Only a check that finds nothing lets the alert come back.
    present.reset();
    check.check(QStringLiteral("Settings"));
    EXPECT_EQ(log.messages().last(), QStringLiteral("ffmpeg script available again (Settings)"));
    // Cleared by the check that found nothing, which is why the next problem raises the alert once
    // more.
    EXPECT_FALSE(check.alertShownThisRun());
    EXPECT_EQ(check.problem(), std::nullopt);
    present = kFfmpegMissing;
    check.check(QStringLiteral("recording"));
    EXPECT_TRUE(check.alertPending());
}

TEST_F(EncoderCheckTest, WhileBusyOnlyContinueIsOffered)
{
    // Without a problem there is no prompt, busy or not.
    EXPECT_EQ(check.prompt(EncoderCheck::Busy::Yes), std::nullopt);
    present = kFfmpegMissing;
    check.check(QStringLiteral("recording"));
    auto prompt = check.prompt(EncoderCheck::Busy::Yes);
    ASSERT_TRUE(prompt.has_value());
    EXPECT_EQ(prompt->title, QStringLiteral("WARNING! ffmpeg not found"));
    // The text is the problem's own message, a blank line, and then advice that depends on being
    // busy.
    EXPECT_TRUE(prompt->message.startsWith(kFfmpegMissing.message() + QStringLiteral("\n\n")));
    EXPECT_TRUE(prompt->message.endsWith(QStringLiteral("Quit and fix it once the queue is empty.")));
    // Quitting is left out while busy, so continuing moves to index 0 and becomes the default
    // action.
    ASSERT_EQ(prompt->actions.size(), 1);
    EXPECT_EQ(prompt->actions[0].title, QStringLiteral("Continue with Built-in Encoder"));
    EXPECT_EQ(prompt->actions[0].role, OperatorPrompt::Action::Role::defaultAction);
    prompt->actions[0].perform();
    EXPECT_EQ(log.messages().last(), QStringLiteral("Continue with Built-in Encoder chosen (a take was recording or queued)"));
}

TEST_F(EncoderCheckTest, QuitAndFixGoesThroughTheHostsQuitPath)
{
    int quits = 0;
    // The check does not end the program itself; it calls this handler, so the test can count the
    // calls and go on running.
    check.setQuitHandler([&quits] { ++quits; });
    present = kBothMissing;
    check.check(QStringLiteral("Sales Station start"));
    auto prompt = check.prompt(EncoderCheck::Busy::No);
    ASSERT_TRUE(prompt.has_value());
    prompt->actions[0].perform();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(check.alertPending());
    EXPECT_EQ(log.messages().last(), QStringLiteral("Quit and Fix Problem chosen: ffmpeg and lumeWard.sh not found"));
}

} // namespace
