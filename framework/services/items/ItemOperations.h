#pragma once
// CItemOperations: connects this process to its item operators, servers
// that keep named items with a 32-bit unsigned value each.
//
// The service binds to the configured TCP connection named by the value
// "name" under the key "itemoperator" (system scope), logs on to every
// operator that connects, learns from each operator's logon response the
// distribution number it serves and sends each request to an operator of
// the item's distribution, in turn. Items are spread over the distribution
// numbers 0.."maxdistributionnr" by the hash of their id; an id ending in
// "%" is for every distribution. Requests wait 4 s for their answer
// (status 1135 and OnQueryFailed when none comes); subscriptions stay,
// move to another operator when their connection goes, and are sent again
// when an operator of their distribution logs on.
//
// Answers are taken only from the link the request went out on (a
// subscription's answers from the links it was sent on): an operator is
// known by its link, never by the query id it quotes.
//
// Everything works only while the framework's management-service link is
// switched on; with it off the service is idle (Start returns true and
// binds nothing, the requests return false).
//
// Locking: every operation runs under the framework lock; the configured
// connections, the push service and the older timer service call in with
// it held.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/configuration/PushService.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/Timers.h"
#include "framework/services/items/ItemOperatorMessage.h"
#include "framework/services/links/ServiceLinks.h"
#include "platform/text/Case.h"

namespace Tav::Ng::ItemOperations {

// The receiver of a request's outcome.
class IItemQuery {
public:
    using EOperation = CItemOperatorMessage::EOperation;
    // An oGetResponse with data, or an oSubscribeResponse.
    virtual void OnItemData(EOperation responseOperation, const std::string& itemId, uintptr_t userValue,
                            uint32_t itemData) = 0;
    // An oGetResponse without data (the item has no value).
    virtual void OnNoItemData(EOperation responseOperation, const std::string& itemId, uintptr_t userValue) = 0;
    // The request failed ("Query Timeout").
    virtual void OnQueryFailed(EOperation operation, const std::string& itemId, uintptr_t userValue,
                               const std::string& error) = 0;

protected:
    ~IItemQuery() = default;
};

class CItemOperations final : public Connections::IConfigurationConnection,
                              public Configuration::IPushService,
                              public Timers::ITimers {
public:
    using EOperation = CItemOperatorMessage::EOperation;
    static constexpr const char* kConfigurationKey = "itemoperator";
    static constexpr uint32_t kQueryTimeoutMs = 4000;
    static constexpr int32_t kTimeoutCode = 1135;
    static constexpr const char* kTimeoutText = "Query Timeout";

    struct TConnectionData {
        uint32_t connection = 0;
        std::string address;
        uint32_t port = 0;
    };
    struct TConnectionReferenceData {
        // Operators of this distribution number; null when none.
        std::unique_ptr<std::vector<TConnectionData>> connections;
        // Incremented at each choice, never reset.
        uint32_t counter = 0;
    };

    static CItemOperations& GetInstance();

    // `managementServiceLink`: the framework switch (unset: the framework's
    // option, read at Start).
    explicit CItemOperations(const Services::CServiceEnvironment& environment = {},
                             std::optional<bool> managementServiceLink = std::nullopt);
    ~CItemOperations() override;
    CItemOperations(const CItemOperations&) = delete;
    CItemOperations& operator=(const CItemOperations&) = delete;

    bool Start() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Drops every request and subscription untold.
    void Stop() REQUIRES(TAV_FRAMEWORK_MUTEX);

    // The requests. Each chooses a fresh query id (given back) and is
    // answered through `callback` (may be null). False when the service is
    // idle or not started, when the item has a subscription, or when the
    // only operator of the item's distribution could not be sent to.
    bool Get(const std::string& itemId, IItemQuery* callback, uintptr_t userValue, uint32_t* queryId = nullptr)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool Accumulate(const std::string& itemId, uint32_t amount, IItemQuery* callback, uintptr_t userValue,
                    uint32_t* queryId = nullptr) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool AccumulateAndGet(const std::string& itemId, uint32_t amount, IItemQuery* callback, uintptr_t userValue,
                          uint32_t* queryId = nullptr) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // `period` 0: without period.
    bool Subscribe(const std::string& itemId, uint32_t period, IItemQuery* callback, uintptr_t userValue,
                   uint32_t* queryId = nullptr) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void Unsubscribe(const std::string& itemId) REQUIRES(TAV_FRAMEWORK_MUTEX);

    // The distribution number of an item (0 while idle or without a maximum).
    uint32_t GetDistributionNr(const std::string& itemId) const REQUIRES(TAV_FRAMEWORK_MUTEX);

    bool IsStarted() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_bStarted; }
    bool IsActive() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_bActive; }
    const std::string& GetConnectionName() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_connectionName; }
    int32_t GetMaxDistributionNr() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_maxDistributionNr; }
    int32_t GetSlotCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_slotCount; }
    const std::vector<TConnectionReferenceData>& GetSlots() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_slots; }
    size_t GetQueryCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_queries.size(); }
    size_t GetSubscriptionCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_subscriptions.size(); }
    // The connections a subscription was sent on (empty when none).
    std::vector<uint32_t> GetSubscriptionConnections(const std::string& itemId) const REQUIRES(TAV_FRAMEWORK_MUTEX);

    void OnConnected(uint32_t connection, const std::string& name, const std::string& address, uint32_t port,
                     bool flowControl, void*& context) override;
    void OnClosed(void* context, uint32_t connection, const std::string& name, const std::string& address,
                  uint32_t port, bool flowControl) override;
    void OnMessage(void* context, uint32_t connection, const std::string& name, const std::string& address,
                   uint32_t port, bool flowControl, const uint8_t* data, uint32_t length) override;
    void OnValueChanged(void* context, std::string key, std::string valueName, Configuration::CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void* context) override;
    void OnTimer(void* timerId) override;

