#pragma once
// The management-server connection: storage lines (status, function status,
// log, trace) whose remote target names a configured connection are sent
// over that connection, batched per kind, in CManagementServerConnectionMessage
// messages. Nothing the other side sends is read.
//
// Batching: each kind lingers in a slot of its connection until a time,
// byte or record limit is reached (status kinds 1000 ms / 1024 bytes / 10
// records, log and trace 2000 ms / 4096 bytes / 20 records); a slot's timer
// sends what waits 500 ms after the time limit.
//
// Safety of what leaves the process:
// - lines are masked (MaskSecrets) before they are kept or sent;
// - lines go only over connections that run TLS; a plain connection is used
//   only when the services allow plain loopback links (tests) and its peer is
//   on the loopback network. Lines for any other connection are refused and
//   counted.
//
// Lines for a registered connection that is not up wait (at most
// kWaitingLimit per connection, the oldest dropped and counted) and go out
// when it comes up. Messages refused by flow control are counted with their
// lines; the number of refused messages goes out with the next message sent.
//
// Locking: every operation takes the framework lock; the configured
// connections call back with it held.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "framework/connections/configured/ConfigurationConnection.h"
#include "framework/core/storage/RemoteSender.h"
#include "framework/core/storage/Storage.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/Timers.h"
#include "framework/messaging/IEArray.h"
#include "framework/messaging/Messaging.h"

namespace Tav::Ng::Connections {

// Replaces the value of every "password", "passwd", "pwd", "secret",
// "token" and "key" assignment ("name=value", "name: value", any case) with
// "****". The value ends at white space, ';', ',', '&' or a quote.
std::string MaskSecrets(const std::string& text);

class CManagementServerConnectionMessage : public Messaging::CMessage {
public:
    using EStorageType = Storage::CStorage::EStorageType;
    enum EStorageDataType : int32_t {};

    class CIEStorageInformation : public Messaging::CIE {
    public:
        TAV_NG_IE(CIEStorageInformation, "StorageInformation")
        Messaging::CEnumField<EStorageType> m_storageType;
    };

    class CIEStorageData : public Messaging::CIEArrayElement {
    public:
        TAV_NG_IE(CIEStorageData, "StorageData")
        CIEStorageData();
        CIEStorageData(const CIEStorageData&) = default;
        CIEStorageData& operator=(const CIEStorageData&) = default;
        Messaging::CEnumField<EStorageDataType> m_storageDataType;
        Messaging::CBinaryField m_data;
        Messaging::CStringField m_startOfLine;
        Messaging::CStringField m_deprecatedFilterOwner;  // always empty
        Messaging::CStringField m_endOfLine;
    };

    class CIEFlowControlInfo : public Messaging::CIE {
    public:
        TAV_NG_IE(CIEFlowControlInfo, "FlowControlInfo")
        Messaging::CUnsignedIntField m_dropped;
    };

    class CIESourceInformation : public Messaging::CIE {
    public:
        TAV_NG_IE(CIESourceInformation, "SourceInformation")
        CIESourceInformation();
        Messaging::CStringField m_computerName;
        Messaging::CStringField m_version;
        Messaging::CStringField m_application;
    };

    CManagementServerConnectionMessage() { BuildIETable(); }

