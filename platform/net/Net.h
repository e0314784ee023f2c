#pragma once
// Sockets in the manner of completion ports, over Asio's proactor.
//
// A CompletionPort is an Asio io_context run by a pool of worker threads,
// started as the completions need them.
// TCP sockets and acceptors bound to a port start operations (connect,
// accept, read, write) that complete one by one: each operation names a
// plain completion function and a context, which a worker calls with the
// operation's result once it is done. Closing a socket makes its pending
// operations complete with an error, as closing a socket does on a
// completion port.
//
// Every call on one socket is serialised by the socket itself, so a socket
// may be closed from any thread while another starts an operation on it.
// Writes on one socket go out whole and in the order they were started.
//
// UDP sockets here are blocking, with a receive that another thread can
// interrupt. Addresses and ports in sockaddr_in are in network order; the
// ports of the other calls are in host order, addresses as uint32_t in
// network order. Errors are errno values.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::net {

// Called by a worker when an operation has finished: `error` is 0 or an
// errno value (ECANCELED when the socket was closed under it); `bytes` is the
// count transferred. A read that finds the peer's end of stream completes
// with error 0 and 0 bytes.
using Completion = void (*)(void* context, int error, size_t bytes);

// One buffer of a gathered write.
struct WriteBuffer {
    const void* data;
    size_t length;
};

class CompletionPort {
public:
    // How the workers share the completions.
    enum class Sharing {
        // An idle worker is woken whenever completions wait: the workers run
        // them side by side, and a socket's completions pass from one worker
        // to another.
        kAnyWorker,
        // A worker keeps the completions of the operations it starts or posts
        // and runs them after its current one; an idle worker is woken only
        // for completions posted or ended by threads that are not workers
        // (and a new worker starts, as with kAnyWorker, when every worker is
        // inside a completion). Socket events may then wait until the worker
        // that would poll for them ends its completion. For completions that
        // all take one lock: a second worker woken for them would only wait
        // for it.
        kStayWithWorker,
    };

    explicit CompletionPort(Sharing sharing = Sharing::kAnyWorker);
    ~CompletionPort();  // stops the workers
    CompletionPort(const CompletionPort&) = delete;
    CompletionPort& operator=(const CompletionPort&) = delete;

    // Starts one worker; further ones start, up to `threads` in all (at least
    // 1), whenever every worker is inside a completion. False, with the errno
    // value in `error`, when the first worker could not be started; the port
    // is then stopped.
    // A port that is started again after Stop begins with a new context and
    // drops the completions that were never delivered: sockets of the port
    // are to be destroyed before it starts again.
    bool Start(unsigned threads, int* error = nullptr);
    // Ends and joins the workers; completions that have not been delivered
    // are not delivered. Not to be called from a worker.
    void Stop();
    bool IsRunning() const;
    unsigned GetThreadCount() const;

    // Queues a completion that a worker delivers like any other.
    void Post(Completion completion, void* context, int error, size_t bytes);

    struct Impl;
    Impl& GetImpl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// What a socket table needs of every kind of socket.
class Closable {
public:
    virtual ~Closable() = default;
    virtual void Close() = 0;
};

class TcpSocket final : public Closable {
public:
    explicit TcpSocket(CompletionPort& port);
    ~TcpSocket() override;  // closes the socket
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Creates an IPv4 stream socket; false with the errno value.
    bool Open(int* error);
    bool IsOpen() const;
    // The descriptor; -1 when not open.
    int GetNativeHandle() const;
    // True once a connect or an accept has completed on the socket.
    bool IsConnected() const;

    bool SetNoDelay(bool on, int* error = nullptr);
    bool SetReuseAddress(bool on, int* error = nullptr);
    bool SetSendBufferSize(int bytes, int* error = nullptr);
    // Binds to an address (network order, 0 = any) and port (host order).
    bool Bind(uint32_t address, uint16_t port, int* error);
    bool GetLocalAddress(sockaddr_in& out, int* error) const;
    bool GetRemoteAddress(sockaddr_in& out, int* error) const;

    // Connects to an address (network order) and port (host order).
    void AsyncConnect(uint32_t address, uint16_t port, Completion completion, void* context);
    // Reads what has arrived, at most `length` bytes, into `buffer`.
    void AsyncRead(void* buffer, size_t length, Completion completion, void* context);
    // The same read when the socket is open; false, and no completion
    // follows, when it is not.
    bool AsyncReadIfOpen(void* buffer, size_t length, Completion completion, void* context);
    // Writes all `length` bytes of `data`, which stays valid until the
    // completion. Writes go out one after the other in the order started;
    // writes queued behind one in flight go out together in one gathered
    // write, each still completing on its own.
    void AsyncWrite(const void* data, size_t length, Completion completion, void* context);
    // One write of `count` buffers in order, with one completion: the list
    // and the bytes it points at stay valid until then.
    void AsyncWrite(const WriteBuffer* buffers, size_t count, Completion completion, void* context);
    // Sends the end of stream to the peer (the graceful half of a close).
    bool ShutdownSend(int* error);
    // Closes the socket; pending operations complete with ECANCELED.
    void Close() override;

