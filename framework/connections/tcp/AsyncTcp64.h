#pragma once
// CAsyncTcp64: the framework's TCP engine, on the completion port of
// platform/net.
//
// One engine owns a completion port with its workers, a table of connections
// keyed by 32-bit ids (never 0) and the records of the operations in flight.
// Users listen and connect, send messages, and learn every outcome through
// the callback interfaces below. Messages are framed by the connection's
// type (AsyncTcp64Frames.h). On type 1 the engine also pings its peer and
// closes a connection from which nothing came for two watchdog intervals,
// exchanges a link identification with the peer, and, per connection,
// limits the messages in flight (flow control, FlowControl.h).
//
// Locking: the engine runs every completion, every timer tick and every
// operation under the lock given to Init, and makes every callback with it
// held. In the framework that lock is the framework lock; the engine's
// timers run on the framework's timer service, whose thread holds the
// framework lock, so an engine on those timers must be given the framework
// lock. Callbacks may call any operation of the engine.
//
// Workers: as every completion takes that one lock, a worker runs the
// completions that its own operations bring at once (a write or read that
// completes as it starts, a close signal) and the socket events it polls for
// itself, after its current completion; an idle worker is woken only for
// completions that other threads bring, and a further one starts when every
// worker is inside a completion.
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

#include "framework/connections/tcp/ConnectionError.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng {
class ITimerClock;
namespace TimersV2 {
class Timers;
}
}  // namespace Tav::Ng

namespace Tav::Ng::Connections {

// What an interface has been given to: 0 nothing yet, 1 Listen, 2 an
// accepted connection (AttachClient), 3 Connect.
class CAsyncTcp64InterfaceBase {
public:
    uint32_t m_role = 0;

protected:
    ~CAsyncTcp64InterfaceBase() = default;
};

// The context is the value given to Listen, Connect or AttachClient. A reason
// text is the engine's (null when none; its length counts the closing NUL);
// data and errors are valid only during the call.
class IAsyncTcp64Client : public CAsyncTcp64InterfaceBase {
public:
    virtual void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                          const CConnectionError* error) = 0;
    virtual void OnSendBufferNotification(void* context, uint32_t id, uint32_t bytes, uint32_t reference) = 0;
    virtual void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) = 0;

protected:
    ~IAsyncTcp64Client() = default;
};

class IAsyncTcp64ClientOutbound : public IAsyncTcp64Client {
public:
    virtual void OnConnected(void* context, uint32_t id) = 0;
    virtual void OnConnectError(void* context, uint32_t id, const char* text, uint32_t textLength,
                                const CConnectionError* error) = 0;

protected:
    ~IAsyncTcp64ClientOutbound() = default;
};

class IAsyncTcp64Server : public CAsyncTcp64InterfaceBase {
public:
    // A connection was accepted; without an AttachClient during this call it
    // is closed again.
    virtual void OnAccepted(void* context, uint32_t listenId, uint32_t id) = 0;

protected:
    ~IAsyncTcp64Server() = default;
};

class CAsyncTcp64 {
public:
    enum EConnectionType : uint32_t {
        ctUnknown = 0,         // listeners only: each accepted connection's first header decides
        ctTavAsyncSocket = 1,  // framed with control codes
        ctSyncSocket = 2,      // length-prefixed
        ctRawSocket = 3,       // unframed: each read is one message
    };

    static constexpr uint32_t kDefaultWatchdogMs = 10000;
    static constexpr uint32_t kMaxWorkers = 16;
    static constexpr uint32_t kReadSize = 4096;
    // A connection whose reads fill their buffer reads up to this much at once.
    static constexpr uint32_t kMaxReadSize = 65536;
    static constexpr uint32_t kAcceptRestartMs = 5000;
    // How long a shut-down waits for the connections to go.
    static constexpr uint32_t kDefaultShutdownTimeoutMs = 10000;

    // "Unknown", "TavAsyncSocket", "SyncSocket", "RawSocket".
    static const char* GetConnectionTypeName(uint32_t type);

    CAsyncTcp64();
    // Shuts the engine down and waits until that has ended.
    virtual ~CAsyncTcp64();
    CAsyncTcp64(const CAsyncTcp64&) = delete;
    CAsyncTcp64& operator=(const CAsyncTcp64&) = delete;

    // The timer service and clock of the watchdog, the accept-pool restart
    // and the write-progress monitor (the framework's by default); set
    // before Init.
    void SetTimers(TimersV2::Timers* timers, ITimerClock* clock);
    void SetShutdownTimeout(uint32_t milliseconds);

    // -------------------------------------------------------- the engine

    // `lock` must be recursive and outlive the engine. A watchdog interval of
    // 0 switches the watchdog off. The worker count is the most workers that
    // run, started as the work needs them (0: one per processor; at most 16
    // in any case).
    bool Init(platform::RecursiveMutex* lock, uint32_t watchdogMs, uint32_t workerCount, bool sendNotifications,
              bool writeMonitor, CConnectionError* error = nullptr);
    bool IsInitialized() const;
    // Starts the shut-down and returns at once: every connection is closed
    // without further callbacks, and once they are gone (or the shut-down's
    // time-out has passed) the workers end and the engine may be initialised
    // again. False when not initialised or already shutting down.
    bool Shutdown();
    // Waits until a shut-down that was started has ended. Not to be called
    // with the engine lock held or from a callback. False when connections
    // were still there at the time-out.
    bool WaitForShutdown();
    uint32_t GetWorkerCount() const;
    uint32_t GetConnectionCount();

