#pragma once
// CResourceController: processes linked by one configured TCP connection
// share counted resources. A process that owns a resource (a name, a total
// of units, a handler) offers it to every identified peer and divides the
// units among them as quotas; peers ask for units with requests, which the
// resource's handler grants, refuses or answers later; a unit comes back
// when its request is released, cancelled or its peer goes away, and a
// freed unit is offered to the peer furthest below its share. Every 60
// seconds each resource's use is reported to every peer. The messages are
// CResourceControllerMessage.
//
// The controller stays idle until the configuration value "name" under the
// key "resourcecontroller" (system scope) names a configured connection; it
// follows that value while it runs.
//
// Resources that peers offer are kept per connection (GetOffers) so that
// this process can ask for their units.
//
// A peer is its connection: what it declares in its hello names nothing.
// A peer can release, cancel and send data only for its own requests, and a
// cancel never takes a resource away from the other peers. A request this
// process originated that has had no answer for kResponseTimeoutMs ends
// (OnRequestEnded, ended here) at the next report.
//
// Locking: every operation runs under the framework lock; the configured
// connections, the push service and the timer service call in with it held.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/configuration/PushService.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimersV2.h"
#include "framework/memdbs/MemDbs.h"
#include "framework/services/links/ServiceLinks.h"
#include "framework/services/resources/ResourceControllerMessage.h"

namespace Tav::Ng::ResourceController {

struct TResource;
struct TRequest;

// A data block carried by a message (elements 13 and 8).
struct TData {
    uint8_t kind = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};

// A resource's handler. Called under the framework lock; it may call the
// controller's operations.
class IResourceHandler {
public:
    enum EDecision : int32_t { rGrant = 1, rLater = 2, rRefuse = 0 };
    // A peer asks for a unit: rGrant, rLater (answer with Answer) or any
    // other value to refuse. `data` (when its pointer is set) travels in
    // the response.
    virtual int32_t OnRequest(TRequest* request, uint32_t connection, uint32_t& context,
                              const CResourceControllerMessage& message, TData& data) = 0;
    // The request is over: `endedHere` when this controller ended it
    // (cancel, peer gone, stop, no answer), else the peer released it with
    // `data`.
    virtual void OnRequestEnded(TRequest* request, uint32_t context, TResource* resource, const TData& data,
                                bool endedHere) = 0;
    // A peer sent data for a running request.
    virtual void OnRequestData(TRequest* request, uint32_t context, TResource* resource, const TData& data) = 0;
    // The answer to a request this process originated; result 0 grants.
    virtual void OnResponse(TRequest* request, uint32_t connection, uint32_t context, TResource* resource, uint8_t kind,
                            uint8_t result, const std::string& resourceName, const TData& data) = 0;

protected:
    ~IResourceHandler() = default;
};

struct TResourceItem {
    std::string name;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t count = 0;  // units in use
};

// What an owner gives to create a resource.
struct TResourceSettings {
    uint32_t kind = 0;
    bool distributed = true;
    std::string name;
    uint32_t total = 0;
    uint32_t perPeer = 0;
    uint32_t attribute = 0;
    bool blocked = false;
    std::vector<TResourceItem> items;
};

struct TResource {
    uint32_t kind = 0;
    uint32_t distributed = 0;
    std::string name;
    std::vector<TResourceItem> items;
    uint32_t total = 0;
    uint32_t perPeer = 0;
    uint8_t blocked = 0;
    uint32_t attribute = 0;
    IResourceHandler* handler = nullptr;
    uint32_t context = 0;
    uint32_t inUse = 0;
    // The handle on the wire (element 19): a number of this controller's
    // own, never reused while it runs.
    uint64_t handle = 0;
};

struct TRequest {
    uint32_t context = 0;
    IResourceHandler* handler = nullptr;
    bool singleExchange = false;
    bool counted = false;
    uint64_t createdMs = 0;
    bool ended = false;
    uint32_t kind = 0;
    uint32_t distributed = 0;
    std::string resourceName;
    TResource* resource = nullptr;
    uint64_t resourceHandle = 0;  // originated: the peer's handle
    uint32_t connection = 0;
    std::string itemName;
    uint32_t requestId = 0;
    uint32_t requestNumber = 0;
    bool originated = false;
    bool answered = false;  // originated: a response came
    int64_t createdAt = 0;  // seconds since 1970
};

struct TAllocation {
    uint32_t share = 0;
    uint32_t quota = 0;
    uint32_t inUse = 0;
};

struct TPeer {
    enum EState : uint32_t { sConnected = 0, sIdentified = 1 };
    EState state = sConnected;
    int64_t connectTime = 0;
    uint32_t connection = 0;
    std::string linkName;
    std::string linkAddress;
    uint32_t port = 0;
};

// A resource a peer offers to this process (types 4, 5, 6 and 19 keep it).
struct TOffer {
    uint32_t connection = 0;
    uint64_t handle = 0;
    uint32_t kind = 0;
    bool distributed = false;
    std::string name;
    uint32_t quota = 0;
    uint32_t perPeer = 0;
    uint32_t total = 0;
    uint32_t inUse = 0;  // from the owner's last report
};

struct TRequestStatistics {
    uint64_t ended = 0;
    uint64_t totalMs = 0;
};

class CResourceController final : public Configuration::IPushService,
                                  public Connections::IConfigurationConnection,
                                  public TimersV2::ITimers {
public:
    static constexpr const char* kConfigurationKey = "resourcecontroller";
    static constexpr uint32_t kReportIntervalMs = 60000;
    static constexpr uint32_t kResponseTimeoutMs = 60000;
    static constexpr int32_t kPeerLostCode = 1778;

    // The process-wide controller on the framework's services.
    static CResourceController& GetInstance();

    explicit CResourceController(const Services::CServiceEnvironment& environment = {});
    // Stops.
    ~CResourceController() override;
    CResourceController(const CResourceController&) = delete;
    CResourceController& operator=(const CResourceController&) = delete;

    // False when started already.
    bool Start() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Stop() REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsStarted() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_bStarted; }

