#include "zup/Sntp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/bytes/Bytes.h"
#include "platform/time/Clock.h"
#include "zup/Interfaces.h"

namespace Zup::Sntp {

const char* const kServers[kServerCount] = {
    "de.pool.ntp.org", "nl.pool.ntp.org", "be.pool.ntp.org", "fr.pool.ntp.org", "uk.pool.ntp.org",
    "es.pool.ntp.org", "it.pool.ntp.org", "at.pool.ntp.org", "ch.pool.ntp.org", "se.pool.ntp.org",
    "dk.pool.ntp.org", "no.pool.ntp.org", "pl.pool.ntp.org", "us.pool.ntp.org",
};

namespace {

constexpr uint64_t kUnixToNtp = 2208988800ull;  // seconds from 1900 to 1970
constexpr uint8_t kModeClient = 3;
constexpr uint8_t kModeServer = 4;
constexpr uint8_t kVersion = 4;

double NtpDifferenceMs(uint64_t a, uint64_t b) {
    // Signed difference of two NTP times (2^-32 s units).
    const int64_t units = static_cast<int64_t>(a - b);
    return static_cast<double>(units) / 4294967296.0 * 1000.0;
}

}  // namespace

std::string ChooseServer() {
    thread_local std::minstd_rand generator(platform::GetTickCount());
    return kServers[generator() % kServerCount];
}

void GetServer(IZupStorage* storage, std::string& host, uint16_t& port) {
    host = ChooseServer();
    port = kPort;
    if (storage == nullptr) return;
    std::string stored;
    if (storage->Load("SntpServer", stored) && !stored.empty()) host = stored;
    std::string portText;
    if (storage->Load("SntpPort", portText) && !portText.empty() && portText.size() <= 5 &&
        portText.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned long value = std::stoul(portText);
        if (value >= 1 && value <= 65535) port = static_cast<uint16_t>(value);
    }
}

uint64_t NtpNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t seconds = static_cast<uint64_t>(now.tv_sec) + kUnixToNtp;
    const uint64_t fraction = (static_cast<uint64_t>(now.tv_nsec) << 32) / 1000000000ull;
    return (seconds << 32) | fraction;
}

void BuildRequest(uint8_t (&packet)[48], uint64_t transmitted) {
    std::memset(packet, 0, sizeof packet);
    packet[0] = static_cast<uint8_t>((kVersion << 3) | kModeClient);  // LI 0
    platform::bytes::StoreBe<uint64_t>(packet + 40, transmitted);
}

bool ReadAnswer(const uint8_t* answer, size_t length, uint64_t transmitted, uint64_t received, TResult& result,
                std::string& error) {
    if (length < 48) {
        error = "SNTP answer too short";
        return false;
    }
    const uint8_t leap = answer[0] >> 6;
    const uint8_t version = (answer[0] >> 3) & 7;
    const uint8_t mode = answer[0] & 7;
    const uint8_t stratum = answer[1];
    const uint64_t originate = platform::bytes::LoadBe<uint64_t>(answer + 24);
    const uint64_t receive = platform::bytes::LoadBe<uint64_t>(answer + 32);
    const uint64_t transmit = platform::bytes::LoadBe<uint64_t>(answer + 40);
    if (mode != kModeServer || version < 1 || version > 4) {
        error = "SNTP answer is not from a server";
        return false;
    }
    if (originate != transmitted) {
        error = "SNTP answer is not for this request";
        return false;
    }
    if (stratum == 0) {
        error = "SNTP server sent a kiss-o'-death (" + std::string(reinterpret_cast<const char*>(answer + 12), 4) + ")";
        return false;
    }
    if (leap == 3 || stratum > 15 || transmit == 0) {
        error = "SNTP server is not synchronised";
        return false;
    }
    result.m_stratum = stratum;
    // RFC 4330: t1 sent, t2 server received, t3 server sent, t4 received.
    result.m_offsetMs = (NtpDifferenceMs(receive, transmitted) + NtpDifferenceMs(transmit, received)) / 2;
    result.m_delayMs = NtpDifferenceMs(received, transmitted) - NtpDifferenceMs(transmit, receive);
    return true;
}

bool Query(const std::string& host, uint16_t port, uint32_t timeoutMs, TResult& result, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        error = "SNTP server " + host + " could not be resolved";
        return false;
    }
    sockaddr_in server{};
    std::memcpy(&server, found->ai_addr, sizeof server);
    freeaddrinfo(found);
    server.sin_port = htons(port);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &server.sin_addr, text, sizeof text);
    result.m_server = text;

    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("SNTP socket: ") + std::strerror(errno);
        return false;
    }
    // Connected: only the server's datagrams come in.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
        error = std::string("SNTP connect: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    uint8_t request[48];
    const uint64_t transmitted = NtpNow();
    BuildRequest(request, transmitted);
    if (send(fd, request, sizeof request, 0) != static_cast<ssize_t>(sizeof request)) {
        error = std::string("SNTP send: ") + std::strerror(errno);
        close(fd);
        return false;
    }
    const uint64_t deadline = platform::MonotonicMilliseconds() + timeoutMs;
    for (;;) {
        const uint64_t now = platform::MonotonicMilliseconds();
        if (now >= deadline) {
            error = "No SNTP answer from " + result.m_server;
            break;
        }
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        uint8_t answer[512];
        const ssize_t got = recv(fd, answer, sizeof answer, 0);
        const uint64_t received = NtpNow();
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            error = std::string("SNTP receive: ") + std::strerror(errno);
            break;
        }
        std::string why;
        if (ReadAnswer(answer, static_cast<size_t>(got), transmitted, received, result, why)) {
            close(fd);
            return true;
        }
        error = why;  // a stray or wrong answer: keep waiting for the right one
    }
    close(fd);
    return false;
}

}  // namespace Zup::Sntp
