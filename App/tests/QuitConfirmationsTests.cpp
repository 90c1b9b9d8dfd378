/*
 * Checks the questions put to the user before the program quits or a window closes, above all
 * while a recording runs or recordings are still being processed. Tables check the functions that
 * turn `PendingWork` into messages, buttons and log summaries. The other tests open real alerts
 * through `confirmQuit`, `confirmCloseWindow` or a closing `StationWindow`, and let an
 * `AlertAnswer` press a button while `waitFor` waits. The quit guard replies through a callback,
 * which `QuitAnswer` records, and captured log lines show which work the answer was set against.
 */
#include "AlertAnswer.h"
#include <QuilTestSupport/LogCapture.h>

#include "Shell/QuitConfirmations.h"
#include "Common/StandardDefaults.h"
#include "Common/StationNavigation.h"
#include "Shell/StationWindow.h"

#include <QuilPlatform/UserDefaults.h>

#include <QuilTestSupport/WaitFor.h>

#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

TEST(QuitConfirmations, QuestionAndExplanationFollowThePendingWork)
{
    struct Case {
        PendingWork work;
        const char *message; // nullptr: no question
        const char *summary;
        int paragraphs;
    };
    // A running recording takes the message even when others are being processed: with {true, 2}
    // the question names the recording alone, and the two in processing get the second paragraph
    // of the explanation. The summary is made in every case, even where nothing is asked.
    const Case cases[] = {
        {{false, 0}, nullptr, "", 0},
        {{false, 1}, "1 recording still processing — quit anyway?", " (recording: no, 1 still processing)", 1},
        {{false, 3}, "3 recordings still processing — quit anyway?", " (recording: no, 3 still processing)", 1},
        {{true, 0}, "A recording is in progress — quit anyway?", " (recording: yes, 0 still processing)", 1},
        {{true, 2}, "A recording is in progress — quit anyway?", " (recording: yes, 2 still processing)", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.work.recording << " " << c.work.processing);
        const auto question = quitQuestion(c.work);
        EXPECT_EQ(pendingWorkSummary(c.work), QString::fromUtf8(c.summary));
        if (!c.message) {
            EXPECT_FALSE(question);
            EXPECT_FALSE(pendingWorkExplanation(c.work));
            // With no question there is nothing to dereference below, so the case ends here.
            continue;
        }
        ASSERT_TRUE(question);
        EXPECT_EQ(question->message, QString::fromUtf8(c.message));
        // Paragraphs are parted by a blank line, so the number of pieces equals the number of
        // paragraphs.
        EXPECT_EQ(question->informative.split(QStringLiteral("\n\n")).size(), c.paragraphs);
    }
    // The verb has to follow the count: one recording "finishes", two "finish".
    EXPECT_TRUE(pendingWorkExplanation({false, 1})->endsWith(
        QStringLiteral("1 recording still processing finishes, in order, the next time QuilVideo opens.")));
    EXPECT_TRUE(pendingWorkExplanation({false, 2})->endsWith(
        QStringLiteral("2 recordings still processing finish, in order, the next time QuilVideo opens.")));
    EXPECT_TRUE(pendingWorkExplanation({true, 2})->startsWith(QStringLiteral("A recording is in progress. Quitting")));
}

