#pragma once
// The portal layer's objects: the portal list, portals, their distributions
// and instances (one per peer link), the listening servers, the configured
// connection user and the sessions.
//
// A portal groups the identified peer instances by distribution number;
// each distribution keeps its instances ordered (up before down, higher
// priority first). Sessions go to a distribution chosen round robin and to
// an up instance of the highest priority, round robin.
//
// Locking: nothing here has a lock of its own. Every operation runs under
// the framework lock: the TCP engine, the configured connections, the push
// service and the timers call back with it held (the callbacks take it
// again, it is recursive).
#include <cstdint>
#include <ctime>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/configuration/PushService.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimersV2.h"
#include "framework/services/portal/PortalConnection.h"
#include "framework/services/portal/PortalMessage.h"
#include "framework/services/portal/PortalV2.h"

namespace Tav::Ng::PortalV2::_Private {

class CPortal;
class CDistribution;
class CInstance;

// The services resolved: null members of TPortalServices replaced by the
// framework's own.
struct CServices {
    Connections::CAsyncTcp64& engine;
    Connections::CConfigurationConnection& connections;
    Configuration::CConfigurationStore& store;
    Configuration::CPushService& pushService;
    TimersV2::Timers& timers;
    TPortalIdentity identity;
};
CServices ResolveServices(const TPortalServices& services);
// The services set last (CPortalV2::SetServices), resolved.
CServices CurrentServices();

// The process-wide messages: one to build what is sent, one to decode what
// arrives (framework lock).
CPortalMsg& OutgoingMessage();
CPortalMsg& IncomingMessage();

// The remote address without its port ("10.0.0.1:5000" -> "10.0.0.1").
std::string AddressWithoutPort(const std::string& address);

// "%Y-%m-%d %H:%M:%S", local time.
std::string TimeText(std::time_t when);

class CSession final : public CTav::ISystemReferenced {
public:
    // Registers the session's handle and counts it in `statistics`.
    CSession(bool createdHere, uint64_t id, TSessionStatistics& statistics);
    // Counts it as ended and releases its handle.
    ~CSession() override;
    CSession(const CSession&) = delete;
    CSession& operator=(const CSession&) = delete;

    const uint32_t handle;
    const bool createdHere;
    const uint64_t id;
    // Where a moved session wants to go; none in this system.
    std::unique_ptr<uint32_t> requestedDistribution;
    CInstance* instance = nullptr;
    ISession* callback = nullptr;
    uint32_t userValue = 0;
    // A served session of a portal without an acceptor: nobody holds its
    // handle, so it goes when it ends.
    bool ownedByPortal = false;
    const std::time_t created;
    const std::string createdText;
    // The bytes of the first end-point message (client side).
    std::vector<uint8_t> savedPayload;

private:
    TSessionStatistics& m_statistics;
};

class CInstance {
public:
    CInstance(CPortal& portal, std::unique_ptr<Connection::CBase> link, std::string remoteAddress, uint16_t port,
              bool localUp);
    // Deletes the link object and every session still in the maps, without
    // callbacks.
    ~CInstance();
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    void SendIdentification(const std::string& portalName) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Adds PortalVersion, encodes the outgoing message and sends it when the
    // link is still there.
    void Send() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendState(CPortalMsg::CIEState::EState state) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnIdentification(const CPortalMsg& message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnStateChange(const CPortalMsg& message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetUp() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SetDown() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnClosed() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void GoDown() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // The session start with `payload` encoded into EndPointMsg, or, without
    // one, the session's saved payload; files the session under its id.
    void SendStartSession(CSession& session, Messaging::CMessage* payload) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // IdCreatedBySender true: the server-side map, false: the client-side.
    CSession* FindSession(bool idCreatedBySender, uint64_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);
    std::map<uint64_t, CSession*>& Sessions(bool createdHere) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return createdHere ? m_clientSessions : m_serverSessions;
    }

    uint32_t LinkId() const { return m_linkId; }
    bool HasLink() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_link != nullptr; }
    CPortal& Portal() const { return m_portal; }

    int32_t m_peerGeneration GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 1;
    CDistribution* m_distribution GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    bool m_identified GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    const std::string m_remoteAddress;
    const uint16_t m_port;
    TPeerProcessInfo m_peer GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_peerDistribution GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::string m_specifier GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint64_t m_specifierHash GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    const std::string m_createdText;
    int64_t m_lastDistributionSize GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    int64_t m_lastDistribution GUARDED_BY(TAV_FRAMEWORK_MUTEX) = -1;
    bool m_up GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_localUp GUARDED_BY(TAV_FRAMEWORK_MUTEX);

private:
    void PostDistributionChange(const char* text) REQUIRES(TAV_FRAMEWORK_MUTEX);

