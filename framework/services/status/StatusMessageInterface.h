#pragma once
// Status reports to the local monitoring agent.
//
// CStatusMessageInterface takes status messages from any thread, keeps the
// latest report on every subject in a cache, and sends monitoring packets
// (FcrPacket.h) over one TCP connection of the framework's TCP engine that
// it keeps open, sending the whole cache again after each new connection:
//
//   - a report identical to the cached one (Ok or Error) is neither sent nor
//     logged again; an Ok or Error report on a cached subject (same code,
//     key fields, origin, process, instance and related application)
//     replaces it and is sent;
//   - repeats of an Unattended report within 30 s of its last send are
//     counted, not sent; 30 s after that send, a sweep (run after 3 s
//     without a report) sends one packet with the count, or drops the entry
//     when nothing was repeated;
//   - Info, WatchDog and Maintenance reports are sent, never cached; a
//     ClearAll report turns the cached errors of its origin, process and
//     instance into Ok reports.
//
// The agent may ask to clear a report (packet 3), to send the cached errors
// and unattended reports again (9) and make general requests (4, 6), which
// go to the packet callback.
//
// One update thread works the queued reports; it holds the interface's lock
// (in the framework: the framework lock) while it works one. The TCP engine
// and the timer service call in with that lock held: both must run on the
// same lock as the interface.
//
// CFcrMessageInterfaceBase is the connection layer: it connects, and again
// every 30 s while it has no connection. CFcrMessageConnection is the
// process-wide interface that the framework starts when status reports are
// switched on (CTav::COptions::m_bStatusMessages).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/connections/SystemReferences.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/core/queue/BlockingQueue.h"
#include "framework/core/timers/TimerClock.h"
#include "framework/core/timers/Timers.h"
#include "framework/memdbs/MemDbs.h"
#include "framework/services/status/FcrPacket.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace Tav::Ng::Fcr {

class CFcrPacket;

// What an interface runs on; null members take the framework's own.
struct CStatusEnvironment {
    Connections::CAsyncTcp64* engine = nullptr;  // CTcp::GetInstance()
    Timers::CTimers* timers = nullptr;           // CTimers::GetInstance()
    ITimerClock* clock = nullptr;                // FrameworkTimerClock()
    platform::RecursiveMutex* lock = nullptr;    // a lock of the interface's own
};

class CFcrMessageInterfaceBase : public Connections::IAsyncTcp64ClientOutbound, public Timers::ITimers {
public:
    static constexpr uint32_t kReconnectIntervalMs = 30000;

    CFcrMessageInterfaceBase(const CStatusEnvironment& environment);
    virtual ~CFcrMessageInterfaceBase();
    CFcrMessageInterfaceBase(const CFcrMessageInterfaceBase&) = delete;
    CFcrMessageInterfaceBase& operator=(const CFcrMessageInterfaceBase&) = delete;

    // Connects to the agent (length-prefixed frames), and again every 30 s
    // while there is no connection.
    void Start(const std::string& host, uint16_t port);
    // Closes the connection at once and ends the reconnect timer.
    void Stop();
    // Sends one packet, tagged with a send id when given; false when not
    // connected or the engine refused (the connection is closed then).
    bool Send(const uint8_t* data, uint32_t length, const uint32_t* sendId);
    bool IsConnected();
    // A line in the framework log.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The engine's and the timer's calls.
    void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                  const Connections::CConnectionError* error) override;
    void OnSendBufferNotification(void* context, uint32_t id, uint32_t bytes, uint32_t reference) override;
    void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override;
    void OnConnected(void* context, uint32_t id) override;
    void OnConnectError(void* context, uint32_t id, const char* text, uint32_t textLength,
                        const Connections::CConnectionError* error) override;
    void OnTimer(void* timerId) override;