    struct Impl;

private:
    friend class TcpAcceptor;
    std::unique_ptr<Impl> m_impl;
};

class TcpAcceptor final : public Closable {
public:
    explicit TcpAcceptor(CompletionPort& port);
    ~TcpAcceptor() override;
    TcpAcceptor(const TcpAcceptor&) = delete;
    TcpAcceptor& operator=(const TcpAcceptor&) = delete;

    bool Open(int* error);
    bool IsOpen() const;
    int GetNativeHandle() const;
    bool SetNoDelay(bool on, int* error = nullptr);
    bool SetReuseAddress(bool on, int* error = nullptr);
    bool Bind(uint32_t address, uint16_t port, int* error);
    bool Listen(int backlog, int* error);
    // The bound port in host order; 0 when it cannot be read.
    uint16_t GetLocalPort(int* error = nullptr) const;
    // Accepts the next connection into `peer`, a socket of the same port
    // that is not open. `peer` must stay alive until the completion.
    void AsyncAccept(TcpSocket& peer, Completion completion, void* context);
    void Close() override;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// A blocking datagram (or raw IP) socket whose receive can be interrupted.
class UdpSocket {
public:
    UdpSocket();
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Protocol 17: a datagram socket; 256: a raw IPv4 socket that sends the
    // caller's own IP headers; any other: a raw socket of that protocol.
    bool Open(int protocol, int* error);
    bool IsOpen() const;
    // Don't fragment and a time to live of 255, as the listener wants them.
    void SetListenerOptions();
    // Sets the buffer and reads back the size the system gives the socket's
    // data (Linux reports twice the size asked for, to hold its own
    // bookkeeping; the value read back here is that report halved).
    bool SetReceiveBufferSize(int bytes, int& actual, int* error);
    bool SetSendBufferSize(int bytes, int& actual, int* error);
    bool Bind(uint32_t address, uint16_t port, int* error);
    bool GetLocalAddress(sockaddr_in& out, int* error) const;

    // Waits for one datagram. Returns the length (0 for an empty datagram),
    // or -1 with `error` set; EINTR when Interrupt ended the wait. A datagram
    // longer than `length` is cut and reported with EMSGSIZE.
    long ReceiveFrom(void* buffer, size_t length, sockaddr_in& from, int* error);
    // One datagram to an address (network order) and port (host order).
    bool SendTo(const void* data, size_t length, uint32_t address, uint16_t port, int* error);
    // Ends a ReceiveFrom that waits now or starts later, until Close.
    void Interrupt();
    void Close();

private:
    // Guards the descriptors against a Close on the receiving thread while
    // another thread sends or interrupts.
    mutable std::mutex m_mutex;
    int m_fd = -1;
    int m_wakeFd = -1;
};

// ------------------------------------------------------------------ addresses

// Reads "a.b.c.d": exactly four decimal numbers from 0 to 255 and nothing
// else. The address comes out in network order.
bool ParseDottedAddress(const std::string& text, uint32_t& address);
// "%d.%d.%d.%d" of an address in network order.
std::string FormatDottedAddress(uint32_t address);
// True when the text is the canonical dotted form of an address.
bool IsCanonicalDottedAddress(const std::string& text);

// The first IPv4 address of a host name or dotted address, through the
// system's resolver. Text made of digits and dots only is an address and is
// never sent to the resolver: when it is not a valid one the look-up fails.
// On failure `error` receives getaddrinfo's code (EAI_NONAME for such text).
bool ResolveIPv4(const std::string& host, uint32_t& address, int* error);

// One IPv4 address of this computer, in the manner of the IP Helper table.
struct AddressRow {
    uint32_t address = 0;    // network order
    uint32_t index = 0;      // interface index
    uint32_t mask = 0;       // network order
    uint32_t broadcast = 0;  // network order
    uint32_t reassemblySize = 65535;
    uint16_t type = 0;
};
// The IPv4 addresses of the computer's interfaces; false when they cannot be
// read.
bool ReadAddressTable(std::vector<AddressRow>& rows);

}  // namespace platform::net
