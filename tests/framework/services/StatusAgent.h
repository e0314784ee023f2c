#pragma once
// A small monitoring agent for the status tests: listens on a free loopback
// port, reads the length-prefixed frames of every connection on a thread of
// its own and keeps every packet; it can send packets to the connection that
// spoke last and drop it.
// A connection counts once its first whole frame arrives: a stray client
// that happens on the port (another program probing it, say) neither takes a
// number nor holds up the connections that follow it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace statustest {

struct AgentPacket {
    int connection = 0;  // 1 for the first connection that sent a frame
    std::string bytes;
};

class StatusAgent {
public:
    StatusAgent() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ::listen(m_listen, 8);
        socklen_t size = sizeof local;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&local), &size);
        m_port = ntohs(local.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~StatusAgent() {
        m_stop = true;
        m_thread.join();
        for (std::thread& reader : m_readers) reader.join();
        ::close(m_listen);
    }
    StatusAgent(const StatusAgent&) = delete;
    StatusAgent& operator=(const StatusAgent&) = delete;

    uint16_t Port() const { return m_port; }

    // Waits (bounded in real time, only against a hang) for `count` packets.
    bool WaitForPackets(size_t count, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_packets.size() >= count; });
    }
    bool WaitForConnections(int count, int timeoutMs = 20000) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_connections >= count; });
    }
    std::vector<AgentPacket> Packets() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_packets;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_packets.size();
    }
    // Sends one packet in its frame on the current connection.
    bool Send(const std::string& packet) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd < 0) return false;
        std::string frame;
        const uint32_t n = static_cast<uint32_t>(packet.size());
        for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>(n >> shift & 0xFF);
        frame += packet;
        return ::send(m_fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    // Closes the current connection (the interface connects again later).
    void DropConnection() {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
    }

private:
    void Run() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) m_readers.emplace_back([this, fd] { Read(fd); });
        }
    }
    void Read(int fd) {
        int connection = 0;
        std::string pending;
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<size_t>(n));
            while (pending.size() >= 4) {
                const uint32_t length = static_cast<uint32_t>(static_cast<uint8_t>(pending[0])) << 24 |
                                        static_cast<uint32_t>(static_cast<uint8_t>(pending[1])) << 16 |
                                        static_cast<uint32_t>(static_cast<uint8_t>(pending[2])) << 8 |
                                        static_cast<uint8_t>(pending[3]);
                if (pending.size() < 4 + length) break;
                std::lock_guard<std::mutex> guard(m_lock);
                if (connection == 0) connection = ++m_connections;
                m_fd = fd;
                m_packets.push_back({connection, pending.substr(4, length)});
                pending.erase(0, 4 + length);
                m_changed.notify_all();
            }
        }
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_fd == fd) m_fd = -1;
        ::close(fd);
    }

    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::vector<std::thread> m_readers;  // the accepting thread's own
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<AgentPacket> m_packets;
    int m_connections = 0;
    int m_fd = -1;
};

}  // namespace statustest
