/*
 * Keeps the DNS tests on settings that name no outside server and gives them time, peers and
 * queries they control. A global test environment installs SafeSettings and runs the thread pool
 * around the whole run; ScopedSettings swaps in other settings and falls back to the same
 * defaults. FakeTimers replaces the timer service while it lives and fires timers only inside
 * Advance, on the calling thread and under the framework lock. HttpServer is a session handler on
 * top of TcpServer, which gives each connection a thread. What these helpers share between threads
 * is guarded by a mutex in each object.
 */
#include "dns_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"

extern char** environ;

namespace dns_test {

using Tav::Ng::Dns::CDnsSettings;

// ---------------------------------------------------------------- settings

namespace {

// Fails without touching the address, so a name that no test server knows ends as an error and is
// not looked up elsewhere.
bool RefusePlainResolution(const std::string&, uint16_t, sockaddr_in&) { return false; }

// Set up once before the first test and torn down after the last one, not once per test.
class SafeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // A broken pipe from a peer that went away must not end the run.
        signal(SIGPIPE, SIG_IGN);
        // Takes effect before any fixture runs, so even a test that sets nothing starts from these
        // settings.
        Tav::Ng::Dns::SetDnsSettings(SafeSettings());
        Tav::Ng::CThreadPool::GetInstance().Start();
    }
    // The pool's workers end before the pool goes at exit.
    void TearDown() override { Tav::Ng::CThreadPool::GetInstance().Shutdown(); }
};

// Registered while the program's static objects are built, before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new SafeEnvironment);

}  // namespace

// The base that tests copy and then change only where they run a server of their own. What they
// leave alone points at kClosedServer or the local host, or refuses.
CDnsSettings SafeSettings() {
    CDnsSettings settings;
    settings.productDomain = "svc.test";
    settings.systemServers = {kClosedServer};
    settings.publicResolver = kClosedServer;
    settings.webPage = "http://127.0.0.1:1/dnsserver.aspx";
    settings.plainResolver = &RefusePlainResolution;
    settings.hostsFile = kHostsFile;
    return settings;
}

ScopedSettings::ScopedSettings(const CDnsSettings& settings) { Tav::Ng::Dns::SetDnsSettings(settings); }
// Goes back to SafeSettings and not to what was set before, so an inner scope also ends the effect
// of an outer one.
ScopedSettings::~ScopedSettings() { Tav::Ng::Dns::SetDnsSettings(SafeSettings()); }

uint16_t FreePort() { return testsupport::FreeUdpAndTcpPort(); }

// ------------------------------------------------------------- fake timers

FakeTimers::FakeTimers() { m_previous = Tav::Ng::Dns::_Private::SetTimerService(this); }

// Puts back the service that was there at construction, so objects that overlap have to end in
// reverse order.
FakeTimers::~FakeTimers() { Tav::Ng::Dns::_Private::SetTimerService(m_previous); }

// Only records the timer; it fires in a later Advance. The id is the key, so setting the same id
// again replaces the earlier timer and counts from the present fake time.
void FakeTimers::SetTimer(Tav::Ng::Dns::_Private::ITimerClient* client, void* timerId, uint32_t milliseconds,
                          bool repeat) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_timers[timerId] = Entry{client, m_now + milliseconds, milliseconds, repeat};
}

void FakeTimers::KillTimer(void* timerId) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_timers.erase(timerId);
}

// Fires what falls due, in order of time, then moves the clock to the end. From 0, with a
// repeating timer of 10 and a single one of 15, Advance(30) fires at 10, 15, 20 and 30.
void FakeTimers::Advance(uint32_t milliseconds) {
    uint64_t target;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        target = m_now + milliseconds;
    }
    for (;;) {
        // Taken before m_lock, the same order as when a client sets a timer from OnTimer. It is
        // released after each callback, so other threads can get in between two timers.
        Tav::Ng::Synchronization::CFrameworkLock frameworkLock;
        Tav::Ng::Dns::_Private::ITimerClient* client = nullptr;
        void* timerId = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto next = m_timers.end();
            // Looks for the earliest timer due by the target; of two due at the same time, the
            // first in the map's order wins.
            for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
                if (it->second.due <= target && (next == m_timers.end() || it->second.due < next->second.due))
                    next = it;
            if (next == m_timers.end()) {
                m_now = target;
                return;
            }
            // The clock stands at the timer's own due time during its callback. A timer set there
            // counts from that moment and can still fire in the same Advance.
            m_now = next->second.due;
            client = next->second.client;
            timerId = next->first;
            // Done before the callback, so that a KillTimer or SetTimer made in OnTimer has the
            // last word and is not undone afterwards.
            if (next->second.repeat)
                next->second.due += next->second.interval;
            else
                m_timers.erase(next);
        }
        // Called without m_lock, because the client may call SetTimer or KillTimer, which lock it,
        // and std::mutex cannot be locked twice by one thread.
        client->OnTimer(timerId);
    }
}

