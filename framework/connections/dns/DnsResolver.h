#pragma once
// The resolver service: turns a service name into one IPv4 socket address
// for the client's own connections. A name is resolved inside the service's
// domain by the system resolver, then by the service's own DNS server, then
// by the service's name-resolution web page, and last by the plain socket
// resolver. A canonical name in the answer may carry the ports to use; of
// all addresses and ports found one is picked at random, avoiding the one the
// caller uses now. Answers come at once on the caller's thread, or from a
// worker thread through a callback. The worker ends once it has had nothing
// to do for a while and the next queued request starts it again.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/dns/DnsMessage.h"
#include "framework/core/queue/BlockingQueue.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace Tav::Ng::Dns::_Private {
class IDnsApi;
}

class CDnsResolver {
public:
    enum EMode : uint32_t {
        modeBasePort = 0,     // every address with the base port
        modePortOffsets = 1,  // every address with each port offset of the CNAME added to the base port
        modePorts = 2,        // every address with each port of the CNAME
    };
    static constexpr uint32_t flagAsynchronous = 0x10000000;
    // How long the worker waits for a request before it ends.
    static constexpr uint32_t kIdleMilliseconds = 3000;

    // Context, the request's lower-cased name, status (0 found, 1 not found)
    // and the address (the chosen one on 0, the caller's unchanged on 1),
    // valid during the call.
    using TCallback = void (*)(void* context, std::string name, int status, sockaddr_in* address);

    // One queued query.
    struct TRequest {
        char qualifiedName[128];
        char name[128];
        uint32_t flags;
        uint16_t port;
        sockaddr_in address;
        bool useTcp;
        uint32_t generation;
        bool requireCname;
        bool tooLong;  // the name did not fit: answered with status 1 unresolved
    };

    // A record as the lookup steps gather them.
    using CRecord = Tav::Ng::Dns::_Private::CDnsRecord;

    CDnsResolver();
    // Releases the queue and the event only: call Stop first.
    ~CDnsResolver();
    CDnsResolver(const CDnsResolver&) = delete;
    CDnsResolver& operator=(const CDnsResolver&) = delete;

    // Keeps the domain (lower-cased), the callback and context, and loads
    // the DNS API; with a callback starts the worker. False when the DNS API
    // is not available or the worker cannot start.
    bool Start(const std::string& domain, TCallback callback, void* context);
    // Resolves `name` (see flags and modes above). With the asynchronous
    // flag and a callback the request is queued and false is returned at
    // once; otherwise true with the chosen address written to `address`, or
    // false with it unchanged.
    bool Query(const std::string& name, uint32_t flags, uint16_t port, sockaddr_in& address, bool useTcp,
               bool requireCname);
    // Requests queued before this get no callback.
    void CancelQueries();
    // Ends the worker (waiting for it; call without the framework lock) and
    // frees the DNS API.
    void Stop();

    bool IsStarted() const { return m_api != nullptr; }
    // For tests: how long the worker stays without work (set before Start).
    void SetIdleMillisecondsForTests(uint32_t milliseconds) { m_idleMilliseconds = milliseconds; }

    // The steps, for the worker and for tests.
    bool BuildQueryName(std::string& name, std::string& qualifiedName) const;
    bool LookUpAddresses(const std::string& qualifiedName, const std::string& name, uint32_t mode, uint16_t port,
                         bool useTcp, bool requireCname, std::vector<sockaddr_in>& entries);
    static bool PickAddress(const std::vector<sockaddr_in>& entries, sockaddr_in& address);
    static bool HasCname(const std::vector<CRecord>& records);
    static int CountPorts(const std::string& portText);
    static int GetPortOffset(const std::string& portText, int index);
    static int GetPort(const std::string& portText, int index);
    // The port text carried by a CNAME target: between the request's name
    // (and one character) and the domain (less the character before it);
    // `portText` keeps its value when either is missing.
    static void ExtractPortText(const std::string& target, const std::string& name, const std::string& domain,
                                std::string& portText);
    // The service's web page: records from its "ADDRESS=" and "NAME=" lines.
    bool QueryWebDns(const std::string& url, const std::string& name, std::vector<CRecord>& records, int& errorCode,
                     std::string& errorText);

private:
    uint32_t QueryOptions(bool useTcp) const;
    bool FindServiceDnsServer(bool useTcp, sockaddr_in& server);
    void Run();
    // Starts the worker unless it runs or the resolver is stopping; false
    // when it cannot be started.
    bool EnsureWorker();
    // With the queue empty the worker is marked ended (true); it must not
    // touch the resolver afterwards.
    bool EndWhenIdle();
    // Steps 2 to 6 for one request; true with `address` set when resolved.
    bool Resolve(const std::string& qualifiedName, const std::string& name, uint32_t flags, uint16_t port,
                 sockaddr_in& address, bool useTcp, bool requireCname);

    Tav::Ng::Dns::_Private::IDnsApi* m_api = nullptr;
    std::string m_domain;
    uint32_t m_generation = 0;
    // Guards the worker's thread and whether it runs: the worker ends only
    // with an empty queue under it, and a request queued is followed by a
    // check under it, so no request waits without a worker.
    platform::Mutex m_workerLock;
    std::unique_ptr<platform::Thread> m_worker GUARDED_BY(m_workerLock);
    bool m_workerRunning GUARDED_BY(m_workerLock) = false;
    bool m_workerWanted GUARDED_BY(m_workerLock) = false;
    std::atomic<uint32_t> m_idleMilliseconds{kIdleMilliseconds};
    platform::Event m_stopEvent{platform::Event::Reset::Auto};
    TCallback m_callback = nullptr;
    void* m_context = nullptr;
    Tav::CBlockingQueue<TRequest> m_queue;
};
