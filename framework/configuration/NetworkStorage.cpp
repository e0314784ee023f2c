#include "framework/configuration/NetworkStorage.h"

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Configuration {

using Synchronization::CFrameworkLock;

CNetworkStorage& CNetworkStorage::GetInstance() {
    static CNetworkStorage instance(CConfigurationStore::GetInstance());
    return instance;
}

CNetworkStorage::CNetworkStorage(CConfigurationStore& store) : m_store(store) {}

CNetworkStorage::~CNetworkStorage() {
    if (ITimerService* timers = Timers()) timers->Stop(this, ReconnectContext());
}

int CNetworkStorage::WriteChanges(const std::vector<CChange>& changes, uint32_t clientReference) {
    if (m_unavailable) return 1;
    int result = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
        const CChange& change = changes[i];
        const bool last = i + 1 == changes.size();
        const uint32_t sequence = m_sequence++;
        auto* requestId = new uint64_t(static_cast<uint64_t>(sequence) << 32 | clientReference);
        m_clients[clientReference].outstanding.insert(sequence);
        const uintptr_t context = reinterpret_cast<uintptr_t>(requestId);
        result = change.deleted ? m_store.DeleteValue(change.key, change.valueName, this, context, last)
                                : m_store.WriteValue(change.key, change.valueName, change.value, this, context, last);
        if (result != kStorePending) Release(requestId, true);
        if (result == 1) return 1;
    }
    return result;
}

void CNetworkStorage::Release(uint64_t* requestId, bool success) {
    const uint32_t clientReference = static_cast<uint32_t>(*requestId);
    const uint32_t sequence = static_cast<uint32_t>(*requestId >> 32);
    delete requestId;
    const auto client = m_clients.find(clientReference);
    if (client == m_clients.end()) return;
    if (!success) client->second.failed = true;
    const bool known = client->second.outstanding.erase(sequence) != 0;
    if (client->second.outstanding.empty() || !known) m_clients.erase(client);
}

void CNetworkStorage::BecomeUnavailable() {
    ITimerService* timers = Timers();
    if (timers == nullptr || !timers->StartOneShot(this, ReconnectContext(), kReconnectIntervalMs))
        LogFormat("CNetworkStorage - no reconnect timer; the configuration stays unavailable");
    m_unavailable = true;
}

void CNetworkStorage::OnResult(uintptr_t context, bool success, const std::string&, bool last) {
    if (context == ReconnectContext()) {
        if (success) {
            m_unavailable = false;
        } else {
            BecomeUnavailable();
        }
        return;
    }
    auto* requestId = reinterpret_cast<uint64_t*>(context);
    const uint32_t clientReference = static_cast<uint32_t>(*requestId);
    // A batch worked when its last write did and none before it failed.
    const auto client = m_clients.find(clientReference);
    const bool earlierFailure = client != m_clients.end() && client->second.failed;
    Release(requestId, success);
    if (last) {
        const bool batchDone = success && !earlierFailure;
        // The owner is none, so the context is only a number to the store.
        if (batchDone) m_store.Commit(nullptr, context);
        if (m_listener) m_listener->OnStorageResult(clientReference, batchDone);
    }
    if (!success && !m_unavailable) BecomeUnavailable();
}

void CNetworkStorage::OnTimer(uintptr_t id) {
    if (id != ReconnectContext()) return;
    CFrameworkLock lock;
    const int result = m_store.Reconnect(this, ReconnectContext());
    // A store with nothing to reconnect answers at once: 0 is done.
    if (result != kStorePending) OnResult(ReconnectContext(), result == 0, std::string(), true);
}

}  // namespace Tav::Ng::Configuration
