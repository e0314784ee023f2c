/*
 * Turns the handles that callers hold into portals and sessions, and carries out the session
 * operations on them. The serving side's three answers all go through SendAnswer, which fills the
 * shared outgoing message, sends it and, for a final answer, destroys the session.
 * CSignalingImplementation keeps one list of subscriptions: subscribing appends a record and
 * replays the present state to its listener, and the Notify methods walk the same list for later
 * changes. All of this relies on the framework lock being held throughout.
 */
#include "framework/services/portal/PortalV2.h"

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/connections/tcp/Tcp.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/timers/TimersImplementation.h"
#include "framework/services/portal/Portal.h"
#include "framework/services/portal/PortalSignaling.h"

namespace Tav::Ng::PortalV2 {

namespace _Private {

namespace {

struct TServicesSlot {
    TPortalServices services GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

// A function-local static is built on first use, so SetServices also works when it is called
// during static initialisation.
TServicesSlot& Slot() {
    static TServicesSlot slot;
    return slot;
}

TPortalIdentity FrameworkIdentity() {
    TPortalIdentity identity;
    const CTav::CSystem* system = CTav::GetSystem();
    if (system == nullptr) {
        // The other members keep their defaults here, so the identity is "Unknown" with instance
        // number 0 and instance text "0".
        identity.application = "Unknown";
        return identity;
    }
    const CTav::CApplicationInfo& info = system->GetApplicationInfo();
    identity.application = info.m_name;
    identity.instanceNumber = info.m_instanceNumber;
    identity.instanceText = info.m_instanceText;
    identity.version = info.m_versionText;
    identity.computerName = info.m_computerName;
    return identity;
}

}  // namespace

// Each service is chosen by itself, and a framework singleton is fetched only where no replacement
// was given. The identity is taken whole or not at all: with an empty application, an
// instanceNumber of 5 set by the caller is dropped along with the rest.
CServices ResolveServices(const TPortalServices& services) {
    return CServices{
        services.engine ? *services.engine : Connections::CTcp::GetInstance(),
        services.connections ? *services.connections : Connections::CConfigurationConnection::GetInstance(),
        services.store ? *services.store : Configuration::CConfigurationStore::GetInstance(),
        services.pushService ? *services.pushService : Configuration::CPushService::GetInstance(),
        services.timers ? *services.timers : TimersV2::_Private::TimersImplementation::GetInstance(),
        services.identity.application.empty() ? FrameworkIdentity() : services.identity};
}

CServices CurrentServices() {
    // CreatePortal gets here with the framework lock already held, so this relies on the lock
    // being re-enterable by the same thread.
    Synchronization::CFrameworkLock lock;
    return ResolveServices(Slot().services);
}

}  // namespace _Private

using namespace _Private;

namespace {

// Portals and sessions are looked up through the same system references. The cast yields null for
// an unknown handle and also for one that names something else, such as a portal.
CSession* FindSession(uint32_t handle) { return dynamic_cast<CSession*>(CTav::GetSystemReference(handle)); }

// Builds and sends one answer of the serving side on `session`.
bool SendAnswer(uint32_t handle, CPortalMsg::CIEMessageTypeV2::EMessageType kind, Messaging::CMessage* payload,
                const std::string* reason, bool ends) REQUIRES(TAV_FRAMEWORK_MUTEX) {
    // Only a session that the peer started can be answered, and only while its instance still has
    // a link. On each false return the session stays as it was, so the caller still has to end or
    // close it.
    CSession* session = FindSession(handle);
    if (session == nullptr || session->createdHere || session->instance == nullptr || !session->instance->HasLink())
        return false;
    CPortalMsg& out = OutgoingMessage();
    // The outgoing message is shared between sends. Without this, the reason of an earlier
    // FailSession could travel in the next answer.
    out.Clear();
    out.m_messageTypeV2.m_value = kind;
    out.m_messageTypeV2.SetPresent(true);
    out.m_query.m_id = session->id;
    // The id was given by the peer that started the session, so from this sender's view it is not
    // its own. Ids of the two directions can coincide, and this flag tells them apart.
    out.m_query.m_idCreatedBySender = false;
    out.m_query.SetPresent(true);
    if (payload != nullptr) {
        // Encoding comes before anything is sent or erased, so a payload that cannot be encoded
        // leaves the session usable.
        if (!out.m_endPointMsg.m_data.SetFromMessage(*payload)) return false;
        out.m_endPointMsg.SetPresent(true);
    }
    if (reason != nullptr) {
        out.m_reason.m_text = *reason;
        out.m_reason.SetPresent(true);
    }
    CInstance* instance = session->instance;
    instance->Send();
    if (ends) {
        // The map entry goes before the object, so the instance never holds a pointer to a deleted
        // session. From here on the caller's handle must be treated as finished. No ISession
        // callback is made from here.
        instance->Sessions(false).erase(session->id);
        session->instance = nullptr;
        delete session;
    }
    return true;
}

}  // namespace

CPortalV2& CPortalV2::GetInstance() {
    static CPortalV2 portals;
    return portals;
}

void CPortalV2::SetServices(const TPortalServices& services) {
    Synchronization::CFrameworkLock lock;
    Slot().services = services;
}

uint32_t CPortalV2::CreatePortal(const TPortalSettings& settings) {
    CPortalList& list = CPortalList::GetInstance();
    // The portal list is fetched before the portal is built. The portal gets the services as they
    // are resolved at this moment, so a later SetServices does not change what was passed in.
    auto portal = std::make_unique<CPortal>(settings, CurrentServices());
    // Without a handle nobody could reach the portal, so it is destroyed here, before it is listed
    // or opened.
    if (portal->handle == 0) return 0;
    // The reference stays good after the move below, because only the owning pointer moves into
    // the list and not the portal itself.
    CPortal& made = *portal;
    made.m_localUp = settings.up;
    list.Add(std::move(portal));
    // Opening comes last, so whatever it sets off finds the portal in the list and m_localUp
    // already decided.
    made.Open(settings);
    return made.handle;
}

bool CPortalV2::StartSession(uint32_t portal, Messaging::CMessage& payload, ISession* callback, uint32_t userValue,
                             uint32_t& session) {
    auto* found = dynamic_cast<CPortal*>(CTav::GetSystemReference(portal));
    if (found == nullptr) return false;
    // The output handle is written only on success; on either false return the caller's variable
    // keeps its old value.
    CSession* started = found->StartSession(payload, callback, userValue);
    if (started == nullptr) return false;
    session = started->handle;
    return true;
}

void CPortalV2::CloseSession(uint32_t session) {
    CSession* found = FindSession(session);
    if (found == nullptr) return;
    if (found->instance != nullptr) {
        // Sessions started here and sessions accepted from the peer are kept in separate maps, and
        // createdHere picks the right one.
        std::map<uint64_t, CSession*>& sessions = found->instance->Sessions(found->createdHere);
        const auto it = sessions.find(found->id);
        // The id alone is not enough: the entry is erased only if it still points to this very
        // session, so another session registered under the same id is left in place.
        if (it != sessions.end() && it->second == found) sessions.erase(it);
    }
    delete found;
}

bool CPortalV2::SendSessionMessage(uint32_t session, Messaging::CMessage& payload) {
    return SendAnswer(session, CPortalMsg::CIEMessageTypeV2::SessionMessage, &payload, nullptr, false);
}

bool CPortalV2::StopSession(uint32_t session, Messaging::CMessage* payload) {
    // A null payload is allowed and sends the final answer without an end-point field.
    return SendAnswer(session, CPortalMsg::CIEMessageTypeV2::StopSession, payload, nullptr, true);
}

bool CPortalV2::FailSession(uint32_t session, const std::string& reason) {
    return SendAnswer(session, CPortalMsg::CIEMessageTypeV2::FailSession, nullptr, &reason, true);
}

void CPortalV2::GetStatistics(TSessionStatistics& out) {
    out = TSessionStatistics();
    for (const auto& portal : CPortalList::GetInstance().Portals()) {
        const TSessionStatistics& s = portal->m_statistics;
        out.serverNow += s.serverNow;
        out.clientNow += s.clientNow;
        // The peaks are added up per portal, although they may have been reached at different
        // times. Two portals that peaked at 5 and 3 give 8, even if there were never 8 sessions at
        // once, so read the sum as an upper bound.
        out.peakServer += s.peakServer;
        out.peakClient += s.peakClient;
        out.serverEnded += s.serverEnded;
        out.clientEnded += s.clientEnded;
    }
}

bool CPortalV2::GetPeerProcessInfo(uint32_t link, TPeerProcessInfo& out) {
    for (const auto& portal : CPortalList::GetInstance().Portals()) {
        for (const auto& [number, distribution] : portal->m_distributions) {
            for (CInstance* instance : distribution->Instances()) {
                if (instance->LinkId() != link) continue;
                // The search ends at the first instance with this link, even if it has not
                // identified itself yet. `out` is left untouched whenever the result is false.
                if (!instance->m_identified) return false;
                out = instance->m_peer;
                return true;
            }
        }
    }
    return false;
}

CSignaling& CPortalV2::GetSignaling() { return CSignalingImplementation::GetInstance(); }

// ------------------------------------------------------------------ signalling

namespace _Private {

CSignalingImplementation& CSignalingImplementation::GetInstance() {
    static CSignalingImplementation signaling;
    return signaling;
}

// The list owns the record, and the raw pointer returned is the subscriber's handle. It stays
// valid while other records come and go, until Unsubscribe removes this one.
TSignalingSubscription* CSignalingImplementation::Append(std::unique_ptr<TSignalingSubscription> subscription) {
    m_subscriptions.push_back(std::move(subscription));
    return m_subscriptions.back().get();
}

void CSignalingImplementation::SubscribeDistributions(uint32_t portal, IDistributionListener* listener,
                                                      uint32_t userValue, TSignalingSubscription*& subscription) {
    auto record = std::make_unique<TSignalingSubscription>();
    record->portal = portal;
    record->distributionListener = listener;
    record->userValue = userValue;
    // The handle is stored before the replay, so the listener can already recognise its
    // subscription in the first calls. As the lock is held from here to the end, no change can
    // slip in between the replay and the later reports.
    subscription = Append(std::move(record));
    auto* found = dynamic_cast<CPortal*>(CTav::GetSystemReference(portal));
    // The record is kept even when the handle names no portal; there is just nothing to replay.
    if (found == nullptr) return;
    for (const auto& [number, distribution] : found->m_distributions) {
        if (distribution->IsUp()) {
            listener->OnDistributionUp(subscription, userValue, number);
        } else {
            // Distributions that are down are replayed too, so the listener learns of every one
            // the portal has at this time.
            listener->OnDistributionDown(subscription, userValue, number);
        }
    }
}

void CSignalingImplementation::SubscribePortal(uint32_t portal, IPortalListener* listener, uint32_t userValue,
                                               TSignalingSubscription*& subscription) {
    auto record = std::make_unique<TSignalingSubscription>();
    record->portal = portal;
    record->portalListener = listener;
    record->userValue = userValue;
    subscription = Append(std::move(record));
    auto* found = dynamic_cast<CPortal*>(CTav::GetSystemReference(portal));
    if (found == nullptr) return;
    if (found->m_up) {
        listener->OnPortalUp(subscription, userValue);
    } else {
        listener->OnPortalDown(subscription, userValue);
    }
}

void CSignalingImplementation::SubscribeInstances(IInstanceListener* listener, uint32_t userValue,
                                                  TSignalingSubscription*& subscription) {
    auto record = std::make_unique<TSignalingSubscription>();
    // The record's portal stays 0, because instance subscriptions cover all portals.
    record->instanceListener = listener;
    record->userValue = userValue;
    subscription = Append(std::move(record));
    for (const auto& portal : CPortalList::GetInstance().Portals()) {
        // Each portal is announced before its instances. Instances that have not identified
        // themselves yet are left out of the replay, and NotifyInstanceIdentified can report them
        // later.
        listener->OnPortalKnown(subscription, userValue, portal->handle, portal->GetConnectionName());
        for (const auto& [number, distribution] : portal->m_distributions)
            for (CInstance* instance : distribution->Instances())
                if (instance->m_identified)
                    listener->OnInstanceIdentified(subscription, userValue, instance->LinkId(), instance->m_peer.name,
                                                   instance->m_peer.instance);
    }
}

void CSignalingImplementation::Unsubscribe(TSignalingSubscription* subscription) {
    // Records are matched by address alone, so null or a pointer that is not in the list removes
    // nothing. A match destroys the record and its list node, which is why a listener must not do
    // this during a report: the loop would step on from a freed node.
    m_subscriptions.remove_if(
        [subscription](const std::unique_ptr<TSignalingSubscription>& record) { return record.get() == subscription; });
}

void CSignalingImplementation::NotifyInstanceIdentified(uint32_t link, const std::string& name,
                                                        const std::string& instance) {
    // There is no filter by portal here. A listener that subscribes during this walk is appended
    // at the end of the list, so the walk reaches it as well and it may hear of the instance both
    // in its replay and here.
    for (const auto& record : m_subscriptions)
        if (record->instanceListener != nullptr)
            record->instanceListener->OnInstanceIdentified(record.get(), record->userValue, link, name, instance);
}

void CSignalingImplementation::NotifyPortalUp(uint32_t portal) {
    // The listener test comes first because distribution subscriptions carry the same portal
    // handle but have no portalListener to call.
    for (const auto& record : m_subscriptions)
        if (record->portalListener != nullptr && record->portal == portal)
            record->portalListener->OnPortalUp(record.get(), record->userValue);
}

void CSignalingImplementation::NotifyPortalDown(uint32_t portal) {
    for (const auto& record : m_subscriptions)
        if (record->portalListener != nullptr && record->portal == portal)
            record->portalListener->OnPortalDown(record.get(), record->userValue);
}

void CSignalingImplementation::NotifyDistributionUp(uint32_t portal, uint32_t distribution) {
    // Every distribution of the portal is reported to the subscriber, which tells them apart by
    // the number passed last.
    for (const auto& record : m_subscriptions)
        if (record->distributionListener != nullptr && record->portal == portal)
            record->distributionListener->OnDistributionUp(record.get(), record->userValue, distribution);
}

void CSignalingImplementation::NotifyDistributionDown(uint32_t portal, uint32_t distribution) {
    for (const auto& record : m_subscriptions)
        if (record->distributionListener != nullptr && record->portal == portal)
            record->distributionListener->OnDistributionDown(record.get(), record->userValue, distribution);
}

}  // namespace _Private
}  // namespace Tav::Ng::PortalV2