TEST(QuitConfirmations, CloseWindowIsOfferedOnlyWithAWayBack)
{
    // The text names the way to get the window back. Having one is what makes "close window" a
    // choice here, between cancelling and quitting.
    const auto offered = closeWindowDialog({false, 0}, true, QStringLiteral("Window ▸ Show Station Window"), false);
    EXPECT_EQ(offered.message, QStringLiteral("Close the window or quit QuilVideo?"));
    EXPECT_EQ(offered.keys, (QStringList{"cancelled", "close window", "quit", "relaunch"}));
    EXPECT_TRUE(offered.informative.contains(QStringLiteral("keep running. Reopen it from Window ▸ Show Station Window.")));
    EXPECT_TRUE(offered.informative.contains(
        QStringLiteral("Quit stops the station recording and processing until QuilVideo is opened again.")));

    // nullopt means that nothing could bring the window back, so the button is left out and the
    // text says why. Buttons and keys run in parallel: the second button, "Quit", goes with the
    // second key, "quit".
    const auto noWayBack = closeWindowDialog({true, 1}, true, std::nullopt, false);
    EXPECT_EQ(noWayBack.message, QStringLiteral("Quit QuilVideo?"));
    EXPECT_EQ(noWayBack.buttons, (QStringList{"Cancel", "Quit", "Quit and Relaunch"}));
    EXPECT_EQ(noWayBack.keys, (QStringList{"cancelled", "quit", "relaunch"}));
    EXPECT_TRUE(noWayBack.informative.startsWith(QStringLiteral("Close Window isn't offered")));
    EXPECT_TRUE(noWayBack.informative.contains(QStringLiteral("A recording is in progress.")));

    // Here the second argument is false: the choice to close is missing although a way back is
    // given, and the text doesn't explain its absence.
    const auto noWindow = closeWindowDialog({false, 0}, false, QStringLiteral("x"), false);
    EXPECT_FALSE(noWindow.informative.contains(QStringLiteral("isn't offered")));
    EXPECT_EQ(noWindow.keys.size(), 3);
}

namespace {

// The quit guard's answer, once it comes.
struct QuitAnswer {
    std::optional<TerminateReply> reply;
    // Counted because a reply given twice would look the same as one in `reply` alone.
    int calls = 0;
    // The callback keeps a pointer to this object, so the object must stay where it is and outlive
    // the question.
    TerminateAnswer callback()
    {
        return [this](TerminateReply value) {
            reply = value;
            ++calls;
        };
    }
};

} // namespace

