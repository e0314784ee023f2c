#pragma once
// The application lock as the engine's own threads take it. Capture,
// playout, calibration and event threads never block on it: each tries it
// and, when it is taken, tries again a few milliseconds later. A plain try
// would let a thread that lets go and tries again at once (a capture thread
// working off a backlog) keep it for ever from one that tries every few
// milliseconds. So a thread refused the lock takes its turn: until it has
// had the lock, no other of these threads gets it. A turn lapses when its
// thread has not tried for a while (it stopped, or gave up).
#include <atomic>
#include <cstdint>
#include <thread>

#include "audio/codecs/AudioClock.h"
#include "audio/jitter/JitterBuffer.h"
#include "platform/sync/Sync.h"

namespace VoiceEngine {

class CApplicationLock : public CJitterBuffer::ILock {
public:
    // A turn is kept this long after its thread's last try.
    static constexpr uint32_t kTurnLapseMs = 50;

    explicit CApplicationLock(IMultimediaTimer& timer = GetSystemMultimediaTimer()) : m_timer(timer) {}
    // The mutex taken; none (null) makes every try succeed.
    void Attach(platform::RecursiveMutex* mutex) { m_mutex = mutex; }

    bool TryLock() override;
    void Unlock() override;

private:
    bool OtherHasTheTurn(std::thread::id self, uint32_t now) const;
    void TakeTheTurn(std::thread::id self, uint32_t now);

    IMultimediaTimer& m_timer;
    platform::RecursiveMutex* m_mutex = nullptr;
    // The thread whose turn it is, and when it last tried.
    std::atomic<std::thread::id> m_turn{};
    std::atomic<uint32_t> m_turnTried{0};
};

}  // namespace VoiceEngine
