/*
 * Checks the PromptRouting functions as plain calculations on a Situation, with no window or panel
 * involved. pendingPromptKind() picks the one prompt that is due. From the same Situation,
 * routePrompt() gives the actions to carry out and inWindow() gives what the window itself may
 * show. route() yields a value to compare, so a caller can tell whether the routing has changed.
 * trimDue() and stationIsBusy() work from a job queue snapshot instead.
 */
#include "CameraStation/Window/PromptRouting.h"

#include <gtest/gtest.h>

using namespace quil;

namespace {

using Situation = PromptRouting::Situation;
using Action = PromptRouting::Action;
using K = Action::Kind;

// Random in each run; the tests rely only on the two ids being different.
const QUuid kFirst = QUuid::createUuid();
const QUuid kSecond = QUuid::createUuid();

TEST(PromptRouting, DuePromptFirstMatchWins)
{
    struct Case {
        const char *what;
        Situation situation;
        // Empty when no prompt is due.
        std::optional<OperatorPromptKind> due;
    };
    // Everything is due at once. Each of the first rows switches off the winners so far, so the
    // kind it expects must be the next in rank.
    Situation all;
    all.showEntrySheet = all.trimDue = all.interruptedNotice = all.encoderAlertPending = all.encoderProblem = true;
    all.confirmation = kFirst;
    // Takes the Situation by value, so a row changes its own copy and all stays complete for the
    // next one.
    auto without = [](Situation s, auto change) {
        change(s);
        return s;
    };
    // The encoder alert needs both of its flags: the two rows that set just one of them expect
    // nothing to be due.
    const Case cases[] = {
        {"entry before all", all, OperatorPromptKind::customerEntry()},
        {"then trim", without(all, [](Situation &s) { s.showEntrySheet = false; }), OperatorPromptKind::trim()},
        {"then the confirmation", without(all, [](Situation &s) { s.showEntrySheet = s.trimDue = false; }),
         OperatorPromptKind::confirmation(kFirst)},
        {"then the interrupted notice",
         without(all, [](Situation &s) { s.showEntrySheet = s.trimDue = false; s.confirmation.reset(); }),
         OperatorPromptKind::recordingInterrupted()},
        {"then the encoder alert",
         without(all, [](Situation &s) { s.showEntrySheet = s.trimDue = s.interruptedNotice = false; s.confirmation.reset(); }),
         OperatorPromptKind::encoderMissing()},
        {"encoder alert pending without a problem", without(Situation{}, [](Situation &s) { s.encoderAlertPending = true; }),
         std::nullopt},
        {"encoder problem not pending", without(Situation{}, [](Situation &s) { s.encoderProblem = true; }), std::nullopt},
        {"nothing", Situation{}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PromptRouting::pendingPromptKind(c.situation), c.due);
    }
}

// The routing's behaviour in the situations operators meet.
TEST(PromptRouting, RoutesByWindowStateAndWhatThePanelShows)
{
    struct Case {
        const char *what;
        Situation situation;
        // Compared as a whole, so the order counts: a dismissPanel has to come before the action
        // that follows it. An empty list means the panel and the window's state are left alone.
        QList<Action> actions;
        // Read the values as entry sheet, trim sheet, confirmation id, interrupted notice and
        // encoder alert. The last is a permission, not a demand: it is true for a full-size window
        // even with nothing due, and false when the window is hidden or compact or the panel
        // already shows the encoder alert.
        PromptRouting::InWindow inWindow;
    };
    // Starts from a default Situation, which stands for a visible full-size window, an empty panel
    // and nothing due. A row names only what differs.
    auto make = [](auto change) {
        Situation s;
        change(s);
        return s;
    };
    // In these rows s.panel is what the panel shows at that moment. If it is the due prompt,
    // nothing happens. If another is due, the panel is dismissed first, with a reason that names
    // the successor: with kFirst shown and kSecond due, the result is dismissPanel "replaced by
    // alert" and then showConfirmationInPanel for kSecond. With nothing due, the reason is
    // "answered or no longer pending".
    const Case cases[] = {
        {"hidden: a confirmation goes to the panel",
         make([](Situation &s) { s.hidden = true; s.confirmation = kFirst; }),
         {{K::showConfirmationInPanel, {}, kFirst}}, {}},
        {"mini: the entry request opens the panel",
         make([](Situation &s) { s.compact = true; s.showEntrySheet = true; }),
         {{K::presentEntryInPanel, {}, std::nullopt}}, {}},
        {"the panel's entry is not replaced by a new confirmation",
         make([](Situation &s) {
             s.hidden = true;
             s.showEntrySheet = true;
             s.confirmation = kFirst;
             // The entry outranks the confirmation and is already in the panel, so the due prompt
             // and the shown one agree and no action results.
             s.panel = OperatorPromptKind::customerEntry();
         }),
         {}, {}},
        {"a newer confirmation replaces the panel's",
         make([](Situation &s) { s.hidden = true; s.confirmation = kSecond; s.panel = OperatorPromptKind::confirmation(kFirst); }),
         {{K::dismissPanel, QStringLiteral("replaced by alert"), std::nullopt}, {K::showConfirmationInPanel, {}, kSecond}}, {}},
        {"hidden: a trim brings the window back",
         make([](Situation &s) { s.hidden = true; s.trimDue = true; }),
         {{K::showHiddenWindow, QStringLiteral("trim"), std::nullopt}}, {false, true, std::nullopt, false, false}},
        {"compact: a trim also grows the window to full",
         make([](Situation &s) { s.compact = true; s.trimDue = true; }),
         {{K::showHiddenWindow, QStringLiteral("trim"), std::nullopt}, {K::growToFull, QStringLiteral("trim"), std::nullopt}},
         {false, true, std::nullopt, false, false}},
        {"full size: the interrupted notice shows in the window",
         make([](Situation &s) { s.interruptedNotice = true; }),
         {}, {false, false, std::nullopt, true, true}},
        {"full size again: the panel's prompt stays there",
         make([](Situation &s) { s.confirmation = kFirst; s.panel = OperatorPromptKind::confirmation(kFirst); }),
         {}, {false, false, std::nullopt, false, true}},
        {"full size, the panel closed: the window shows the confirmation",
         make([](Situation &s) { s.confirmation = kFirst; }),
         {}, {false, false, kFirst, false, true}},
        {"full size: the entry shows as the window's sheet",
         make([](Situation &s) { s.showEntrySheet = true; }),
         {}, {true, false, std::nullopt, false, true}},
        {"answered: the panel closes",
         make([](Situation &s) { s.hidden = true; s.panel = OperatorPromptKind::recordingInterrupted(); }),
         {{K::dismissPanel, QStringLiteral("answered or no longer pending"), std::nullopt}}, {}},
        {"entry done, a trim due: the panel closes for it",
         make([](Situation &s) { s.hidden = true; s.trimDue = true; s.panel = OperatorPromptKind::customerEntry(); }),
         {{K::dismissPanel, QStringLiteral("replaced by trim"), std::nullopt},
          {K::showHiddenWindow, QStringLiteral("trim"), std::nullopt}},
         {false, true, std::nullopt, false, false}},
        {"hidden: the interrupted notice goes to the panel",
         make([](Situation &s) { s.hidden = true; s.interruptedNotice = true; }),
         {{K::showInterruptedInPanel, {}, std::nullopt}}, {}},
        {"compact: the encoder alert goes to the panel, not the window",
         make([](Situation &s) { s.compact = true; s.encoderAlertPending = s.encoderProblem = true; }),
         {{K::showEncoderInPanel, {}, std::nullopt}}, {}},
        {"full size: the encoder alert is the window's",
         make([](Situation &s) { s.encoderAlertPending = s.encoderProblem = true; }),
         {}, {false, false, std::nullopt, false, true}},
        {"the panel shows the encoder alert: the window may not",
         make([](Situation &s) { s.encoderAlertPending = s.encoderProblem = true; s.panel = OperatorPromptKind::encoderMissing(); }),
         {}, {false, false, std::nullopt, false, false}},
        {"nothing due, nothing shown", Situation{}, {}, {false, false, std::nullopt, false, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both functions get the same Situation, so each row also shows that a prompt sent to the
        // panel is not shown by the window as well.
        EXPECT_EQ(PromptRouting::routePrompt(c.situation), c.actions);
        EXPECT_EQ(PromptRouting::inWindow(c.situation), c.inWindow);
    }
}

TEST(PromptRouting, RouteChangesOnlyWithDueKindOrWindowState)
{
    Situation s;
    s.confirmation = kFirst;
    const auto before = PromptRouting::route(s);
    // What the panel shows is not part of the route, so filling it in leaves the value equal.
    s.panel = OperatorPromptKind::confirmation(kFirst);
    s.interruptedNotice = true; // not due while the confirmation is
    EXPECT_EQ(PromptRouting::route(s), before);
    // The id belongs to the due kind, so another question counts as another route even though both
    // are confirmations.
    s.confirmation = kSecond;
    EXPECT_NE(PromptRouting::route(s), before);
    // Back to the first id, so that hidden is the only difference that can matter in the next
    // check.
    s.confirmation = kFirst;
    s.hidden = true;
    EXPECT_NE(PromptRouting::route(s), before);
}

TEST(PromptRouting, TrimIsDueForAJobAwaitingTrimWithItsTake)
{
    VideoJobQueue::Snapshot snapshot;
    RecordingJob queued;
    queued.state = RecordingJob::State::Queued;
    // The paths serve only as values; the test creates no such files.
    queued.rawURL = QUrl::fromLocalFile(QStringLiteral("/tmp/a.mov"));
    snapshot.waiting.append(queued);
    EXPECT_FALSE(PromptRouting::trimDue(snapshot));
    RecordingJob awaiting;
    awaiting.state = RecordingJob::State::AwaitingTrim;
    // One job now has a take and the other awaits its trim. Both conditions must hold for the same
    // job, so the queued job's URL does not help this one.
    snapshot.waiting.append(awaiting);
    EXPECT_FALSE(PromptRouting::trimDue(snapshot)); // no take to trim
    // Sets the URL on the awaiting job inside the snapshot, because append() stored a copy of it.
    snapshot.waiting.last().rawURL = QUrl::fromLocalFile(QStringLiteral("/tmp/b.mov"));
    EXPECT_TRUE(PromptRouting::trimDue(snapshot));
}

TEST(PromptRouting, BusyWhileRecordingOrWithJobsInHand)
{
    VideoJobQueue::Snapshot idle;
    EXPECT_FALSE(PromptRouting::stationIsBusy(false, idle));
    EXPECT_TRUE(PromptRouting::stationIsBusy(true, idle));
    VideoJobQueue::Snapshot processing;
    // A default job is enough: its presence makes the station busy, with no state or take set on
    // it. The same holds for the waiting list below.
    processing.processing = RecordingJob{};
    EXPECT_TRUE(PromptRouting::stationIsBusy(false, processing));
    VideoJobQueue::Snapshot waiting;
    waiting.waiting.append(RecordingJob{});
    EXPECT_TRUE(PromptRouting::stationIsBusy(false, waiting));
}

} // namespace
