#include "CameraStation/TakeFlow.h"

#include <utility>

namespace quil {

void TakeFlow::startRequested()
{
    m_starting = true;
    m_stopWhenBegun.reset();
}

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

std::optional<QString> TakeFlow::recordingBegan()
{
    m_phase = TakePhase::recording;
    m_starting = false;
    return std::exchange(m_stopWhenBegun, std::nullopt);
}

bool TakeFlow::takeEnded()
{
    m_phase = TakePhase::idle;
    return std::exchange(m_takeCancelled, false);
}

TakeFlow::Ended TakeFlow::cancel(bool recording)
{
    ++m_turn;
    m_starting = false;
    m_stopWhenBegun.reset();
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

bool TakeFlow::stopWhenBegun(const QString &reason)
{
    if (!m_starting)
        return false;
    // The first stop's reason is the one the take ends with.
    if (!m_stopWhenBegun)
        m_stopWhenBegun = reason;
    return true;
}

} // namespace quil