private:
    struct TQueryData {
        EOperation operation{};
        EOperation responseOperation{};
        uint32_t queryId = 0;
        std::string itemId;
        uintptr_t userValue = 0;
        IItemQuery* callback = nullptr;
        // The connection the request went out on (none: no operator).
        std::optional<uint32_t> connection;
        std::string address;
        uint32_t port = 0;
    };
    struct TSubscriptionData {
        uint32_t queryId = 0;
        bool periodic = false;
        uint32_t period = 0;
        std::vector<uint32_t> connections;
    };
    using SubscriptionTable = std::map<std::string, std::unique_ptr<TSubscriptionData>>;

    static std::string SubscriptionKey(const std::string& itemId) { return platform::text::FoldCase(itemId); }
    bool Request(EOperation operation, const std::string& itemId, const uint32_t* amount, uint32_t period,
                 IItemQuery* callback, uintptr_t userValue, uint32_t* queryId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool SendRequest(const std::string& itemId, IItemQuery* callback, uintptr_t userValue)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    TSubscriptionData* CreateQuery(uint32_t queryId, const std::string& itemId, const TConnectionData* connection,
                                   IItemQuery* callback, uintptr_t userValue) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemoveSubscription(const std::string& itemId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    TSubscriptionData* FindSubscription(const std::string& itemId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ClearTables(bool deleteSubscriptions) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool FindDistributionSlot(const std::string& itemId, uint32_t& slot) const REQUIRES(TAV_FRAMEWORK_MUTEX);
    TConnectionData& ChooseEntry(TConnectionReferenceData& slot) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool BuildSubscribe(const std::string& itemId, const TSubscriptionData& subscription) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool SendEncoded(uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void MoveSubscriptions(size_t slot, uint32_t connection) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void ResubscribeDistribution(size_t slot) REQUIRES(TAV_FRAMEWORK_MUTEX);
    uint32_t NextQueryId() REQUIRES(TAV_FRAMEWORK_MUTEX);

    Services::CResolvedEnvironment m_environment;
    std::optional<bool> m_switch;
    bool m_bStarted GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    bool m_bActive GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_connectionName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_maxDistributionNr GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    int32_t m_slotCount GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
    CItemOperatorMessage m_message GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<TConnectionReferenceData> m_slots GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<uint32_t, std::unique_ptr<TQueryData>> m_queries GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    SubscriptionTable m_subscriptions GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint32_t m_nextQueryId GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 1;
};

}  // namespace Tav::Ng::ItemOperations
