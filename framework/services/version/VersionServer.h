#pragma once
// The version-server client: asks a central version server whether the
// running application, in its version, may start.
//
// One attempt: look the server's name up, connect (TCP, or TLS with the
// server's certificate checked when configured), send one request that
// describes the application, receive one verdict on the same connection,
// close it. A failure before the first verdict (lookup, connect, send, a
// connection closed early, an answer that does not decode or carries no
// verdict) is logged, told to the pending queries, and the whole attempt is
// made again 10 seconds later. The first verdict signals the framework
// start, which waits for it (WaitForResponse); later verdicts only update
// the stored one and are told to the pending queries.
//
// States, by the handle that is set: idle, resolving (DNS query), talking
// (connection), waiting to retry (timer); answered is the flag beside them.
//
// Locking: every operation except WaitForResponse runs under the framework
// lock; the DNS client, the TCP engine and the timer service call in with it
// held. WaitForResponse waits without it.
#include <cassert>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/connections/dns/Dns.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimersV2.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::VersionServer {

// Told the outcome of one attempt; `query` is the record the query was
// added as (AddQuery's result), `userValue` the value given with it.
class IVersionQuery {
public:
    virtual void OnQueryFailed(const void* query, uint32_t userValue, const std::string& text) = 0;
    virtual void OnQueryResult(const void* query, uint32_t userValue, int32_t response) = 0;

protected:
    ~IVersionQuery() = default;
};

// Where the version server is.
struct CServerSettings {
    static constexpr uint16_t kDefaultPort = 1084;
    // Host name (or dotted address) looked up by DNS; empty: none configured.
    std::string name;
    uint16_t port = kDefaultPort;
    // The link is TLS and the server's certificate is checked against
    // `name`; nothing is sent over a link that is not secured this way.
    bool tls = false;
    // PEM file of the authorities the check trusts; empty: the system's.
    std::string caFile;
};

// One connection to the server that carries length-framed messages (a
// 4-byte big-endian length in front of each). Its events reach the client
// through the client's callbacks, with the framework lock held.
class IVersionServerLink {
public:
    virtual ~IVersionServerLink() = default;
    // Starts a connection to `address` (dotted) and `port`; `settings` says
    // what a secured link checks. False, with the reason, when it cannot be
    // started; otherwise OnConnected or OnConnectError follows.
    virtual bool Connect(Connections::IAsyncTcp64ClientOutbound* client, const std::string& address, uint16_t port,
                         const CServerSettings& settings, uint32_t& id, std::string& reason) = 0;
    virtual bool Send(uint32_t id, const void* data, uint32_t length) = 0;
    // Closes at once; no callback follows.
    virtual void CloseImmediate(uint32_t id) = 0;
};

// The plain link: a length-framed connection of a TCP engine (the
// framework's by default).
class CTcpVersionServerLink final : public IVersionServerLink {
public:
    CTcpVersionServerLink();
    explicit CTcpVersionServerLink(Connections::CAsyncTcp64& engine) : m_engine(engine) {}
    bool Connect(Connections::IAsyncTcp64ClientOutbound* client, const std::string& address, uint16_t port,
                 const CServerSettings& settings, uint32_t& id, std::string& reason) override;
    bool Send(uint32_t id, const void* data, uint32_t length) override;
    void CloseImmediate(uint32_t id) override;

private:
    Connections::CAsyncTcp64& m_engine;
};

// Name lookups as the client makes them.
class IVersionServerResolver {
public:
    virtual ~IVersionServerResolver() = default;
    // Starts a lookup of the addresses of `name`; exactly one callback
    // follows unless it is released first. `request` is never 0.
    virtual void Query(const std::string& name, Dns::IDns* callback, uint32_t& request) = 0;
    // Abandons a lookup (no callback follows) and sets `request` to 0.
    virtual void Release(uint32_t& request) = 0;
};

// The framework's DNS client.
class CFrameworkResolver final : public IVersionServerResolver {
public:
    void Query(const std::string& name, Dns::IDns* callback, uint32_t& request) override;
    void Release(uint32_t& request) override;
};

}  // namespace Tav::Ng::VersionServer

namespace Tav::Ng::VersionServer::_Private {

class CVersionServer final : public Dns::IDns, public TimersV2::ITimers, public Connections::IAsyncTcp64ClientOutbound {
public:
    static constexpr uint32_t kRetryIntervalMs = 10000;
    static constexpr int32_t kFrameworkVersion = 233;
    static constexpr uint32_t kStatusCode = 1239;
    static constexpr uint32_t kComputerNameField = 1000;

