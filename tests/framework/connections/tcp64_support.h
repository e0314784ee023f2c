#pragma once
// Helpers of the TCP engine's tests: a recorder of every callback and an
// engine on the framework lock.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/sync/Synchronization.h"

namespace tcp64 {

using Tav::Ng::Connections::CAsyncTcp64;
using Tav::Ng::Connections::CConnectionError;

struct Event {
    std::string kind;  // "accepted", "connected", "connect error", "closed", "sent", "message"
    uint32_t id = 0;
    uint32_t other = 0;  // the listener of "accepted"; the reference of "sent"
    std::string data;    // message bytes, or the reason text
    uint32_t length = 0;
    uint32_t code = 0;
    int32_t systemCode = 0;
};

// Records each callback; accepted connections are adopted with the
// recorder itself as their client. A hook runs inside the callback.
class Recorder final : public Tav::Ng::Connections::IAsyncTcp64ClientOutbound,
                       public Tav::Ng::Connections::IAsyncTcp64Server {
public:
    using Hook = std::function<void(const Event&)>;

    explicit Recorder(CAsyncTcp64& engine, bool adopt = true) : m_engine(engine), m_adopt(adopt) {}

    void SetHook(Hook hook) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hook = std::move(hook);
    }

    void OnAccepted(void*, uint32_t listenId, uint32_t id) override {
        if (m_adopt) m_engine.AttachClient(id, this, this, nullptr);
        Add(Make("accepted", id, listenId));
    }
    void OnConnected(void*, uint32_t id) override { Add(Make("connected", id)); }
    void OnConnectError(void*, uint32_t id, const char* text, uint32_t, const CConnectionError* error) override {
        Add({"connect error", id, 0, text ? text : "", 0, error->GetCode(), error->GetSystemCode()});
    }
    void OnClosed(void*, uint32_t id, const char* text, uint32_t textLength, const CConnectionError* error) override {
        Add({"closed", id, 0, text ? text : "", textLength, error->GetCode(), error->GetSystemCode()});
    }
    void OnSendBufferNotification(void*, uint32_t id, uint32_t bytes, uint32_t reference) override {
        Add({"sent", id, reference, "", bytes});
    }
    void OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) override {
        Add({"message", id, 0, std::string(reinterpret_cast<const char*>(data), length), length});
    }

    // Waits for the first event (from `from` on) that matches.
    bool Wait(const std::function<bool(const Event&)>& match, Event* out = nullptr, int timeoutMs = 20000,
              size_t* from = nullptr) {
        std::unique_lock<std::mutex> guard(m_lock);
        size_t start = from ? *from : 0;
        const bool found = m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (size_t i = start; i < m_events.size(); ++i)
                if (match(m_events[i])) {
                    if (out) *out = m_events[i];
                    if (from) *from = i + 1;
                    return true;
                }
            return false;
        });
        return found;
    }
    bool Wait(const std::string& kind, uint32_t id, Event* out = nullptr, int timeoutMs = 20000) {
        return Wait([&](const Event& e) { return e.kind == kind && (id == 0 || e.id == id); }, out, timeoutMs);
    }
    bool WaitCount(const std::string& kind, size_t count, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return CountLocked(kind) >= count; });
    }
    size_t Count(const std::string& kind) {
        std::lock_guard<std::mutex> guard(m_lock);
        return CountLocked(kind);
    }
    std::vector<Event> All() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

private:
    static Event Make(const char* kind, uint32_t id, uint32_t other = 0) {
        Event e;
        e.kind = kind;
        e.id = id;
        e.other = other;
        return e;
    }
    size_t CountLocked(const std::string& kind) const {
        size_t n = 0;
        for (const Event& e : m_events) n += e.kind == kind;
        return n;
    }
    void Add(Event event) {
        Hook hook;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_events.push_back(event);
            hook = m_hook;
            // Under the lock: a waiter that returns may destroy the recorder.
            m_changed.notify_all();
        }
        if (hook) hook(event);
    }

    CAsyncTcp64& m_engine;
    bool m_adopt;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    Hook m_hook;
};

inline platform::RecursiveMutex* FrameworkLock() {
    return Tav::Ng::Synchronization::CSynchronization::GetFrameworkMutex();
}

inline uint32_t Loopback() { return htonl(INADDR_LOOPBACK); }

}  // namespace tcp64
