#pragma once
// CRdc: the remote data connections. Queries go to a remote service over the
// links of one configured TCP connection and are paired with their answers
// by a message number, each with a time-out. A link that comes up is greeted
// with a setup message naming this process; per link the answers and
// time-outs are counted; a time-out is reported as status 1135; listeners
// hear of links that come and go.
//
// The service stays idle until the configuration value "name" under the key
// "Rdc" (system scope) names a configured connection; "loadbalance" (1 when
// absent) spreads the queries over the links in turn, 0 sends them all on
// the first link.
//
// Locking: every operation runs under the framework lock; the configured
// connections, the push service and the older timer service call in with it
// held.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/configuration/PushService.h"
#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/Timers.h"
#include "framework/services/links/ServiceLinks.h"
#include "framework/services/rdc/RdcMessage.h"

namespace Tav::Ng::Rdc {

// A query's caller: result 0 when the answer came (in `message`), 1 when
// the query timed out (an empty message).
class IRdcQuery {
public:
    virtual void OnQueryDone(uint32_t result, CRdcNgMessage& message, uintptr_t userValue) = 0;

protected:
    ~IRdcQuery() = default;
};

class IRdcListener {
public:
    virtual void OnLinkUp(uint32_t connection, const std::string& name, const std::string& address, uint32_t port,
                          bool flowControl) = 0;
    virtual void OnLinkDown(void* context, uint32_t connection, const std::string& name, const std::string& address,
                            uint32_t port, bool flowControl) = 0;

protected:
    ~IRdcListener() = default;
};

class CRdc final : public Configuration::IPushService,
                   public Connections::IConfigurationConnection,
                   public Timers::ITimers {
public:
    static constexpr const char* kConfigurationKey = "Rdc";
    static constexpr int32_t kTimeoutCode = 1135;
    static constexpr uint32_t kRateWindowMs = 10000;

    // One link of the connection.
    struct CConnection {
        std::string address;
        uint32_t port = 0;
        uint32_t connection = 0;
        std::string name;
        bool flowControl = false;
        uint32_t answers = 0;
        uint32_t answerRate = 0;
        uint32_t answerWindowTick = 0;
        uint32_t answerWindowCount = 0;
        uint32_t timeouts = 0;
        uint32_t timeoutRate = 0;
        uint32_t timeoutWindowTick = 0;
        uint32_t timeoutWindowCount = 0;
    };

    static CRdc& GetInstance();

    explicit CRdc(const Services::CServiceEnvironment& environment = {});
    // Stops.
    ~CRdc() override;
    CRdc(const CRdc&) = delete;
    CRdc& operator=(const CRdc&) = delete;

    // False when started already.
    bool Start() REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Drops the pending queries untold.
    void Stop() REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool IsStarted() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_bStarted; }

    // Sends `payload` as a query on a link and waits for its answer up to
    // `timeoutMs`; the message number in `messageId`. False when the service
    // is not started, no link is up, or sending fails (then nothing waits).
    bool Query(const uint8_t* payload, uint32_t length, IRdcQuery* callback, uintptr_t userValue, uint32_t timeoutMs,
               uint32_t& messageId) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Drops the pending queries of `callback` (when given) or with
    // `userValue` (when given); neither: all. Their callbacks are not called.
    void DropQueries(IRdcQuery* callback, const uintptr_t* userValue) REQUIRES(TAV_FRAMEWORK_MUTEX);

    void AddListener(IRdcListener* listener) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void RemoveListener(IRdcListener* listener) REQUIRES(TAV_FRAMEWORK_MUTEX);

    const std::vector<CConnection>& GetLinks() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_links; }
    size_t GetPendingCount() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_pending.size(); }
    int32_t GetLoadBalance() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_loadBalance; }
    const std::string& GetConnectionName() const REQUIRES(TAV_FRAMEWORK_MUTEX) { return m_connectionName; }

    void OnValueChanged(void* context, std::string key, std::string valueName, Configuration::CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void* context) override;
    void OnConnected(uint32_t connection, const std::string& name, const std::string& address, uint32_t port,
                     bool flowControl, void*& context) override;
    void OnClosed(void* context, uint32_t connection, const std::string& name, const std::string& address,
                  uint32_t port, bool flowControl) override;
    void OnMessage(void* context, uint32_t connection, const std::string& name, const std::string& address,
                   uint32_t port, bool flowControl, const uint8_t* data, uint32_t length) override;
    void OnTimer(void* timerId) override;

private:
    struct CPendingQuery {
        IRdcQuery* callback = nullptr;
        uintptr_t userValue = 0;
        uint32_t messageId = 0;
        bool messageIdPresent = false;
        uint32_t messageIdValue = 0;
        size_t linkIndex = 0;
    };

    void Count(uint32_t& count, uint32_t& rate, uint32_t& windowTick, uint32_t& windowCount)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void HandOver(CPendingQuery& query, uint32_t result) REQUIRES(TAV_FRAMEWORK_MUTEX);
    std::unique_ptr<CPendingQuery> Take(uint32_t messageId) REQUIRES(TAV_FRAMEWORK_MUTEX);

    Services::CResolvedEnvironment m_environment;
    bool m_bStarted GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::string m_connectionName GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    int32_t m_loadBalance GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 1;
    CRdcNgMessage m_message GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<CConnection> m_links GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::vector<IRdcListener*> m_listeners GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<uint32_t, std::unique_ptr<CPendingQuery>> m_pending GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    uint32_t m_nextMessageId GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 1;
    size_t m_nextLink GUARDED_BY(TAV_FRAMEWORK_MUTEX) = 0;
};

}  // namespace Tav::Ng::Rdc
