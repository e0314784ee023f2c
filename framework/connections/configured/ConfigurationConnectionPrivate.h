#pragma once
// Inside the configured connections: the records of the configured servers
// and links, the element of their configuration sets, and the two classes
// that run their TCP connections (inbound: servers and the connections they
// accept; outbound: links).
//
// Everything here runs under the framework lock: the public operations take
// it, the engine's callbacks and the older timers come with it held (and take
// it again, which costs one more level of the recursive mutex).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/configuration/ConfigurationBindings.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/connections/configured/ConfiguredTls.h"
#include "framework/connections/configured/SignalingStatistics.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/Timers.h"
#include "framework/memdbs/MemDbs.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Connections {

namespace Configured {

inline constexpr uint32_t kServer = 1;
inline constexpr uint32_t kLink = 2;

inline constexpr uint32_t kStateIdle = 0;
inline constexpr uint32_t kStateUp = 1;
inline constexpr uint32_t kStateDown = 2;

inline constexpr uint32_t kRetryMs = 10000;
inline constexpr uint32_t kStatusReportMs = 10000;

struct TClientTls {
    bool tls = false;
    std::string certificateName;
    bool verifyServerCertificate = true;
    int32_t maxProtocol = 0;
    bool useClientCertificate = false;
};

struct TServerTls {
    bool tls = false;
    std::string certificateName;
    bool enforceTrusted = false;
};

struct TPeerIdentification {
    bool valid = false;
    std::string hostName;
    int32_t processType = 0;
    std::string application;
    std::string instanceText;
    int32_t instanceNumber = -1;
};

// (name, address, port)
using TIdentity = std::tuple<std::string, std::string, uint32_t>;

// One configured server or link.
struct TConfiguredConnection {
    uint64_t serial = 0;  // tells records apart after changes
    uint32_t kind = kLink;
    std::string address;
    std::string name;
    uint32_t port = 0;
    uint32_t connectionId = 0;  // the listener of a server, the TCP connection of a link
    uint32_t state = kStateIdle;
    bool registered = false;
    bool flowControl = false;
    uint32_t maxAcceptSockets = 15;
    uint32_t minAcceptSockets = 10;
    uint32_t connectionType = 0;  // the engine's
    bool disable = false;
    bool disableWatchdogFcr = false;
    bool guardOff = false;
    TPeerIdentification peer;
    std::string configurationKey;
    IConfigurationConnection* user = nullptr;
    TClientTls clientTls;
    TServerTls serverTls;

    TIdentity Identity() const { return {name, address, port}; }
};

// One configuration sub-key of a server or link.
class CConnectionBindings final : public Configuration::CConfigurationBindings {
public:
    explicit CConnectionBindings(bool server);

    bool IsServer() const { return m_server; }
    // The record these values describe (kind, values, engine type, TLS).
    void Fill(TConfiguredConnection& record) const;
    // Whether the two describe different connections (identity, type, TLS).
    bool DiffersInConnection(const CConnectionBindings& other) const;

    std::string m_name;
    int32_t m_port = 0;
    std::string m_address;
    int32_t m_flowControl = 0;
    int32_t m_connectionType = 0;
    int32_t m_disable = 0;
    int32_t m_disableWatchdogFcr = 0;
    int32_t m_maxAcceptSockets = 15;
    int32_t m_minAcceptSockets = 10;
    int32_t m_guardOff = 0;
    std::string m_certificateName;
    int32_t m_useClientCertificate = 0;
    int32_t m_maxClientProtocol = 0;
    int32_t m_verifyServerCertificate = 1;
    int32_t m_enforceTrusted = 0;

private:
    bool m_server;
};

// The engine type and the TLS flag of a "ConnectionType".
uint32_t EngineType(int32_t connectionType, bool server);
bool IsTlsType(int32_t connectionType);

// One TCP connection of a configured server or link (or a server's listener).
struct TTcpConnection {
    uint32_t kind = kLink;
    std::string address;  // the peer's dotted address for an accepted connection
    std::string name;
    uint32_t port = 0;
    uint32_t connectionId = 0;
    bool publicPeer = false;
    uint32_t state = kStateIdle;
    bool flowControl = false;
    uint32_t maxAcceptSockets = 15;
    uint32_t minAcceptSockets = 10;
    uint32_t connectionType = 0;
    bool disable = false;
    bool disableWatchdogFcr = false;
    bool guardOff = false;
    bool inbound = false;
    bool active = false;  // accepted (not a listener), or a link whose TCP connection is up
    TClientTls clientTls;
    TServerTls serverTls;
    IConfigurationConnection* user = nullptr;
    uint32_t listenId = 0;          // accepted connections
    uint64_t configuredSerial = 0;  // the server's record (accepted connections, listeners)
    void* context = nullptr;        // the user's
    uint32_t tlsReference = 0;
    bool tlsActive = false;
    bool tlsEstablished = false;
    CConfiguredConnectionCounters counters;

