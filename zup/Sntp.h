#pragma once
// The SNTP client (RFC 4330): one request in unicast mode over UDP, the
// offset of the local clock from the server's and the round trip.
#include <cstdint>
#include <string>

namespace Zup {
class IZupStorage;
}

namespace Zup::Sntp {

constexpr uint16_t kPort = 123;
constexpr size_t kServerCount = 14;
// The NTP server list: one pool zone per country.
extern const char* const kServers[kServerCount];

// One of the list at random: the calling thread's generator, seeded once from
// the tick count, modulo 14.
std::string ChooseServer();

// Where a request goes: the stored "SntpServer" and "SntpPort" when they are
// set and usable, otherwise a server chosen from the list, port 123.
void GetServer(IZupStorage* storage, std::string& host, uint16_t& port);

struct TResult {
    double m_offsetMs = 0;  // server clock minus local clock
    double m_delayMs = 0;   // round trip, less the server's own time
    uint8_t m_stratum = 0;
    std::string m_server;  // the address that answered
};

// One request to `host` (a name or dotted address) and `port`; waits at most
// `timeoutMs` for the answer. False with `error` when there is none or it is
// not a valid answer to this request (wrong mode, origin, a kiss-o'-death, an
// unsynchronised server).
bool Query(const std::string& host, uint16_t port, uint32_t timeoutMs, TResult& result, std::string& error);

// The parts of an answer, for tests of the decoder: false with `error` when
// `answer` does not answer the request sent with `transmitted` (NTP time).
bool ReadAnswer(const uint8_t* answer, size_t length, uint64_t transmitted, uint64_t received, TResult& result,
                std::string& error);
// The request packet for NTP time `transmitted`.
void BuildRequest(uint8_t (&packet)[48], uint64_t transmitted);
// The wall clock as NTP time (seconds since 1900 in the high 32 bits).
uint64_t NtpNow();

}  // namespace Zup::Sntp