    // ---------------------------------------------------------- listeners

    // Listens on `port` (0: any; the bound port comes back in `boundPort`)
    // and the bind address (network order; null: any). The accept pool keeps
    // between `minAccepts` and `maxAccepts` accepts posted (15 and 10 unless
    // 5 <= min < max <= 1000).
    bool Listen(IAsyncTcp64Server* server, void* context, uint16_t port, uint32_t& id, uint32_t type, bool flowControl,
                const uint32_t* bindAddress, uint16_t* boundPort, CConnectionError* error, uint32_t maxAccepts = 0,
                uint32_t minAccepts = 0);
    bool StopListen(uint32_t id, CConnectionError* error);

    // -------------------------------------------------------- connections

    // Starts a connection to a dotted address or a host name (resolved by the
    // framework's DNS client); true when the attempt has started: then
    // OnConnected or OnConnectError follows.
    bool Connect(IAsyncTcp64ClientOutbound* client, void* context, const std::string& host, uint16_t port, uint32_t& id,
                 uint32_t type, bool flowControl, const uint32_t* bindAddress, CConnectionError* error);
    bool SetConnectionType(uint32_t id, uint32_t type, CConnectionError* error);
    // Copies the data before it returns.
    bool Send(uint32_t id, const void* data, uint32_t length, const uint32_t* sendReference, CConnectionError* error);
    bool AttachClient(uint32_t id, IAsyncTcp64Client* client, void* context, CConnectionError* error);
    // Graceful: OnClosed follows.
    bool CloseConnection(uint32_t id, CConnectionError* error);
    // No callback follows; the socket is closed at once.
    bool CloseConnectionImmediate(uint32_t id, CConnectionError* error);
    // The longest frame payload the connection takes from now on (at most,
    // and by default, Frames::kMaxPayload); a longer one closes it. Set on a
    // listener, it is where the connections it accepts start: a server holds
    // a peer that has not proved itself yet to frames of its handshake's size.
    bool SetMaxPayload(uint32_t id, uint32_t bytes, CConnectionError* error = nullptr);
    void DisableWatchdogReports(uint32_t id, bool disable);
    bool GetMessageCounters(uint32_t id, uint64_t& received, uint64_t& sent, CConnectionError* error);

    uint32_t GetConnectionType(uint32_t id);
    bool GetRemoteAddress(uint32_t id, std::string& address, CConnectionError* error);
    // "?" for an absent id.
    std::string GetRemoteAddressText(uint32_t id, CConnectionError* error = nullptr);
    // False for 10/8, 172.16/12 and 192.168/16; true otherwise and for an
    // absent id.
    bool IsPublicAddress(uint32_t id);
    bool GetLocalAddress(uint32_t id, sockaddr_in& address, CConnectionError* error);
    uint16_t GetRemotePort(uint32_t id);
    bool GetPort(uint32_t id, uint16_t& port, CConnectionError* error);
    uint16_t GetPort(uint32_t id, CConnectionError* error);
    // The peer's identification; false while the connection has none.
    bool GetIdentification(uint32_t id, std::string& hostName, int32_t* processType, std::string& application,
                           std::string& instanceText, int32_t& instanceNumber, uint32_t& flags, std::string& version);

    // Queued flow-control messages that were never written: their write
    // failed, or their connection ended first. Each is also logged.
    uint64_t GetUnwrittenQueuedMessages();

protected:
    // Every callback goes through one of these; each does nothing for a null
    // interface.
    virtual void DispatchAccepted(IAsyncTcp64Server* server, void* context, uint32_t listenId, uint32_t id,
                                  uint16_t port);
    virtual void DispatchConnected(IAsyncTcp64ClientOutbound* client, void* context, uint32_t id, uint16_t port);
    virtual void DispatchConnectError(IAsyncTcp64ClientOutbound* client, void* context, uint32_t id, uint16_t port,
                                      const char* text, uint32_t textLength, const CConnectionError* error);
    // Stops the connection's watchdog first.
    virtual void DispatchClosed(IAsyncTcp64Client* client, void* context, uint32_t id, uint16_t port, const char* text,
                                uint32_t textLength, const CConnectionError* error);
    virtual void DispatchSendBufferNotification(IAsyncTcp64Client* client, void* context, uint32_t id, uint16_t port,
                                                uint32_t bytes, uint32_t reference);
    virtual void DispatchMessage(IAsyncTcp64Client* client, void* context, uint32_t id, uint16_t port,
                                 const uint8_t* data, uint32_t length);

public:
    class CPrivate;

private:
    std::unique_ptr<CPrivate> m_private;
};

}  // namespace Tav::Ng::Connections