    // The owner's side. A new resource is offered to the identified peers.
    TResource* AddResource(const TResourceSettings& settings, IResourceHandler* handler, uint32_t context)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Withdraws it from every peer and deletes it (false when unknown).
    bool RemoveResource(TResource* resource) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Answers a request its handler left for later; a refusal ends it.
    bool Answer(TRequest* request, bool grant, const TData& data = {}) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // The requesting side: asks the peer on `connection` for a unit of the
    // resource it offered under `handle`. Null when the connection is no
    // peer or the request cannot be sent.
    TRequest* Request(uint32_t connection, uint64_t handle, uint32_t kind, const std::string& resourceName,
                      IResourceHandler* handler, uint32_t context, bool singleExchange,
                      const std::string& itemName = {}) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // The same for a resource a peer offered.
    TRequest* Request(const TOffer& offer, IResourceHandler* handler, uint32_t context, bool singleExchange,
                      const std::string& itemName = {}) REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return Request(offer.connection, offer.handle, offer.kind, offer.name, handler, context, singleExchange,
                       itemName);
    }
    // Gives a granted unit back (type 12) and ends the request.
    bool Release(TRequest* request, const TData& data = {}) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // For the owner and the tests.
    const std::vector<std::unique_ptr<TPeer>>& GetPeers() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_peers; }
    uint32_t GetActivePeerCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_activePeers; }
    // What the peers offer (by connection, then handle).
    std::vector<TOffer> GetOffers() const REQUIRES(TAV_FRAMEWORK_MUTEX);
    const TAllocation* FindAllocation(uint32_t connection, const TResource* resource) const
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    size_t GetServedCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_served.size(); }
    size_t GetOriginatedCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_originated.size(); }
    bool IsLive(const TRequest* request) const REQUIRES(TAV_FRAMEWORK_MUTEX);
    const std::string& GetConnectionName() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_connectionName; }
    TRequestStatistics GetServedStatistics() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_servedStatistics; }
    TRequestStatistics GetOriginatedStatistics() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_originatedStatistics; }
    CResourceControllerMessage::EResult GetLastCodecResult() const REQUIRES(TAV_FRAMEWORK_MUTEX) {
        return m_lastResult;
    }
    // The per-peer value as element 23 carries it.
    uint32_t PerPeerDivided(uint32_t value) const REQUIRES(TAV_FRAMEWORK_MUTEX);

    // Push service.
    void OnValueChanged(void* context, std::string key, std::string valueName, Configuration::CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void* context) override;
    // Configured connection.
    void OnConnected(uint32_t connection, const std::string& name, const std::string& address, uint32_t port,
                     bool flowControl, void*& context) override;
    void OnClosed(void* context, uint32_t connection, const std::string& name, const std::string& address,
                  uint32_t port, bool flowControl) override;
    void OnMessage(void* context, uint32_t connection, const std::string& name, const std::string& address,
                   uint32_t port, bool flowControl, const uint8_t* data, uint32_t length) override;
    // Report timer.
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) override;

