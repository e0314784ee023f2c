/*
 * Shares out this process's resources among the connected peers and carries requests for units in
 * both directions. A peer counts towards the quotas only after its hello; Announce then works out
 * shares and quotas, and OfferFreedUnit passes on units that come free. Requests from peers sit in
 * m_served, our own in m_originated, and m_live holds the addresses of both, so a pointer can be
 * checked without being read. Messages are decoded into one m_in and built in one m_out, so m_out
 * must be sent before the next message is begun. Handlers may call back into this class, hence the
 * fresh lookups after they return.
 */
#include "framework/services/resources/ResourceController.h"

#include <algorithm>
#include <ctime>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/connections/SystemReferences.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/timers/TimerClock.h"

namespace Tav::Ng::ResourceController {

using Msg = CResourceControllerMessage;

namespace {

// Wall-clock seconds, used for time stamps. Durations and time-outs use NowMs instead, so the two
// must not be mixed in one subtraction.
int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Passes on the message's data pointer without copying the bytes, so the result must not be kept
// beyond the message it came from. A message without data gives an empty TData.
TData DataOf(const Msg& message) {
    if (!message.m_data.present) return {};
    return TData{message.m_data.kind, message.m_data.length, message.m_data.data};
}

}  // namespace

CResourceController& CResourceController::GetInstance() {
    static CResourceController controller;
    return controller;
}

CResourceController::CResourceController(const Services::CServiceEnvironment& environment)
    : m_environment(Services::Resolve(environment)) {
    Synchronization::CFrameworkLock lock;
    m_out.SetValidation(1);
    m_in.SetValidation(1);
}

// Stop ends the traffic but keeps the registration for the links, so that is given up here, before
// the object behind the registered pointer is gone.
CResourceController::~CResourceController() {
    Synchronization::CFrameworkLock lock;
    Stop();
    if (!m_connectionName.empty()) m_environment.links.UnregisterUser(m_connectionName);
}

uint64_t CResourceController::NowMs() { return m_environment.clock.NowMs(); }

// ------------------------------------------------------------------ start, stop, configuration

bool CResourceController::Start() {
    // A second Start returns false and changes nothing. When no name is configured, no link is
    // registered yet; the push registration below brings the name in later through OnValueChanged.
    if (m_bStarted) return false;
    m_bStarted = true;
    bool present = false;
    const std::string name = Services::ReadText(m_environment.store, kConfigurationKey, "name", &present);
    if (present) m_connectionName = name;
    if (!m_connectionName.empty()) m_environment.links.RegisterUser(m_connectionName, this);
    m_environment.pushService.Register(kConfigurationKey, "name", this, nullptr);
    m_environment.timers.StartTimer(kReportIntervalMs, true, this, 0, m_reportTimer);
    return true;
}

void CResourceController::Stop() {
    if (!m_bStarted) return;
    // Cleared before the peers are taken down, because RemovePeer posts its status about a lost
    // peer only while the service is started. An orderly stop therefore reports none.
    m_bStarted = false;
    if (m_reportTimer != nullptr) {
        m_environment.timers.StopTimer(m_reportTimer);
        m_reportTimer = nullptr;
    }
    void* handle = nullptr;
    int32_t unused = 0;
    // Retries of the hello that have not fired yet are stopped too, since they would call back
    // into a stopped service.
    for (bool more = m_helloTimers.GetFirst(handle, unused); more; more = m_helloTimers.GetNext(handle, unused))
        m_environment.timers.StopTimer(handle);
    m_helloTimers.RemoveAll();
    m_environment.pushService.Unregister(kConfigurationKey, "name", nullptr);
    // Takes the front peer each time round until none is left. RemovePeer removes that peer at the
    // latest, so the loop comes to an end.
    while (!m_peers.empty()) {
        // A copy, because the peer object is destroyed in RemovePeer and may not be read after
        // that.
        const TPeer peer = *m_peers.front();
        if (peer.state == TPeer::sIdentified)
            for (const auto& resource : m_resources) SendWithdrawal(peer.connection, *resource);
        m_out.Reset();
        m_out.m_type.Set(Msg::mtBye);
        SendTo(peer.connection);
        m_environment.links.Close(peer.connection, true);
        // Runs while the resources still exist, so the handlers are told with a valid resource and
        // the units can be returned. The resources are cleared only after the last peer.
        EndRequests(peer.connection, nullptr, nullptr);
        RemovePeer(peer.connection);
    }
    m_allocations.RemoveAll();
    m_resources.clear();
}

void CResourceController::OnValueChanged(void*, std::string, std::string, Configuration::CConfigurationValue value,
                                         bool deleted) {
    Synchronization::CFrameworkLock lock;
    // The value's name is not looked at, because Start registers for "name" alone.
    ChangeConnection(value.GetString(), deleted);
}

// Moves the link registration from the old name to the new one. An unchanged name returns early so
// that the registration in use is left alone, and an empty name ends with no registration.
void CResourceController::ChangeConnection(const std::string& name, bool deleted) {
    if (deleted) {
        m_environment.links.UnregisterUser(m_connectionName);
        m_connectionName.clear();
        return;
    }
    if (name == m_connectionName) return;
    if (!m_connectionName.empty()) m_environment.links.UnregisterUser(m_connectionName);
    m_connectionName = name;
    if (!m_connectionName.empty()) m_environment.links.RegisterUser(m_connectionName, this);
}

void CResourceController::OnChangesApplied(void*) {}

// ------------------------------------------------------------------ helpers

bool CResourceController::SendTo(uint32_t connection) {
    // Encodes and sends whatever the caller has put into m_out. A message that fails to encode is
    // only reported by false, with the reason in m_lastResult; a failed send also closes the link,
    // since the peer would otherwise miss a message and hold an outdated picture.
    m_lastResult = m_out.Encode();
    if (m_lastResult != Msg::rcOk) return false;
    if (m_environment.links.Send(connection, m_out.GetBuffer(), m_out.GetEncodedLength())) return true;
    m_environment.links.Close(connection, false);
    return false;
}

TPeer* CResourceController::FindPeer(uint32_t connection) {
    for (const auto& peer : m_peers)
        if (peer->connection == connection) return peer.get();
    return nullptr;
}

CResourceController::AllocationTable::KeyType CResourceController::AllocationKey(uint32_t connection,
                                                                                 const TResource* resource) {
    // The cast is there only because the key type holds a non-const pointer; the pointer serves
    // for comparison.
    return {connection, const_cast<TResource*>(resource)};
}

// Found, or made with nothing allocated.
TAllocation& CResourceController::Allocation(uint32_t connection, TResource* resource) {
    const AllocationTable::KeyType key = AllocationKey(connection, resource);
    TAllocation* allocation = nullptr;
    // Looked up again after adding, because the caller needs a reference to the stored entry and
    // not to the temporary that was added.
    if (!m_allocations.LookupRef(key, allocation)) {
        m_allocations.Add(key, TAllocation{});
        m_allocations.LookupRef(key, allocation);
    }
    return *allocation;
}

// Unlike Allocation, this makes no entry: null means that none exists for this connection and
// resource.
const TAllocation* CResourceController::FindAllocation(uint32_t connection, const TResource* resource) const {
    TAllocation* allocation = nullptr;
    return m_allocations.LookupRef(AllocationKey(connection, resource), allocation) ? allocation : nullptr;
}

TResource* CResourceController::FindResource(uint64_t handle) {
    for (const auto& resource : m_resources)
        if (resource->handle == handle) return resource.get();
    return nullptr;
}

// Compares addresses without reading through the pointer, so it may be asked about a null pointer
// or a resource that has been removed.
bool CResourceController::HasResource(const TResource* resource) const {
    for (const auto& owned : m_resources)
        if (owned.get() == resource) return true;
    return false;
}

// Tells whether the pointer still belongs to a request in one of the tables. The request itself is
// not read, so the owner of an old pointer can ask before using it.
bool CResourceController::IsLive(const TRequest* request) const {
    int32_t unused = 0;
    return m_live.Lookup(SetKey(request), unused);
}

// Splits a limit among the identified peers, rounding down but not below 1. With 3 peers, 10
// becomes 3 and 2 becomes 1; 0 stays 0, and with fewer than two peers the value is unchanged.
uint32_t CResourceController::PerPeerDivided(uint32_t value) const {
    if (value == 0 || m_activePeers < 2) return value;
    if (value < m_activePeers) return 1;
    return value / m_activePeers;
}

// Counts on the first item with this name. An unknown or empty name is ignored, and the count does
// not go below 0.
void CResourceController::CountItem(TResource& resource, const std::string& item, bool up) {
    if (item.empty()) return;
    for (TResourceItem& entry : resource.items)
        if (entry.name == item) {
            if (up) {
                ++entry.count;
            } else if (entry.count > 0) {
                --entry.count;
            }
            return;
        }
}

// Sends directly instead of through SendTo, because SendTo would close the link on the first
// failed send. Here the first failure only schedules a retry, and a failure with `again` set
// closes the link.
void CResourceController::SendHello(uint32_t connection, bool again) {
    const Services::CProcessIdentity& identity = m_environment.identity;
    m_out.Reset();
    m_out.m_type.Set(Msg::mtHello);
    m_out.m_hello.Set(1);
    m_out.m_sender.Set({identity.application, identity.instance, identity.computer});
    m_out.m_instance.Set(identity.instance);
    m_lastResult = m_out.Encode();
    if (m_lastResult != Msg::rcOk) return;
    if (m_environment.links.Send(connection, m_out.GetBuffer(), m_out.GetEncodedLength())) return;
    if (again) {
        m_environment.links.Close(connection, false);
        return;
    }
    // A connection may take sends only once its coming up has been told:
    // the hello goes once more right after.
    TimersV2::TimerHandle handle = nullptr;
    m_environment.timers.StartOneShotTimer(0, this, connection, handle);
    // Keeping the handle lets OnTimer tell this retry from the report timer. The connection number
    // travels as the timer's user data.
    m_helloTimers.Add(handle, 0);
}

// ------------------------------------------------------------------ announcing and quotas

void CResourceController::Announce(TResource& resource, TPeer* single) {
    // Also guards the divisions by m_activePeers below. That counter matches the number of peers
    // in state sIdentified, so the list built here has as many entries.
    if (m_activePeers == 0) return;
    std::vector<TPeer*> identified;
    for (const auto& peer : m_peers)
        if (peer->state == TPeer::sIdentified) identified.push_back(peer.get());

    // For a distributed resource this is what can still be handed out. The first pass sets the
    // shares, cuts quotas above them and subtracts what is given out; the second pass raises
    // quotas from the rest.
    uint32_t remaining = resource.total;
    if (resource.distributed != 0) {
        uint64_t carry = 0;
        for (TPeer* peer : identified) {
            TAllocation& allocation = Allocation(peer->connection, &resource);
            // The carry passes the remainder on, so the shares add up to the total. With 10 units
            // and 3 peers the sums are 10, 11 and 12, and the shares 3, 3 and 4.
            const uint64_t sum = uint64_t(resource.total) + carry;
            allocation.share = static_cast<uint32_t>(sum / m_activePeers);
            carry = sum % m_activePeers;
            uint32_t given = allocation.quota;
            if (allocation.quota >= allocation.share) {
                allocation.quota = allocation.share;
                // A peer that uses more than its reduced quota still occupies those units. Say one
                // peer holds quota 10 with 8 units in use and a second peer joins: the first drops
                // to quota 5 but counts as 8, so only 2 of 10 remain for the second.
                given = std::max(allocation.quota, allocation.inUse);
            }
            // Units given out beyond the total leave nothing to hand out.
            remaining = remaining > given ? remaining - given : 0;
        }
    }

    // Called anew for each peer, because m_out is shared and the quota set after it differs by
    // peer.
    const auto build = [&]() REQUIRES(TAV_FRAMEWORK_MUTEX) {
        m_out.Reset();
        m_out.m_type.Set(Msg::mtResourceOffer);
        m_out.m_kind.Set(static_cast<uint8_t>(resource.kind));
        m_out.m_distribution.Set(static_cast<uint8_t>(resource.distributed));
        m_out.m_resourceName.Set(resource.name);
        m_out.m_perPeer.Set(PerPeerDivided(resource.perPeer));
        m_out.m_total.Set(resource.total);
        m_out.m_handle.Set(resource.handle);
        m_out.m_attribute.Set(static_cast<uint8_t>(resource.attribute));
        for (const TResourceItem& item : resource.items) m_out.m_items.push_back({item.name, item.a, 0, 0});
    };

    if (resource.distributed != 0) {
        // `single` has no effect here: the shares of all identified peers depend on each other, so
        // all of them get the new figures.
        for (TPeer* peer : identified) {
            TAllocation& allocation = Allocation(peer->connection, &resource);
            if (remaining != 0 && allocation.quota < allocation.share) {
                // Raises the quota towards the share as far as free units allow. In the example of
                // 8 units in use, the second peer gets min(5 - 0, 2) = 2 now, and the missing 3
                // come later through OfferFreedUnit.
                const uint32_t raise = std::min(allocation.share - allocation.quota, remaining);
                allocation.quota += raise;
                remaining -= raise;
            }
            build();
            // Blocking shows the peer a quota of 0 while the stored quota stays as computed.
            m_out.m_quota.Set(resource.blocked ? 0 : allocation.quota);
            SendTo(peer->connection);
        }
        return;
    }
    for (TPeer* peer : identified) {
        if (single != nullptr && peer != single) continue;
        build();
        // A resource that is not distributed has no shares; the quota here only says open (1) or
        // blocked (0).
        m_out.m_quota.Set(resource.blocked ? 0 : 1);
        SendTo(peer->connection);
    }
}

void CResourceController::AnnounceAll(TPeer* single) {
    for (const auto& resource : m_resources) Announce(*resource, single);
}

// Gives one freed unit to the identified peer with the smallest quota that is still below its
// share and below the total; on a tie the earlier peer in m_peers wins. If no peer qualifies,
// nothing is sent. A resource that is not distributed gets no shares, so this finds no peer for
// it.
void CResourceController::OfferFreedUnit(TResource& resource) {
    TPeer* best = nullptr;
    TAllocation* bestAllocation = nullptr;
    for (const auto& peer : m_peers) {
        if (peer->state != TPeer::sIdentified) continue;
        TAllocation& allocation = Allocation(peer->connection, &resource);
        if (allocation.quota >= allocation.share || allocation.quota >= resource.total) continue;
        if (bestAllocation == nullptr || allocation.quota < bestAllocation->quota) {
            best = peer.get();
            bestAllocation = &allocation;
        }
    }
    if (best == nullptr) return;
    ++bestAllocation->quota;
    m_out.Reset();
    m_out.m_type.Set(Msg::mtQuotaIncrease);
    m_out.m_kind.Set(static_cast<uint8_t>(resource.kind));
    m_out.m_distribution.Set(static_cast<uint8_t>(resource.distributed));
    // This is the new quota as a whole, not the increase, so the receiver can simply overwrite its
    // old figure.
    m_out.m_quota.Set(bestAllocation->quota);
    m_out.m_perPeer.Set(PerPeerDivided(resource.perPeer));
    m_out.m_total.Set(resource.total);
    m_out.m_handle.Set(resource.handle);
    SendTo(best->connection);
}

// Takes back the unit of an ending request. It does nothing for an uncounted request or when the
// resource has gone, which HasResource can tell even for null. `allocationOnly` leaves the counts
// of the resource and its item alone and changes just the peer's allocation.
void CResourceController::ReturnUnit(TRequest& request, bool allocationOnly) {
    if (!request.counted || !HasResource(request.resource)) return;
    TResource& resource = *request.resource;
    if (!allocationOnly) {
        if (resource.inUse > 0) --resource.inUse;
        CountItem(resource, request.itemName, false);
    }
    TAllocation& allocation = Allocation(request.connection, &resource);
    // The peer used more than its quota, so the unit is not its to reuse and goes to another peer.
    // With quota 5 and 8 in use, three returns bring it to 5 and pass on three units; the fourth
    // only lowers it to 4.
    if (allocation.quota < allocation.inUse) {
        --allocation.inUse;
        OfferFreedUnit(resource);
    } else if (allocation.inUse > 0) {
        --allocation.inUse;
    }
}

// ------------------------------------------------------------------ owner operations

TResource* CResourceController::AddResource(const TResourceSettings& settings, IResourceHandler* handler,
                                            uint32_t context) {
    auto resource = std::make_unique<TResource>();
    resource->kind = settings.kind;
    resource->distributed = settings.distributed ? 1 : 0;
    resource->name = settings.name;
    resource->items = settings.items;
    resource->total = settings.total;
    resource->perPeer = settings.perPeer;
    resource->blocked = settings.blocked ? 1 : 0;
    resource->attribute = settings.attribute;
    resource->handler = handler;
    resource->context = context;
    // The handle is what peers use to name the resource in their messages. It comes from a running
    // counter, so resources with the same name remain distinct.
    resource->handle = m_nextHandle++;
    // The pointer stays valid after the move because the vector owns the heap object. The caller
    // may use it until RemoveResource or Stop destroys the resource.
    TResource* added = resource.get();
    m_resources.push_back(std::move(resource));
    Announce(*added, nullptr);
    return added;
}

void CResourceController::SendWithdrawal(uint32_t connection, const TResource& resource) {
    m_out.Reset();
    m_out.m_type.Set(Msg::mtResourceWithdrawn);
    m_out.m_kind.Set(static_cast<uint8_t>(resource.kind));
    m_out.m_resourceName.Set(resource.name);
    m_out.m_handle.Set(resource.handle);
    SendTo(connection);
}

bool CResourceController::RemoveResource(TResource* resource) {
    if (!HasResource(resource)) return false;
    std::vector<uint32_t> connections;
    // The connection numbers are copied first, so neither loop depends on m_peers staying
    // unchanged while messages are sent.
    for (const auto& peer : m_peers) connections.push_back(peer->connection);
    for (uint32_t connection : connections) SendWithdrawal(connection, *resource);
    for (uint32_t connection : connections) m_allocations.Remove(AllocationKey(connection, resource));
    // Requests on it lose their resource (they return no unit any more).
    for (RequestTable* table : {&m_served, &m_originated})
        for (auto& [key, request] : *table)
            if (request->resource == resource) request->resource = nullptr;
    // The resource leaves the list only after the peers were told and the allocations and requests
    // no longer refer to it, so no table keeps a pointer to freed memory.
    const auto it = std::find_if(m_resources.begin(), m_resources.end(),
                                 [&](const std::unique_ptr<TResource>& owned) { return owned.get() == resource; });
    std::unique_ptr<TResource> removed = std::move(*it);
    m_resources.erase(it);
    return true;
}

// Needs only the two numbers from `request`, so a temporary holding just those will do. The handle
// is passed separately, because the resource may be gone by the time the answer is sent.
void CResourceController::SendResponse(uint32_t connection, const TRequest& request, uint8_t result, uint64_t handle,
                                       const TData& data) {
    m_out.Reset();
    m_out.m_type.Set(Msg::mtResponse);
    // The second part names the side that sends: 1 from the side that serves the request, 0 from
    // the side that made it. The receiver chooses its table by it.
    m_out.m_requestReference.Set({request.requestNumber, 1});
    m_out.m_result.Set(result);
    // The identifier lets the originating side find its request.
    m_out.m_requestId.Set(request.requestId);
    m_out.m_handle.Set(handle);
    if (data.data != nullptr) {
        m_out.m_data.present = true;
        m_out.m_data.kind = data.kind;
        m_out.m_data.length = data.length;
        m_out.m_data.data = data.data;
    }
    SendTo(connection);
}

// Settles a request from a peer, also later on when the handler has put off its decision. The
// pointer is read to build the key, so it must still be live; check with IsLive when in doubt. A
// live request that is not in m_served gives false.
bool CResourceController::Answer(TRequest* request, bool grant, const TData& data) {
    const auto it = m_served.find({request->connection, request->requestId, request->requestNumber});
    if (it == m_served.end() || it->second.get() != request) return false;
    // A granted request stays in m_served and keeps its unit until it is released, cancelled or
    // its link closes.
    if (grant) {
        SendResponse(request->connection, *request, 0, request->resourceHandle, data);
        return true;
    }
    std::unique_ptr<TRequest> refused = std::move(it->second);
    m_served.erase(it);
    m_live.Remove(SetKey(refused.get()));
    // The unit was counted before the handler was asked, so a refusal takes it back from the peer,
    // the resource and the item.
    if (HasResource(refused->resource)) {
        TAllocation& allocation = Allocation(refused->connection, refused->resource);
        if (allocation.inUse > 0) --allocation.inUse;
        if (refused->resource->inUse > 0) --refused->resource->inUse;
        CountItem(*refused->resource, refused->itemName, false);
    }
    SendResponse(refused->connection, *refused, 1, refused->resourceHandle, data);
    return true;
}

TRequest* CResourceController::Request(uint32_t connection, uint64_t handle, uint32_t kind,
                                       const std::string& resourceName, IResourceHandler* handler, uint32_t context,
                                       bool singleExchange, const std::string& itemName) {
    // Requests go only to a known connection. The returned pointer is owned by m_originated and
    // dies with the request, so callers keep it no longer than IsLive confirms it.
    if (FindPeer(connection) == nullptr) return nullptr;
    uint32_t number = m_nextRequestNumber++;
    // An own request is filed under identifier 0 until it is answered and usually under its own
    // number afterwards. Both places are checked so that a wrapped counter does not reuse a number
    // still taken.
    while (number == 0 || m_originated.count({connection, 0, number}) != 0 ||
           m_originated.count({connection, number, number}) != 0)
        number = m_nextRequestNumber++;
    auto request = std::make_unique<TRequest>();
    request->context = context;
    request->handler = handler;
    request->singleExchange = singleExchange;
    request->createdMs = NowMs();
    request->kind = kind;
    request->resourceName = resourceName;
    request->resourceHandle = handle;
    request->connection = connection;
    request->itemName = itemName;
    request->requestId = number;
    request->requestNumber = number;
    request->originated = true;
    request->createdAt = NowSeconds();

    m_out.Reset();
    m_out.m_type.Set(Msg::mtRequest);
    m_out.m_requestReference.Set({number, 0});
    m_out.m_requestId.Set(number);
    m_out.m_kind.Set(static_cast<uint8_t>(kind));
    m_out.m_resourceName.Set(resourceName);
    m_out.m_handle.Set(handle);
    if (!itemName.empty()) m_out.m_items.push_back({itemName, 0, 0, 0});
    // Nothing has been stored so far, so a failed send leaves no trace but the used number.
    if (!SendTo(connection)) return nullptr;
    TRequest* sent = request.get();
    m_live.Add(SetKey(sent), 0);
    // Filed with identifier 0, where OnResponseMessage looks first. A grant moves it to the key
    // with the identifier from the response.
    m_originated[{connection, 0, number}] = std::move(request);
    return sent;
}

// Ends one of our own requests and tells the peer; the request's handler is not called, since the
// owner asked for it. The search compares addresses, so a pointer to a request already gone gives
// false.
bool CResourceController::Release(TRequest* request, const TData& data) {
    for (auto it = m_originated.begin(); it != m_originated.end(); ++it) {
        if (it->second.get() != request) continue;
        m_out.Reset();
        m_out.m_type.Set(Msg::mtRelease);
        m_out.m_requestReference.Set({request->requestNumber, 0});
        m_out.m_requestId.Set(request->requestId);
        if (data.data != nullptr) {
            m_out.m_data.present = true;
            m_out.m_data.kind = data.kind;
            m_out.m_data.length = data.length;
            m_out.m_data.data = data.data;
        }
        SendTo(request->connection);
        request->ended = true;
        // Destroys the request, so the pointer is dead once this returns.
        Finish(m_originated, it, &m_originatedStatistics);
        return true;
    }
    return false;
}

// Takes the request out of the table and out of m_live, then frees it on return. `it` is invalid
// afterwards. Without statistics the request ends uncounted.
void CResourceController::Finish(RequestTable& table, RequestTable::iterator it, TRequestStatistics* statistics) {
    std::unique_ptr<TRequest> request = std::move(it->second);
    table.erase(it);
    m_live.Remove(SetKey(request.get()));
    if (statistics != nullptr) {
        ++statistics->ended;
        statistics->totalMs += NowMs() - request->createdMs;
    }
}

// ------------------------------------------------------------------ connections

void CResourceController::OnConnected(uint32_t connection, const std::string& name, const std::string& address,
                                      uint32_t port, bool, void*&) {
    Synchronization::CFrameworkLock lock;
    auto peer = std::make_unique<TPeer>();
    peer->connectTime = NowSeconds();
    peer->connection = connection;
    peer->linkName = name;
    peer->linkAddress = address;
    peer->port = port;
    // The peer joins the list as merely connected. It gets no offers and has no part in the quotas
    // until its own hello arrives.
    m_peers.push_back(std::move(peer));
    SendHello(connection, false);
}

void CResourceController::OnClosed(void*, uint32_t connection, const std::string&, const std::string&, uint32_t, bool) {
    Synchronization::CFrameworkLock lock;
    // The order matters. Ending the requests returns their units through Allocation, which would
    // make new entries for this connection if RemovePeer had already cleared them. The
    // announcement comes last, so the remaining peers are given shares without the lost one.
    EndRequests(connection, nullptr, nullptr);
    RemovePeer(connection);
    AnnounceAll(nullptr);
}

// Erases all that is kept for a connection: allocations, offers and the peer itself. Its requests
// must have been ended before. An unknown connection is ignored, so a close reported after Stop
// has removed the peer does no harm.
void CResourceController::RemovePeer(uint32_t connection) {
    const auto it = std::find_if(m_peers.begin(), m_peers.end(),
                                 [&](const std::unique_ptr<TPeer>& peer) { return peer->connection == connection; });
    if (it == m_peers.end()) return;
    // The connection's allocations lie together in key order.
    std::vector<AllocationTable::KeyType> allocations;
    // A null resource sorts before the real ones, so the walk starts at the connection's first
    // entry and stops at the first key of another connection. The keys are collected first,
    // because removing entries would disturb the walk.
    AllocationTable::KeyType key = AllocationKey(connection, nullptr);
    TAllocation* allocation = nullptr;
    for (bool more = m_allocations.GetNextOrEqualRef(key, allocation); more && key.m_a == connection;
         more = m_allocations.GetNextRef(key, allocation))
        allocations.push_back(key);
    for (const AllocationTable::KeyType& gone : allocations) m_allocations.Remove(gone);
    for (auto offer = m_offers.begin(); offer != m_offers.end();) {
        offer = offer->first.first == connection ? m_offers.erase(offer) : std::next(offer);
    }
    const std::unique_ptr<TPeer> peer = std::move(*it);
    m_peers.erase(it);
    // Only identified peers were counted in m_activePeers, so only they are subtracted, and only
    // their loss is worth a status.
    if (peer->state != TPeer::sIdentified) return;
    --m_activePeers;
    if (!m_bStarted) return;
    CStatusMessage status(kPeerLostCode, stUnattended);
    status.AddStringField(1003, peer->linkAddress.c_str());
    CStatusMessageInterface::PostStatusMessage(status, peer->linkAddress.c_str(), 30, -1, 0, 1);
}

void CResourceController::OnMessage(void*, uint32_t connection, const std::string&, const std::string&, uint32_t, bool,
                                    const uint8_t* data, uint32_t length) {
    Synchronization::CFrameworkLock lock;
    m_lastResult = m_in.Decode(length, data);
    // A message that does not decode or has no type is dropped and the link stays up, while a type
    // unknown to the switch closes the link.
    if (m_lastResult != Msg::rcOk || !m_in.m_type.present) return;
    TPeer* peer = FindPeer(connection);
    switch (m_in.m_type.value) {
        case Msg::mtHello:
            if (peer == nullptr) return;
            // A repeated hello must not count the peer twice, as m_activePeers is the divisor for
            // the shares.
            if (peer->state != TPeer::sIdentified) {
                peer->state = TPeer::sIdentified;
                ++m_activePeers;
            }
            for (const auto& resource : m_resources) {
                TAllocation& allocation = Allocation(connection, resource.get());
                // The peer starts from nothing, so its quota is built up only from units that are
                // free. `inUse` is kept, since requests from this peer may still be running.
                allocation.share = 0;
                allocation.quota = 0;
                Announce(*resource, peer);
            }
            return;
        case Msg::mtBye:
            if (peer == nullptr) return;
            // The peer is taken out of the count and the state before the announcements, so these
            // divide the units among the others. The link and the peer entry remain until the link
            // closes.
            if (peer->state == TPeer::sIdentified) --m_activePeers;
            peer->state = TPeer::sConnected;
            for (const auto& resource : m_resources) {
                TAllocation& allocation = Allocation(connection, resource.get());
                allocation.share = 0;
                allocation.quota = 0;
                Announce(*resource, nullptr);
            }
            return;
        case Msg::mtRequest:
            OnRequestMessage(connection);
            return;
        case Msg::mtResponse:
            OnResponseMessage(connection);
            return;
        case Msg::mtRelease:
            if (peer != nullptr) OnReleaseMessage(connection);
            return;
        case Msg::mtRequestData:
            // The identifier is part of the lookup key and the method reads it without a check of
            // its own.
            if (m_in.m_requestId.present) OnRequestDataMessage(connection);
            return;
        case Msg::mtCancel:
            OnCancelMessage(connection);
            return;
        case Msg::mtResourceOffer:
        case Msg::mtQuotaIncrease:
        case Msg::mtResourceWithdrawn:
        case Msg::mtResourceReport:
            if (peer != nullptr) OnOfferMessage(connection);
            return;
        default:
            m_environment.links.Close(connection, false);
            return;
    }
}

// ------------------------------------------------------------------ offers of the peers

std::vector<TOffer> CResourceController::GetOffers() const {
    std::vector<TOffer> offers;
    for (const auto& [key, offer] : m_offers) offers.push_back(offer);
    return offers;
}

// Keeps the picture of what the peers offer. Only a full offer makes an entry; an increase or a
// report for an unknown handle is dropped. Elements that are absent leave the stored values as
// they are.
void CResourceController::OnOfferMessage(uint32_t connection) {
    if (!m_in.m_handle.present) return;
    // Peers number their handles on their own, so the same handle can come from two of them; the
    // connection makes the key unique.
    const std::pair<uint32_t, uint64_t> key{connection, m_in.m_handle.value};
    const uint8_t type = m_in.m_type.value;
    if (type == Msg::mtResourceWithdrawn) {
        m_offers.erase(key);
        return;
    }
    if (type != Msg::mtResourceOffer && m_offers.count(key) == 0) return;
    TOffer& offer = m_offers[key];
    offer.connection = connection;
    offer.handle = m_in.m_handle.value;
    if (m_in.m_kind.present) offer.kind = m_in.m_kind.value;
    if (type == Msg::mtResourceOffer && m_in.m_distribution.present) offer.distributed = m_in.m_distribution.value != 0;
    if (m_in.m_resourceName.present) offer.name = m_in.m_resourceName.value;
    // The quota comes from offers and increases, not from reports. It replaces the old value: an
    // offer with 2 followed by an increase with 3 gives 3, not 5.
    if (type != Msg::mtResourceReport && m_in.m_quota.present) offer.quota = m_in.m_quota.value;
    if (m_in.m_perPeer.present) offer.perPeer = m_in.m_perPeer.value;
    if (m_in.m_total.present) offer.total = m_in.m_total.value;
    if (type == Msg::mtResourceReport && m_in.m_unitsInUse.present) offer.inUse = m_in.m_unitsInUse.value;
}

// ------------------------------------------------------------------ requests

void CResourceController::OnRequestMessage(uint32_t connection) {
    TPeer* peer = FindPeer(connection);
    TResource* resource = m_in.m_handle.present ? FindResource(m_in.m_handle.value) : nullptr;
    // An incomplete request, or one for a resource that is gone, is refused at once without asking
    // a handler, so the sender need not wait for its time-out.
    if (!m_in.m_requestId.present || !m_in.m_requestReference.present || !m_in.m_kind.present ||
        !m_in.m_resourceName.present || peer == nullptr || resource == nullptr) {
        const uint32_t number = m_in.m_requestReference.value.number;
        // The reply names the opposite side to the request's, as SendResponse does for valid
        // requests.
        const uint8_t side = m_in.m_requestReference.value.side ? 0 : 1;
        const uint32_t identifier = m_in.m_requestId.present ? m_in.m_requestId.value : 0;
        const bool hasIdentifier = m_in.m_requestId.present;
        m_out.Reset();
        m_out.m_type.Set(Msg::mtResponse);
        m_out.m_requestReference.Set({number, side});
        m_out.m_result.Set(1);
        if (hasIdentifier) m_out.m_requestId.Set(identifier);
        SendTo(connection);
        return;
    }
    const RequestKey key{connection, m_in.m_requestId.value, m_in.m_requestReference.value.number};
    if (m_served.count(key) != 0) return;  // the same request again: it runs already
    auto request = std::make_unique<TRequest>();
    request->context = resource->context;
    request->handler = resource->handler;
    request->counted = true;
    request->createdMs = NowMs();
    request->kind = resource->kind;
    request->distributed = resource->distributed;
    request->resourceName = resource->name;
    request->resource = resource;
    request->resourceHandle = resource->handle;
    request->connection = connection;
    request->itemName = m_in.m_items.empty() ? std::string() : m_in.m_items.front().name;
    request->requestId = m_in.m_requestId.value;
    request->requestNumber = m_in.m_requestReference.value.number;
    request->createdAt = NowSeconds();
    TRequest* served = request.get();
    m_served[key] = std::move(request);
    m_live.Add(SetKey(served), 0);
    // The unit is counted before the handler is asked, so the handler sees figures that include
    // this request.
    ++Allocation(connection, resource).inUse;
    ++resource->inUse;
    CountItem(*resource, served->itemName, true);

    // Handle and context are copied because the handler may end the request or remove the resource
    // during the call.
    const uint64_t handle = resource->handle;
    uint32_t context = served->context;
    TData data;
    const int32_t decision =
        served->handler != nullptr ? served->handler->OnRequest(served, connection, context, m_in, data) : 0;
    // Looks the request up by key and compares the address, because `served` may no longer be read
    // if the handler has already settled it.
    const auto still = m_served.find(key);
    const bool present = still != m_served.end() && still->second.get() == served;
    if (decision == IResourceHandler::rGrant) {
        if (present) served->context = context;
        // Built from the key alone, since the stored request may be gone by now.
        TRequest reply;
        reply.requestId = std::get<1>(key);
        reply.requestNumber = std::get<2>(key);
        SendResponse(connection, reply, 0, handle, data);
        return;
    }
    // The owner will settle it later through Answer; until then the request stays in m_served and
    // keeps its unit.
    if (decision == IResourceHandler::rLater) {
        if (present) served->context = context;
        return;
    }
    // A refusal already given from inside the handler must not be sent a second time.
    if (!present) return;
    Answer(served, false, data);
}

void CResourceController::OnResponseMessage(uint32_t connection) {
    if (!m_in.m_requestReference.present) return;
    const uint32_t number = m_in.m_requestReference.value.number;
    // A response names its request by element 11 when it carries it.
    auto it = m_originated.find({connection, 0, number});
    // The first lookup finds a request still waiting for its answer; this one finds a request that
    // was already granted and filed under its identifier.
    if (it == m_originated.end() && m_in.m_requestId.present)
        it = m_originated.find({connection, m_in.m_requestId.value, number});
    if (it == m_originated.end()) return;
    TRequest* request = it->second.get();
    request->answered = true;
    const TData data = DataOf(m_in);
    // A response without a result counts as a refusal.
    const uint8_t result = m_in.m_result.present ? m_in.m_result.value : 1;
    if (request->handler != nullptr)
        request->handler->OnResponse(request, connection, request->context, request->resource,
                                     m_in.m_kind.present ? m_in.m_kind.value : 0, result,
                                     m_in.m_resourceName.present ? m_in.m_resourceName.value : std::string(), data);
    // The handler may have released it.
    it = std::find_if(m_originated.begin(), m_originated.end(),
                      [&](const auto& entry) { return entry.second.get() == request; });
    // The request was searched again by address only, so nothing is read from it before it is
    // known to exist.
    if (it == m_originated.end()) return;
    if (result != 0) {
        if (request->counted && HasResource(request->resource)) {
            if (request->resource->inUse > 0) --request->resource->inUse;
            CountItem(*request->resource, request->itemName, false);
            TAllocation& allocation = Allocation(connection, request->resource);
            if (allocation.inUse > 0) --allocation.inUse;
        }
        Finish(m_originated, it, &m_originatedStatistics);
        return;
    }
    std::unique_ptr<TRequest> granted = std::move(it->second);
    m_originated.erase(it);
    // A single exchange is over with its grant: it leaves m_live here and is freed on return, so
    // no release follows.
    if (granted->singleExchange) {
        m_live.Remove(SetKey(granted.get()));
        return;
    }
    if (m_in.m_requestId.present) granted->requestId = m_in.m_requestId.value;
    // Filed under the identifier from now on, because later messages about this request carry it
    // and are looked up by it.
    m_originated[{connection, granted->requestId, number}] = std::move(granted);
}

// The peer ends a request. The side in the reference selects the table: 0 means the sender made
// the request, so we serve it. A missing identifier is looked up as 0, the key of an own request
// that is not answered yet.
void CResourceController::OnReleaseMessage(uint32_t connection) {
    if (!m_in.m_requestReference.present) return;
    const bool served = m_in.m_requestReference.value.side == 0;
    RequestTable& table = served ? m_served : m_originated;
    const auto it = table.find(
        {connection, m_in.m_requestId.present ? m_in.m_requestId.value : 0, m_in.m_requestReference.value.number});
    if (it == table.end()) return;
    TRequest* request = it->second.get();
    request->ended = true;
    if (request->handler != nullptr)
        request->handler->OnRequestEnded(request, request->context, request->resource, DataOf(m_in), false);
    const auto still = table.find(it->first);
    if (still == table.end() || still->second.get() != request) return;
    ReturnUnit(*request, false);
    Finish(table, still, served ? &m_servedStatistics : &m_originatedStatistics);
}

void CResourceController::OnRequestDataMessage(uint32_t connection) {
    const TData data = DataOf(m_in);
    if (data.length == 0 || !m_in.m_requestReference.present) return;
    RequestTable& table = m_in.m_requestReference.value.side == 0 ? m_served : m_originated;
    const auto it = table.find({connection, m_in.m_requestId.value, m_in.m_requestReference.value.number});
    if (it == table.end() || it->second->handler == nullptr) return;
    TRequest* request = it->second.get();
    // The request is not touched after this call, so the handler is free to end it.
    request->handler->OnRequestData(request, request->context, request->resource, data);
}

void CResourceController::OnCancelMessage(uint32_t connection) {
    if (m_in.m_handle.present) {
        // Only the sender's own requests end; the resource stays for the
        // other peers.
        TResource* resource = FindResource(m_in.m_handle.value);
        // A handle ends the sender's requests on that resource; without one, the identifier
        // selects which requests end.
        if (resource != nullptr) EndRequests(connection, nullptr, resource);
        return;
    }
    if (!m_in.m_requestId.present) return;
    const uint32_t identifier = m_in.m_requestId.value;
    EndRequests(connection, &identifier, nullptr);
}

// Ends the requests of a connection in both tables, narrowed by identifier or resource when given,
// and tells their handlers. No message goes to the peer about the requests themselves.
void CResourceController::EndRequests(uint32_t connection, const uint32_t* identifier, const TResource* resource) {
    for (RequestTable* table : {&m_served, &m_originated}) {
        const bool served = table == &m_served;
        std::vector<RequestKey> keys;
        // Keys sort by connection, identifier and number, so matching entries lie together. For
        // identifier 5 the walk begins at (connection, 5, 0) and breaks at the first other
        // identifier.
        for (auto it = table->lower_bound({connection, identifier ? *identifier : 0, 0});
             it != table->end() && std::get<0>(it->first) == connection; ++it) {
            if (identifier != nullptr && std::get<1>(it->first) != *identifier) break;
            if (resource != nullptr && it->second->resource != resource) continue;
            // Keys are gathered before any handler runs, because a handler may change the table
            // and invalidate its iterators.
            keys.push_back(it->first);
        }
        for (const RequestKey& key : keys) {
            auto it = table->find(key);
            // The handler of an earlier request in this list may have ended this one already.
            if (it == table->end()) continue;
            TRequest* request = it->second.get();
            request->ended = true;
            if (request->handler != nullptr)
                request->handler->OnRequestEnded(request, request->context, request->resource, {}, true);
            // Searched once more after the handler; if it has ended the request itself, the unit
            // must not be returned twice.
            it = table->find(key);
            if (it == table->end() || it->second.get() != request) continue;
            // For a served request the unit goes back to the resource, the item and the peer's
            // allocation; for an own request only the allocation changes.
            ReturnUnit(*request, !served);
            Finish(*table, it, served ? &m_servedStatistics : &m_originatedStatistics);
        }
    }
}

// ------------------------------------------------------------------ reports

void CResourceController::OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) {
    Synchronization::CFrameworkLock lock;
    // Hello retries come first and are handled even when the service is not started. Removing the
    // handle marks the retry as used, and the peer is looked up because its link may have closed
    // in the meantime.
    if (m_helloTimers.Remove(handle)) {
        const uint32_t connection = static_cast<uint32_t>(userData);
        if (FindPeer(connection) != nullptr) SendHello(connection, true);
        return;
    }
    if (!m_bStarted) return;
    SendReports();
    // Runs with the report timer, so a request just short of its limit at one tick waits until the
    // next one.
    EndUnansweredRequests();
}

