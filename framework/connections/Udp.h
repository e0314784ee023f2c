#pragma once
// The UDP socket listener: one datagram (or raw IP) socket bound to a local
// address and port, and a receive thread on the framework thread pool. It
// reports to its user when it is open, for every datagram and for every
// error, and sends datagrams on request. A listener that fails keeps trying
// to open again until it is asked to exit.
//
// Users reach listeners by their system-reference id through Open here and
// the framework's entry points Udp::SendTo and Udp::Close
// (framework/connections/Entries.h). Every callback runs on the
// listener's thread with the framework lock held.
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "framework/connections/Entries.h"
#include "framework/memdbs/MemDbs.h"
#include "platform/net/Net.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::Connections::Udp {

struct TUdpError {
    int32_t m_code = 0;
    std::string m_text;
};

class IUdp {
public:
    // Bound: the bound address as dotted text, the port in host order.
    virtual void OnUdpOpened(uint32_t id, uintptr_t context, const char* address, uint16_t port) = 0;
    // The socket failed or could not be opened; the listener tries again.
    virtual void OnUdpError(uint32_t id, uintptr_t context, const TUdpError& error) = 0;
    // One datagram, valid during the call only.
    virtual void OnUdpData(uint32_t id, uintptr_t context, const sockaddr_in& from, const void* data,
                           uint32_t length) = 0;

protected:
    ~IUdp() = default;
};

struct TUdpOptions {
    // 17: UDP; 256: raw IP with the caller's own IP header; other: a raw
    // socket of that protocol.
    uint32_t m_protocol = 17;
    IUdp* m_callback = nullptr;
    uintptr_t m_context = 0;
    uint32_t m_localAddress = 0;  // network order; 0 = any
    uint16_t m_port = 0;          // 0 = the next port of the counter
    uint32_t m_bufferSize = 0;    // above 8192: applied to both buffers
};

class CUdpListener final : public IListener {
public:
    enum EState : uint32_t { eOpening = 0, eOperational = 1, eStopping = 2 };

    static constexpr uint32_t kReceiveBuffer = 65536;
    static constexpr uint32_t kSmallestBufferSize = 8192;
    static constexpr int kPortTries = 101;
    static constexpr uint32_t kStatusNumber = 1193;

    // Registers the listener, takes its system-reference id, makes the first
    // attempt to open on this thread and starts the listener's thread.
    CUdpListener(const TUdpOptions& options, uint32_t* id);

    // Asks the listener to stop; its thread then ends and deletes it.
    void Exit();
    // One datagram to `address` (host order) and `port`; false with the
    // reason in `error` when the listener is not up or the send fails.
    bool SendTo(uint32_t address, uint16_t port, const void* data, uint32_t length, CError& error) override;
    // Udp::Close, after it dropped the reference: the listener exits.
    void Shutdown() override { Exit(); }

    uint32_t GetId() const { return m_dwId; }
    uint32_t GetState();
    // The next port of the process-wide counter: 10000 to 65535, round.
    static uint16_t NextPort();
    // For tests: where the counter stands, and how long a failed listener
    // waits before it tries again (5000 ms unless set).
    static void SetPortCounter(uint16_t value);
    static void SetRetryWaitMs(uint32_t milliseconds);

private:
    // Drops the listener's reference when it still names this listener, so a
    // listener that ended leaves no id behind.
    ~CUdpListener() override;

    bool CreateSocket(TUdpError& error);
    void Open();
    void ReportError(const TUdpError& error);
    void PostStatus(const TUdpError& error);
    static void ThreadJob(void* listener);
    void Run();
    void StateOperational(char* buffer);

    TUdpOptions m_options;
    uint32_t m_state = eOpening;
    platform::net::UdpSocket m_socket;
    platform::Event m_exitEvent{platform::Event::Reset::Auto};
    bool m_bExit = false;
    sockaddr_in m_bound{};
    uint32_t m_dwId = 0;
    bool m_bInReceive = false;
    bool m_bThreadStarted = false;
};

// The process's listeners.
class CUdp {
public:
    static CUdp& GetInstance();
    bool Init();
    // Asks every listener to exit.
    void Exit();
    void Add(CUdpListener* listener);
    void Remove(CUdpListener* listener);
    int32_t GetCount();
    // Waits until no listener is left; false when `timeoutMs` passed first.
    bool WaitUntilEmpty(uint32_t timeoutMs);

private:
    CUdp() = default;
    static void ExitJob(void* udp);

    platform::Event m_emptyEvent{platform::Event::Reset::Manual, true};
    CMemDbs<CMemDbsPtr, CUdpListener*> m_listeners{CMemDbs<CMemDbsPtr, CUdpListener*>::kUnique};
    bool m_bExiting = false;
};

// Creates a listener, registers it as a system reference and writes its id.
// SendTo and Close are the framework's (Entries.h).
CUdpListener* Open(uint32_t protocol, uintptr_t context, IUdp* callback, uint32_t* id, uint16_t port,
                   uint32_t localAddress, uint32_t bufferSize);

}  // namespace Tav::Ng::Connections::Udp
