#pragma once
// Peers and helpers of the name-resolution tests: a dnsmasq server on a free
// loopback port, dig against it, silent and scripted servers, a small HTTP
// server for the name-resolution page, fake timers, and waiting for
// callbacks.
//
// Every test binary that includes this runs with settings that keep all
// traffic on loopback: the system's DNS servers, the public resolver and the
// web page point at a closed loopback port, and the plain socket resolver
// answers nothing, unless a test sets them to one of its peers.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/connections/SystemReferences.h"
#include "framework/connections/dns/DnsSettings.h"
#include "framework/connections/dns/DnsTimers.h"
#include "tests/support/Peers.h"

namespace dns_test {

// A loopback port with nothing on it (for UDP and TCP).
inline constexpr const char* kClosedServer = "127.0.0.1:1";
// The hosts file of the tests: localhost and engine-peer.test at 127.0.0.1,
// hosted.test at 10.7.7.7 (as Hosted.Test) and 10.7.7.8.
inline constexpr const char* kHostsFile = TALMO_SOURCE_DIR "/tests/framework/connections/data/hosts";

// The settings every test starts from.
Tav::Ng::Dns::CDnsSettings SafeSettings();

// Puts settings in place for a test and restores the safe ones afterwards.
class ScopedSettings {
public:
    explicit ScopedSettings(const Tav::Ng::Dns::CDnsSettings& settings);
    ~ScopedSettings();
};

// A port on 127.0.0.1 free for both UDP and TCP at the time of the call.
uint16_t FreePort();

// Timers that fire only when the test moves their clock on, on the test's
// thread with the framework lock held.
class FakeTimers final : public Tav::Ng::Dns::_Private::ITimerService {
public:
    FakeTimers();
    ~FakeTimers() override;

    void SetTimer(Tav::Ng::Dns::_Private::ITimerClient* client, void* timerId, uint32_t milliseconds,
                  bool repeat) override;
    void KillTimer(void* timerId) override;

    // Moves the clock on by `milliseconds`, firing every timer that falls
    // due on the way, in due order.
    void Advance(uint32_t milliseconds);
    size_t GetCount();
    uint64_t Now();

private:
    struct Entry {
        Tav::Ng::Dns::_Private::ITimerClient* client;
        uint64_t due;
        uint32_t interval;
        bool repeat;
    };
    std::mutex m_lock;
    std::map<void*, Entry> m_timers;
    uint64_t m_now = 0;
    Tav::Ng::Dns::_Private::ITimerService* m_previous;
};

// A flag with a wait, for results that arrive on other threads.
class Signal {
public:
    void Set();
    // True when set within `timeoutMs` (a guard against hanging, not a
    // time-out under test).
    bool Wait(uint32_t timeoutMs = 10000);
    bool IsSet();
    void Reset();

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_set = false;
};

// dnsmasq on 127.0.0.1 and a free port (tests/support).
using Dnsmasq = testsupport::Dnsmasq;

// `dig +short` against 127.0.0.1:port, one line per answer.
std::vector<std::string> Dig(uint16_t port, const std::string& name, const std::string& type, bool tcp = false);

// The answers of `dig +short` in the forms the DNS client gives them: no
// trailing dots, no MX preference, TXT strings unquoted (each string one
// answer), sorted.
std::vector<std::string> DigAnswers(uint16_t port, const std::string& name, const std::string& type, bool tcp = false);

// A UDP socket on 127.0.0.1 that never answers; it keeps what arrives.
class SilentUdpServer {
public:
    // On 127.0.0.1 and a free port, or on the address and port given.
    explicit SilentUdpServer(const char* address = "127.0.0.1", uint16_t port = 0);
    ~SilentUdpServer();
    uint16_t GetPort() const { return m_port; }
    std::string GetServer() const { return "127.0.0.1:" + std::to_string(m_port); }
    int GetSocket() const { return m_socket; }

    struct Datagram {
        std::vector<uint8_t> data;
        uint16_t fromPort;
    };
    // Waits up to `timeoutMs` for the next datagram.
    bool Receive(Datagram& datagram, uint32_t timeoutMs = 5000);
    // Sends `data` to 127.0.0.1:port from this socket.
    void SendTo(uint16_t port, const std::vector<uint8_t>& data);

private:
    int m_socket = -1;
    uint16_t m_port = 0;
};

// A TCP server on 127.0.0.1 that runs `session` on each accepted connection
// (on its own thread) until it is destroyed. Without a session it listens
// but never accepts, so connections complete and stay silent.
class TcpServer {
public:
    using Session = std::function<void(int socket)>;
    explicit TcpServer(Session session = nullptr);
    ~TcpServer();
    uint16_t GetPort() const { return m_port; }
    std::string GetServer() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_sessions;
};

// Reads one length-prefixed DNS message from a TCP socket; empty on failure.
std::vector<uint8_t> ReadTcpMessage(int socket);
// Writes all of `data`.
bool WriteAll(int socket, const uint8_t* data, size_t length);

// An HTTP/1.0 server on 127.0.0.1 that answers every request with one status
// and body, and keeps the request targets it was asked for.
class HttpServer {
public:
    HttpServer(int status, std::string body);
    ~HttpServer();
    std::string GetPage() const;  // "http://127.0.0.1:port/dnsserver.aspx"
    uint16_t GetPort() const { return m_server.GetPort(); }
    std::vector<std::string> GetTargets();
    void SetReply(int status, std::string body);

private:
    void Serve(int socket);
    std::mutex m_lock;
    int m_status;
    std::string m_body;
    std::vector<std::string> m_targets;
    TcpServer m_server;
};

// Runs a shell command and gives its standard output.
std::string RunCommand(const std::string& command);

}  // namespace dns_test