    CPortal& m_portal;
    std::unique_ptr<Connection::CBase> m_link GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    const uint32_t m_linkId;
    std::map<uint64_t, CSession*> m_clientSessions GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<uint64_t, CSession*> m_serverSessions GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

class CDistribution {
public:
    CDistribution(CPortal& portal, uint32_t number);
    // Its instances go back to the portal's pending list, unidentified.
    ~CDistribution();
    CDistribution(const CDistribution&) = delete;
    CDistribution& operator=(const CDistribution&) = delete;

    void Add(CInstance* instance) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Remove(CInstance* instance) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool Contains(const CInstance* instance) const REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Recompute() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnInstanceUp() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnInstanceDown() REQUIRES(TAV_FRAMEWORK_MUTEX);
    CInstance* SelectInstance() REQUIRES(TAV_FRAMEWORK_MUTEX);

    uint32_t Number() const { return m_number; }
    bool IsUp() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_up; }
    const std::vector<CInstance*>& Instances() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_instances; }
    uint32_t UpCountWithHighestPriority() const REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return m_iUpInstanceCountWithHighestPriority;
    }

private:
    uint32_t m_cursor GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint32_t m_iUpInstanceCountWithHighestPriority GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    const std::string m_createdText;
    CPortal& m_portal;
    const uint32_t m_number;
    std::vector<CInstance*> m_instances GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    bool m_up GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
};

// A portal's own listening port. A link from an address that is not among
// the portal's session peers proves nothing until its peer has identified
// itself: until then it takes frames of an identification's size only, for
// kIdentificationDeadlineMs, and only kMaxUnidentifiedLinks such links wait
// at a time (more are closed as they come).
class CNonConfiguredTcpServer final : public Connections::IAsyncTcp64Server,
                                      public Connections::IAsyncTcp64Client,
                                      public TimersV2::ITimers {
public:
    static constexpr uint32_t kRetryMs = 10000;
    static constexpr uint32_t kIdentificationFrameLimit = 16384;
    static constexpr uint32_t kIdentificationDeadlineMs = 5000;
    static constexpr size_t kMaxUnidentifiedLinks = 8;

    CNonConfiguredTcpServer(CPortal& portal, uint16_t port);
    // Stops listening and its retry timer, and closes the links it accepted
    // at once (their events would reach instances that are gone).
    ~CNonConfiguredTcpServer();
    CNonConfiguredTcpServer(const CNonConfiguredTcpServer&) = delete;
    CNonConfiguredTcpServer& operator=(const CNonConfiguredTcpServer&) = delete;

    // One listening attempt; on failure a retry in 10 s.
    void Listen() REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsListening() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_listenId != 0; }
    uint16_t Port() const { return m_port; }
    // Links from peers outside the session peers still to identify themselves.
    size_t UnidentifiedCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_unidentified.size(); }
    // The peer of `link` identified itself: its link takes frames of any size.
    void OnIdentified(uint32_t link) REQUIRES(TAV_FRAMEWORK_MUTEX);

    void OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) override;
    void OnAccepted(void* context, uint32_t listenId, uint32_t id) override;
    void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                  const Connections::CConnectionError* error) override;
    void OnSendBufferNotification(void* context, uint32_t id, uint32_t bytes, uint32_t reference) override;
    void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override;

private:
    CPortal& m_portal;
    const uint16_t m_port;
    uint32_t m_listenId GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    // Forgets the link's deadline, if it has one.
    void StopDeadline(uint32_t link) REQUIRES(TAV_FRAMEWORK_MUTEX);

    std::set<uint32_t> m_links GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // Links still to identify themselves -> their deadline.
    std::map<uint32_t, TimersV2::TimerHandle> m_unidentified GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    TimersV2::TimerHandle m_retryTimer GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
};

// The portal's user of its configured connection.
class CConfiguration final : public Connections::IConfigurationConnection {
public:
    CConfiguration(CPortal& portal, std::string name);
    // Unregisters the name from the configured connections.
    ~CConfiguration();
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    void Register() REQUIRES(TAV_FRAMEWORK_MUTEX);
    const std::string& Name() const { return m_name; }

    void OnConnected(uint32_t connectionId, const std::string& name, const std::string& address, uint32_t port,
                     bool flowControl, void*& context) override;
    void OnClosed(void* context, uint32_t connectionId, const std::string& name, const std::string& address,
                  uint32_t port, bool flowControl) override;
    void OnMessage(void* context, uint32_t connectionId, const std::string& name, const std::string& address,
                   uint32_t port, bool flowControl, const uint8_t* data, uint32_t length) override;

private:
    CPortal& m_portal;
    const std::string m_name;
    bool m_registered = false;
};

