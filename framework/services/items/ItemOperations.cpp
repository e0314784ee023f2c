#include "framework/services/items/ItemOperations.h"

#include <algorithm>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/connections/SystemReferences.h"
#include "framework/core/startup/Tav.h"
#include "framework/messaging/IEHash.h"

namespace Tav::Ng::ItemOperations {

namespace {

constexpr int32_t kSiteField = 1064;
constexpr int32_t kSiteValue = 2188;

bool ForAllDistributions(const std::string& itemId) { return !itemId.empty() && itemId.back() == '%'; }

}  // namespace

CItemOperations& CItemOperations::GetInstance() {
    static CItemOperations service;
    return service;
}

CItemOperations::CItemOperations(const Services::CServiceEnvironment& environment,
                                 std::optional<bool> managementServiceLink)
    : m_environment(Services::Resolve(environment)), m_switch(managementServiceLink) {}

CItemOperations::~CItemOperations() {
    Synchronization::CFrameworkLock lock;
    Stop();
    if (m_bStarted && m_bActive)
        m_environment.pushService.Unregister(kConfigurationKey, "maxdistributionnr", &m_maxDistributionNr);
}

bool CItemOperations::Start() {
    if (m_bStarted) return true;
    m_bStarted = true;
    m_bActive = m_switch ? *m_switch : CTav::GetOptions().m_bManagementServiceLink;
    if (!m_bActive) return true;
    Configuration::CConfigurationValue value;
    if (m_environment.store.GetValue(kConfigurationKey, "name", value)) m_connectionName = value.GetString();
    value.Clear();
    if (m_environment.store.GetValue(kConfigurationKey, "maxdistributionnr", value))
        m_maxDistributionNr = value.GetInteger();
    if (!m_connectionName.empty()) m_environment.links.RegisterUser(m_connectionName, this);
    m_environment.pushService.Register(kConfigurationKey, "name", this, &m_connectionName);
    m_environment.pushService.Register(kConfigurationKey, "maxdistributionnr", this, &m_maxDistributionNr);
    return true;
}

void CItemOperations::Stop() {
    if (!m_bStarted || !m_bActive) return;
    ClearTables(true);
    // The maximum stays followed: a later change still updates it.
    m_environment.pushService.Unregister(kConfigurationKey, "name", &m_connectionName);
    if (!m_connectionName.empty()) {
        m_environment.links.UnregisterUser(m_connectionName);
        m_connectionName.clear();
    }
    for (TConnectionReferenceData& slot : m_slots) slot.connections.reset();
}

// ------------------------------------------------------------ configuration

void CItemOperations::OnValueChanged(void* context, std::string, std::string, Configuration::CConfigurationValue value,
                                     bool deleted) {
    Synchronization::CFrameworkLock lock;
    if (context == &m_maxDistributionNr) {
        m_maxDistributionNr = deleted ? 0 : value.GetInteger();
        return;
    }
    if (context != &m_connectionName) return;
    if (deleted) {
        if (!m_connectionName.empty()) m_environment.links.UnregisterUser(m_connectionName);
        m_connectionName.clear();
        return;
    }
    const std::string name = value.GetString();
    if (name == m_connectionName) return;
    if (!m_connectionName.empty()) m_environment.links.UnregisterUser(m_connectionName);
    m_connectionName = name;
    if (!m_connectionName.empty()) m_environment.links.RegisterUser(m_connectionName, this);
}

void CItemOperations::OnChangesApplied(void*) {}

// ------------------------------------------------------------ distributions

uint32_t CItemOperations::GetDistributionNr(const std::string& itemId) const {
    // A negative maximum counts as none (it would divide by zero at -1).
    if (!m_bActive || m_maxDistributionNr <= 0) return 0;
    const uint64_t hash = Messaging::ComputeIEHash(itemId.data(), itemId.size());
    return static_cast<uint32_t>(hash % (static_cast<uint64_t>(m_maxDistributionNr) + 1));
}

bool CItemOperations::FindDistributionSlot(const std::string& itemId, uint32_t& slot) const {
    if (!m_bActive || m_slotCount <= 0) return false;
    const uint32_t d = GetDistributionNr(itemId);
    if (d >= static_cast<uint32_t>(m_slotCount) || d >= m_slots.size()) return false;
    const auto& connections = m_slots[d].connections;
    if (!connections || connections->empty()) return false;
    slot = d;
    return true;
}

CItemOperations::TConnectionData& CItemOperations::ChooseEntry(TConnectionReferenceData& slot) {
    TConnectionData& entry = (*slot.connections)[slot.counter % slot.connections->size()];
    ++slot.counter;
    return entry;
}

bool CItemOperations::SendEncoded(uint32_t connection) {
    return m_environment.links.Send(connection, CItemOperatorMessage::GetEncodeBuffer(), m_message.GetEncodedSize());
}

// ------------------------------------------------------------ links

void CItemOperations::OnConnected(uint32_t connection, const std::string&, const std::string&, uint32_t, bool, void*&) {
    Synchronization::CFrameworkLock lock;
    m_message.Clear();
    m_message.m_operation.SetPresent(true);
    m_message.m_operation.eOperation = CItemOperatorMessage::oLogon;
    m_message.m_processName.SetPresent(true);
    m_message.m_processName.sProcessName = m_environment.identity.application;
    if (!m_message.Encode() || !SendEncoded(connection)) m_environment.links.Close(connection, false);
}

void CItemOperations::OnClosed(void*, uint32_t connection, const std::string&, const std::string&, uint32_t, bool) {
    Synchronization::CFrameworkLock lock;
    for (size_t i = 0; i < m_slots.size(); ++i) {
        auto& connections = m_slots[i].connections;
        if (!connections) continue;
        const auto it = std::find_if(connections->begin(), connections->end(),
                                     [&](const TConnectionData& entry) { return entry.connection == connection; });
        if (it == connections->end()) continue;
        connections->erase(it);
        if (connections->empty()) connections.reset();
        MoveSubscriptions(i, connection);
        return;
    }
}

void CItemOperations::OnMessage(void*, uint32_t connection, const std::string&, const std::string& address,
                                uint32_t port, bool, const uint8_t* data, uint32_t length) {
    Synchronization::CFrameworkLock lock;
    if (!m_bActive || !m_message.DecodeRaw(data, length) || !m_message.m_operation.IsPresent()) return;
    switch (m_message.m_operation.eOperation) {
        case CItemOperatorMessage::oLogonResponse: {
            uint32_t n = 0;
            // A number above the bound would size the table of slots.
            if (!m_message.GetAcceptedDistributionNr(n)) return;
            if (n >= m_slots.size()) m_slots.resize(static_cast<size_t>(n) + 1);
            const TConnectionData incoming{connection, address, port};
            m_slotCount = static_cast<int32_t>(m_slots.size());
            TConnectionReferenceData& slot = m_slots[n];
            if (!slot.connections) {
                slot.connections = std::make_unique<std::vector<TConnectionData>>();
                slot.connections->push_back(incoming);
                ResubscribeDistribution(n);
            } else {
                slot.connections->push_back(incoming);
            }
            return;
        }
        case CItemOperatorMessage::oGetResponse: {
            if (!m_message.m_queryId.IsPresent()) return;
            const auto it = m_queries.find(m_message.m_queryId.uiQueryId);
            // Only the operator the request went to answers it.
            if (it == m_queries.end() || it->second->operation == CItemOperatorMessage::oSubscribe ||
                it->second->connection != connection)
                return;
            std::unique_ptr<TQueryData> query = std::move(it->second);
            m_queries.erase(it);
            m_environment.oldTimers.KillTimer(query.get());
            if (query->callback == nullptr) return;
            if (m_message.m_itemData.IsPresent()) {
                query->callback->OnItemData(CItemOperatorMessage::oGetResponse, query->itemId, query->userValue,
                                            m_message.m_itemData.uiItemData);
            } else {
                query->callback->OnNoItemData(CItemOperatorMessage::oGetResponse, query->itemId, query->userValue);
            }
            return;
        }
        case CItemOperatorMessage::oSubscribeResponse: {
            if (!m_message.m_queryId.IsPresent() || !m_message.m_itemId.IsPresent()) return;
            const auto it = m_queries.find(m_message.m_queryId.uiQueryId);
            if (it == m_queries.end() || it->second->operation != CItemOperatorMessage::oSubscribe) return;
            const TSubscriptionData* subscription = FindSubscription(it->second->itemId);
            // Only an operator the subscription was sent to feeds it.
            if (subscription == nullptr || subscription->queryId != it->first ||
                std::find(subscription->connections.begin(), subscription->connections.end(), connection) ==
                    subscription->connections.end())
                return;
            const TQueryData& query = *it->second;
            if (query.callback != nullptr)
                query.callback->OnItemData(CItemOperatorMessage::oSubscribeResponse,
                                           std::string(m_message.m_itemId.sItemId), query.userValue,
                                           m_message.m_itemData.uiItemData);
            return;
        }
        default:
            return;
    }
}

// ------------------------------------------------------------ requests

uint32_t CItemOperations::NextQueryId() {
    uint32_t id = m_nextQueryId++;
    while (id == 0 || m_queries.count(id) != 0) id = m_nextQueryId++;
    return id;
}

bool CItemOperations::Get(const std::string& itemId, IItemQuery* callback, uintptr_t userValue, uint32_t* queryId) {
    return Request(CItemOperatorMessage::oGet, itemId, nullptr, 0, callback, userValue, queryId);
}

bool CItemOperations::Accumulate(const std::string& itemId, uint32_t amount, IItemQuery* callback, uintptr_t userValue,
                                 uint32_t* queryId) {
    return Request(CItemOperatorMessage::oAccumulate, itemId, &amount, 0, callback, userValue, queryId);
}

bool CItemOperations::AccumulateAndGet(const std::string& itemId, uint32_t amount, IItemQuery* callback,
                                       uintptr_t userValue, uint32_t* queryId) {
    return Request(CItemOperatorMessage::oAccumulateAndGet, itemId, &amount, 0, callback, userValue, queryId);
}

bool CItemOperations::Subscribe(const std::string& itemId, uint32_t period, IItemQuery* callback, uintptr_t userValue,
                                uint32_t* queryId) {
    return Request(CItemOperatorMessage::oSubscribe, itemId, nullptr, period, callback, userValue, queryId);
}

bool CItemOperations::Request(EOperation operation, const std::string& itemId, const uint32_t* amount, uint32_t period,
                              IItemQuery* callback, uintptr_t userValue, uint32_t* queryId) {
    if (!m_bStarted || !m_bActive) return false;
    const uint32_t id = NextQueryId();
    m_message.Clear();
    m_message.m_operation.SetPresent(true);
    m_message.m_operation.eOperation = operation;
    m_message.m_itemId.SetPresent(true);
    m_message.m_itemId.sItemId = itemId;
    m_message.m_queryId.SetPresent(true);
    m_message.m_queryId.uiQueryId = id;
    if (amount != nullptr) {
        m_message.m_itemData.SetPresent(true);
        m_message.m_itemData.uiItemData = *amount;
    }
    if (operation == CItemOperatorMessage::oSubscribe) {
        m_message.m_subscribe.SetPresent(true);
        m_message.m_subscribe.eSubscribeType =
            period != 0 ? CItemOperatorMessage::stPeriodic : CItemOperatorMessage::stNoPeriod;
        m_message.m_subscribe.uiPeriod = period;
    }
    if (!SendRequest(itemId, callback, userValue)) return false;
    if (queryId != nullptr) *queryId = id;
    return true;
}

void CItemOperations::Unsubscribe(const std::string& itemId) {
    if (!m_bStarted || !m_bActive) return;
    m_message.Clear();
    m_message.m_operation.SetPresent(true);
    m_message.m_operation.eOperation = CItemOperatorMessage::oUnSubscribe;
    m_message.m_itemId.SetPresent(true);
    m_message.m_itemId.sItemId = itemId;
    SendRequest(itemId, nullptr, 0);
}

bool CItemOperations::SendRequest(const std::string& itemId, IItemQuery* callback, uintptr_t userValue) {
    if (!m_bActive) return false;
    const EOperation operation = m_message.m_operation.eOperation;
    if (FindSubscription(itemId) != nullptr && operation != CItemOperatorMessage::oUnSubscribe) return false;
    const uint32_t queryId = m_message.m_queryId.uiQueryId;
    const bool all = ForAllDistributions(itemId);
    uint32_t slotNr = 0;
    if (!all && !FindDistributionSlot(itemId, slotNr)) {
        // No operator yet: a request waits for its time-out, a subscription
        // for an operator of its distribution.
        if (operation != CItemOperatorMessage::oUnSubscribe) CreateQuery(queryId, itemId, nullptr, callback, userValue);
        return true;
    }
    if (!m_message.Encode()) return false;
    switch (operation) {
        case CItemOperatorMessage::oSubscribe: {
            if (!all) {
                const TConnectionData entry = ChooseEntry(m_slots[slotNr]);
                if (!SendEncoded(entry.connection)) {
                    m_environment.links.Close(entry.connection, false);
                    return false;
                }
                CreateQuery(queryId, itemId, &entry, callback, userValue);
                return true;
            }
            if (m_slots.empty()) {
                CreateQuery(queryId, itemId, nullptr, callback, userValue);
                return true;
            }
            TSubscriptionData* subscription = nullptr;
            bool result = true;
            for (TConnectionReferenceData& slot : m_slots) {
                if (!slot.connections || slot.connections->empty()) continue;
                const TConnectionData entry = ChooseEntry(slot);
                result = SendEncoded(entry.connection);
                if (result && subscription == nullptr) {
                    subscription = CreateQuery(queryId, itemId, &entry, callback, userValue);
                } else if (subscription != nullptr) {
                    subscription->connections.push_back(entry.connection);
                }
                if (!result) m_environment.links.Close(entry.connection, false);
            }
            return result;
        }
        case CItemOperatorMessage::oUnSubscribe: {
            if (TSubscriptionData* subscription = FindSubscription(itemId)) {
                for (uint32_t connection : subscription->connections) SendEncoded(connection);
                RemoveSubscription(itemId);
            }
            return true;
        }
        default: {
            // A request goes to one operator of the item's distribution (for
            // every distribution: to the first that has one) and waits for its
            // answer there.
            const TConnectionData* target = nullptr;
            if (!all) {
                target = &ChooseEntry(m_slots[slotNr]);
            } else {
                for (TConnectionReferenceData& slot : m_slots)
                    if (slot.connections && !slot.connections->empty()) {
                        target = &ChooseEntry(slot);
                        break;
                    }
            }
            if (target == nullptr) {
                CreateQuery(queryId, itemId, nullptr, callback, userValue);
                return true;
            }
            const TConnectionData entry = *target;
            if (!SendEncoded(entry.connection)) {
                m_environment.links.Close(entry.connection, false);
                return false;
            }
            CreateQuery(queryId, itemId, &entry, callback, userValue);
            return true;
        }
    }
}

CItemOperations::TSubscriptionData* CItemOperations::CreateQuery(uint32_t queryId, const std::string& itemId,
                                                                 const TConnectionData* connection,
                                                                 IItemQuery* callback, uintptr_t userValue) {
    if (!m_bActive) return nullptr;
    auto query = std::make_unique<TQueryData>();
    query->operation = m_message.m_operation.eOperation;
    query->responseOperation = query->operation == CItemOperatorMessage::oSubscribe
                                   ? CItemOperatorMessage::oSubscribeResponse
                                   : CItemOperatorMessage::oGetResponse;
    query->queryId = queryId;
    query->itemId = itemId;
    query->userValue = userValue;
    query->callback = callback;
    if (connection != nullptr) {
        query->connection = connection->connection;
        query->address = connection->address;
        query->port = connection->port;
    }
    TQueryData* record = query.get();
    auto& slot = m_queries[queryId];
    if (slot) m_environment.oldTimers.KillTimer(slot.get());
    slot = std::move(query);
    if (record->operation == CItemOperatorMessage::oSubscribe) {
        auto subscription = std::make_unique<TSubscriptionData>();
        subscription->queryId = queryId;
        subscription->periodic = m_message.m_subscribe.eSubscribeType == CItemOperatorMessage::stPeriodic;
        subscription->period = m_message.m_subscribe.uiPeriod;
        if (connection != nullptr) subscription->connections.push_back(connection->connection);
        TSubscriptionData* result = subscription.get();
        m_subscriptions[SubscriptionKey(itemId)] = std::move(subscription);
        return result;
    }
    m_environment.oldTimers.SetTimer(this, record, kQueryTimeoutMs, false);
    return nullptr;
}

void CItemOperations::OnTimer(void* timerId) {
    Synchronization::CFrameworkLock lock;
    const auto it = std::find_if(m_queries.begin(), m_queries.end(),
                                 [&](const auto& entry) { return entry.second.get() == timerId; });
    if (it == m_queries.end() || it->second->operation == CItemOperatorMessage::oSubscribe) return;
    std::unique_ptr<TQueryData> query = std::move(it->second);
    m_queries.erase(it);

    CStatusMessage status(kTimeoutCode, stUnattended);
    status.AddCodeField(kSiteField, kSiteField * 10000 + kSiteValue);
    status.AddStringField(1003, query->itemId.c_str());
    const uint32_t port = query->port;
    status.AddField(4, 1046, &port, 4, 1);
    CStatusMessageInterface::PostStatusMessage(status, nullptr, 0, -1, 0, 1);

    if (query->callback != nullptr)
        query->callback->OnQueryFailed(query->operation, query->itemId, query->userValue, kTimeoutText);
}

// ------------------------------------------------------------ subscriptions

CItemOperations::TSubscriptionData* CItemOperations::FindSubscription(const std::string& itemId) {
    const auto it = m_subscriptions.find(SubscriptionKey(itemId));
    return it == m_subscriptions.end() ? nullptr : it->second.get();
}

std::vector<uint32_t> CItemOperations::GetSubscriptionConnections(const std::string& itemId) const {
    const auto it = m_subscriptions.find(SubscriptionKey(itemId));
    return it == m_subscriptions.end() ? std::vector<uint32_t>() : it->second->connections;
}

void CItemOperations::RemoveSubscription(const std::string& itemId) {
    const auto it = m_subscriptions.find(SubscriptionKey(itemId));
    if (it == m_subscriptions.end()) return;
    const auto query = m_queries.find(it->second->queryId);
    if (query != m_queries.end()) {
        m_environment.oldTimers.KillTimer(query->second.get());
        m_queries.erase(query);
    }
    m_subscriptions.erase(it);
}

void CItemOperations::ClearTables(bool deleteSubscriptions) {
    if (deleteSubscriptions) {
        m_subscriptions.clear();
    } else {
        std::vector<std::string> items;
        for (const auto& [key, subscription] : m_subscriptions)
            if (const auto query = m_queries.find(subscription->queryId); query != m_queries.end())
                items.push_back(query->second->itemId);
        for (const std::string& item : items) Unsubscribe(item);
        m_subscriptions.clear();
    }
    for (auto& [id, query] : m_queries) m_environment.oldTimers.KillTimer(query.get());
    m_queries.clear();
}

bool CItemOperations::BuildSubscribe(const std::string& itemId, const TSubscriptionData& subscription) {
    m_message.Clear();
    m_message.m_operation.SetPresent(true);
    m_message.m_operation.eOperation = CItemOperatorMessage::oSubscribe;
    m_message.m_itemId.SetPresent(true);
    m_message.m_itemId.sItemId = itemId;
    m_message.m_subscribe.SetPresent(true);
    m_message.m_subscribe.eSubscribeType =
        subscription.periodic ? CItemOperatorMessage::stPeriodic : CItemOperatorMessage::stNoPeriod;
    m_message.m_subscribe.uiPeriod = subscription.periodic ? subscription.period : 0;
    m_message.m_queryId.SetPresent(true);
    m_message.m_queryId.uiQueryId = subscription.queryId;
    return m_message.Encode();
}

void CItemOperations::MoveSubscriptions(size_t slotNr, uint32_t connection) {
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        TSubscriptionData& subscription = *it->second;
        const auto found = std::find(subscription.connections.begin(), subscription.connections.end(), connection);
        if (found == subscription.connections.end()) {
            ++it;
            continue;
        }
        subscription.connections.erase(found);
        const auto query = m_queries.find(subscription.queryId);
        if (query == m_queries.end()) {
            it = m_subscriptions.erase(it);
            continue;
        }
        TConnectionReferenceData& slot = m_slots[slotNr];
        if (slot.connections && !slot.connections->empty()) {
            const TConnectionData entry = ChooseEntry(slot);
            if (BuildSubscribe(query->second->itemId, subscription) && SendEncoded(entry.connection))
                subscription.connections.push_back(entry.connection);
        }
        ++it;
    }
}

void CItemOperations::ResubscribeDistribution(size_t slotNr) {
    for (auto it = m_subscriptions.begin(); it != m_subscriptions.end();) {
        TSubscriptionData& subscription = *it->second;
        const auto query = m_queries.find(subscription.queryId);
        if (query == m_queries.end()) {
            it = m_subscriptions.erase(it);
            continue;
        }
        const std::string itemId = query->second->itemId;
        if (ForAllDistributions(itemId) || GetDistributionNr(itemId) == slotNr) {
            const uint32_t connection = m_slots[slotNr].connections->front().connection;
            if (BuildSubscribe(itemId, subscription) && SendEncoded(connection))
                subscription.connections.push_back(connection);
        }
        ++it;
    }
}

}  // namespace Tav::Ng::ItemOperations
