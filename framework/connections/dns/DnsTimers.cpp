#include "framework/connections/dns/DnsTimers.h"

#include <atomic>
#include <unordered_map>

#include "framework/core/sync/Synchronization.h"
#include "framework/memdbs/MemDbsTimerQueue.h"

namespace Tav::Ng::Dns::_Private {

namespace {

using Synchronization::CFrameworkLock;

// The default service: one timer queue with its own thread. Every call and
// every expiry runs under the framework lock, which also serialises the
// queue as it asks of its owner.
class CQueueTimerService final : public ITimerService {
public:
    ~CQueueTimerService() override { m_queue.Stop(); }

    void SetTimer(ITimerClient* client, void* timerId, uint32_t milliseconds, bool repeat) override {
        CFrameworkLock lock;
        if (!m_queue.IsStarted() && !m_queue.Start(&CQueueTimerService::OnDue, reinterpret_cast<uintptr_t>(this)))
            return;
        m_clients[timerId] = client;
        const uintptr_t id = reinterpret_cast<uintptr_t>(timerId);
        m_queue.SetTimer(static_cast<uint32_t>(id), static_cast<uint32_t>(static_cast<uint64_t>(id) >> 32), 0, 0,
                         milliseconds, repeat && milliseconds != 0);
    }

    void KillTimer(void* timerId) override {
        CFrameworkLock lock;
        if (m_clients.erase(timerId) == 0) return;
        const uintptr_t id = reinterpret_cast<uintptr_t>(timerId);
        m_queue.KillTimer(static_cast<uint32_t>(id), static_cast<uint32_t>(static_cast<uint64_t>(id) >> 32), 0, 0);
    }

private:
    static void OnDue(uintptr_t self) { reinterpret_cast<CQueueTimerService*>(self)->Expire(); }

    void Expire() {
        CFrameworkLock lock;
        uint32_t low, high, unused1, unused2;
        while (m_queue.GetExpiredTimer(low, high, unused1, unused2)) {
            void* timerId = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint64_t>(high) << 32 | low));
            auto found = m_clients.find(timerId);
            if (found == m_clients.end()) continue;
            ITimerClient* client = found->second;
            // A one-shot timer is gone once it fires, so the client may set
            // the same id again from its call.
            if (!m_queue.IsTimerActive(low, high, 0, 0)) m_clients.erase(found);
            client->OnTimer(timerId);
        }
    }

    CMemDbsTimerQueue m_queue;
    std::unordered_map<void*, ITimerClient*> m_clients;
};

ITimerService& DefaultService() {
    // Never destroyed: requests may still set or kill timers while the
    // process's statics go away.
    static CQueueTimerService* const service = new CQueueTimerService;
    return *service;
}

std::atomic<ITimerService*> g_service{nullptr};

}  // namespace

ITimerService& GetTimerService() {
    ITimerService* service = g_service.load();
    return service != nullptr ? *service : DefaultService();
}

ITimerService* SetTimerService(ITimerService* service) { return g_service.exchange(service); }

}  // namespace Tav::Ng::Dns::_Private
