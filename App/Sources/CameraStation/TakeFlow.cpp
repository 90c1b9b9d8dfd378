#include "CameraStation/TakeFlow.h"

#include <utility>

namespace quil {

void TakeFlow::countdownStarted()
{
    m_phase = TakePhase::countingDown;
}

bool TakeFlow::countdownEnded(quint64 turn)
{
    // A cancelled countdown is over already, and a later start may count down by now.
    if (!isCurrent(turn))
        return false;
    if (m_phase == TakePhase::countingDown)
        m_phase = TakePhase::idle;
    return true;
}

void TakeFlow::recordingBegan()
{
    m_phase = TakePhase::recording;
}

bool TakeFlow::takeEnded()
{
    m_phase = TakePhase::idle;
    return std::exchange(m_takeCancelled, false);
}

TakeFlow::Ended TakeFlow::cancel(bool recording)
{
    ++m_turn;
    if (recording) {
        m_takeCancelled = true;
        return Ended::take;
    }
    if (m_phase == TakePhase::countingDown) {
        m_phase = TakePhase::idle;
        return Ended::countdown;
    }
    return Ended::nothing;
}

TakeFlow::Ended TakeFlow::stopBeforeTake()
{
    ++m_turn;
    m_startQuestion.reset();
    if (m_phase == TakePhase::countingDown) {
        m_phase = TakePhase::idle;
        return Ended::countdown;
    }
    return Ended::nothing;
}

} // namespace quil