TEST(QuitConfirmations, NothingPendingQuitsWithoutAlertOrLogLine)
{
    LogCapture log;
    QuitAnswer answer;
    // There is no wait after this call: with nothing pending, the reply must have been given by
    // the time it returns.
    confirmQuit([] { return PendingWork{false, 0}; }, answer.callback());
    EXPECT_EQ(answer.reply, TerminateReply::Now);
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST(QuitConfirmations, AQuitAlreadyAnsweredPassesTheGuardOnceWithoutAsking)
{
    QuitAnswer inside;
    // Work is pending and the reply is still Now, with no `AlertAnswer` around to press a button.
    runPastTheQuitGuard([&] { confirmQuit([] { return PendingWork{true, 1}; }, inside.callback()); });
    EXPECT_EQ(inside.reply, TerminateReply::Now);
    // The skip holds only while the function passed in runs. Were it left on, the next quit would
    // drop pending work without a question.
    EXPECT_FALSE(quitConfirmationSkipped());

    // The guard asks again afterwards.
    AlertAnswer alert(QStringLiteral("Keep Running"));
    QuitAnswer after;
    confirmQuit([] { return PendingWork{true, 1}; }, after.callback());
    ASSERT_TRUE(waitFor([&] { return after.reply.has_value(); }));
    EXPECT_EQ(after.reply, TerminateReply::Cancel);
    EXPECT_TRUE(alert.answered);
}

TEST(QuitConfirmations, KeepRunningDeclinesTheQuit)
{
    LogCapture log;
    AlertAnswer alert(QStringLiteral("Keep Running"));
    QuitAnswer answer;
    // The work is passed as a function and not as a value, so the guard can ask for it again when
    // the answer comes.
    confirmQuit([] { return PendingWork{false, 1}; }, answer.callback());
    ASSERT_TRUE(waitFor([&] { return answer.reply.has_value(); }));
    EXPECT_EQ(answer.reply, TerminateReply::Cancel);
    EXPECT_TRUE(alert.answered);
    // The harmless choice stands first and the one that quits second.
    EXPECT_EQ(alert.buttons, (QStringList{"Keep Running", "Quit Anyway"}));
    EXPECT_EQ(log.messages(QStringLiteral("jobs")), QStringList{"Quit asked (recording: no, 1 still processing): kept running"});
}

TEST(QuitConfirmations, QuitAnywayQuits)
{
    LogCapture log;
    AlertAnswer alert(QStringLiteral("Quit Anyway"));
    QuitAnswer answer;
    confirmQuit([] { return PendingWork{true, 2}; }, answer.callback());
    ASSERT_TRUE(waitFor([&] { return answer.reply.has_value(); }));
    // "Quit Anyway" gives the same reply as having nothing pending; what tells them apart is the
    // line in the log.
    EXPECT_EQ(answer.reply, TerminateReply::Now);
    EXPECT_EQ(log.messages(QStringLiteral("jobs")), QStringList{"Quit asked (recording: yes, 2 still processing): quit anyway"});
}

TEST(QuitConfirmations, TheQuestionReturnsAtOnceAndReadsThePendingWorkWhenAnswered)
{
    LogCapture log;
    // The lambdas below refer to this variable, so a change made while the question is open is
    // seen when it is answered.
    PendingWork work{true, 1};
    QuitAnswer answer;
    confirmQuit([&work] { return work; }, answer.callback());
    // Asked, not answered: the call came back without running an event loop of its own.
    EXPECT_FALSE(answer.reply);
    // A QPointer turns null by itself when the widget is destroyed, which the last check of this
    // test needs.
    QPointer<QWidget> question = QApplication::activeModalWidget();
    ASSERT_TRUE(waitFor([&] { return (question = QApplication::activeModalWidget()) != nullptr; }));
    EXPECT_TRUE(question->findChild<QLabel *>() != nullptr);

    // A second quit request while it is open stacks no second question.
    QuitAnswer second;
    // The second request is turned down at once with Cancel, and the first question stays open
    // with its answer still to come.
    confirmQuit([&work] { return work; }, second.callback());
    EXPECT_EQ(second.reply, TerminateReply::Cancel);

    // The take ended meanwhile: the answer is logged against the work pending now.
    work = PendingWork{false, 1};
    // Created only now. An earlier one would have pressed the button before the second request and
    // the change of work could be tried.
    AlertAnswer alert(QStringLiteral("Keep Running"));
    ASSERT_TRUE(waitFor([&] { return answer.reply.has_value(); }));
    EXPECT_EQ(answer.calls, 1);
    // The summary says "recording: no", though a recording was running when the question was
    // asked.
    EXPECT_EQ(log.messages(QStringLiteral("jobs")), QStringList{"Quit asked (recording: no, 1 still processing): kept running"});
    EXPECT_TRUE(waitFor([&] { return question.isNull(); })) << "the question is gone once answered";
}

TEST(QuitConfirmations, AnAlertClosedWithoutAButtonCountsAsCancel)
{
    QTimer closer;
    // The timer repeats because the alert may not be open at the first tick. It stops before
    // closing the alert, so a later tick can't close some other modal window.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            closer.stop();
            modal->close();
        }
    });
    closer.start(10);
    QuitAnswer answer;
    confirmQuit([] { return PendingWork{false, 1}; }, answer.callback());
    ASSERT_TRUE(waitFor([&] { return answer.reply.has_value(); }));
    // An alert closed without a choice must never quit, as that would interrupt the work it asked
    // about.
    EXPECT_EQ(answer.reply, TerminateReply::Cancel);
}

