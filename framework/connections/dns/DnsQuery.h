#pragma once
// DNS query workers: names resolved on a thread of their own through the
// system's DNS API (UDP or TCP) or the service's name-resolution web page,
// each result reported to a callback with the caller's lock held.
//
// Two services share the design: the framework's older query service
// (Tav::Ng::DnsOld::CDnsQuery) and the query service of the client socket
// engine (Tav::Ng::Dns::CAsyncSocketDnsQuery), which also resolves on the
// caller's thread.
//
// The worker ends once it has had nothing to do for a while; the next request
// starts it again.
//
// Each request's failure text and code belong to that request: a report
// carries its own request's, and GetLastErrorText gives the calling thread's
// last failure, whatever other threads do meanwhile.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace Tav::Ng::Dns {

// A lock object: Lock with a time-out in milliseconds (platform::kInfinite:
// none), Unlock.
class ILockObject {
public:
    virtual bool Lock(uint32_t timeoutMs) = 0;
    virtual void Unlock() = 0;

protected:
    ~ILockObject() = default;
};

// The framework lock as a lock object.
ILockObject& GetFrameworkLockObject();

}  // namespace Tav::Ng::Dns

namespace Tav::Ng::DnsOld {

class IDnsQuery {
public:
    // `text` and `code` are the request's own failure, valid during the call.
    virtual void OnDnsQueryFailed(void* tag, const std::string& text, uint32_t code) = 0;
    // Dotted IPv4 addresses; canonical names and host names; texts.
    virtual void OnDnsQueryResult(void* tag, const std::vector<std::string>& addresses,
                                  const std::vector<std::string>& aliases, const std::vector<std::string>& texts) = 0;

protected:
    ~IDnsQuery() = default;
};

}  // namespace Tav::Ng::DnsOld

namespace Tav::Ng::Dns::_Private {

class IDnsApi;

// The engine both services run on.
class CDnsQueryCore {
public:
    enum EVariant { varFramework, varSocketEngine };
    enum ETransport { trUdp = 0, trTcp = 1, trWeb = 2 };

    struct TDnsQuery {
        std::string name;
        std::string server;
        int queryType = 0;  // 0 address, 1 text
        ETransport transport = trUdp;
        DnsOld::IDnsQuery* callback = nullptr;
        void* tag = nullptr;
        uint32_t options = 0;
    };

    struct CError {
        std::string text;
        uint32_t code = 0;
    };

    // How long the worker waits for a request before it ends.
    static constexpr uint32_t kIdleMilliseconds = 3000;

    explicit CDnsQueryCore(EVariant variant);
    ~CDnsQueryCore();
    CDnsQueryCore(const CDnsQueryCore&) = delete;
    CDnsQueryCore& operator=(const CDnsQueryCore&) = delete;

    bool Start(ILockObject* lock, CError& error);
    // Ends the worker, waiting for it without limit: call it without the
    // lock given to Start.
    void Stop();
    void Cancel(DnsOld::IDnsQuery* callback);
    bool Post(const TDnsQuery& record, CError& error);
    bool Resolve(const std::string& name, const std::string* server, int queryType, ETransport transport,
                 uint32_t options, std::vector<std::string>* addresses, std::vector<std::string>* aliases,
                 std::vector<std::string>* texts, CError& error);

    bool IsStarted() const { return m_started; }
    size_t GetQueuedCount();
    // For tests: how long the worker stays without work.
    void SetIdleMillisecondsForTests(uint32_t milliseconds) { m_idleMilliseconds = milliseconds; }

private:
    void Run();
    // Starts the worker unless it runs; false when it cannot be started.
    bool EnsureWorkerLocked(CError& error) REQUIRES(m_queueSection);
    // Takes the next request, or, with none queued, marks the worker ended
    // (false): it must not touch the service afterwards.
    bool TakeNext(TDnsQuery& record);
    // The queue section, after the lock given to Start for the older service.
    bool LockQueue() TRY_ACQUIRE(true, m_queueSection);
    void UnlockQueue() RELEASE(m_queueSection);
    bool ResolveDns(const std::string& name, const std::string* server, int queryType, ETransport transport,
                    uint32_t options, std::vector<std::string>* addresses, std::vector<std::string>* aliases,
                    std::vector<std::string>* texts, CError& error);
    bool ResolveWeb(const std::string& name, const std::string* page, std::vector<std::string>* addresses,
                    std::vector<std::string>* aliases, std::vector<std::string>* texts, CError& error);

    const EVariant m_variant;
    ILockObject* m_lock = nullptr;
    bool m_started = false;
    IDnsApi* m_api = nullptr;
    platform::Event m_stopEvent{platform::Event::Reset::Auto};
    platform::Event m_queueEvent{platform::Event::Reset::Auto};
    std::atomic<uint32_t> m_idleMilliseconds{kIdleMilliseconds};
    // Guards the queue and the current callback (with the lock given to Start
    // around it for the older service), and the worker's thread: the worker
    // ends only with an empty queue under it, and a request is queued under
    // it together with the check that a worker runs.
    platform::CriticalSection m_queueSection;
    std::unique_ptr<platform::Thread> m_worker GUARDED_BY(m_queueSection);
    bool m_workerRunning GUARDED_BY(m_queueSection) = false;
    bool m_workerWanted GUARDED_BY(m_queueSection) = false;
    DnsOld::IDnsQuery* m_current GUARDED_BY(m_queueSection) = nullptr;
    std::deque<TDnsQuery> m_queue GUARDED_BY(m_queueSection);
};

}  // namespace Tav::Ng::Dns::_Private