class CPortal final : public CTav::ISystemReferenced {
public:
    // Registers the portal's handle; nothing listens or connects yet.
    CPortal(const TPortalSettings& settings, const CServices& services);
    ~CPortal() override;
    CPortal(const CPortal&) = delete;
    CPortal& operator=(const CPortal&) = delete;

    // Registers the configured-connection user and makes the servers with
    // their first listening attempt.
    void Open(const TPortalSettings& settings) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // A link came up: the engine marks it as framed, the instance is made
    // and identifies this side at once.
    CInstance* OnConnected(uint32_t link, bool configured) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // The same for a given link object (tests give their own).
    CInstance* AddInstance(std::unique_ptr<Connection::CBase> link, std::string remoteAddress, uint16_t port)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnClosed(CInstance* instance) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnMessage(CInstance* instance, const uint8_t* data, uint32_t length) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnIdentification(CInstance* instance, const CPortalMsg& message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnSessionFailed(CSession* session, bool stateDown, const std::string& reason) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Every pending instance, then every instance of every distribution.
    void SendIdentifications() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void GoDown() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void EvaluateUp() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void EvaluateDown() REQUIRES(TAV_FRAMEWORK_MUTEX);
    CDistribution* SelectDistribution(const uint32_t* number, bool upRequired) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Starts a client-side session; null when no up instance can be chosen.
    CSession* StartSession(Messaging::CMessage& payload, ISession* callback, uint32_t userValue)
        REQUIRES(TAV_FRAMEWORK_MUTEX);

    void AddUpInstance(CInstance* instance) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemoveUpInstance(CInstance* instance) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemovePending(CInstance* instance) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void AddPending(CInstance* instance) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsSessionPeerAllowed(const CInstance& instance) const;
    bool IsSessionPeer(const std::string& remoteAddress) const;
    std::string GetConnectionName() const { return m_configuration ? m_configuration->Name() : std::string(); }

    const uint32_t handle;
    const std::string m_name;
    const uintptr_t m_acceptorContext;
    IAcceptor* const m_acceptor;
    const CServices m_services;
    TSessionStatistics m_statistics GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<uint32_t, std::unique_ptr<CDistribution>> m_distributions GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_distributionSize GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    bool m_up GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_localUp GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    uint32_t m_distributionCursor GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    std::vector<std::unique_ptr<CNonConfiguredTcpServer>> m_servers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // Every instance, owned; those whose peer has not identified itself (or
    // whose distribution went) are also pending.
    std::list<std::unique_ptr<CInstance>> m_instances GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::list<CInstance*> m_pending GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<CInstance*> m_upInstances GUARDED_BY(TAV_FRAMEWORK_MUTEX);

private:
    void OnSessionEnd(CInstance* instance, const CPortalMsg& message, bool failed) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnSessionMessage(CInstance* instance, const CPortalMsg& message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnFromClient(CInstance* instance, const CPortalMsg& message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnFromServer(CInstance* instance, const CPortalMsg& message) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnFailedAtPeer(CInstance* instance, const CPortalMsg& message, bool atServer) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnSessionStart(CInstance* instance, const CPortalMsg& message) REQUIRES(TAV_FRAMEWORK_MUTEX);

    std::unique_ptr<CConfiguration> m_configuration;
    const std::vector<std::string> m_sessionPeers;
};

class CPortalList final : public Configuration::IPushService {
public:
    static CPortalList& GetInstance();

    void Add(std::unique_ptr<CPortal> portal) REQUIRES(TAV_FRAMEWORK_MUTEX);
    const std::list<std::unique_ptr<CPortal>>& Portals() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_portals; }
    CPortal* Find(uint32_t handle) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Every portal goes down.
    void GoDownAll() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Deletes every portal, first to last.
    void DeleteAll() REQUIRES(TAV_FRAMEWORK_MUTEX);

    void OnValueChanged(void* context, std::string key, std::string valueName, Configuration::CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void* context) override;

private:
    CPortalList();

    std::list<std::unique_ptr<CPortal>> m_portals GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

// The framework shut-down's view of the portals.
class CPortalLayer final : public Startup::IPortalLayer {
public:
    static CPortalLayer& GetInstance();
    void BeginShutdown() override;
    void GetTotals(uint32_t (&totals)[6]) override;
    void DestroyAll() override;
};

}  // namespace Tav::Ng::PortalV2::_Private