    CIEStorageInformation m_storageInformation;
    Messaging::CIEArray<CIEStorageData> m_storageData;
    CIEFlowControlInfo m_flowControlInfo;
    CIESourceInformation m_sourceInformation;
};

// What the connection stands on.
struct CManagementServerServices {
    CConfigurationConnection* connections = nullptr;
    Timers::CTimers* timers = nullptr;
    ITimerClock* clock = nullptr;
    // Whether a connection runs TLS (by its id).
    std::function<bool(uint32_t connectionId)> isTls;
    // Plain connections to a loopback peer are used as well (tests only).
    bool allowPlainLoopback = false;
    // The three texts of SourceInformation (computer, version, application).
    std::string computerName;
    std::string versionText;
    std::string applicationText;
    // Init takes the three texts from the framework's application record.
    bool frameworkSourceTexts = false;
};

// Counters of one connection name, for the tests and the status display.
struct CManagementLinkCounters {
    uint64_t messagesSent = 0;
    uint64_t linesSent = 0;
    uint64_t messagesRefusedByFlowControl = 0;
    uint64_t linesDroppedByFlowControl = 0;
    uint64_t linesDroppedWaiting = 0;
    uint64_t linesRefusedNotSecure = 0;
    uint32_t linesWaiting = 0;
    bool up = false;
};

class CManagementServerConnection final : public IConfigurationConnection,
                                          public Storage::IRemoteLineSender,
                                          public Timers::ITimers {
public:
    static constexpr uint32_t kWaitingLimit = 1000;
    static constexpr uint32_t kTimerExtraMs = 500;

    // The framework's instance (framework connections, TLS links only).
    static CManagementServerConnection& GetInstance();

    explicit CManagementServerConnection(CManagementServerServices services);
    ~CManagementServerConnection() override;
    CManagementServerConnection(const CManagementServerConnection&) = delete;
    CManagementServerConnection& operator=(const CManagementServerConnection&) = delete;

    // Binds to the services; true.
    bool Init();
    bool IsInitialised() const;
    // Unregisters and forgets every connection, dropping what waits.
    void Exit();
    // Registers as the user of the configured connection `name`.
    void RegisterConnection(const std::string& name);
    // Sends or keeps one line of `storageType` (-1: belongs to no slot, sent
    // at once). True when not enabled; false when not initialised, the
    // connection is not registered or not secure, or a send failed.
    bool Store(const std::string& name, int32_t storageType, int32_t dataType, const std::string& startOfLine,
               const uint8_t* data, uint32_t length, bool enabled, const std::string& endOfLine);
    CManagementLinkCounters GetCounters(const std::string& name) const;

    // IRemoteLineSender
    bool Start() override;
    void Stop() override;
    void AddConnection(const std::string& connectionName) override;
    bool Write(const std::string& connectionName, int32_t kind, const std::string& prefix,
               const Storage::CLineBuffer& line, uint32_t length, bool enabled) override;

    // IConfigurationConnection
    void OnConnected(uint32_t connectionId, const std::string& name, const std::string& address, uint32_t port,
                     bool flowControl, void*& context) override;
    void OnClosed(void* context, uint32_t connectionId, const std::string& name, const std::string& address,
                  uint32_t port, bool flowControl) override;
    void OnMessage(void*, uint32_t, const std::string&, const std::string&, uint32_t, bool, const uint8_t*,
                   uint32_t) override {}

    // ITimers
    void OnTimer(void* timerId) override;

private:
    struct TLingerData {
        int32_t dataType = 0;
        std::string startOfLine;
        std::string data;
        std::string endOfLine;
    };
    struct TLingerSlot {
        uint64_t startTick = 0;
        uint32_t byteCount = 0;
        uint32_t timeLimit = 0;
        uint32_t byteLimit = 0;
        uint32_t recordLimit = 0;
        int32_t storageType = 0;
        std::deque<TLingerData> records;
    };
    struct CConnectionInfo {
        bool registered = false;
        bool up = false;
        bool secure = false;
        uint32_t connectionId = 0;
        std::string address;
        bool blocked = false;
        uint32_t dropped = 0;
        TLingerSlot slots[4];
        CManagementLinkCounters counters;
    };

    CConnectionInfo& Info(const std::string& name) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool StoreLocked(CConnectionInfo& info, int32_t storageType, TLingerData* record) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool SendMessage(CConnectionInfo& info, int32_t storageType, std::deque<TLingerData>& records)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    void FlushSlot(CConnectionInfo& info, TLingerSlot& slot) REQUIRES(TAV_FRAMEWORK_MUTEX);
    void KillSlotTimer(TLingerSlot& slot) REQUIRES(TAV_FRAMEWORK_MUTEX);
    uint64_t Now() const;

    CManagementServerServices m_services;
    bool m_initialised GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    // A message is being encoded and sent (the message object is in use).
    bool m_sending GUARDED_BY(TAV_FRAMEWORK_MUTEX) = false;
    std::map<std::string, std::unique_ptr<CConnectionInfo>> m_connections GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    CManagementServerConnectionMessage m_message GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

}  // namespace Tav::Ng::Connections
