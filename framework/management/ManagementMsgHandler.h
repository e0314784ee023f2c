#pragma once
// The management message handler: runs the management protocol on the
// connections of the configuration-server connection, which hands it every
// connection event and every received frame.
//
// Per connection it keeps a record with the peer's role and protocol
// version and a pending message that collects the changes queued for that
// peer. It announces this process's interest upwards when it connects,
// answers the registrations of the processes below it and keeps them
// subscribed in the push service, takes the initial configuration from the
// management service above it and later changes from any peer, writes them
// through the network storage into the physical store, puts them into the
// store and hands them to the push service (which queues each change for
// the other subscribed peers), answers initial-configuration requests and
// passes status values on.
//
// Peer roles (by the port a peer came in on, or by this process's store
// kind for the upward connection):
//   0  may speak the older key layout (version 0): keys are translated both
//      ways; encrypted strings go to it decrypted when an encryption hook is
//      set
//   1  gets no pushed changes; encrypted strings go to it as "******"
//   2-5 no special case (5 like 1 for strings it sends); 6 stands for none
//
// Locking: the handler takes no lock of its own. Every entry point runs with
// the framework lock held (the TCP engine's callbacks, the push service's
// notifications, the network storage's completions).
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/ConfigurationValue.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/NetworkStorage.h"
#include "framework/configuration/PushService.h"
#include "framework/management/ManagementServiceMessage.h"

namespace Tav::Ng::Configuration {

// How the handler's frames leave: one management message per frame.
class IManagementSender {
public:
    virtual ~IManagementSender() = default;
    virtual bool SendFrame(uint32_t connection, const uint8_t* data, uint32_t length) = 0;
};

// Told whether the initial configuration was applied.
class IInitialConfigurationResult {
public:
    virtual ~IInitialConfigurationResult() = default;
    virtual void OnInitialConfigurationResult(bool ok) = 0;
};

// Told about the handler's connections and the messages passed on them.
class IManagementOwner {
public:
    virtual ~IManagementOwner() = default;
    virtual void OnConnectionAccepted(uint32_t connection, const std::string& text1, const std::string& text2,
                                      int32_t role) = 0;
    virtual void OnConnectionEstablished(uint32_t connection, const std::string& text1, const std::string& text2,
                                         int32_t role) = 0;
    virtual void OnPeerApplication(uint32_t connection, const std::string& name, const std::string& version) = 0;
    virtual void OnMessagePassed(uint32_t connection, bool received, bool sent) = 0;
    virtual void OnConnectionRemoved(uint32_t connection) = 0;
};

// Encrypts and decrypts string values.
class IValueEncryption {
public:
    virtual ~IValueEncryption() = default;
    virtual std::string Encrypt(const std::string& text) = 0;
    virtual std::string Decrypt(const std::string& text) = 0;
};

// Sees every dispatched message.
class IManagementObserver {
public:
    virtual ~IManagementObserver() = default;
    virtual void OnMessage(uint32_t connection, const CManagementServiceMessage& message) = 0;
};

// The older key layout: keys relative to the peer's machine, without the
// "system" level. Comparisons are case-sensitive.
std::string KeyFromOlderLayout(const std::string& key, const std::string& computerName);
std::string KeyToOlderLayout(const std::string& key, const std::string& computerNameLower);

class CManagementMsgHandler final : public IPushService, public IPushServiceStatus, public INetworkStorage {
public:
    static constexpr int32_t kNoRole = 6;
    static constexpr const char* kMaskedSecret = "******";
    static constexpr uint32_t kOlderLayoutStatus = 1239;

    struct TConnectionRecord {
        uint32_t connection = 0;
        std::string text1;
        std::string text2;  // the peer's tag in the configuration cache
        int64_t created = 0;
        CManagementServiceMessage pending;
        int32_t role = kNoRole;
        int32_t peerVersion = 0;
    };

    struct TChange {
        bool hasOld = false;
        CConfigurationValue oldValue;
        CConfigurationValue newValue;
        bool deleted = false;
    };
    using TChangeSet = std::map<CKeyPair, TChange>;

    // The sender must outlive the handler.
    CManagementMsgHandler(IManagementSender& sender, CConfigurationStore& store, CPushService& pushService,
                          CNetworkStorage& networkStorage);
    ~CManagementMsgHandler() override;
    CManagementMsgHandler(const CManagementMsgHandler&) = delete;
    CManagementMsgHandler& operator=(const CManagementMsgHandler&) = delete;

    // Hooks (null: nothing is called).
    void SetResultHook(IInitialConfigurationResult* hook) { m_resultHook = hook; }
    void SetOwnerHook(IManagementOwner* hook) { m_ownerHook = hook; }
    void SetEncryptionHook(IValueEncryption* hook) { m_encryptionHook = hook; }
    void SetObserverHook(IManagementObserver* hook) { m_observerHook = hook; }
    // The version text sent in ApplicationInfo.
    void SetApplicationVersion(std::string version) { m_applicationVersion = std::move(version); }