    TIdentity Identity() const { return {name, address, port}; }
    void CopyFrom(const TConfiguredConnection& record);
};

// TCP connections by the engine's id (which names a connection where the
// engine's callbacks do) in the framework's own table; a record stays where
// it is until it is removed, so a connection found stays valid until then.
class CConnectionTable {
public:
    TTcpConnection* Find(uint32_t id) {
        TTcpConnection* found = nullptr;
        return m_table.LookupRef(id, found) ? found : nullptr;
    }
    // Adds the connection, or replaces the one of that id.
    TTcpConnection& Put(uint32_t id, const TTcpConnection& connection) {
        m_table.Add(id, connection);
        return *Find(id);
    }
    void Erase(uint32_t id) { m_table.Remove(id); }
    // Visits (id, connection) in id order; `visit` adds and removes nothing.
    template <class TVisit>
    void ForEach(TVisit&& visit) {
        unsigned int id = 0;
        TTcpConnection* connection = nullptr;
        for (bool more = m_table.GetFirstRef(id, connection); more; more = m_table.GetNextRef(id, connection))
            visit(uint32_t(id), *connection);
    }
    // Every connection in id order; the table is empty afterwards.
    std::vector<std::pair<uint32_t, TTcpConnection>> TakeAll() {
        std::vector<std::pair<uint32_t, TTcpConnection>> all;
        ForEach([&](uint32_t id, TTcpConnection& connection) { all.emplace_back(id, connection); });
        m_table.RemoveAll();
        return all;
    }

private:
    using Table = CMemDbs<CMemDbsUInt, TTcpConnection>;
    Table m_table{Table::kReplace};
};

}  // namespace Configured