protected:
    // The owner's part: a new connection (logon, the cache), a closed one,
    // a packet from the agent, a tagged packet that left.
    virtual void OnLinkUp() = 0;
    virtual void OnLinkDown() = 0;
    virtual void HandleDataPacket(const uint8_t* data, uint32_t length) = 0;
    virtual void AsyncSocketCallback(uint32_t sendId, uint32_t bytes) = 0;

    void Connect() REQUIRES(m_lock);

    std::unique_ptr<platform::RecursiveMutex> m_ownLock;
    platform::RecursiveMutex& m_lock;
    Connections::CAsyncTcp64& m_engine;
    Timers::CTimers& m_timers;
    ITimerClock& m_clock;
    std::string m_host GUARDED_BY(m_lock);
    uint16_t m_port GUARDED_BY(m_lock) = 0;
    uint32_t m_connection GUARDED_BY(m_lock) = 0;
    bool m_connected GUARDED_BY(m_lock) = false;
    bool m_started GUARDED_BY(m_lock) = false;
};

class CStatusMessageInterface : public CFcrMessageInterfaceBase {
public:
    // (clear user data, 0, the message to clear)
    using ClearCallback = void (*)(void* userData, uint32_t reserved, const CStatusMessage& message);
    // (clear user data, the decoded request)
    using PacketCallback = void (*)(void* userData, const CFcrPacket& packet);
    // (user data, user value, 0 connected / 1 closed)
    using ConnectionCallback = void (*)(void* userData, uint32_t userValue, uint32_t closed);

    struct CSettings {
        bool keepOk = true;  // clear: Ok reports leave the cache once sent
        int32_t process = 0;
        int32_t instance = 0;
        std::string host = "127.0.0.1";
        uint16_t port = 10300;
        std::string applicationName;
        int32_t option1 = -1;
        int32_t option2 = -1;
        ClearCallback clearCallback = nullptr;
        void* clearUserData = nullptr;
        ConnectionCallback connectionCallback = nullptr;
        void* connectionUserData = nullptr;
        uint32_t connectionUserValue = 0;
        PacketCallback packetCallback = nullptr;
    };

    static constexpr uint32_t kQueueCapacity = 10;
    static constexpr uint32_t kSweepIntervalMs = 3000;
    static constexpr int64_t kAggregationSeconds = 30;
    static constexpr int64_t kSentRecordSeconds = 7200;
    static constexpr uint32_t kPacketBufferSize = 0x8000;
    // How long Stop waits for the update thread.
    static constexpr uint32_t kStopTimeoutMs = 20000;

    explicit CStatusMessageInterface(const CStatusEnvironment& environment = CStatusEnvironment());
    ~CStatusMessageInterface() override;

    // Starts the update thread and the connection; does nothing while
    // initialised. False (nothing started) when no process number is given
    // and none is registered for the executable's name, or the update
    // thread cannot start.
    bool Init(const CSettings& settings);
    // Ends the update thread, closes the connection, drops the queued
    // reports and the send records. Init may follow again.
    void Stop();
    bool IsInitialised() const { return m_initialised.load(); }

    // Queues a report (see CStatusMessageInterface in SystemReferences.h for
    // the arguments): 1 when queued, 0 when the interface is not
    // initialised. The caller's message is left as it was.
    int PostStatusMessage(const CStatusMessage& message, const char* relatedName, int32_t relatedProcess,
                          int32_t relatedInstance, int32_t noMerge, int32_t log);