TEST(QuitConfirmations, AQuitFromACloseDialogAsksAgainOnlyWhenWorkStartedSinceItOpened)
{
    struct Case {
        PendingWork shown, now;
        bool skips;
    };
    // The guard asks again if a recording runs now that didn't when the dialog opened, or if there
    // is processing where there was none. Going from 2 to 3 in processing is nothing new in kind
    // and passes, and so does work that has ended meanwhile.
    const Case cases[] = {
        {{false, 0}, {false, 0}, true},  {{true, 1}, {false, 0}, true}, {{false, 2}, {false, 3}, true},
        {{false, 0}, {true, 0}, false},  {{false, 0}, {false, 1}, false}, {{false, 1}, {true, 1}, false},
        {{true, 0}, {true, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown.recording << c.shown.processing << " -> " << c.now.recording
                                        << c.now.processing);
        EXPECT_EQ(closeAnswerSkipsQuitGuard(c.shown, c.now), c.skips);
    }
}

TEST(QuitConfirmations, ClosingTheStationWindowAsksAndCancelKeepsItOpen)
{
    StationWindow window(StandardDefaults::shared());
    window.show();
    // Starts after the window is shown, so what building the window may log doesn't get into the
    // comparison at the end.
    LogCapture log;
    AlertAnswer answer(QStringLiteral("Cancel"));
    // close() only brings up the question. The window has to stay visible until it is answered,
    // and after Cancel as well.
    window.close();
    ASSERT_TRUE(waitFor([&] { return answer.answered; }));
    // Menus hidden and no Video Status panel: nothing could bring a hidden window back.
    EXPECT_EQ(answer.buttons, (QStringList{"Cancel", "Quit", "Quit and Relaunch"}));
    EXPECT_TRUE(window.isVisible());
    // Waited for separately, because the line may be logged a little after the button is pressed.
    ASSERT_TRUE(waitFor([&] { return !log.messages(QStringLiteral("app")).isEmpty(); }));
    EXPECT_EQ(log.messages(QStringLiteral("app")), QStringList{"✕ pressed: cancelled"});
}

// The tray icon has no parent, so the question asks the shell's registered
// icon; without a session bus it is the one way back besides the panel.
TEST(QuitConfirmations, TheCloseQuestionNamesTheTrayIconWhileTheMenuBarSettingShowsIt)
{
    // These two are shared by the whole process, so the setting and the launch flag changed in the
    // loop are put back at the end for the tests that follow.
    UserDefaults &defaults = StandardDefaults::shared();
    StationNavigation &navigation = StationNavigation::shared();
    QPixmap film(16, 16);
    film.fill(Qt::darkGray);
    QSystemTrayIcon icon{QIcon(film)};
    navigation.setTrayIcon(&icon);
    struct Case {
        bool menuBarSetting;
        bool launchForwards; // a session bus carries a second launch to us
        bool iconShown;
        const char *reopen; // nullptr: Close Window is not offered
    };
    // The launcher is named when a second launch would reach us and the tray icon when it is
    // shown; with both, the text joins them with "or". With neither, or with the menu bar setting
    // off, closing isn't offered: the last case has both ways back and still gets none.
    const Case cases[] = {
        {true, false, true, "Reopen it from the QuilVideo tray icon (Open QuilVideo)."},
        {true, true, true, "Reopen it from the launcher icon or the QuilVideo tray icon (Open QuilVideo)."},
        {true, true, false, "Reopen it from the launcher icon."},
        {true, false, false, nullptr},
        {false, true, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.menuBarSetting << c.launchForwards << c.iconShown);
        // All three conditions are set before the question is asked, since its text is made from
        // their state at that moment.
        defaults.set(QStringLiteral("prefDoShowMenuBar"), c.menuBarSetting);
        navigation.setLaunchAgainForwards(c.launchForwards);
        icon.setVisible(c.iconShown);
        QWidget window;
        window.show();
        // Answers Cancel in every case, so nothing is closed or quit and just the wording is
        // tried.
        AlertAnswer answer(QStringLiteral("Cancel"));
        confirmCloseWindow(&window);
        ASSERT_TRUE(waitFor([&] { return answer.answered; }));
        if (c.reopen) {
            EXPECT_EQ(answer.buttons, (QStringList{"Cancel", "Close Window", "Quit", "Quit and Relaunch"}));
            EXPECT_EQ(answer.text, QStringLiteral("Close the window or quit QuilVideo?"));
            EXPECT_TRUE(answer.informative.contains(QString::fromUtf8(c.reopen))) << answer.informative.toStdString();
        } else {
            EXPECT_EQ(answer.buttons, (QStringList{"Cancel", "Quit", "Quit and Relaunch"}));
            EXPECT_TRUE(answer.informative.startsWith(QStringLiteral("Close Window isn't offered")));
        }
    }
    navigation.setLaunchAgainForwards(false);
    // Removing the entry, rather than storing a value, lets the setting's default apply again.
    defaults.remove(QStringLiteral("prefDoShowMenuBar"));
}