    // A pending query: told the outcome of the next attempt, then deleted.
    struct TQuery {
        IVersionQuery* callback = nullptr;
        uint32_t userValue = 0;
    };

    // What the client works with. Null members are the framework's own:
    // its timer service, its DNS client, its TCP engine. The secured link
    // comes from the TLS layer; while there is none, a server configured
    // for TLS is never contacted.
    struct CServices {
        TimersV2::Timers* timers = nullptr;
        IVersionServerResolver* resolver = nullptr;
        IVersionServerLink* plainLink = nullptr;
        IVersionServerLink* secureLink = nullptr;
    };

    // The process-wide client on the framework's services, built on the
    // first call and destroyed at exit.
    static CVersionServer& GetInstance();

    CVersionServer();
    explicit CVersionServer(const CServices& services);
    // Stops what runs and deletes the pending queries untold.
    ~CVersionServer();
    CVersionServer(const CVersionServer&) = delete;
    CVersionServer& operator=(const CVersionServer&) = delete;

    // The server for the next lookup.
    void SetServer(const CServerSettings& settings) REQUIRES(TAV_FRAMEWORK_MUTEX);
    CServerSettings GetServer() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_settings; }
    // The TLS layer's link (null: none).
    void SetSecureLink(IVersionServerLink* link) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // Begins an attempt when idle; while waiting to retry, begins it at
    // once; while resolving or talking, does nothing.
    void Start() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Abandons the lookup, the connection and the retry. Pending queries,
    // the verdict and the answered flag stay.
    void Stop() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Waits, without the framework lock, until the first verdict and gives
    // it. Posts the status report "waiting" (type 2, code 1239) before the
    // wait and "accepted" (type 1) after a verdict of 3 to 5.
    void WaitForResponse(int32_t& response) EXCLUDES(TAV_FRAMEWORK_MUTEX);

    // Adds a query to be told the outcome of the next attempt (its record,
    // for the callbacks). Null for a null callback.
    const void* AddQuery(IVersionQuery* callback, uint32_t userValue) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Deletes the pending queries of `callback` untold (before it goes).
    void CancelQueries(IVersionQuery* callback) REQUIRES(TAV_FRAMEWORK_MUTEX);

    bool IsResolving() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_dnsQuery != 0; }
    bool IsTalking() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_connection != 0; }
    bool IsWaitingToRetry() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_retryTimer != nullptr; }
    bool HasResponse() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_bResponseReceived; }
    int32_t GetResponse() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_response; }
    size_t GetPendingQueryCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_pendingQueries.size(); }

    // Callbacks (framework lock held).
    void OnDnsResult(uint32_t request, void* context, const std::vector<std::string>& answers) override;
    void OnDnsError(uint32_t request, void* context, const std::string& text, int code) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) override;
    void OnConnected(void* context, uint32_t id) override;
    void OnConnectError(void* context, uint32_t id, const char* text, uint32_t textLength,
                        const Connections::CConnectionError* error) override;
    void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                  const Connections::CConnectionError* error) override;
    void OnSendBufferNotification(void* context, uint32_t id, uint32_t bytes, uint32_t reference) override;
    void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override;

private:
    void StartQuery() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ReportError(const char* format, ...) REQUIRES(TAV_FRAMEWORK_MUTEX) __attribute__((format(printf, 2, 3)));
    void ReportResponse(int32_t response) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // The link the settings ask for (null: a secured one is asked for and
    // there is none).
    IVersionServerLink* ChooseLink() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendRequest() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Ends the connection at once (no callback follows).
    void DropConnection() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void PostStatus(uint32_t statusType) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // The DNS client, the TCP engine and the timer thread call in with the
    // framework lock held.
    static void AssumeFrameworkLockHeld() ASSERT_CAPABILITY(TAV_FRAMEWORK_MUTEX) {
        assert(Synchronization::CSynchronization::GetFrameworkMutex()->IsHeldByCurrentThread());
    }

    TimersV2::Timers& m_timers;
    IVersionServerResolver& m_resolver;
    IVersionServerLink& m_plainLink;

    std::list<TQuery> m_pendingQueries GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    CServerSettings m_settings GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    IVersionServerLink* m_secureLink GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    // The link of the current connection.
    IVersionServerLink* m_link GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    platform::Event m_responseEvent{platform::Event::Reset::Auto};
    int32_t m_response GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_dnsQuery GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    uint32_t m_connection GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    TimersV2::TimerHandle m_retryTimer GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    bool m_bResponseReceived GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
};

}  // namespace Tav::Ng::VersionServer::_Private
