#include "audio/engine/ApplicationLock.h"

namespace VoiceEngine {

bool CApplicationLock::TryLock() NO_THREAD_SAFETY_ANALYSIS {
    if (m_mutex == nullptr) return true;
    const std::thread::id self = std::this_thread::get_id();
    // A thread that holds the mutex already takes it again whatever the turn.
    if (m_mutex->IsHeldByCurrentThread()) return m_mutex->TryLock();
    const uint32_t now = m_timer.TimeGetTime();
    if (!OtherHasTheTurn(self, now) && m_mutex->TryLock()) {
        std::thread::id mine = self;
        m_turn.compare_exchange_strong(mine, std::thread::id());
        return true;
    }
    TakeTheTurn(self, now);
    return false;
}

void CApplicationLock::Unlock() NO_THREAD_SAFETY_ANALYSIS {
    if (m_mutex != nullptr) m_mutex->Unlock();
}

bool CApplicationLock::OtherHasTheTurn(std::thread::id self, uint32_t now) const {
    const std::thread::id turn = m_turn.load();
    if (turn == std::thread::id() || turn == self) return false;
    return now - m_turnTried.load() < kTurnLapseMs;
}

void CApplicationLock::TakeTheTurn(std::thread::id self, uint32_t now) {
    std::thread::id turn = m_turn.load();
    if (turn == self) {
        m_turnTried = now;
        return;
    }
    // A free turn, or one that lapsed, goes to this thread.
    if (turn != std::thread::id() && now - m_turnTried.load() < kTurnLapseMs) return;
    if (m_turn.compare_exchange_strong(turn, self)) m_turnTried = now;
}

}  // namespace VoiceEngine
