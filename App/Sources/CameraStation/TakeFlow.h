#pragma once

#include "CameraStation/TakePhase.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace quil {

// The rules of the Camera Station's take flow: where it stands (its phase),
// which start is still the current one, the question asked before a start,
// and whether the take that ends next was cancelled. The model runs the waits
// and the capture engine and asks this what follows; nothing here reads the
// status text. Main thread only.
class TakeFlow {
public:
    // What a cancel or a stop ended.
    enum class Ended { nothing, countdown, take };

    TakePhase phase() const { return m_phase; }

    // Each start holds the turn it began in. A cancel or a stop before the
    // take begins starts a new turn: the start of an older one (its movie
    // count, its question, its countdown) then starts nothing.
    quint64 turn() const { return m_turn; }
    bool isCurrent(quint64 turn) const { return turn == m_turn; }

    // The question asked before a start, while it is open.
    std::optional<QUuid> startQuestion() const { return m_startQuestion; }
    void startQuestionAsked(const QUuid &id) { m_startQuestion = id; }
    void startQuestionAnswered() { m_startQuestion.reset(); }

    // A start was asked for: the take it leads to is its own, whatever a
    // stop before an earlier start asked.
    void startRequested();
    // The start delay runs.
    void countdownStarted();
    // The countdown begun in `turn` ran out; answers whether the take is to
    // begin (no cancel or stop came meanwhile).
    bool countdownEnded(quint64 turn);
    // The capture engine records the take. Answers the reason of a stop that
    // came while this take was starting: it ends as soon as it has begun.
    std::optional<QString> recordingBegan();
    // The take ended; answers whether it was cancelled, so that it is thrown away.
    bool takeEnded();

    // The operator's cancel, with `recording` telling whether the engine
    // records now: a take is cancelled, a countdown ends without a take.
    Ended cancel(bool recording);
    // A stop while no take records. A start under way (its movie count, its
    // question, its countdown) goes on, and the take it begins ends as soon
    // as it has begun: whoever named the customer still gets their movie.
    // Answers whether a start was under way; without one nothing changes.
    bool stopWhenBegun(const QString &reason);

private:
    TakePhase m_phase = TakePhase::idle;
    quint64 m_turn = 0;
    std::optional<QUuid> m_startQuestion;
    bool m_takeCancelled = false;
    bool m_starting = false;
    std::optional<QString> m_stopWhenBegun;
};

} // namespace quil