    // --- for the configuration-server connection
    void OnAccepted(uint32_t connection, const std::string& text1, const std::string& text2, int32_t role);
    void OnConnected(uint32_t connection, const std::string& text1, const std::string& text2, int32_t role);
    void OnClosed(uint32_t connection, const std::string& errorText);
    void OnMessage(const uint8_t* data, uint32_t length, uint32_t connection);
    bool SendUpwards(CManagementServiceMessage& message);
    bool SendDownwards(CManagementServiceMessage& message);
    void SendTo(CManagementServiceMessage& message, uint32_t connection);

    // IPushService, IPushServiceStatus, INetworkStorage
    void OnValueChanged(void* context, std::string key, std::string valueName, CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void*) override {}
    void OnStatusChanged(void* context, std::string key, std::string valueName, CConfigurationValue value,
                         bool deleted) override;
    void OnStorageResult(uint32_t requestId, bool success) override;
    // The initial configuration did not come in time.
    void OnTimer();

    // 0 until an initial configuration was applied, 1 afterwards.
    int GetState() const { return m_state; }
    size_t GetConnectionCount() const { return m_records.size(); }
    size_t GetPendingStorageCount() const { return m_pendingStorage.size(); }
    bool HasConnection(uint32_t connection, int32_t* role = nullptr) const;

    // Upward and downward roles of a store kind (kNoRole: none).
    static int32_t UpwardRole(EConfigurationStoreKind kind);
    static int32_t DownwardRole(EConfigurationStoreKind kind);

private:
    struct TChangeSetEntry {
        uint32_t origin = 0;
        TChangeSet changes;
    };
    struct TPendingStorage {
        bool initial = false;
        uint32_t origin = 0;
    };

    TConnectionRecord* Find(uint32_t connection) const;
    TConnectionRecord* Live(void* context) const;
    bool AddRecord(uint32_t connection, const std::string& text1, const std::string& text2, int32_t role,
                   TConnectionRecord*& record);
    void RemoveRecord(uint32_t connection);
    bool SendByRole(CManagementServiceMessage& message, int32_t role);
    void SendFrame(CManagementServiceMessage& message, uint32_t connection);

    void Dispatch(uint32_t connection, TConnectionRecord* record);
    void Registration(uint32_t connection, TConnectionRecord& record);
    void StatusRegistration(TConnectionRecord& record, bool unregister);
    void InitialConfiguration(uint32_t connection);
    void ConfigurationChanges(uint32_t connection, TConnectionRecord& record);
    void InitialConfigurationRequest(uint32_t connection, TConnectionRecord& record);
    void StatusDelivery();
    void ReplayDeferred();

    // Hands the change set to the network storage; true when it was applied.
    void Write(uint32_t requestId, bool initial);
    void ApplyToStore(uint32_t requestId);
    void Publish(uint32_t requestId);
    void Drop(uint32_t requestId);
    void InitialApplied(uint32_t origin);
    void PortCheck(const std::string& key, const std::string& valueName);
    void PublishPorts(const std::string& application, const std::string& instance, const std::string& ports);

    void Append(CManagementServiceMessage& message, CManagementServiceMessage::EOperation operation,
                const std::string& key, const std::string& valueName, const CConfigurationValue& value, int32_t role);
    void StringRule(const CConfigurationValue& value, int32_t role, std::string& data, bool& encrypt);

    IManagementSender& m_sender;
    CConfigurationStore& m_store;
    CPushService& m_pushService;
    CNetworkStorage& m_networkStorage;
    std::string m_applicationVersion;

    IInitialConfigurationResult* m_resultHook = nullptr;
    IManagementOwner* m_ownerHook = nullptr;
    IValueEncryption* m_encryptionHook = nullptr;
    IManagementObserver* m_observerHook = nullptr;

    // All below: guarded by the framework lock.
    std::map<uint32_t, TChangeSetEntry> m_changeSets;
    CManagementServiceMessage m_send;
    CManagementServiceMessage m_receive;
    int m_state = 0;
    // An initial configuration handed to the storage whose result is to come;
    // configuration frames that arrive meanwhile wait in m_deferred.
    bool m_initialPending = false;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> m_deferred;
    std::map<uint32_t, TPendingStorage> m_pendingStorage;

    std::map<uint32_t, std::unique_ptr<TConnectionRecord>> m_records;
    std::set<const TConnectionRecord*> m_live;
    std::map<int32_t, std::set<uint32_t>> m_roles;
    std::set<TConnectionRecord*> m_pendingSet;
    uint32_t m_nextRequestId = 0;
};

}  // namespace Tav::Ng::Configuration
