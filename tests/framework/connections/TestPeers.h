/*
 * Lets a test watch a CTavAsyncSocket engine from both sides of a connection. Engine callbacks are
 * copied into a log under one mutex, and the test thread waits for the copies and takes them out,
 * while raw sockets play the remote end and exchange bytes without the engine's framing. A hook
 * runs before its event is logged, so whatever the hook did is finished when a test takes that
 * event. Waits for events, incoming bytes and new connections have a time limit and end in false
 * or a short or empty result.
 */
#pragma once
// Helpers of the connection tests: an event log for engine callbacks and
// plain blocking sockets that play the peer on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/connections/TavAsyncSocket.h"

namespace testpeers {

struct Event {
    uint32_t event = 0;
    CTavAsyncSocket::HCONNECTION connection = nullptr;
    uint16_t port = 0;
    // A copy of the bytes, so the event can be read after the callback has returned.
    std::string data;
    uint32_t length = 0;
    uintptr_t extra = 0;
    uint32_t error = 0;
    int32_t code = 0;
    // Tells a null pointer from an empty block, since both leave data empty.
    bool dataNull = false;
};

// Records every event; a hook may act on each inside the callback.
class EventLog {
public:
    using Hook = std::function<void(CTavAsyncSocket* engine, const Event& event)>;

    static void Callback(void* context, CTavAsyncSocket* engine, uint32_t event, uint16_t port,
                         CTavAsyncSocket::TConnection* connection, void*, uint32_t, void*, uint32_t, const void* data,
                         uint32_t length, uintptr_t extra, uint32_t error, int32_t code) {
        auto* log = static_cast<EventLog*>(context);
        Event e;
        e.event = event;
        e.connection = connection;
        e.port = port;
        e.dataNull = data == nullptr;
        if (data != nullptr) {
            // Reason texts come with their NUL counted; messages without.
            size_t size = length;
            // A reason "abc" reported with length 4 is kept as 3 characters, while the length
            // field stays 4. A message that ends in a zero byte is kept whole.
            if (event != CTavAsyncSocket::eData && size > 0 && static_cast<const char*>(data)[size - 1] == '\0') --size;
            e.data.assign(static_cast<const char*>(data), size);
        }
        e.length = length;
        e.extra = extra;
        e.error = error;
        e.code = code;
        // The hook is copied under the lock and called without it. It may therefore use the log
        // itself, for example SetHook or Count, which would deadlock on the mutex otherwise.
        Hook hook;
        {
            std::lock_guard<std::mutex> guard(log->m_lock);
            hook = log->m_hook;
        }
        // The current event is not in the log yet, so a hook cannot take it from there.
        if (hook) hook(engine, e);
        std::lock_guard<std::mutex> guard(log->m_lock);
        log->m_events.push_back(e);
        log->m_changed.notify_all();
    }

    void SetHook(Hook hook) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_hook = std::move(hook);
    }

    // Waits for the first event (not yet taken) that matches, and takes it.
    bool Take(const std::function<bool(const Event&)>& match, Event& out, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> guard(m_lock);
        // The condition is tested once before waiting, so events that came earlier are found too.
        // It removes the event in the very call that returns true, after which wait_for does not
        // call it again. As match runs under the lock, it must not call the log's methods.
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (auto it = m_events.begin(); it != m_events.end(); ++it)
                if (match(*it)) {
                    out = *it;
                    // The other events keep their order and remain for later calls, so a test may
                    // take events in another order than they came.
                    m_events.erase(it);
                    return true;
                }
            return false;
        });
    }
    bool Take(uint32_t event, Event& out, int timeoutMs = 10000) {
        return Take([event](const Event& e) { return e.event == event; }, out, timeoutMs);
    }
    bool Take(uint32_t event, CTavAsyncSocket::HCONNECTION connection, Event& out, int timeoutMs = 10000) {
        return Take([=](const Event& e) { return e.event == event && e.connection == connection; }, out, timeoutMs);
    }
    // Waits until `count` events match, without taking them.
    bool WaitCount(const std::function<bool(const Event&)>& match, size_t count, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            // Counted afresh at each wake-up; events that Take has removed no longer count.
            size_t n = 0;
            for (const auto& e : m_events) n += match(e) ? 1 : 0;
            return n >= count;
        });
    }
    size_t Count(const std::function<bool(const Event&)>& match) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const auto& e : m_events) n += match(e) ? 1 : 0;
        return n;
    }
    std::vector<Event> All() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
    Hook m_hook;
};

// A blocking TCP socket on loopback.
class RawSocket {
public:
    RawSocket() = default;
    explicit RawSocket(int fd) : m_fd(fd) {}
    // The source gives up its descriptor, so that only one object closes it.
    RawSocket(RawSocket&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    RawSocket& operator=(RawSocket&& other) noexcept {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
        return *this;
    }
    ~RawSocket() { Close(); }

    bool Connect(uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // TCP_NODELAY sends small pieces at once instead of holding them back until earlier data
        // is acknowledged.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
    }
    bool Send(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            // send may take only part of the bytes, so the loop goes on from there. MSG_NOSIGNAL
            // turns a write to a closed connection into an error instead of a SIGPIPE that would
            // end the test process.
            const ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads exactly `count` bytes; shorter when the stream ends or the time
    // runs out.
    std::string Receive(size_t count, int timeoutMs = 10000) {
        std::string out;
        // One deadline for the whole read: bytes that trickle in do not extend it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < count) {
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                    .count());
            if (left <= 0) break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) break;
            char buffer[65536];
            // Asks for no more than is still missing, so later bytes stay in the socket for the
            // next call. For a count of 70000 with a full first read of 65536, the second asks for
            // 4464.
            const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof(buffer), count - out.size()), 0);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    // True when the peer's end of stream arrives in time.
    bool WaitForEnd(int timeoutMs = 10000) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        char c;
        // Expected data must have been read before: a pending byte is consumed here and gives
        // false. A reset connection counts as an end too.
        return ::recv(m_fd, &c, 1, 0) <= 0;
    }
    // Closes only the sending direction; the peer sees the end of the stream while this side can
    // still read.
    void ShutdownSend() { ::shutdown(m_fd, SHUT_WR); }
    void SetReceiveBuffer(int bytes) { ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)); }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// A blocking listener on a free loopback port.
class RawListener {
public:
    // The port is left at 0, so the system picks a free one, which getsockname then reads back.
    // Peers can connect as soon as the constructor is done, before Accept is called.
    RawListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local));
        ::listen(m_fd, 64);
        socklen_t size = sizeof(local);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size);
        m_port = ntohs(local.sin_port);
    }
    ~RawListener() { ::close(m_fd); }
    uint16_t Port() const { return m_port; }
    RawSocket Accept(int timeoutMs = 10000) {
        pollfd p{m_fd, POLLIN, 0};
        // On a time-out the caller gets a socket whose Fd() is -1.
        if (::poll(&p, 1, timeoutMs) <= 0) return RawSocket();
        const int fd = ::accept(m_fd, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        return RawSocket(fd);
    }
    // Set on the listener so that accepted sockets start out with this buffer size.
    void SetReceiveBuffer(int bytes) { ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)); }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Takes int so that values above 127 can be written in the list without a narrowing error; zero
// bytes are kept as well.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Four bytes, the most significant first: a length of 258 gives 0, 0, 1, 2.
inline std::string Header(uint32_t length) {
    return Bytes({static_cast<int>(length >> 24 & 0xFF), static_cast<int>(length >> 16 & 0xFF),
                  static_cast<int>(length >> 8 & 0xFF), static_cast<int>(length & 0xFF)});
}

}  // namespace testpeers