namespace Tav::Ng::DnsOld {

// The framework's older query service.
class CDnsQuery {
public:
    using ETransport = Dns::_Private::CDnsQueryCore::ETransport;
    using TDnsQuery = Dns::_Private::CDnsQueryCore::TDnsQuery;

    static CDnsQuery& GetInstance();
    // The framework uses only GetInstance; separate services serve tests.
    CDnsQuery();
    ~CDnsQuery();

    // Loads the DNS API and, with a lock, starts the worker; queue and
    // reports are guarded by `lock`. True at once when started already.
    bool Start(Dns::ILockObject* lock);
    void Stop();
    // Silences the request of `callback` that is running and drops its
    // queued ones.
    void Cancel(IDnsQuery* callback);

    // Queue a request; false when no worker runs.
    bool Query(const std::string& name, int queryType, IDnsQuery* callback, void* tag);
    bool QueryWithOptions(const std::string& name, int queryType, uint32_t options, IDnsQuery* callback, void* tag);
    bool QueryServer(const std::string& name, const std::string& server, int queryType, IDnsQuery* callback, void* tag);
    bool QueryWeb(const std::string& name, const std::string& page, int queryType, IDnsQuery* callback, void* tag);

    size_t GetQueuedCount() { return m_core.GetQueuedCount(); }
    void SetIdleMillisecondsForTests(uint32_t milliseconds) { m_core.SetIdleMillisecondsForTests(milliseconds); }

private:
    bool Post(const TDnsQuery& record);
    Dns::_Private::CDnsQueryCore m_core;
};

}  // namespace Tav::Ng::DnsOld

namespace Tav::Ng::Dns {

// The query service of the client socket engine: queue guarded by its own
// critical section, reports under the engine's lock, and synchronous
// resolution on the caller's thread.
class CAsyncSocketDnsQuery {
public:
    using ETransport = _Private::CDnsQueryCore::ETransport;
    using TDnsQuery = _Private::CDnsQueryCore::TDnsQuery;
    using IDnsQuery = DnsOld::IDnsQuery;

    static CAsyncSocketDnsQuery& GetInstance();
    CAsyncSocketDnsQuery();
    ~CAsyncSocketDnsQuery();

    bool Start(ILockObject* lock);
    void Stop();
    void Cancel(IDnsQuery* callback);

    bool Query(const std::string& name, int queryType, IDnsQuery* callback, void* tag);
    bool QueryServer(const std::string& name, const std::string& server, int queryType, IDnsQuery* callback, void* tag);
    bool QueryTcp(const std::string& name, int queryType, IDnsQuery* callback, void* tag);
    bool QueryServerTcp(const std::string& name, const std::string& server, int queryType, IDnsQuery* callback,
                        void* tag);
    bool QueryWeb(const std::string& name, const std::string& page, int queryType, IDnsQuery* callback, void* tag);
    // `server` may be null (the system's servers).
    bool QueryEx(const std::string& name, const std::string* server, int queryType, ETransport transport,
                 IDnsQuery* callback, void* tag);

    // On the caller's thread; a failure is kept for GetLastErrorText.
    bool ResolveNow(const std::string& name, int queryType, std::vector<std::string>& addresses,
                    std::vector<std::string>& aliases, std::vector<std::string>& texts);
    bool ResolveNowServer(const std::string& name, const std::string& server, int queryType,
                          std::vector<std::string>& addresses, std::vector<std::string>& aliases,
                          std::vector<std::string>& texts);
    bool ResolveNowTcp(const std::string& name, int queryType, std::vector<std::string>& addresses,
                       std::vector<std::string>& aliases, std::vector<std::string>& texts);
    bool ResolveNowServerTcp(const std::string& name, const std::string& server, int queryType,
                             std::vector<std::string>& addresses, std::vector<std::string>& aliases,
                             std::vector<std::string>& texts);
    bool ResolveNowWeb(const std::string& name, const std::string& page, int queryType,
                       std::vector<std::string>& addresses, std::vector<std::string>& aliases,
                       std::vector<std::string>& texts);

    // The calling thread's last failure with this service (of Start, a
    // request it queued or a synchronous resolution).
    std::string GetLastErrorText() const;
    uint32_t GetLastErrorCode() const;

    size_t GetQueuedCount() { return m_core.GetQueuedCount(); }
    void SetIdleMillisecondsForTests(uint32_t milliseconds) { m_core.SetIdleMillisecondsForTests(milliseconds); }

private:
    bool Post(const TDnsQuery& record);
    bool ResolveOnCaller(const std::string& name, const std::string* server, int queryType, ETransport transport,
                         std::vector<std::string>& addresses, std::vector<std::string>& aliases,
                         std::vector<std::string>& texts);
    void KeepError(const _Private::CDnsQueryCore::CError& error) const;

    _Private::CDnsQueryCore m_core;
    const uint64_t m_serial;  // keys this service's failures on each thread
};

}  // namespace Tav::Ng::Dns
