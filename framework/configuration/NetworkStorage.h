#pragma once
// Writes batches of configuration changes through the configuration store
// into its physical store, keeps track of the requests outstanding per
// client reference, commits a batch whose writes all worked and, after a
// failed write, refuses further batches until the physical store has been
// reconnected (tried every 10 seconds).
//
// Called under the framework lock; completions come with it held.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"

namespace Tav::Ng::Configuration {

// Hears how a client reference's batch ended.
class INetworkStorage {
public:
    virtual ~INetworkStorage() = default;
    virtual void OnStorageResult(uint32_t clientReference, bool success) = 0;
};

class CNetworkStorage final : public IConfigurationStore, public ITimerClient {
public:
    static constexpr uint32_t kReconnectIntervalMs = 10000;

    struct CChange {
        std::string key;
        std::string valueName;
        CConfigurationValue value;
        bool deleted = false;
    };

    // The framework's network storage, built on first use, destroyed at exit.
    static CNetworkStorage& GetInstance();

    explicit CNetworkStorage(CConfigurationStore& store);
    ~CNetworkStorage();
    CNetworkStorage(const CNetworkStorage&) = delete;
    CNetworkStorage& operator=(const CNetworkStorage&) = delete;

    bool Init() { return true; }

    // Writes the changes in order, the last one marked last. Returns the
    // last store result (0 written, 2 pending), or 1 at once when a write
    // failed or while the store is unavailable (nothing is written then).
    int WriteChanges(const std::vector<CChange>& changes, uint32_t clientReference);

    void SetListener(INetworkStorage* listener) { m_listener = listener; }
    bool IsUnavailable() const { return m_unavailable; }
    // Client references with requests outstanding.
    size_t GetClientCount() const { return m_clients.size(); }

    // IConfigurationStore: one request's completion.
    void OnResult(uintptr_t context, bool success, const std::string& errorText, bool last) override;
    // The reconnect timer.
    void OnTimer(uintptr_t id) override;

private:
    struct CClient {
        std::set<uint32_t> outstanding;
        bool failed = false;
    };

    uintptr_t ReconnectContext() const { return reinterpret_cast<uintptr_t>(&m_unavailable); }
    void Release(uint64_t* requestId, bool success);
    void BecomeUnavailable();

    CConfigurationStore& m_store;
    uint32_t m_sequence = 0;
    std::map<uint32_t, CClient> m_clients;
    INetworkStorage* m_listener = nullptr;
    bool m_unavailable = false;
};

}  // namespace Tav::Ng::Configuration