size_t FakeTimers::GetCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_timers.size();
}

uint64_t FakeTimers::Now() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_now;
}

// ------------------------------------------------------------------ signal

void Signal::Set() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Stays set until Reset, so a Wait that begins after Set returns at once.
    m_set = true;
    m_cv.notify_all();
}

// Tells whether the signal was set within the time-out. It does not clear the signal, so several
// waiters can all see one Set.
bool Signal::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_cv.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_set; });
}

bool Signal::IsSet() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_set;
}

void Signal::Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_set = false;
}

// Returns what the command wrote to its standard output. The exit status is dropped, and a pipe
// that cannot be opened gives empty text, the same as a command that prints nothing.
std::string RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
    return output;
}

// Asks the local server once, with five seconds to answer. The name stands in single quotes for
// the shell and so must not contain one itself.
std::vector<std::string> Dig(uint16_t port, const std::string& name, const std::string& type, bool tcp) {
    const std::string command = "dig @127.0.0.1 -p " + std::to_string(port) + (tcp ? " +tcp" : "") +
                                " +short +tries=1 +time=5 '" + name + "' " + type + " 2>/dev/null";
    std::vector<std::string> lines;
    std::istringstream in(RunCommand(command));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Brings dig's lines into a plain, sorted form, so tests can compare them without regard to the
// order of the records.
std::vector<std::string> DigAnswers(uint16_t port, const std::string& name, const std::string& type, bool tcp) {
    std::vector<std::string> answers;
    for (std::string line : Dig(port, name, type, tcp)) {
        if (type == "TXT") {
            // "a b" "c\"d": each quoted string is one answer; dig escapes
            // quotes and backslashes with a backslash and other octets as \DDD.
            std::string current;
            bool inside = false;
            for (size_t i = 0; i < line.size(); ++i) {
                const char c = line[i];
                if (!inside) {
                    if (c == '"') inside = true;
                    continue;
                }
                if (c == '"') {
                    answers.push_back(current);
                    current.clear();
                    inside = false;
                } else if (c == '\\' && i + 3 < line.size() && isdigit(static_cast<unsigned char>(line[i + 1]))) {
                    // Three decimal digits stand for one octet: \065 becomes "A". The index then
                    // moves to the last digit, and the loop's own step goes past it.
                    current += static_cast<char>(std::stoi(line.substr(i + 1, 3)));
                    i += 3;
                } else if (c == '\\' && i + 1 < line.size()) {
                    // The character after the backslash is taken as it is, so an escaped quote
                    // does not end the string.
                    current += line[++i];
                } else {
                    current += c;
                }
            }
            continue;
        }
        // Drops the preference: "10 mail.svc.test." becomes "mail.svc.test." and loses its final
        // dot below. Without a space, find gives npos, which plus one is 0, so the whole line
        // stays.
        if (type == "MX") line = line.substr(line.find(' ') + 1);
        while (!line.empty() && line.back() == '.') line.pop_back();
        answers.push_back(line);
    }
    std::sort(answers.begin(), answers.end());
    return answers;
}

// ------------------------------------------------------------- UDP server

SilentUdpServer::SilentUdpServer(const char* bindAddress, uint16_t port) {
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, bindAddress, &address.sin_addr);
    address.sin_port = htons(port);
    socklen_t size = sizeof address;
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Reads back the port in use, which matters when port 0 was asked for and the system chose
    // one.
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
}

SilentUdpServer::~SilentUdpServer() { close(m_socket); }

// Gives false on a time-out or an error and then leaves the datagram as it was.
bool SilentUdpServer::Receive(Datagram& datagram, uint32_t timeoutMs) {
    pollfd entry{m_socket, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(timeoutMs)) != 1) return false;
    // Larger than any UDP payload over IPv4, so a datagram is never cut short.
    uint8_t buffer[65536];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t got = recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (got < 0) return false;
    datagram.data.assign(buffer, buffer + got);
    datagram.fromPort = ntohs(from.sin_port);
    return true;
}