void CResourceController::SendReports() {
    const uint32_t now = static_cast<uint32_t>(NowSeconds());
    // A copy of the connection numbers, so the loop does not walk m_peers while messages are being
    // sent.
    std::vector<uint32_t> connections;
    for (const auto& peer : m_peers) connections.push_back(peer->connection);
    for (uint32_t connection : connections)
        for (const auto& resource : m_resources) {
            m_out.Reset();
            m_out.m_type.Set(Msg::mtResourceReport);
            m_out.m_total.Set(resource->total);
            m_out.m_kind.Set(static_cast<uint8_t>(resource->kind));
            m_out.m_resourceName.Set(resource->name);
            m_out.m_handle.Set(resource->handle);
            m_out.m_unitsInUse.Set(resource->inUse);
            // Reports carry the current count of each item, whereas offers send 0 in that place.
            for (const TResourceItem& item : resource->items)
                m_out.m_items.push_back({item.name, item.a, item.b, item.count});
            m_out.m_timeStamp.Set(now);
            SendTo(connection);
        }
}

void CResourceController::EndUnansweredRequests() {
    const uint64_t now = NowMs();
    // Collected first, because the handlers called below may change m_originated.
    std::vector<TRequest*> late;
    for (const auto& [key, request] : m_originated)
        if (!request->answered && now - request->createdMs >= kResponseTimeoutMs) late.push_back(request.get());
    for (TRequest* request : late) {
        auto it = std::find_if(m_originated.begin(), m_originated.end(),
                               [&](const auto& entry) { return entry.second.get() == request; });
        // An earlier handler may have ended this request, so it is found by address before it is
        // read, and again after its own handler has run.
        if (it == m_originated.end()) continue;
        request->ended = true;
        if (request->handler != nullptr)
            request->handler->OnRequestEnded(request, request->context, request->resource, {}, true);
        it = std::find_if(m_originated.begin(), m_originated.end(),
                          [&](const auto& entry) { return entry.second.get() == request; });
        if (it != m_originated.end()) Finish(m_originated, it, &m_originatedStatistics);
    }
}

}  // namespace Tav::Ng::ResourceController