    // For tests and diagnostics: cached subjects, and the cached entry of a
    // message (by its code and key fields, this process, no related
    // application): repeat count, false when absent.
    size_t GetCacheSize();
    bool GetCachedRepeatCount(const CStatusMessage& message, int32_t& repeatCount);
    int32_t GetProcessNumber() const { return m_settings.process; }

protected:
    void OnLinkUp() override;
    void OnLinkDown() override;
    void HandleDataPacket(const uint8_t* data, uint32_t length) override;
    void AsyncSocketCallback(uint32_t sendId, uint32_t bytes) override;

private:
    struct TStatusJob {
        CStatusMessage message;
        std::string origin;
        int32_t process = 0;
        int32_t instance = 0;
        std::string relatedName;
        int32_t relatedProcess = 0;
        int32_t relatedInstance = -1;
        int32_t repeatCount = 0;
        bool received = false;
        bool noMerge = false;
        bool log = false;
        int64_t time = 0;
        std::string applicationName;
    };
    struct TCacheEntry {
        int32_t process = 0;
        int32_t instance = 0;
        int32_t repeatCount = 0;
        std::string origin;
        std::string relatedName;
        int32_t relatedProcess = 0;
        int32_t relatedInstance = -1;
        int64_t time = 0;
        CStatusMessage message;
        int64_t lastSend = 0;
        int32_t sentRepeatCount = 0;
    };
    struct TSentRecord {
        std::string cacheKey;
        int64_t time = 0;
        int32_t repeatCount = 0;
    };

    void UpdateThread();
    // Takes the lock, giving up when the interface stops meanwhile.
    bool LockUnlessStopping() TRY_ACQUIRE(true, m_lock);
    void SendStatusMessage(TStatusJob& job) REQUIRES(m_lock);
    void ClearAllOfOrigin(const std::string& origin, int32_t process, int32_t instance) REQUIRES(m_lock);
    void SweepUnattended() REQUIRES(m_lock);
    void Logon() REQUIRES(m_lock);
    void SendCache() REQUIRES(m_lock);
    void Queue(std::unique_ptr<TStatusJob> job);
    std::unique_ptr<TStatusJob> JobFromElement(const CFcrPacket::TStatus& status, int64_t time);
    // A type-2 (or type-10) packet of an entry; encoded into `buffer`.
    bool EncodeEntry(const TCacheEntry& entry, uint32_t type, bool version4, uint8_t* buffer, uint32_t& length)
        REQUIRES(m_lock);
    std::string LogLine(const char* verb, int32_t process, int32_t instance, const CStatusMessage& message)
        REQUIRES(m_lock);
    int64_t NowSeconds();
    static std::string CacheKey(const std::string& origin, int32_t process, int32_t instance,
                                const std::string& relatedName, int32_t relatedProcess, int32_t relatedInstance,
                                const CStatusMessage& message);

    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_stopping{false};
    // Written by Init before the thread starts, read-only until Stop.
    CSettings m_settings;
    std::string m_computerName;
    int64_t m_wallBaseSeconds = 0;
    uint64_t m_clockBaseMs = 0;

    Tav::CBlockingQueue<std::unique_ptr<TStatusJob>> m_queue;
    std::unique_ptr<ITimerWakeup> m_wakeup;
    platform::Thread m_thread;

    std::map<std::string, TCacheEntry> m_cache GUARDED_BY(m_lock);
    // The packets sent and not yet acknowledged, by send id.
    CMemDbs<CMemDbsDWORD, TSentRecord> m_sent GUARDED_BY(m_lock){CMemDbs<CMemDbsDWORD, TSentRecord>::kReplace};
    uint32_t m_sendId GUARDED_BY(m_lock) = 0;
};

// The framework's status-message connection.
class CFcrMessageConnection final : public CStatusMessageInterface {
public:
    static constexpr int32_t kDefaultProcessNumber = 174;

    static CFcrMessageConnection& GetInstance();

    explicit CFcrMessageConnection(const CStatusEnvironment& environment = CStatusEnvironment());

    // Where the agent listens (127.0.0.1, port 10300 unless changed before
    // Start).
    void SetAgentAddress(const std::string& host, uint16_t port);
    // Start-up: when status reports are on, Init with the application's
    // process number (174 when none is registered), the framework's
    // instance number and the framework lock. True unless Init failed.
    bool Start(const std::string& applicationName);
    // Shut-down: when status reports are on, Stop.
    void Shutdown();

private:
    std::string m_agentHost = "127.0.0.1";
    uint16_t m_agentPort = 10300;
};

}  // namespace Tav::Ng::Fcr