// Always sends to the loopback address, whatever address the socket is bound to, so the port from
// Receive is enough to answer a local peer.
void SilentUdpServer::SendTo(uint16_t port, const std::vector<uint8_t>& data) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(m_socket, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// ------------------------------------------------------------- TCP server

TcpServer::TcpServer(Session session) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // The socket listens before the constructor returns, so a client can connect at once, even if
    // the accepting thread has not run yet.
    listen(m_listener, 16);
    // Without a session nothing accepts: a client can connect through the backlog but never gets a
    // reply.
    if (!session) return;
    m_thread = std::thread([this, session] {
        for (;;) {
            pollfd entry{m_listener, POLLIN, 0};
            // Wakes every 50 ms to look at m_stop, so the destructor need not interrupt a blocking
            // accept.
            const int ready = poll(&entry, 1, 50);
            if (m_stop) return;
            if (ready != 1) continue;
            const int client = accept(m_listener, nullptr, nullptr);
            if (client < 0) continue;
            // Each connection gets its own thread, so a slow one does not hold up the next. The
            // socket is closed here after the session, which therefore must not close it.
            m_sessions.emplace_back([client, session] {
                session(client);
                close(client);
            });
        }
    });
}

// The accepting thread has to end first, because it adds to m_sessions. The sessions are joined
// after that, so one that does not return holds up the destructor.
TcpServer::~TcpServer() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (std::thread& session : m_sessions) session.join();
    close(m_listener);
}

// Repeats because send may take only part of the data. MSG_NOSIGNAL turns a closed peer into an
// error return in place of a SIGPIPE.
bool WriteAll(int socket, const uint8_t* data, size_t length) {
    while (length > 0) {
        const ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

namespace {

// The five seconds apply to each wait and not to the whole read. A peer that closes early makes
// recv return 0, which counts as failure; a length of 0 succeeds at once.
bool ReadExactly(int socket, uint8_t* data, size_t length) {
    while (length > 0) {
        pollfd entry{socket, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1) return false;
        const ssize_t got = recv(socket, data, length, 0);
        if (got <= 0) return false;
        data += got;
        length -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// A DNS message over TCP follows a two-byte length, high byte first: 0x01 0x2C means 300 bytes. An
// empty result stands for a failed read as well as for a length of 0.
std::vector<uint8_t> ReadTcpMessage(int socket) {
    uint8_t prefix[2];
    if (!ReadExactly(socket, prefix, 2)) return {};
    std::vector<uint8_t> message(static_cast<size_t>(prefix[0]) << 8 | prefix[1]);
    if (!ReadExactly(socket, message.data(), message.size())) return {};
    return message;
}

// ------------------------------------------------------------ HTTP server

HttpServer::HttpServer(int status, std::string body)
    : m_status(status), m_body(std::move(body)), m_server([this](int socket) { Serve(socket); }) {}

HttpServer::~HttpServer() = default;

std::string HttpServer::GetPage() const { return "http://127.0.0.1:" + std::to_string(GetPort()) + "/dnsserver.aspx"; }

std::vector<std::string> HttpServer::GetTargets() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_targets;
}

// Applies to replies built from now on; Serve reads the status and the body under the same lock,
// so it never mixes an old one with a new one.
void HttpServer::SetReply(int status, std::string body) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_status = status;
    m_body = std::move(body);
}

// Reads one byte at a time up to the blank line that ends the headers. A client that closes or
// stays silent for five seconds gets no reply and leaves no target.
void HttpServer::Serve(int socket) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd entry{socket, POLLIN, 0};
        if (poll(&entry, 1, 5000) != 1 || recv(socket, &c, 1, 0) != 1) return;
        head += c;
    }
    const size_t space = head.find(' ');
    // The target stands between the first two spaces: "GET /a?b HTTP/1.0" gives "/a?b".
    const std::string target = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
    std::string reply;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Recorded before the reply is sent, so a client that has its reply can rely on finding
        // the target in GetTargets.
        m_targets.push_back(target);
        reply = "HTTP/1.0 " + std::to_string(m_status) +
                " Status\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(m_body.size()) +
                "\r\nConnection: close\r\n\r\n" + m_body;
    }
    WriteAll(socket, reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    // Ends the sending side, so the client sees the end of the reply; TcpServer closes the socket
    // once this returns.
    shutdown(socket, SHUT_WR);
}

}  // namespace dns_test
