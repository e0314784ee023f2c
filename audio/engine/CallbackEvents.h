#pragma once
// The engine's event thread: audio threads post small events, and this thread
// hands them one by one to the owner's callback while it holds the pipeline's
// lock, so that no audio thread ever runs the owner's code.
#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/engine/VoiceEngineTypes.h"
#include "audio/jitter/JitterBuffer.h"
#include "framework/core/queue/BlockingQueue.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace VoiceEngine {

class CCallbackEvents {
public:
    using ILock = CJitterBuffer::ILock;

    CCallbackEvents() = default;
    ~CCallbackEvents() { Stop(); }
    CCallbackEvents(const CCallbackEvents&) = delete;
    CCallbackEvents& operator=(const CCallbackEvents&) = delete;

    // Stores the lock and the callback; starts the thread when none runs.
    bool Init(ILock* lock, void* user, VoiceEventCallback callback);
    bool StartThread();
    // From any thread; never drops an event.
    void Post(int32_t code, int32_t value);
    // Ends the thread: events still queued are dropped.
    void Stop();
    bool IsStarted() const { return m_started; }

private:
    struct EventPair {
        int32_t code = 0;
        int32_t value = 0;
    };
    void ThreadProc();

    std::atomic<bool> m_started{false};
    std::atomic<ILock*> m_lock{nullptr};
    platform::Event m_stopEvent{platform::Event::Reset::Manual};
    std::unique_ptr<platform::Thread> m_thread;
    std::atomic<VoiceEventCallback> m_callback{nullptr};
    std::atomic<void*> m_user{nullptr};
    Tav::CBlockingQueue<EventPair> m_queue;
};

}  // namespace VoiceEngine