private:
    using RequestKey = std::tuple<uint32_t, uint32_t, uint32_t>;  // connection, identifier, number
    using RequestTable = std::map<RequestKey, std::unique_ptr<TRequest>>;

    bool SendTo(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    TPeer* FindPeer(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    TAllocation& Allocation(uint32_t connection, TResource* resource) REQUIRES(TAV_FRAMEWORK_MUTEX);
    TResource* FindResource(uint64_t handle) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool HasResource(const TResource* resource) const REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendHello(uint32_t connection, bool again) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Announce(TResource& resource, TPeer* single) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void AnnounceAll(TPeer* single) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OfferFreedUnit(TResource& resource) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ReturnUnit(TRequest& request, bool allocationOnly) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void CountItem(TResource& resource, const std::string& item, bool up) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendResponse(uint32_t connection, const TRequest& request, uint8_t result, uint64_t handle, const TData& data)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnRequestMessage(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnResponseMessage(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnReleaseMessage(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnRequestDataMessage(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnCancelMessage(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void OnOfferMessage(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Ends the requests of a connection (only those with `identifier`, or
    // only those on `resource`, when given).
    void EndRequests(uint32_t connection, const uint32_t* identifier, const TResource* resource)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Finish(RequestTable& table, RequestTable::iterator it, TRequestStatistics* statistics)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemovePeer(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendWithdrawal(uint32_t connection, const TResource& resource) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void SendReports() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void EndUnansweredRequests() REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ChangeConnection(const std::string& name, bool deleted) REQUIRES(TAV_FRAMEWORK_MUTEX);
    uint64_t NowMs();

    Services::CResolvedEnvironment m_environment;
    bool m_bStarted GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_connectionName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<std::unique_ptr<TPeer>> m_peers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint32_t m_activePeers GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    CResourceControllerMessage m_out GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    CResourceControllerMessage m_in GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    CResourceControllerMessage::EResult m_lastResult GUARDED_BY(TAV_FRAMEWORK_MUTEX) = CResourceControllerMessage::rcOk;
    TimersV2::TimerHandle m_reportTimer GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
    // Sets of pointers in the framework's own tables (the value unused);
    // their lookups move the table's cursor, hence mutable for the const
    // question.
    using PointerSet = CMemDbs<CMemDbsPtr, int32_t>;
    static void* SetKey(const void* pointer) { return const_cast<void*>(pointer); }
    PointerSet m_helloTimers GUARDED_BY(TAV_FRAMEWORK_MUTEX){PointerSet::kReplace};
    // Owned resources in the order they were added.
    std::vector<std::unique_ptr<TResource>> m_resources GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    // The share, quota and units in use of each (connection, resource), in
    // the framework's own table; its lookups move the table's cursor, so the
    // const question needs it mutable.
    using AllocationTable = CMemDbs<CMemDbsCombi<CMemDbsUInt, CMemDbsPtr>, TAllocation>;
    static AllocationTable::KeyType AllocationKey(uint32_t connection, const TResource* resource);
    mutable AllocationTable m_allocations GUARDED_BY(TAV_FRAMEWORK_MUTEX){AllocationTable::kReplace};
    RequestTable m_served GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    RequestTable m_originated GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<std::pair<uint32_t, uint64_t>, TOffer> m_offers GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    mutable PointerSet m_live GUARDED_BY(TAV_FRAMEWORK_MUTEX){PointerSet::kReplace};
    TRequestStatistics m_servedStatistics GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    TRequestStatistics m_originatedStatistics GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint32_t m_nextRequestNumber GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 1;
    uint64_t m_nextHandle GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 1;
};

}  // namespace Tav::Ng::ResourceController
