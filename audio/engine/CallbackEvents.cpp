#include "audio/engine/CallbackEvents.h"

#include <chrono>
#include <thread>

#include "audio/codecs/AudioTrace.h"
#include "framework/core/base/TavBase.h"

namespace VoiceEngine {

bool CCallbackEvents::Init(ILock* lock, void* user, VoiceEventCallback callback) {
    m_lock = lock;
    m_user = user;
    m_callback = callback;
    if (!m_started) return StartThread();
    return true;
}

bool CCallbackEvents::StartThread() {
    if (m_thread && m_thread->IsStarted() && !m_thread->HasEnded()) return true;
    m_thread.reset();
    if (!m_queue.Init(10)) return false;
    m_queue.Clear();
    m_stopEvent.Reset();
    auto thread = std::make_unique<platform::Thread>();
    if (!thread->Start([this] { ThreadProc(); })) {
        AudioTrace("CCallbackEvents::StartThread - Could not start thread [%s]",
                   CTavBase::GetWin32ErrorName(0xFFFFFFFFu));
        return false;
    }
    m_thread = std::move(thread);
    m_started = true;
    return true;
}

void CCallbackEvents::Post(int32_t code, int32_t value) { m_queue.Put(EventPair{code, value}); }

void CCallbackEvents::Stop() {
    if (!m_thread) return;
    m_queue.Abort();
    m_stopEvent.Set();
    m_thread->Join();
    m_thread.reset();
    m_started = false;
}

void CCallbackEvents::ThreadProc() {
    platform::SetCurrentThreadName("VoiceEvents");
    bool stopped = false;
    EventPair pair;
    while (m_queue.Get(pair, platform::kInfinite) == Tav::CBlockingQueue<EventPair>::kDone) {
        while (!stopped) {
            if (m_stopEvent.IsSet()) {
                stopped = true;
                break;
            }
            ILock* lock = m_lock;
            if (lock == nullptr || lock->TryLock()) {
                void* user = m_user;
                VoiceEventCallback callback = m_callback;
                if (user != nullptr && callback != nullptr) callback(user, pair.code, pair.value);
                if (lock != nullptr) lock->Unlock();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace VoiceEngine
