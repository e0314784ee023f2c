/*
 * Puts a scripted object in the place of the system's DNS interface for as long as that object
 * lives. Creating it installs a loader that returns it, and destroying it brings the previous
 * loader back. A query is recorded, waits while the fake is held and then gets its records from
 * the handler. A test can therefore hold, start a request, wait for the call to arrive, act, and
 * release. One mutex guards the calls, the handler and the held flag.
 */
#pragma once
// A stand-in for the system's DNS API whose answers a test scripts, and
// which can hold a query until the test lets it go.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/connections/dns/SystemDns.h"

namespace dns_test {

class FakeDnsApi final : public Tav::Ng::Dns::_Private::IDnsApi {
public:
    struct Call {
        std::string name;
        uint16_t type;
        uint32_t options;
        bool withServers;
        std::vector<sockaddr_in> servers;
    };
    using Handler = std::function<int32_t(const Call&, std::vector<Tav::Ng::Dns::_Private::CDnsRecord>&)>;

    // The pointer is set before the loader, so Load finds it from the first call on. There is one
    // static pointer, so two fakes must not exist at the same time.
    FakeDnsApi() {
        s_current = this;
        m_previous = Tav::Ng::Dns::_Private::SetDnsApiLoader(&Load);
    }
    // Reverse order: the loader goes first, so that no new lookup reaches an object being
    // destroyed.
    ~FakeDnsApi() override {
        Tav::Ng::Dns::_Private::SetDnsApiLoader(m_previous);
        s_current = nullptr;
    }

    void SetHandler(Handler handler) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_handler = std::move(handler);
    }
    // While held, every query waits inside the API until Release.
    void Hold() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held = true;
    }
    void Release() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held = false;
        m_cv.notify_all();
    }
    // Waits until `count` queries have entered the API.
    bool WaitForCalls(size_t count) {
        // Counts calls since construction, not since the last wait. After ten seconds of real time
        // it gives up and returns false.
        std::unique_lock<std::mutex> guard(m_lock);
        return m_cv.wait_for(guard, std::chrono::seconds(10), [&] { return m_calls.size() >= count; });
    }
    std::vector<Call> GetCalls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    // Makes the API unavailable, as when the library is missing.
    void SetMissing(bool missing) { m_missing = missing; }

    int32_t Query(const std::string& name, uint16_t type, uint32_t options, const std::vector<sockaddr_in>* servers,
                  std::vector<Tav::Ng::Dns::_Private::CDnsRecord>& records) override {
        // withServers keeps a null server list apart from an empty one, which the copied vector
        // alone could not show.
        Call call{name, type, options, servers != nullptr, servers != nullptr ? *servers : std::vector<sockaddr_in>{}};
        Handler handler;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_calls.push_back(call);
            m_cv.notify_all();
            m_cv.wait(guard, [this] { return !m_held; });
            // The handler is copied after the hold, so one set meanwhile is used, and runs without
            // the lock, so it may call GetCalls itself.
            handler = m_handler;
        }
        records.clear();
        return handler ? handler(call, records) : Tav::Ng::Dns::_Private::kDnsErrorNameError;
    }
    std::string GetStatusText(int32_t status) override {
        return Tav::Ng::Dns::_Private::GetSystemDnsApi().GetStatusText(status);
    }

    // Record builders.
    static Tav::Ng::Dns::_Private::CDnsRecord A(const char* dotted) {
        Tav::Ng::Dns::_Private::CDnsRecord record;
        record.section = Tav::Ng::Dns::_Private::secAnswer;
        record.type = Tav::Ng::Dns::_Private::kTypeA;
        record.dataLength = 4;
        in_addr address{};
        inet_aton(dotted, &address);
        // Stays in network byte order, as inet_aton delivers it.
        record.address = address.s_addr;
        return record;
    }
    static Tav::Ng::Dns::_Private::CDnsRecord Cname(const std::string& target) {
        Tav::Ng::Dns::_Private::CDnsRecord record;
        record.section = Tav::Ng::Dns::_Private::secAnswer;
        record.type = Tav::Ng::Dns::_Private::kTypeCname;
        record.host = target;
        return record;
    }

private:
    static Tav::Ng::Dns::_Private::IDnsApi* Load() {
        return s_current != nullptr && !s_current->m_missing ? s_current : nullptr;
    }

    static inline FakeDnsApi* s_current = nullptr;
    Tav::Ng::Dns::_Private::DnsApiLoader m_previous;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_held = false;
    // Atomic because Load reads it without taking m_lock.
    std::atomic<bool> m_missing{false};
    Handler m_handler;
    std::vector<Call> m_calls;
};

}  // namespace dns_test
