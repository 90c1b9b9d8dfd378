/*
 * Replays the events of a take against TakeFlow and checks what it answers and which phase it
 * reports. The first test runs a table of cases, each on a new flow: an event becomes one call,
 * and its answer and the phase after it are compared before the next event. A countdown is known
 * to the flow by the turn read as it began, which is how a late end is told from a current one.
 * The second test looks at the turn and the pending question directly, without a countdown.
 */
#include "CameraStation/TakeFlow.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

using namespace quil;

namespace {

enum class Step { start, countdown, countdownEnds, recordingBegins, cancel, stopWhenBegun, takeEnds };

// Fields left out keep their defaults, so a bare {S::start} expects no answer and an idle phase:
// asking for a start does not change the phase. A countdown of -1 picks the turn read before the
// first event.
struct Event {
    Step step;
    // For countdownEnds: which countdown, counted from 0 in the order they began.
    int countdown = 0;
    // What the flow answers: "begins"/"no take" at a countdown's end, the
    // thing a cancel ended, "pending"/"nothing" for a stop before the take,
    // the reason the take ends with as it begins, "thrown away"/"kept" at a
    // take's end.
    QString answer;
    TakePhase after = TakePhase::idle;
};

QString ended(TakeFlow::Ended e)
{
    switch (e) {
    case TakeFlow::Ended::nothing:
        return QStringLiteral("nothing");
    case TakeFlow::Ended::countdown:
        return QStringLiteral("countdown");
    case TakeFlow::Ended::take:
        return QStringLiteral("take");
    }
    // Reached only by a value outside the enumerators. Without a default label the compiler can
    // warn when an enumerator is added and not handled here.
    return {};
}

struct Case {
    const char *name;
    QList<Event> events;
};

using S = Step;
using P = TakePhase;

// In the case of the cancelled countdown ending late, two turns are recorded. Ending countdown 0
// hands in the cancelled turn, gets "no take" and must leave the phase at countingDown; ending
// countdown 1 hands in the second turn and begins the take.
const QList<Case> kCases{
    {"a countdown runs out and its take is kept",
     {{S::start},
      {S::countdown, 0, {}, P::countingDown},
      {S::countdownEnds, 0, "begins", P::idle},
      {S::recordingBegins, 0, {}, P::recording},
      {S::takeEnds, 0, "kept", P::idle}}},
    {"a start without delay begins at once",
     {{S::start}, {S::countdownEnds, -1, "begins", P::idle}, {S::recordingBegins, 0, {}, P::recording}}},
    {"a cancel ends the countdown without a take",
     {{S::start},
      {S::countdown, 0, {}, P::countingDown},
      {S::cancel, 0, "countdown", P::idle},
      {S::countdownEnds, 0, "no take", P::idle}}},
    {"a stop during the countdown ends the take as soon as it has begun",
     {{S::start},
      {S::countdown, 0, {}, P::countingDown},
      {S::stopWhenBegun, 0, "pending", P::countingDown},
      {S::stopWhenBegun, 0, "pending", P::countingDown},
      {S::countdownEnds, 0, "begins", P::idle},
      {S::recordingBegins, 0, "stop 1", P::recording},
      {S::takeEnds, 0, "kept", P::idle}}},
    {"a stop while the start is checked ends its take as soon as it has begun",
     {{S::start}, {S::stopWhenBegun, 0, "pending", P::idle}, {S::recordingBegins, 0, "stop 1", P::recording}}},
    {"a cancel after the stop leaves no take and no stop behind",
     {{S::start},
      {S::countdown, 0, {}, P::countingDown},
      {S::stopWhenBegun, 0, "pending", P::countingDown},
      {S::cancel, 0, "countdown", P::idle},
      {S::countdownEnds, 0, "no take", P::idle},
      {S::start},
      {S::recordingBegins, 0, {}, P::recording}}},
    {"a new start is not ended by the stop of the one before",
     {{S::start}, {S::stopWhenBegun, 0, "pending", P::idle}, {S::start}, {S::recordingBegins, 0, {}, P::recording}}},
    {"a cancelled countdown ending late leaves the next one running",
     {{S::start},
      {S::countdown, 0, {}, P::countingDown},
      {S::cancel, 0, "countdown", P::idle},
      {S::start},
      {S::countdown, 0, {}, P::countingDown},
      {S::countdownEnds, 0, "no take", P::countingDown},
      {S::countdownEnds, 1, "begins", P::idle}}},
    {"a cancelled take is thrown away, the next one kept",
     {{S::recordingBegins, 0, {}, P::recording},
      {S::cancel, 0, "take", P::recording},
      {S::takeEnds, 0, "thrown away", P::idle},
      {S::recordingBegins, 0, {}, P::recording},
      {S::takeEnds, 0, "kept", P::idle}}},
    {"with nothing under way a cancel or stop ends nothing, and no later take",
     {{S::cancel, 0, "nothing", P::idle},
      {S::stopWhenBegun, 0, "nothing", P::idle},
      {S::recordingBegins, 0, {}, P::recording},
      {S::takeEnds, 0, "kept", P::idle},
      {S::stopWhenBegun, 0, "nothing", P::idle}}},
};

TEST(TakeFlow, ThePhaseFollowsTheTakesEvents)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        TakeFlow flow;
        QList<quint64> countdowns;
        // Read before any event. The case without delay hands it in after startRequested and
        // expects "begins", so a start request on a new flow must leave this turn current.
        const quint64 firstTurn = flow.turn();
        int stops = 0;
        for (const Event &event : c.events) {
            QString answer;
            switch (event.step) {
            case S::start:
                flow.startRequested();
                break;
            case S::countdown:
                // Kept in the order the countdowns begin, because an event names its countdown by
                // index; a countdownEnds must come after the countdown it names.
                countdowns << flow.turn();
                flow.countdownStarted();
                break;
            case S::countdownEnds: {
                const quint64 turn = event.countdown < 0 ? firstTurn : countdowns.at(event.countdown);
                answer = flow.countdownEnded(turn) ? QStringLiteral("begins") : QStringLiteral("no take");
                break;
            }
            case S::recordingBegins:
                // No pending stop gives an empty optional, turned into a null string to match
                // events that list no answer.
                answer = flow.recordingBegan().value_or(QString());
                break;
            case S::cancel:
                // The argument is the phase before the cancel. A cancelled take stays in the
                // recording phase until takeEnded reports it as thrown away.
                answer = ended(flow.cancel(flow.phase() == TakePhase::recording));
                break;
            case S::stopWhenBegun:
                // The number tells stops apart: two stops in one countdown are "stop 1" and "stop
                // 2", and the take ends with "stop 1", so the first reason is kept.
                answer = flow.stopWhenBegun(QStringLiteral("stop %1").arg(++stops)) ? QStringLiteral("pending")
                                                                                     : QStringLiteral("nothing");
                break;
            case S::takeEnds:
                answer = flow.takeEnded() ? QStringLiteral("thrown away") : QStringLiteral("kept");
                break;
            }
            EXPECT_EQ(answer, event.answer);
            EXPECT_EQ(flow.phase(), event.after);
        }
    }
}

TEST(TakeFlow, AStopKeepsTheStartGoingAndACancelEndsItsTurn)
{
    TakeFlow flow;
    flow.startRequested();
    const quint64 turn = flow.turn();
    const QUuid question = QUuid::createUuid();
    flow.startQuestionAsked(question);

    // The phase is still idle here, yet the stop is held, because a start has been requested. With
    // nothing under way the same call returns false.
    EXPECT_TRUE(flow.stopWhenBegun(QStringLiteral("QUIL stopRecording")));
    EXPECT_EQ(flow.startQuestion(), question) << "the operator still answers it";
    EXPECT_TRUE(flow.isCurrent(turn)) << "a confirmation that comes later still starts the take";

    // A cancel ends the turn of a start still being checked.
    flow.cancel(false);
    EXPECT_FALSE(flow.isCurrent(turn));
}

} // namespace
