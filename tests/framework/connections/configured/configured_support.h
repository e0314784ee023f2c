#pragma once
// Helpers of the configured connections' tests: a user that records what it
// hears, the status reports posted, free loopback ports, and one configured
// end (its own configuration store and push service) on a shared engine and
// fake-time timers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/SystemReferences.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "tests/support/Peers.h"

namespace configured {

namespace cfg = Tav::Ng::Configuration;
using Tav::Ng::Connections::CAsyncTcp64;
using Tav::Ng::Connections::CConfigurationConnection;
using Tav::Ng::Connections::CConnectionError;
using Tav::Ng::Connections::IConfigurationConnection;
using Tav::Ng::Synchronization::CFrameworkLock;

constexpr int kWaitMs = 20000;

// Waits on a condition variable with a generous bound (only against a hang).
template <typename Predicate>
bool WaitFor(std::mutex& lock, std::condition_variable& changed, Predicate predicate, int timeoutMs = kWaitMs) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), predicate);
}

struct Heard {
    std::string kind;  // "connected", "closed", "message"
    uint32_t id = 0;
    std::string name;
    std::string address;
    uint32_t port = 0;
    bool flowControl = false;
    std::string data;
    void* context = nullptr;
};

// A registered component: records every call; gives each connection a
// context of its own (the number of the connection, counted from 1).
class CUser final : public IConfigurationConnection {
public:
    void OnConnected(uint32_t id, const std::string& name, const std::string& address, uint32_t port, bool flowControl,
                     void*& context) override {
        std::lock_guard<std::mutex> guard(m_lock);
        context = reinterpret_cast<void*>(++m_connections);
        m_heard.push_back({"connected", id, name, address, port, flowControl, "", context});
        m_changed.notify_all();
    }
    void OnClosed(void* context, uint32_t id, const std::string& name, const std::string& address, uint32_t port,
                  bool flowControl) override {
        Add({"closed", id, name, address, port, flowControl, "", context});
    }
    void OnMessage(void* context, uint32_t id, const std::string& name, const std::string& address, uint32_t port,
                   bool flowControl, const uint8_t* data, uint32_t length) override {
        Add({"message", id, name, address, port, flowControl, std::string(reinterpret_cast<const char*>(data), length),
             context});
    }

    // Waits for the `n`th (from 1) call of that kind.
    std::optional<Heard> Wait(const std::string& kind, size_t n = 1, int timeoutMs = kWaitMs) {
        std::optional<Heard> found;
        WaitFor(
            m_lock, m_changed,
            [&] {
                size_t seen = 0;
                for (const Heard& h : m_heard)
                    if (h.kind == kind && ++seen == n) {
                        found = h;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    size_t Count(const std::string& kind) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const Heard& h : m_heard) n += h.kind == kind;
        return n;
    }

private:
    void Add(Heard heard) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_heard.push_back(std::move(heard));
        m_changed.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Heard> m_heard;
    uintptr_t m_connections = 0;
};

struct Report {
    int32_t number = 0;
    int32_t type = 0;
    std::string name;
    int64_t kind = 0;
    std::string address;
    int64_t port = 0;
    std::string text;
};

// Every status report posted while it lives.
class CReports {
public:
    CReports() { m_previous = CStatusMessageInterface::SetObserver(&CReports::Observe, this); }
    ~CReports() { CStatusMessageInterface::SetObserver(m_previous, nullptr); }

    std::vector<Report> Of(const std::string& name) {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<Report> out;
        for (const Report& r : m_reports)
            if (r.name == name) out.push_back(r);
        return out;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_reports.clear();
    }
    // Waits until `count` reports match.
    bool WaitFor(const std::function<bool(const Report&)>& match, size_t count = 1, int timeoutMs = kWaitMs) {
        return configured::WaitFor(
            m_lock, m_changed,
            [&] {
                size_t n = 0;
                for (const Report& r : m_reports) n += match(r);
                return n >= count;
            },
            timeoutMs);
    }

private:
    static void Observe(const CStatusMessage& message, void* context) {
        auto* self = static_cast<CReports*>(context);
        Report r;
        r.number = message.GetStatusNumber();
        r.type = message.GetStatusType();
        r.name = message.GetText(1416);
        r.kind = message.GetNumber(1053);
        r.address = message.GetText(1003);
        r.port = message.GetNumber(1046);
        r.text = message.GetText(1043);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_reports.push_back(r);
        self->m_changed.notify_all();
    }

    CStatusMessageInterface::Observer m_previous = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
};

// A loopback port that nothing listens on (it was free a moment ago).
inline uint16_t FreePort() { return testsupport::FreePort(); }

using Values = std::map<std::string, std::optional<std::string>>;  // value name -> text (number when all digits)

// Sets (or, with no value, removes) values of a key in a store as one batch
// of changes its push service hands on.
inline void SetValues(cfg::CConfigurationStore& store, cfg::CPushService& push, const std::string& key,
                      const Values& values) {
    CFrameworkLock lock;
    std::string absolute = key;
    store.MakeAbsoluteKey(absolute, cfg::CConfigurationStore::kScopeSystem);
    size_t left = values.size();
    bool first = true;
    for (const auto& [name, text] : values) {
        cfg::CConfigurationValue old;
        const bool hasOld = store.GetValue(absolute, name, old);
        cfg::CConfigurationValue now;
        if (text) {
            if (!text->empty() && text->find_first_not_of("0123456789") == std::string::npos) {
                now.SetInteger(std::stoi(*text));
            } else {
                now.SetString(*text);
            }
            store.InsertLoaded(absolute, name, now);
        } else {
            store.RemoveValue(absolute, name);
        }
        push.ApplyChange(absolute, name, hasOld, old, text ? now : old, !text, first, --left == 0);
        first = false;
    }
}

// One configured end: a store, its push service and the configured
// connections over them.
class CEnd {
public:
    CEnd(Tav::Ng::Timers::CTimers& timers, CAsyncTcp64& engine,
         Tav::Ng::Connections::IConfiguredTlsLayer* tls = nullptr)
        : m_push(m_store) {
        Tav::Ng::Connections::CConfiguredConnectionServices services;
        services.timers = &timers;
        services.store = &m_store;
        services.pushService = &m_push;
        services.engine = &engine;
        services.tls = tls;
        m_connections = std::make_unique<CConfigurationConnection>(services);
    }
    ~CEnd() { m_connections->Stop(); }

    CConfigurationConnection& Connections() { return *m_connections; }

    // Sets (or, with no value, removes) values of a key, as one batch of
    // changes of the management handler when the end runs; before Start
    // they are simply there.
    void Set(const std::string& key, const Values& values) { SetValues(m_store, m_push, key, values); }

private:
    cfg::CConfigurationStore m_store;
    cfg::CPushService m_push;
    std::unique_ptr<CConfigurationConnection> m_connections;
};

}  // namespace configured
