#pragma once
// A peer that proves nothing, for the tests of servers that must not let it
// hold their memory: plain blocking loopback sockets that connect and stay
// silent, or announce a huge frame and push its bytes, and a reading of a
// process's memory from /proc.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace core_test {

// A connection to a loopback port, from `source` (another loopback address
// stands for another host); -1 when it could not be made.
inline int ConnectLoopback(uint16_t port, const char* source = "127.0.0.1") {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ::close(fd);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end closed the connection within `boundMs` (a bound
// against a hang only): whatever it sent before is read and dropped.
inline bool WaitClosedByPeer(int fd, int boundMs = 30000) {
    for (;;) {
        pollfd one{fd, POLLIN, 0};
        if (::poll(&one, 1, boundMs) <= 0) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
}

// Sends `header`, then up to `payload` bytes in pieces of a megabyte, until
// the other end refuses them; the bytes of payload it took.
inline size_t PushFrame(int fd, const std::vector<uint8_t>& header, size_t payload) {
    const timeval bound{30, 0};  // against a hang only
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (::send(fd, header.data(), header.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(header.size())) return 0;
    const std::vector<uint8_t> piece(1 << 20, 'A');
    size_t sent = 0;
    while (sent < payload) {
        const size_t take = std::min(piece.size(), payload - sent);
        const ssize_t n = ::send(fd, piece.data(), take, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    return sent;
}

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when absent.
inline long ProcessMemoryKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

}  // namespace core_test