class CConfigurationConnection::CPrivate final : public Configuration::IPushServiceSet,
                                                 public Configuration::IPushService,
                                                 public Timers::ITimers {
public:
    using TConfiguredConnection = Configured::TConfiguredConnection;
    using TTcpConnection = Configured::TTcpConnection;
    using TIdentity = Configured::TIdentity;

    class CInboundTcpConnections;
    class COutboundTcpConnections;
    class CConfigurationConnectionSignalingStatistics;

    explicit CPrivate(const CConfiguredConnectionServices& services);
    ~CPrivate() override;

    bool Start();
    void Stop();
    bool IsStarted() const;
    bool RegisterUser(const std::string& name, IConfigurationConnection* user);
    bool UnregisterUser(const std::string& name, bool closeAll, bool closeConnections, bool notify);
    bool Send(uint32_t connectionId, const void* data, uint32_t length, CConnectionError* error);
    void IdentifyPeer(const std::string& address, uint32_t port, bool& machineKnown, std::string& machineName,
                      bool& portKnown, int32_t& processType, int32_t& instance);
    bool GetCounters(uint32_t connectionId, CConfiguredConnectionCounters& counters);
    bool IsSecure(uint32_t connectionId);
    bool AddSignalingStatistics(IConfiguredStatisticsListener* listener, uint32_t windowSize, uint32_t intervalMs);
    void RemoveSignalingStatistics(IConfiguredStatisticsListener* listener);
    // A sample of every active connection for each statistics object.
    void SampleStatistics(CConfigurationConnectionSignalingStatistics& statistics) REQUIRES(TAV_FRAMEWORK_MUTEX);
    Timers::CTimers& TimerService() const { return *m_services.timers; }
    uint64_t Now() const;

    // --- from the TCP connections (engine callbacks, framework lock held)
    bool OnInboundConnected(const TTcpConnection& listener, uint64_t configuredSerial, uint32_t connectionId,
                            const std::string& peerAddress, TTcpConnection& connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnLinkConnected(TTcpConnection& connection, uint32_t connectionId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnLinkConnectError(const TTcpConnection& connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnConnectionClosed(const TTcpConnection& connection, uint32_t connectionId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StartRetryTimer(uint64_t serial, uint32_t milliseconds) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetRecordState(uint64_t serial, uint32_t state, uint32_t connectionId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void KillRecordTimer(uint64_t serial) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // The TLS layer in use (may be null).
    IConfiguredTlsLayer* Tls() const;
    CAsyncTcp64& Engine() const { return *m_services.engine; }

    // IPushServiceSet
    Configuration::CConfigurationBindings* CreateElement(void* context, const std::string& elementKey) override;
    void IPushServiceSetChange(void* context, const std::string& elementKey,
                               const Configuration::CConfigurationBindings* oldElement,
                               const Configuration::CConfigurationBindings* newElement) override;
    void IPushServiceSetDelete(void* context, const std::string& elementKey,
                               const Configuration::CConfigurationBindings* oldElement) override;
    void OnSetChangesApplied(void*) override {}
    void DestroyElement(void* context, const std::string& elementKey,
                        Configuration::CConfigurationBindings* element) override;
    // IPushService
    void OnValueChanged(void* context, std::string key, std::string valueName, Configuration::CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void*) override {}
    // ITimers
    void OnTimer(void* timerId) override;

private:
    // The configured servers and links by (name, address, port), names and
    // addresses without regard to letter case. A record stays where it is
    // until it is removed: its address is its timer id.
    using NameKey = CMemDbsString<80, 0>;
    using Table = CMemDbs<CMemDbsCombi<NameKey, CMemDbsCombi<NameKey, CMemDbsInt>>, TConfiguredConnection>;
    using UserTable = CMemDbs<NameKey, IConfigurationConnection*>;
    // Address -> machine name; (machine name, address) with duplicate keys;
    // (machine name, port) -> (process name, instance).
    using AddressTable = CMemDbs<CMemDbsString<20, 0>, std::string>;
    using MachineTable = CMemDbs<CMemDbsCombi<NameKey, CMemDbsString<20, 0>>, int32_t>;
    using PortTable = CMemDbs<CMemDbsCombi<NameKey, CMemDbsInt>, std::pair<std::string, int32_t>>;
    static Table::KeyType TableKey(const TIdentity& identity);
    // Visits every record in key order; `visit` adds and removes nothing.
    template <class TVisit>
    void ForEachRecord(TVisit&& visit) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Forgets the addresses of a machine.
    void ForgetMachine(const std::string& machine) REQUIRES(m_machineLock);

    TConfiguredConnection* Find(const TIdentity& identity) REQUIRES(TAV_FRAMEWORK_MUTEX);
    TConfiguredConnection* FindBySerial(uint64_t serial) REQUIRES(TAV_FRAMEWORK_MUTEX);
    TConfiguredConnection* FindByTimer(void* timerId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // The serials of the records of a name, in table order.
    std::vector<uint64_t> SerialsOf(const std::string& name) REQUIRES(TAV_FRAMEWORK_MUTEX);
    TConfiguredConnection MakeRecord(const Configured::CConnectionBindings& bindings, const std::string& key)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Insert(const TConfiguredConnection& record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Remove(TConfiguredConnection* record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StartRecord(TConfiguredConnection& record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Closes what runs for the record (listener and accepted connections, or
    // the link), telling the users.
    void CloseRecordConnection(TConfiguredConnection& record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void KillTimer(TConfiguredConnection& record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ReportState(const TConfiguredConnection& record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ReadMachines() REQUIRES(TAV_FRAMEWORK_MUTEX);
    Configured::CConnectionBindings* BindingsOf(void* context);
    // Flow-control refusals of a connection's sends: counted and logged.
    void CountSendResult(TTcpConnection* connection, bool sent, const CConnectionError& error)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StatisticsOpened(uint32_t connectionId, const TTcpConnection& connection, uint32_t side)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StatisticsClosed(uint32_t connectionId, const TTcpConnection& connection, uint32_t side)
        REQUIRES(TAV_FRAMEWORK_MUTEX);

    CConfiguredConnectionServices m_services;
    bool m_started GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    Configured::CConnectionBindings m_serverBindings{true};
    Configured::CConnectionBindings m_linkBindings{false};
    Configured::CConnectionBindings m_frameworkLinkBindings{false};
    uint64_t m_lastSerial GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    Table m_table GUARDED_BY(TAV_FRAMEWORK_MUTEX){Table::kReplace};
    UserTable m_users GUARDED_BY(TAV_FRAMEWORK_MUTEX){UserTable::kReplace};
    std::map<IConfiguredStatisticsListener*, std::unique_ptr<CConfigurationConnectionSignalingStatistics>> m_statistics
        GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::unique_ptr<CInboundTcpConnections> m_inbound;
    std::unique_ptr<COutboundTcpConnections> m_outbound;

    // The machine tables; read by IdentifyPeer from any engine's lock.
    mutable platform::Mutex m_machineLock;
    AddressTable m_addresses GUARDED_BY(m_machineLock){AddressTable::kReplace};
    MachineTable m_machines GUARDED_BY(m_machineLock){MachineTable::kDuplicate};
    PortTable m_ports GUARDED_BY(m_machineLock){PortTable::kReplace};
};

// Servers and the connections they accept, keyed by the engine's id (a
// listener's id for a listener).
class CConfigurationConnection::CPrivate::CInboundTcpConnections final : public IAsyncTcp64Client,
                                                                         public IAsyncTcp64Server,
                                                                         public IConfiguredTlsUser {
public:
    explicit CInboundTcpConnections(CPrivate& owner) : m_owner(owner) {}

    void Listen(const TConfiguredConnection& record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetUser(const std::string& name, IConfigurationConnection* user) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CloseServer(const std::string& name, bool closeConnections, bool notify) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void StopListening(const std::string& name) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Stops one listener and forgets it.
    void StopListener(uint32_t listenId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool Send(uint32_t id, const void* data, uint32_t length, CConnectionError* error) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsKnown(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_table.Find(id) != nullptr; }
    TTcpConnection* Find(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Copies of the accepted connections.
    std::vector<TTcpConnection> Active() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Closes every connection at once and forgets them all.
    void CloseAll() REQUIRES(TAV_FRAMEWORK_MUTEX);

    // IAsyncTcp64Server
    void OnAccepted(void* context, uint32_t listenId, uint32_t id) override;
    // IAsyncTcp64Client
    void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                  const CConnectionError* error) override;
    void OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) override {}
    void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override;
    // IConfiguredTlsUser
    void OnTlsData(uint32_t reference, uint32_t context, const uint8_t* data, uint32_t length) override;
    bool OnTlsTransmit(uint32_t reference, uint32_t context, CConnectionError* error, const uint8_t* data,
                       uint32_t length) override;
    void OnTlsClose(uint32_t reference, uint32_t context) override;
    void OnTlsEstablished(uint32_t reference, uint32_t context) override;

private:
    void Closed(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Deliver(uint32_t id, const uint8_t* data, uint32_t length) REQUIRES(TAV_FRAMEWORK_MUTEX);

    CPrivate& m_owner;
    Configured::CConnectionTable m_table GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

// Links, keyed by the engine's id.
class CConfigurationConnection::CPrivate::COutboundTcpConnections final : public IAsyncTcp64ClientOutbound,
                                                                          public IConfiguredTlsUser {
public:
    explicit COutboundTcpConnections(CPrivate& owner) : m_owner(owner) {}

    void Connect(const TConfiguredConnection& record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetUserAndNotify(uint32_t id, IConfigurationConnection* user) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CloseLink(uint32_t id, bool close, bool notify) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ClearUser(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool Send(uint32_t id, const void* data, uint32_t length, CConnectionError* error) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsKnown(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_table.Find(id) != nullptr; }
    TTcpConnection* Find(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Copies of the links whose TCP connection is up.
    std::vector<TTcpConnection> Active() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CloseAll() REQUIRES(TAV_FRAMEWORK_MUTEX);

    // IAsyncTcp64ClientOutbound
    void OnConnected(void* context, uint32_t id) override;
    void OnConnectError(void* context, uint32_t id, const char* text, uint32_t textLength,
                        const CConnectionError* error) override;
    void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                  const CConnectionError* error) override;
    void OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) override {}
    void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override;
    // IConfiguredTlsUser
    void OnTlsData(uint32_t reference, uint32_t context, const uint8_t* data, uint32_t length) override;
    bool OnTlsTransmit(uint32_t reference, uint32_t context, CConnectionError* error, const uint8_t* data,
                       uint32_t length) override;
    void OnTlsClose(uint32_t reference, uint32_t context) override;
    void OnTlsEstablished(uint32_t reference, uint32_t context) override;

private:
    void Closed(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Deliver(uint32_t id, const uint8_t* data, uint32_t length) REQUIRES(TAV_FRAMEWORK_MUTEX);

    CPrivate& m_owner;
    Configured::CConnectionTable m_table GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // A connect error reported while Connect still runs (before its id is known).
    bool m_connecting GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_failedWhileConnecting GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
};

// The message rates for one statistics listener (SignalingStatistics.h).
class CConfigurationConnection::CPrivate::CConfigurationConnectionSignalingStatistics final : public Timers::ITimers {
public:
    CConfigurationConnectionSignalingStatistics(CPrivate& owner, IConfiguredStatisticsListener* listener,
                                                uint32_t windowSize, uint32_t intervalMs);
    // Stops the timer.
    ~CConfigurationConnectionSignalingStatistics();

    void Opened(uint32_t connectionId, const TTcpConnection& connection, uint32_t side, uint64_t now);
    void Closed(uint32_t connectionId, const TTcpConnection& connection, uint32_t side);
    void Sample(uint32_t connectionId, const TTcpConnection& connection, uint32_t side, uint64_t received,
                uint64_t sent, uint64_t now);
    void OnTimer(void* timerId) override;

private:
    CPrivate& m_owner;
    IConfiguredStatisticsListener* m_listener;
    uint32_t m_windowSize;
    std::map<uint32_t, CCounterData> m_counters;
};

}  // namespace Tav::Ng::Connections
