#include "tools/testservice/TestService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/bytes/Bytes.h"
#include "platform/text/Case.h"
#include "protocol/crypto/KeyBlobs.h"
#include "protocol/crypto/SignalingEncryption.h"
#include "protocol/messages/EnvelopeRoute.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "tools/testservice/ContactRecords.h"
#include "tools/testservice/UserServerAnswers.h"
#include "tools/testservice/VerificationAnswers.h"
#include "tools/testservice/WebGateway.h"
#include "zup/Zl1.h"

namespace testservice {

namespace {

constexpr uint8_t kFlagEncrypted = 0x01;
// The service knows no account's birthday: its records say "not set".
constexpr CVoipSignalingTypes::TDateValue kBirthdayNotKnown{1900, 1, 1};

// A record's numbers for the log: "type:number" each, comma-separated.
std::string NumbersNote(const CVoipSignalingTypes::IEUserInfoV2& info) {
    std::string note;
    for (size_t i = 0; i < info.Numbers.size(); ++i)
        if (!info.Numbers[i].empty())
            note += (note.empty() ? "" : ",") + std::to_string(info.NumberTypes[i]) + ":" + info.Numbers[i];
    return note;
}
constexpr uint8_t kFlagEnvelope = 0x02;
// A client's NAT keep-alive on the connection port, and its answer: the
// client counts the server as silent when a keep-alive goes unanswered.
constexpr uint8_t kKeepAlive = 0xF2;
constexpr uint8_t kKeepAliveAnswer = 0xF3;
constexpr size_t kMaxFrame = 16384;  // a file transfer's piece (8192 bytes) with its message fits
// A peer with more than this waiting to be sent to it does not read: its
// connection ends rather than holding up everyone else.
constexpr size_t kMaxOutbox = 256 * 1024;
// A TLS or Zup connection that has not shaken hands (Zup: said HELLO) by
// then ends.
constexpr auto kHandshakeTime = std::chrono::seconds(5);
// Datagram clients heard from no more for this long are forgotten (those
// not logged on sooner).
constexpr auto kIdleDatagramClient = std::chrono::minutes(5);
constexpr auto kIdleDatagramStranger = std::chrono::seconds(30);
// With no descriptor left for a connection, accepting pauses this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(200);
constexpr const char* kServiceKeyContainer = "talmo-testservice";
constexpr uint64_t kTlsKey = uint64_t{1} << 63;
constexpr uint64_t kZupKey = uint64_t{1} << 62;  // | socket << 16 | channel

// Result codes of the answers.
constexpr int32_t kResultOk = 1;
constexpr int32_t kResultGroupNotEmpty = 38;  // a group still holding contacts or groups is kept
constexpr int32_t kResultRefused = 2;
constexpr int32_t kResultNumberUnknown = 30;
constexpr int32_t kResultUserUnknown = 3;

// The delivery report of a sent SMS: delivered.
// The peer-to-peer echo user: reflects the media of a session with it.
constexpr const char* kEchoUser = "echo123";

bool IsEchoUser(const std::string& name) { return platform::text::EqualsNoCase(name, kEchoUser); }

constexpr const char* kSmsDeliveredReport =
    "<smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>";
constexpr const char* kSmsFailedReport = "<smsdc-notify><notification><Status>2</Status></notification></smsdc-notify>";
constexpr int32_t kResultSmsScheduled = 46;

using Msg = CVoipSignalingMessageV2;

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            static const char digits[] = "0123456789abcdef";
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

int BindSocket(int type, const in_addr& address, uint16_t port, std::string& error) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "socket: " + std::string(std::strerror(errno));
        return -1;
    }
    if (type == SOCK_STREAM) {
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = address;
    local.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error = "bind: " + std::string(std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

// STUN where a client looks for it: the standard port on the server's
// host, shared with other services of this user that run beside this one
// (the answer depends on the request alone, so any of them may give it). A
// port chosen free when the standard one is taken by another program.
int BindStunSocket(const in_addr& address, bool own, std::string& error) {
    constexpr uint16_t kStandardPort = 3478;
    if (own) return BindSocket(SOCK_DGRAM, address, 0, error);
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        const int on = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr = address;
        local.sin_port = htons(kStandardPort);
        if (setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) == 0 &&
            bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
            return fd;
        close(fd);
    }
    return BindSocket(SOCK_DGRAM, address, 0, error);
}

uint16_t BoundPort(int fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

uint64_t EndpointKey(uint32_t address, uint16_t port) { return (static_cast<uint64_t>(address) << 16) | port; }

std::string NewGuid() {
    uint8_t bytes[16] = {};
    protocol_crypto::RandomBytes(bytes, sizeof bytes);
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Finishes the handshake of a non-blocking server connection, then appends
// what it can read to `plain`, up to kReadPerPass bytes (`more`: there may
// be more to read now, so that one busy peer does not hold up the loop).
// False once the connection is closed or broken.
constexpr size_t kReadPerPass = 64 * 1024;
bool PumpTls(SSL* ssl, bool& handshaken, std::vector<uint8_t>& plain, bool& more) {
    more = false;
    if (!handshaken) {
        const int result = SSL_accept(ssl);
        if (result != 1) {
            const int reason = SSL_get_error(ssl, result);
            ERR_clear_error();
            return reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE;
        }
        handshaken = true;
    }
    uint8_t chunk[4096];
    for (;;) {
        if (plain.size() >= kReadPerPass) {
            more = true;
            return true;
        }
        const int got = SSL_read(ssl, chunk, sizeof chunk);
        if (got > 0) {
            plain.insert(plain.end(), chunk, chunk + got);
            continue;
        }
        const int reason = SSL_get_error(ssl, got);
        ERR_clear_error();
        if (reason == SSL_ERROR_WANT_READ) return true;
        return false;  // closed or broken
    }
}

}  // namespace

// A TLS connection of either server: what waits to be sent to it goes out as
// the peer takes it, never waited for.
struct CTestService::TStream {
    int m_fd = -1;
    SSL* m_ssl = nullptr;
    bool m_handshaken = false;
    std::chrono::steady_clock::time_point m_since{};  // when it was accepted
    std::vector<uint8_t> m_outbox;
    bool m_broken = false;    // to be closed once the loop's pass is over
    bool m_readMore = false;  // the last read stopped at its bound
    virtual ~TStream() {
        if (m_ssl != nullptr) SSL_free(m_ssl);
        if (m_fd >= 0) close(m_fd);
    }
    // Writes what the peer takes now; false once the connection is broken.
    bool Flush() {
        while (!m_outbox.empty()) {
            const int written =
                SSL_write(m_ssl, m_outbox.data(), static_cast<int>(std::min<size_t>(m_outbox.size(), 1 << 20)));
            if (written > 0) {
                m_outbox.erase(m_outbox.begin(), m_outbox.begin() + written);
                continue;
            }
            const int reason = SSL_get_error(m_ssl, written);
            ERR_clear_error();
            return reason == SSL_ERROR_WANT_WRITE || reason == SSL_ERROR_WANT_READ;
        }
        return true;
    }
};

struct CTestService::TClient {
    uint64_t m_key = 0;
    uint32_t m_address = 0;     // datagram clients: network order
    uint16_t m_port = 0;        // datagram clients: host order
    int m_tlsFd = -1;           // TLS clients: the connection's socket
    int m_zupFd = -1;           // clients of the Zup proxy: the connection's socket
    uint16_t m_zupChannel = 0;  // and their connection-server session's channel
    uint32_t m_session = 0;
    uint32_t m_sequence = 0;
    std::unique_ptr<CSignalingEncryption> m_cipher;  // set once the key exchange is done
    std::string m_named;                             // the user the last logon named: the headers carry it
    std::string m_user;                              // set once logged on
    std::string m_partner;                           // the user of the last relayed peer message
    bool m_replyInEnvelope = false;                  // while a request that came in an envelope is handled
    int32_t m_echoCallId = -1;                       // the caller's call id of a session with the echo user
    uint8_t m_callRoute = 0;                         // 0x40 | the call id of its last call setup or answer
    std::chrono::steady_clock::time_point m_lastHeard{};
    CVoipSignalingTypes::EUserStatus m_status = CVoipSignalingTypes::usOffline;
};

struct CTestService::TZupConnection final : TStream {
    bool m_welcomed = false;
    Zup::Zl1::CFrameReader m_reader;
    std::map<uint16_t, uint8_t> m_channels;  // open channels and their kinds
    // What the echo party of each RTP channel heard, as linear samples (G.711
    // payload types only), and the channel's payload type.
    std::map<uint16_t, std::vector<int16_t>> m_heard;
    std::map<uint16_t, uint8_t> m_payloadTypes;
};

namespace {

// G.711 A-law (payload type 8) and mu-law (0) to linear samples.
int16_t FromAlaw(uint8_t code) {
    code ^= 0x55;
    int value = (code & 0x0F) << 4;
    const int segment = (code & 0x70) >> 4;
    value += segment == 0 ? 8 : 0x108;
    if (segment > 1) value <<= segment - 1;
    return static_cast<int16_t>((code & 0x80) != 0 ? value : -value);
}

int16_t FromUlaw(uint8_t code) {
    code = static_cast<uint8_t>(~code);
    int value = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return static_cast<int16_t>((code & 0x80) != 0 ? 0x84 - value : value - 0x84);
}

// The frequency of the loud 20 ms frames of 8 kHz samples, from their zero
// crossings; 0 when fewer than 5 frames were loud.
// The tone's frequency from the zero crossings of the loud 20 ms frames.
// A frame only partly loud (the tone's start or end, a gap the sender
// concealed) crosses zero in its quiet part at random, so such frames are
// left out: only those within a tenth of the frames' median count.
int LoudFrequency(const std::vector<int16_t>& samples) {
    constexpr size_t kFrame = 160;
    std::vector<int> perFrame;
    for (size_t at = 0; at + kFrame <= samples.size(); at += kFrame) {
        const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(at);
        if (std::none_of(begin, begin + kFrame, [](int16_t s) { return std::abs(s) > 1000; })) continue;
        int crossings = 0;
        for (size_t i = at + 1; i < at + kFrame; ++i)
            if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
        perFrame.push_back(crossings);
    }
    if (perFrame.size() < 5) return 0;
    std::vector<int> sorted = perFrame;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    const int median = sorted[sorted.size() / 2];
    int crossings = 0;
    size_t frames = 0;
    for (int c : perFrame) {
        if (std::abs(c - median) * 10 > median) continue;
        crossings += c;
        ++frames;
    }
    if (frames == 0) return 0;
    return static_cast<int>(crossings / 2.0 * 8000 / static_cast<double>(frames * kFrame) + 0.5);
}

// A minute of 8 kHz samples at most per channel.
constexpr size_t kMaxHeard = 8000 * 60;

void Hear(std::vector<int16_t>& heard, uint8_t payloadType, const std::vector<uint8_t>& body) {
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    const uint8_t* payload = nullptr;
    size_t length = 0;
    if ((payloadType != 0 && payloadType != 8) || !Zup::Zl1::DecodeRtp(body, sequence, timestamp, payload, length))
        return;
    for (size_t i = 0; i < length && heard.size() < kMaxHeard; ++i)
        heard.push_back(payloadType == 8 ? FromAlaw(payload[i]) : FromUlaw(payload[i]));
}

}  // namespace

struct CTestService::TTlsConnection final : TStream {
    Zup::CKeepAliveRecords m_records{kMaxFrame};  // received, not yet a whole record
};

CTestService::CTestService(TServiceConfig config, TLogSink log) : m_config(std::move(config)), m_log(std::move(log)) {}

CTestService::~CTestService() { Stop(); }

bool CTestService::Start(const TServiceOptions& options, std::string& error) {
    in_addr address{};
    if (inet_pton(AF_INET, options.m_address.c_str(), &address) != 1) {
        error = "not an IPv4 address: " + options.m_address;
        return false;
    }
    const bool tls = !options.m_certificateFile.empty();
    if (tls) {
        m_tlsContext = SSL_CTX_new(TLS_server_method());
        if (m_tlsContext == nullptr || SSL_CTX_set_min_proto_version(m_tlsContext, TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_chain_file(m_tlsContext, options.m_certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_tlsContext, options.m_keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(m_tlsContext) != 1) {
            error = "cannot load the TLS certificate or key";
            return false;
        }
        // What a peer does not take at once waits in the connection's outbox.
        SSL_CTX_set_mode(m_tlsContext, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }
    // The connection server's UDP and TLS ports share one number: look for
    // a free UDP port whose TCP twin is free too.
    for (int attempt = 0; attempt < 50 && m_connectionSocket < 0; ++attempt) {
        const int udp = BindSocket(SOCK_DGRAM, address, 0, error);
        if (udp < 0) return false;
        if (!tls) {
            m_connectionSocket = udp;
            break;
        }
        std::string ignored;
        const int tcp = BindSocket(SOCK_STREAM, address, BoundPort(udp), ignored);
        if (tcp >= 0 && listen(tcp, 16) == 0) {
            m_connectionSocket = udp;
            m_listener = tcp;
            fcntl(m_listener, F_SETFL, O_NONBLOCK);
        } else {
            if (tcp >= 0) close(tcp);
            close(udp);
        }
    }
    if (m_connectionSocket < 0) {
        error = "no free port number for both UDP and TCP";
        return false;
    }
    if (tls) {
        m_zupListener = BindSocket(SOCK_STREAM, address, 0, error);
        if (m_zupListener < 0 || listen(m_zupListener, 16) != 0) {
            error = "the Zup proxy cannot listen";
            return false;
        }
        fcntl(m_zupListener, F_SETFL, O_NONBLOCK);
        m_ports.m_zup = BoundPort(m_zupListener);
        m_gateway = std::make_unique<CWebGateway>();
        if (!options.m_gatewayAlias.empty())
            m_gateway->SetHostAlias(options.m_gatewayAlias, options.m_gatewayAliasTarget);
    }
    m_stunSocket = BindStunSocket(address, options.m_ownStunPort, error);
    m_rtpSocket = m_stunSocket < 0 ? -1 : BindSocket(SOCK_DGRAM, address, 0, error);
    if (m_rtpSocket < 0) return false;
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        error = "pipe: " + std::string(std::strerror(errno));
        return false;
    }
    m_ports.m_connection = BoundPort(m_connectionSocket);
    m_ports.m_tls = tls;
    m_ports.m_stun = BoundPort(m_stunSocket);
    m_ports.m_rtp = BoundPort(m_rtpSocket);
    m_commandInput = options.m_commandInput;
    m_clock = options.m_clock;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CTestService::Stop() {
    if (m_thread.joinable()) {
        const char byte = 0;
        (void)!write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    m_tlsConnections.clear();
    m_zupConnections.clear();
    m_gateway.reset();
    m_clients.clear();
    for (int* fd :
         {&m_connectionSocket, &m_stunSocket, &m_rtpSocket, &m_listener, &m_zupListener, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    if (m_tlsContext != nullptr) SSL_CTX_free(m_tlsContext);
    m_tlsContext = nullptr;
}

std::string CTestService::PortsLine() const {
    std::string line = "{\"event\":\"ports\",\"udp\":" + std::to_string(m_ports.m_connection);
    if (m_ports.m_tls) line += ",\"tls\":" + std::to_string(m_ports.m_connection);
    line += ",\"stun\":" + std::to_string(m_ports.m_stun) + ",\"rtp\":" + std::to_string(m_ports.m_rtp);
    if (m_ports.m_zup != 0) line += ",\"zup\":" + std::to_string(m_ports.m_zup);
    return line + "}";
}

void CTestService::Run() {
    std::vector<uint8_t> buffer(kMaxFrame + 1);
    for (;;) {
        const bool accepting = Now() >= m_acceptPausedUntil;
        std::vector<pollfd> fds = {{m_wake[0], POLLIN, 0},
                                   {m_connectionSocket, POLLIN, 0},
                                   {m_stunSocket, POLLIN, 0},
                                   {m_rtpSocket, POLLIN, 0},
                                   {accepting ? m_listener : -1, POLLIN, 0},
                                   {m_commandInput, POLLIN, 0},
                                   {accepting ? m_zupListener : -1, POLLIN, 0},
                                   {m_gateway ? m_gateway->NotifyFd() : -1, POLLIN, 0}};
        const auto events = [](const TStream& stream) {
            return static_cast<short>(POLLIN | (stream.m_outbox.empty() ? 0 : POLLOUT));
        };
        bool readMore = false;
        const size_t firstTls = fds.size();
        for (const auto& [fd, connection] : m_tlsConnections) {
            fds.push_back({fd, events(*connection), 0});
            readMore |= connection->m_readMore;
        }
        const size_t firstZup = fds.size();
        for (const auto& [fd, connection] : m_zupConnections) {
            fds.push_back({fd, events(*connection), 0});
            readMore |= connection->m_readMore;
        }
        if (poll(fds.data(), fds.size(), readMore ? 0 : NextTimeoutMs()) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        for (size_t i = 1; i <= 3; ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            if (got <= 0 || static_cast<size_t>(got) > kMaxFrame) continue;  // no frame of ours is near this size
            const size_t length = static_cast<size_t>(got);
            if (i == 1)
                OnConnectionDatagram(buffer.data(), length, from.sin_addr.s_addr, ntohs(from.sin_port));
            else if (i == 2)
                OnStunDatagram(buffer.data(), length, from);
            else
                OnRtpDatagram(buffer.data(), length, from);
        }
        if (fds[4].revents != 0) AcceptTls();
        if (fds[5].revents != 0) ReadCommands();
        if (fds[6].revents != 0) AcceptZup();
        if (fds[7].revents != 0) SendGatewayReplies();
        for (size_t i = firstTls; i < firstZup; ++i) {
            const auto found = m_tlsConnections.find(fds[i].fd);
            if (found == m_tlsConnections.end()) continue;
            TTlsConnection& connection = *found->second;
            if ((fds[i].revents & POLLOUT) != 0 && !connection.Flush()) connection.m_broken = true;
            const bool readable = (fds[i].revents & ~POLLOUT) != 0 || connection.m_readMore;
            if (readable && !connection.m_broken && !ServiceTls(connection)) connection.m_broken = true;
        }
        for (size_t i = firstZup; i < fds.size(); ++i) {
            const auto found = m_zupConnections.find(fds[i].fd);
            if (found == m_zupConnections.end()) continue;
            TZupConnection& connection = *found->second;
            if ((fds[i].revents & POLLOUT) != 0 && !connection.Flush()) connection.m_broken = true;
            const bool readable = (fds[i].revents & ~POLLOUT) != 0 || connection.m_readMore;
            if (readable && !connection.m_broken && !ServiceZup(connection)) connection.m_broken = true;
        }
        Sweep();
    }
}

int CTestService::NextTimeoutMs() const {
    // Pending handshakes and datagram clients are looked at again within a
    // second; an accept pause ends at its time.
    const bool waiting = !m_tlsConnections.empty() || !m_zupConnections.empty() || !m_clients.empty();
    const auto now = Now();
    if (now < m_acceptPausedUntil)
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_acceptPausedUntil - now).count() + 1);
    return waiting ? 1000 : -1;
}

void CTestService::Sweep() {
    const auto now = Now();
    std::vector<int> closing;
    for (const auto& [fd, connection] : m_tlsConnections) {
        if (!connection->m_broken && !connection->m_handshaken && now - connection->m_since > kHandshakeTime) {
            Log("drop", 0, 0, {}, "TLS handshake not done in time");
            connection->m_broken = true;
        }
        if (connection->m_broken) closing.push_back(fd);
    }
    for (int fd : closing) CloseTls(fd);
    closing.clear();
    for (const auto& [fd, connection] : m_zupConnections) {
        if (!connection->m_broken && !connection->m_welcomed && now - connection->m_since > kHandshakeTime) {
            Log("drop", 0, 0, {}, "no Zup HELLO in time");
            connection->m_broken = true;
        }
        if (connection->m_broken) closing.push_back(fd);
    }
    for (int fd : closing) CloseZup(fd);
    // Datagram clients that went quiet.
    std::vector<uint64_t> idle;
    for (const auto& [key, client] : m_clients) {
        if (client->m_tlsFd >= 0 || client->m_zupFd >= 0) continue;
        if (now - client->m_lastHeard > (client->m_user.empty() ? kIdleDatagramStranger : kIdleDatagramClient))
            idle.push_back(key);
    }
    for (uint64_t key : idle) {
        const auto client = m_clients.find(key);
        TClient& gone = *client->second;
        Log("closed", 0, gone.m_session, gone.m_user, "quiet datagram client forgotten");
        std::unique_ptr<TClient> keep = std::move(client->second);
        m_clients.erase(client);
        if (!keep->m_user.empty()) {
            keep->m_status = CVoipSignalingTypes::usOffline;
            TellWatchers(*keep);
        }
    }
}

void CTestService::SendTls(TStream& stream, const std::vector<uint8_t>& bytes) {
    if (stream.m_broken) return;
    stream.m_outbox.insert(stream.m_outbox.end(), bytes.begin(), bytes.end());
    if (!stream.Flush()) {
        stream.m_broken = true;
    } else if (stream.m_outbox.size() > kMaxOutbox) {
        Log("drop", 0, 0, {}, "a peer that does not read: connection closed");
        stream.m_broken = true;
    }
}

std::chrono::steady_clock::time_point CTestService::Now() const {
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void CTestService::PauseAccepting() {
    if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM) return;
    Log("drop", 0, 0, {}, "no descriptor for a connection: accepting pauses");
    m_acceptPausedUntil = Now() + kAcceptPause;
}

// ------------------------------------------------------------------ logging

// The first `count` codecs of a list, comma-separated.
std::string CTestService::CodecList(const std::array<int32_t, 5>& codecs, uint32_t count) {
    std::string list;
    for (uint32_t i = 0; i < count && i < codecs.size(); ++i) list += (i == 0 ? "" : ",") + std::to_string(codecs[i]);
    return list;
}

void CTestService::Log(const char* direction, int32_t type, uint32_t session, const std::string& user,
                       const std::string& note) {
    std::string line = "{\"event\":\"message\",\"dir\":\"" + std::string(direction) +
                       "\",\"type\":" + std::to_string(type) + ",\"session\":" + std::to_string(session) +
                       ",\"user\":" + JsonText(user);
    if (!note.empty()) line += ",\"note\":" + JsonText(note);
    line += "}";
    if (m_log) m_log(line);
}

// ------------------------------------------------------------------ STUN and RTP

void CTestService::OnStunDatagram(const uint8_t* data, size_t length, const sockaddr_in& from) {
    // A Binding request (RFC 5389); its attributes are not needed.
    constexpr uint32_t kCookie = 0x2112A442;
    if (length < 20 || data[0] != 0x00 || data[1] != 0x01) return;
    uint32_t cookie = 0;
    std::memcpy(&cookie, data + 4, 4);
    if (ntohl(cookie) != kCookie) return;
    uint8_t answer[32] = {0x01, 0x01, 0x00, 12};
    std::memcpy(answer + 4, data + 4, 16);  // cookie and transaction id
    // XOR-MAPPED-ADDRESS: type 0x0020, length 8, family IPv4.
    const uint8_t attribute[] = {0x00, 0x20, 0x00, 8, 0, 0x01};
    std::memcpy(answer + 20, attribute, sizeof attribute);
    const uint16_t port = static_cast<uint16_t>(ntohs(from.sin_port) ^ (kCookie >> 16));
    answer[26] = static_cast<uint8_t>(port >> 8);
    answer[27] = static_cast<uint8_t>(port);
    const uint32_t address = ntohl(from.sin_addr.s_addr) ^ kCookie;
    for (int i = 0; i < 4; ++i) answer[28 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
    sendto(m_stunSocket, answer, sizeof answer, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
}

void CTestService::OnRtpDatagram(const uint8_t* data, size_t length, const sockaddr_in& from) {
    // The echo: every RTP packet (version 2) goes back unchanged to its
    // source. A frame of a direct route (0x40 | the receiver's slot, then
    // RTP or the route's test message) from a client in a session with the
    // echo user goes back addressed to the caller's slot.
    if (length == 0) return;
    if ((data[0] & 0xC0) == 0x40) {
        const auto client = m_clients.find(EndpointKey(from.sin_addr.s_addr, ntohs(from.sin_port)));
        if (length < 2 || client == m_clients.end() || client->second->m_echoCallId < 0) return;
        std::vector<uint8_t> frame(data, data + length);
        frame[0] = static_cast<uint8_t>(0x40 | (client->second->m_echoCallId & 0x3F));
        sendto(m_rtpSocket, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        return;
    }
    if (length < 12 || (data[0] & 0xC0) != 0x80) return;
    sendto(m_rtpSocket, data, length, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    HearEcho(data, length, from);
}

void CTestService::HearEcho(const uint8_t* data, size_t length, const sockaddr_in& from) {
    constexpr size_t kTwoSeconds = 8000 * 2;
    // The calls of a client share its socket: each has a stream (SSRC) of its own.
    const uint32_t ssrc = platform::bytes::LoadBe<uint32_t>(data + 8);
    std::vector<int16_t>& heard = m_echoHeard[{EndpointKey(from.sin_addr.s_addr, ntohs(from.sin_port)), ssrc}];
    const uint8_t payloadType = data[1] & 0x7F;
    size_t at = 12 + 4 * static_cast<size_t>(data[0] & 0x0F);
    if ((data[0] & 0x10) != 0 && at + 4 <= length)
        at += 4 + 4 * ((static_cast<size_t>(data[at + 2]) << 8) | data[at + 3]);
    if (payloadType != 0 && payloadType != 8) return;
    for (; at < length && heard.size() < kTwoSeconds; ++at)
        heard.push_back(payloadType == 8 ? FromAlaw(data[at]) : FromUlaw(data[at]));
    if (heard.size() < kTwoSeconds) return;
    Log("rtp", 0, 0, {},
        "echo from port " + std::to_string(ntohs(from.sin_port)) + " stream " + std::to_string(ssrc) + " heard tone " +
            std::to_string(LoudFrequency(heard)) + " Hz");
    heard.clear();
}

// ------------------------------------------------------------------ TLS

void CTestService::AcceptTls() {
    for (;;) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return PauseAccepting();
        auto connection = std::make_unique<TTlsConnection>();
        connection->m_fd = fd;
        connection->m_since = Now();
        connection->m_ssl = SSL_new(m_tlsContext);
        if (connection->m_ssl == nullptr || SSL_set_fd(connection->m_ssl, fd) != 1) continue;
        SSL_set_accept_state(connection->m_ssl);
        m_tlsConnections[fd] = std::move(connection);
    }
}

bool CTestService::ServiceTls(TTlsConnection& connection) {
    std::vector<uint8_t> plain;
    if (!PumpTls(connection.m_ssl, connection.m_handshaken, plain, connection.m_readMore)) return false;
    std::vector<std::vector<uint8_t>> frames;
    bool pinged = false;
    const bool whole = connection.m_records.Feed(plain.data(), plain.size(), frames, pinged);
    for (std::vector<uint8_t>& frame : frames)
        OnFrame(kTlsKey | static_cast<uint64_t>(connection.m_fd), frame, 0, 0, connection.m_fd);
    if (pinged) {
        std::vector<uint8_t> pong;
        Zup::CKeepAliveRecords::Append(pong, Zup::CKeepAliveRecords::ctrlPong, nullptr, 0);
        SendTls(connection, pong);
    }
    if (!whole) Log("drop", 0, 0, {}, "oversized TLS record");
    return whole;
}

void CTestService::CloseTls(int fd) {
    const auto client = m_clients.find(kTlsKey | static_cast<uint64_t>(fd));
    if (client != m_clients.end()) {
        TClient& gone = *client->second;
        Log("closed", 0, gone.m_session, gone.m_user);
        if (!gone.m_user.empty()) {
            gone.m_status = CVoipSignalingTypes::usOffline;
            TellWatchers(gone);
        }
        m_clients.erase(client);
    }
    m_tlsConnections.erase(fd);
}

void CTestService::Deliver(TClient& client, const uint8_t* bytes, size_t length) {
    if (client.m_zupFd >= 0) {
        // The session carries envelopes only: a frame in one goes as its
        // envelope, any other is wrapped.
        const auto found = m_zupConnections.find(client.m_zupFd);
        if (found == m_zupConnections.end() || length == 0) return;
        Zup::Zl1::TMessage data;
        if ((bytes[0] & kFlagEnvelope) != 0) {
            data = Zup::Zl1::MakeData(client.m_zupChannel, bytes + 1, length - 1);
        } else {
            CQuennixAndConnectionServerMessage envelope;
            if (!EnvelopeRoute::WrapSignalingMessage(envelope, bytes, static_cast<uint32_t>(length))) return;
            data = Zup::Zl1::MakeData(client.m_zupChannel, envelope.GetEncodeBuffer(), envelope.GetEncodedSize());
        }
        std::vector<uint8_t> record;
        if (Zup::Zl1::AppendRecord(data, record)) SendZup(*found->second, record);
        return;
    }
    if (client.m_tlsFd < 0) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = client.m_address;
        to.sin_port = htons(client.m_port);
        sendto(m_connectionSocket, bytes, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return;
    }
    const auto found = m_tlsConnections.find(client.m_tlsFd);
    if (found == m_tlsConnections.end()) return;
    std::vector<uint8_t> record;
    Zup::CKeepAliveRecords::Append(record, Zup::CKeepAliveRecords::ctrlData, bytes, length);
    SendTls(*found->second, record);
}

// ------------------------------------------------------------------ Zup proxy

void CTestService::AcceptZup() {
    for (;;) {
        const int fd = accept4(m_zupListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return PauseAccepting();
        auto connection = std::make_unique<TZupConnection>();
        connection->m_fd = fd;
        connection->m_since = Now();
        connection->m_ssl = SSL_new(m_tlsContext);
        if (connection->m_ssl == nullptr || SSL_set_fd(connection->m_ssl, fd) != 1) continue;
        SSL_set_accept_state(connection->m_ssl);
        m_zupConnections[fd] = std::move(connection);
    }
}

bool CTestService::ServiceZup(TZupConnection& connection) {
    std::vector<uint8_t> plain;
    if (!PumpTls(connection.m_ssl, connection.m_handshaken, plain, connection.m_readMore)) return false;
    std::vector<Zup::Zl1::TMessage> messages;
    const bool whole = connection.m_reader.Feed(plain.data(), plain.size(), messages);
    for (const Zup::Zl1::TMessage& message : messages)
        if (connection.m_broken || !OnZupMessage(connection, message)) return false;
    if (!whole) Log("drop", 0, 0, {}, "broken ZL1 stream");
    return whole;
}

void CTestService::SendZup(TZupConnection& connection, const std::vector<uint8_t>& record) {
    SendTls(connection, record);
}

bool CTestService::OnZupMessage(TZupConnection& connection, const Zup::Zl1::TMessage& message) {
    using namespace Zup::Zl1;
    std::vector<uint8_t> record;
    auto answer = [&](const TMessage& reply) {
        record.clear();
        if (AppendRecord(reply, record)) SendZup(connection, record);
    };
    const uint64_t key = kZupKey | (static_cast<uint64_t>(connection.m_fd) << 16) | message.m_channel;
    if (!connection.m_welcomed && message.m_type != typeHello) {
        Log("zup", 0, 0, {}, "message before HELLO");
        return false;
    }
    switch (message.m_type) {
        case typeHello:
            if (connection.m_welcomed) return false;
            connection.m_welcomed = true;
            Log("zup", 0, 0, {}, "HELLO from " + message.m_product);
            answer(Make(typeWelcome, kLinkChannel));
            return true;
        case typePing:
            answer(Make(typePong, kLinkChannel, message.m_value));
            return true;
        case typePong:
            return true;
        case typeOpen: {
            if (connection.m_channels.count(message.m_channel) != 0) return false;
            if (message.m_kind == kindTcp && (!m_gateway || message.m_text != CWebGateway::kName)) {
                TMessage fail = Make(typeOpenFail, message.m_channel, 1);
                fail.m_text = "No free sessions available";
                answer(fail);
                return true;
            }
            connection.m_channels[message.m_channel] = message.m_kind;
            if (message.m_kind == kindRtp) {
                connection.m_payloadTypes[message.m_channel] = message.m_payloadType;
                connection.m_heard[message.m_channel].clear();
            }
            Log("zup", 0, 0, {},
                message.m_kind == kindRtp   ? "RTP channel open"
                : message.m_kind == kindTcp ? "web gateway session open"
                                            : "connection-server session open");
            answer(Make(typeOpenOk, message.m_channel));
            return true;
        }
        case typeData: {
            const auto channel = connection.m_channels.find(message.m_channel);
            if (channel == connection.m_channels.end()) return true;  // closed meanwhile
            if (channel->second == kindRtp) {
                Hear(connection.m_heard[message.m_channel], connection.m_payloadTypes[message.m_channel],
                     message.m_body);
                answer(message);  // the echo
                return true;
            }
            if (channel->second == kindTcp) {
                OnGatewayRequest(connection, message.m_channel, message.m_body);
                return true;
            }
            if (message.m_body.empty() || message.m_body.size() + 1 > kMaxFrame) return true;
            std::vector<uint8_t> frame;
            frame.reserve(message.m_body.size() + 1);
            frame.push_back(kFlagEnvelope);
            frame.insert(frame.end(), message.m_body.begin(), message.m_body.end());
            m_zupOriginFd = connection.m_fd;
            m_zupOriginChannel = message.m_channel;
            OnFrame(key, frame, 0, 0, -1);
            m_zupOriginFd = -1;
            m_zupOriginChannel = 0;
            return true;
        }
        case typeClose: {
            if (m_gateway) m_gateway->Cancel(connection.m_fd, message.m_channel);
            connection.m_channels.erase(message.m_channel);
            const auto client = m_clients.find(key);
            if (client != m_clients.end()) {
                Log("closed", 0, client->second->m_session, client->second->m_user, "connection-server session");
                if (!client->second->m_user.empty()) {
                    client->second->m_status = CVoipSignalingTypes::usOffline;
                    TellWatchers(*client->second);
                }
                m_clients.erase(client);
            }
            return true;
        }
        default:
            Log("zup", message.m_type, 0, {}, "not a message of a client");
            return false;
    }
}

void CTestService::CloseZup(int fd) {
    const auto connection = m_zupConnections.find(fd);
    if (connection == m_zupConnections.end()) return;
    for (const auto& [channel, kind] : connection->second->m_channels) {
        const auto client = m_clients.find(kZupKey | (static_cast<uint64_t>(fd) << 16) | channel);
        if (client == m_clients.end()) continue;
        Log("closed", 0, client->second->m_session, client->second->m_user);
        if (!client->second->m_user.empty()) {
            client->second->m_status = CVoipSignalingTypes::usOffline;
            TellWatchers(*client->second);
        }
        m_clients.erase(client);
    }
    if (m_gateway) m_gateway->CancelAll(fd);
    m_zupConnections.erase(connection);
}

void CTestService::OnGatewayRequest(TZupConnection& connection, uint16_t channel, const std::vector<uint8_t>& body) {
    std::string url;
    const uint32_t refused = m_gateway->OnRequest(connection.m_fd, channel, body.data(), body.size(), url);
    Log("zup", 0, 0, {},
        refused == 0 ? "web gateway fetch " + url : "web gateway refused " + std::to_string(refused) + " " + url);
    if (refused == 0) return;
    connection.m_channels.erase(channel);
    std::vector<uint8_t> record;
    if (Zup::Zl1::AppendRecord(Zup::Zl1::Make(Zup::Zl1::typeClose, channel, refused), record))
        SendZup(connection, record);
}

void CTestService::SendGatewayReplies() {
    for (CWebGateway::TOutput& output : m_gateway->Take()) {
        const auto found = m_zupConnections.find(output.m_fd);
        if (found == m_zupConnections.end()) continue;
        TZupConnection& connection = *found->second;
        const uint16_t channel = output.m_message.m_channel;
        if (connection.m_channels.count(channel) == 0) continue;
        if (output.m_message.m_type == Zup::Zl1::typeClose) {
            connection.m_channels.erase(channel);
            Log("zup", 0, 0, {}, "web gateway session closed with " + std::to_string(output.m_message.m_value));
        }
        std::vector<uint8_t> record;
        if (Zup::Zl1::AppendRecord(output.m_message, record)) SendZup(connection, record);
    }
}

// ------------------------------------------------------------------ commands

void CTestService::ReadCommands() {
    char chunk[1024];
    const ssize_t got = read(m_commandInput, chunk, sizeof chunk);
    if (got <= 0) {
        m_commandInput = -1;  // end of input: no more commands
        return;
    }
    m_commandText.append(chunk, static_cast<size_t>(got));
    size_t end;
    while ((end = m_commandText.find('\n')) != std::string::npos) {
        const std::string line = m_commandText.substr(0, end);
        m_commandText.erase(0, end + 1);
        RunCommand(line);
    }
    if (m_commandText.size() > 4096) m_commandText.clear();  // not a command
}

void CTestService::RunCommand(const std::string& line) {
    std::istringstream words(line);
    std::string verb, user, what;
    words >> verb >> user >> what;
    if (verb == "silent") {  // here `user` names what goes unanswered
        if (user == "off") {
            m_silence.SetAll(false);
        } else if (user == "all") {
            m_silence.SetAll(true);
        } else if (!user.empty() && user.find_first_not_of("0123456789") == std::string::npos && user.size() < 6) {
            m_silence.Add(std::stoi(user));
        }
        Log("command", 0, 0, {}, "silent " + user);
        return;
    }
    if (verb == "refuse" && (user == "all" || user == "off")) {
        RefuseConnections(user == "all");
        return;
    }
    if (verb == "close" && user == "rtp") {  // the Zup proxy ends every RTP channel
        int closed = 0;
        for (auto& [fd, connection] : m_zupConnections) {
            for (auto channel = connection->m_channels.begin(); channel != connection->m_channels.end();) {
                if (channel->second != Zup::Zl1::kindRtp) {
                    ++channel;
                    continue;
                }
                std::vector<uint8_t> record;
                if (Zup::Zl1::AppendRecord(Zup::Zl1::Make(Zup::Zl1::typeClose, channel->first), record))
                    SendZup(*connection, record);
                channel = connection->m_channels.erase(channel);
                ++closed;
            }
        }
        Log("command", 0, 0, {}, "close rtp: " + std::to_string(closed) + " closed");
        return;
    }
    if (verb == "heard" && user == "rtp") {  // the tone each RTP channel's echo party heard
        for (const auto& [fd, connection] : m_zupConnections)
            for (const auto& [channel, samples] : connection->m_heard)
                Log("command", 0, 0, {},
                    "heard rtp channel " + std::to_string(channel) + ": " + std::to_string(samples.size()) +
                        " samples, tone " + std::to_string(LoudFrequency(samples)) + " Hz");
        return;
    }
    if (verb != "push") {
        for (const TCommandHook& hook : m_commandHooks) {
            std::string note;
            if (hook(line, note)) {
                Log("command", 0, 0, {}, note);
                return;
            }
        }
    }
    std::string text;
    std::getline(words, text);
    if (!text.empty()) text.erase(0, 1);  // the space after the type
    TClient* client = verb == "push" ? FindLoggedOn(user) : nullptr;
    if (client == nullptr) {
        Log("command", 0, 0, user, "ignored: " + verb + " " + what);
        return;
    }
    if (what == "notify") {
        PushNotification(*client, text);
        return;
    }
    Msg message;
    int32_t type = 0;
    if (what == "113" || what == "138") {  // logged on at another place; switch to the Zup transport
        type = std::stoi(what);
    } else if (what == "115") {  // balance
        type = 115;
        message = BalanceMessage(*client);
    } else if (what == "127") {  // a pop-up text
        type = 127;
        message.GenericTextV1Present = true;
        message.GenericTextV1 = text;
    } else {
        Log("command", 0, client->m_session, user, "ignored: unknown type " + what);
        return;
    }
    SendToClient(*client, message, type);
}

void CTestService::RefuseConnections(bool refuse) {
    m_refuseConnections = refuse;
    int ended = 0;
    for (auto& [key, client] : m_clients) {
        if (!refuse || client->m_user.empty()) continue;
        Msg error;
        error.ResultV1Present = true;
        error.ResultV1.ResultCode = 7;
        error.ResultV1.ResultText = "Service unavailable";
        SendToClient(*client, error, 201);
        client->m_status = CVoipSignalingTypes::usOffline;
        TellWatchers(*client);
        client->m_user.clear();
        ++ended;
    }
    Log("command", 0, 0, {}, std::string("refuse ") + (refuse ? "all: " : "off: ") + std::to_string(ended) + " ended");
}

// ------------------------------------------------------------------ connection server

void CTestService::OnConnectionDatagram(const uint8_t* data, size_t length, uint32_t fromAddress, uint16_t fromPort) {
    if (length == 0 || length > kMaxFrame) return;
    if (data[0] == kKeepAlive) {
        AnswerKeepAlive(fromAddress, fromPort);
        return;
    }
    if ((data[0] & 0xC0) == 0x40) {
        RelayMedia(data, length, EndpointKey(fromAddress, fromPort));
        return;
    }
    std::vector<uint8_t> frame(data, data + length);
    OnFrame(EndpointKey(fromAddress, fromPort), frame, fromAddress, fromPort, -1);
}

void CTestService::RelayMedia(const uint8_t* data, size_t length, uint64_t from) {
    const auto pair = std::make_pair(from, data[0]);
    const auto route = m_mediaRelay.find(pair);
    const auto to = route == m_mediaRelay.end() ? m_clients.end() : m_clients.find(route->second);
    if (to == m_clients.end() || to->second->m_address == 0) return;
    const TClient& receiver = *to->second;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = receiver.m_address;
    address.sin_port = htons(receiver.m_port);
    sendto(m_connectionSocket, data, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (m_relayLogged.insert(pair).second) Log("relay", 0, receiver.m_session, receiver.m_user, "first frame relayed");
}

void CTestService::AnswerKeepAlive(uint32_t address, uint16_t port) {
    // A silent server answers nothing, its keep-alives neither.
    if (m_silence.All()) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    to.sin_port = htons(port);
    sendto(m_connectionSocket, &kKeepAliveAnswer, 1, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void CTestService::OnFrame(uint64_t key, std::vector<uint8_t>& frame, uint32_t address, uint16_t port, int tlsFd) {
    if (frame.empty()) return;
    const uint8_t flags = frame[0];
    if (flags > 0x03) {
        Log("drop", 0, 0, {}, "not a server frame");
        return;
    }
    auto found = m_clients.find(key);
    TClient* client = found == m_clients.end() ? nullptr : found->second.get();
    const uint32_t session = client != nullptr ? client->m_session : 0;
    const std::string user = client != nullptr ? client->m_user : std::string();

    if ((flags & kFlagEncrypted) != 0) {
        if (client == nullptr || !client->m_cipher) {
            Log("drop", 0, 0, {}, "enciphered before the key exchange");
            return;
        }
        if (frame.size() > 1 &&
            !client->m_cipher->Decrypt(frame.data() + 1, static_cast<uint32_t>(frame.size() - 1), true, 0)) {
            Log("drop", 0, session, user, "cannot decipher");
            return;
        }
    }
    bool enveloped = false;
    if ((flags & kFlagEnvelope) != 0) {
        // An envelope: a confirmed user notification, and perhaps a
        // signalling message whose answer goes back in an envelope. On the
        // Zup proxy's sessions every message comes in one, the first too.
        CQuennixAndConnectionServerMessage envelope;
        const bool known = client != nullptr || m_zupOriginFd >= 0;
        if (!known || frame.size() < 2 || !envelope.Decode(frame.data() + 1, frame.size() - 1)) {
            Log("drop", 0, session, user, "undecodable envelope");
            return;
        }
        if (envelope.m_cUserNotificationClientMessage.IsPresent()) {
            const auto& result = envelope.m_cUserNotificationClientMessage.m_cMessage->m_ieResult;
            Log("in", 0, session, user,
                result.IsPresent() && result.m_success ? "notification confirmed" : "notification not confirmed");
        }
        if (!envelope.m_cVoipSignalingMessage.IsPresent()) return;
        const NgMessaging::CBinaryField& inner = envelope.m_cVoipSignalingMessage.m_cMessage;
        std::vector<uint8_t> carried(inner.GetData(), inner.GetData() + inner.GetLength());
        if (carried.empty() || carried[0] > kFlagEncrypted) {
            Log("drop", 0, session, user, "envelope without a message");
            return;
        }
        if ((carried[0] & kFlagEncrypted) != 0 &&
            (client == nullptr || !client->m_cipher ||
             (carried.size() > 1 &&
              !client->m_cipher->Decrypt(carried.data() + 1, static_cast<uint32_t>(carried.size() - 1), true, 0)))) {
            Log("drop", 0, session, user, "cannot decipher");
            return;
        }
        frame.swap(carried);
        enveloped = true;
    }
    const bool enciphered = (frame[0] & kFlagEncrypted) != 0;
    Msg message;
    if (!message.Decode(Msg::procClient, frame.data(), frame.size(), false)) {
        Log("drop", 0, session, user, "undecodable message");
        return;
    }
    const int32_t type = message.HeaderV2.MessageType;
    if (client == nullptr) {
        if (type != 203) {
            Log("drop", type, message.HeaderV2.SessionId, {}, "no key exchange yet");
            return;
        }
        auto fresh = std::make_unique<TClient>();
        fresh->m_key = key;
        fresh->m_address = address;
        fresh->m_port = port;
        fresh->m_tlsFd = tlsFd;
        fresh->m_zupFd = m_zupOriginFd;
        fresh->m_zupChannel = m_zupOriginChannel;
        client = fresh.get();
        m_clients[key] = std::move(fresh);
    } else if (type != 203 && message.HeaderV2.SessionId != client->m_session) {
        Log("drop", type, message.HeaderV2.SessionId, user, "wrong session number");
        return;
    } else if (type != 203 && !enciphered) {
        Log("drop", type, session, user, "not enciphered");
        return;
    }
    client->m_lastHeard = Now();
    Log("in", type, client->m_session, client->m_user, enveloped ? "in an envelope" : "");
    client->m_replyInEnvelope = enveloped;
    HandleMessage(*client, message);  // never erases a client
    client->m_replyInEnvelope = false;
}

void CTestService::HandleMessage(TClient& client, Msg& message) {
    const int32_t type = message.HeaderV2.MessageType;
    if (m_silence.Drops(type)) {
        Log("drop", type, client.m_session, client.m_user, "silent");
        return;
    }
    if (type == 203) {
        HandleConnect(client, message);
        return;
    }
    if (type == 1 || type == 3) {
        HandleLogon(client, message, type == 3);
        return;
    }
    if (client.m_user.empty()) {
        Log("drop", type, client.m_session, {}, "not logged on");
        return;
    }
    if (message.HeaderV2.PeerFlag) {
        const std::string target = message.UsernameV1Present ? message.UsernameV1.Username : client.m_partner;
        if (IsEchoUser(target)) {
            HandleEchoPeer(client, message);
            return;
        }
        if (type == 301 && !target.empty() && m_config.FindAccount(target) == nullptr) {
            RefuseUnknownUser(client, message, target);
            return;
        }
        if (!Relay(client, message)) Log("drop", type, client.m_session, client.m_user, "peer not logged on");
        return;
    }
    if ((type == 5 || type == 10 || type == 6) && CContactRecords::IsKept(message)) {
        // A name that asks for a result gets it, whatever the contact's type.
        const std::string name = message.UsernameV1Present ? message.UsernameV1.Username : message.UserInfoV2.Username;
        if (type == 5 && AnswerAddByRule(client, message, name)) return;
        HandleKeptContact(client, message);
        return;
    }
    auto account = m_config.m_accounts.find(client.m_user);
    std::vector<std::string>& contacts = account->second.m_contacts;
    Msg answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = kResultOk;
    switch (type) {
        case 2:  // heartbeat
            answer.ResultV1Present = false;
            answer.HeartbeatIntervalV1Present = true;
            answer.HeartbeatIntervalV1 = {timeUnitSeconds, 20};
            SendToClient(client, answer, 102);
            break;
        case 4:  // logoff
            SendToClient(client, answer, 104);
            client.m_status = CVoipSignalingTypes::usOffline;
            TellWatchers(client);
            client.m_user.clear();
            break;
        case 16:  // own status
            if (message.UserstatusV2Present) client.m_status = message.UserstatusV2.Status;
            answer.UserstatusV2Present = true;
            answer.UserstatusV2.Status = client.m_status;
            SendToClient(client, answer, 116);
            TellWatchers(client);
            break;
        case 5:     // contact request
        case 10: {  // contact added or changed
            const std::string name =
                message.UsernameV1Present ? message.UsernameV1.Username : message.UserInfoV2.Username;
            if (!name.empty() && std::find(contacts.begin(), contacts.end(), name) == contacts.end())
                contacts.push_back(name);
            if (type == 5 && message.ApprovalTextV1Present)
                Log("note", 5, client.m_session, client.m_user, "greeting to " + name + ": " + message.ApprovalTextV1);
            if (type == 5 && AnswerAddByRule(client, message, name)) break;
            if (type == 5) {
                // The answer names the request it answers.
                answer.QueryIdV1Present = message.QueryIdV1Present;
                answer.QueryIdV1 = message.QueryIdV1;
                answer.UsernameV1Present = true;
                answer.UsernameV1.Username = name;
                AddUserRecord(answer, name);
                SendToClient(client, answer, 105);
                AskApproval(client, name, message);
            } else {
                answer.UserInfoV2Present = true;
                answer.UserInfoV2 = message.UserInfoV2;
                SendToClient(client, answer, 112);
            }
            break;
        }
        case 6: {  // contact deleted
            const std::string& name = message.UserInfoV2.Username;
            contacts.erase(std::remove(contacts.begin(), contacts.end(), name), contacts.end());
            answer.UserInfoV2Present = true;
            answer.UserInfoV2 = message.UserInfoV2;
            SendToClient(client, answer, 106);
            break;
        }
        case 7: {  // a user's record, which approves a user who asked
            Approve(client, message.UsernameV1.Username);
            answer.ResultV1Present = false;
            answer.UserInfoV2Present = true;
            answer.UserInfoV2.Username = message.UsernameV1.Username;
            // A record of a user of the service says so (a record of no
            // type is stored apart from the contact it describes).
            answer.UserInfoV2.ContactType = CVoipSignalingTypes::ctUser;
            answer.UserInfoV2.Birthday = kBirthdayNotKnown;
            if (const TAccount* other = m_config.FindAccount(message.UsernameV1.Username))
                answer.UserInfoV2.DisplayName = other->m_displayName;
            SendToClient(client, answer, 111);
            break;
        }
        case 24:  // contact groups: create, change, delete
        case 25:
        case 26:
            answer.ContactGroupV1Present = true;
            answer.ContactGroupV1 = message.ContactGroupV1;
            if (type == 24) answer.ContactGroupV1.Group = m_nextGroup++;
            if (type != 26)
                m_groupParents[client.m_user][answer.ContactGroupV1.Group] = answer.ContactGroupV1.ParentGroup;
            else if (IsGroupInUse(client.m_user, message.ContactGroupV1.Group))
                answer.ResultV1.ResultCode = kResultGroupNotEmpty;
            else
                m_groupParents[client.m_user].erase(message.ContactGroupV1.Group);
            answer.QueryIdV1Present = message.QueryIdV1Present;
            answer.QueryIdV1 = message.QueryIdV1;
            SendToClient(client, answer, type + 99);
            break;
        case 11:  // password change
            HandlePasswordChange(client, message);
            break;
        case 9:  // the user's own profile: taken as sent, under his own name
            if (!message.UserInfoV2.DisplayName.empty()) account->second.m_displayName = message.UserInfoV2.DisplayName;
            if (const std::string kept = m_contactRecords.KeepOwn(client.m_user, message); !kept.empty())
                Log("note", type, client.m_session, client.m_user, "own record: " + kept);
            answer.UserInfoV2Present = true;
            answer.UserInfoV2 = message.UserInfoV2;
            answer.UserInfoV2.Username = client.m_user;
            m_contactRecords.PutOwn(client.m_user, answer);
            SendToClient(client, answer, 109);
            break;
        case 33:  // the auto-logon GUID of the account pages
            answer.QueryIdV1Present = message.QueryIdV1Present;
            answer.QueryIdV1 = message.QueryIdV1;
            answer.ResultV1.ResultCode =
                message.GuidV1Present && message.GuidV1.size() == 36 ? kResultOk : kResultRefused;
            SendToClient(client, answer, 132);
            break;
        case 31:  // a contact's group
            if (message.ContactGroupNrV1Present)
                m_contactGroupBits[client.m_user][message.UsernameV1.Username] = message.ContactGroupNrV1;
            answer.UsernameV1Present = true;
            answer.UsernameV1 = message.UsernameV1;
            answer.ContactGroupNrV1Present = true;
            answer.ContactGroupNrV1 = message.ContactGroupNrV1;
            answer.ContactTypeV1Present = message.ContactTypeV1Present;
            answer.ContactTypeV1 = message.ContactTypeV1;
            answer.QueryIdV1Present = message.QueryIdV1Present;
            answer.QueryIdV1 = message.QueryIdV1;
            SendToClient(client, answer, 130);
            break;
        case 27:
            HandleSms(client, message);
            break;
        case 8:  // a user search
            if (message.SearchInfoV3Present && message.SearchInfoV3.Kind == 4)
                HandleAddressSearch(client, message);
            else
                HandleUserSearch(client, message);
            break;
        case 22:  // a mail to a friend
            HandleMailRequest(client, message);
            break;
        case 34:  // a call rate
            HandleCallRate(client, message);
            break;
        case 301:
            if (message.SessionTypeV1Present && message.SessionTypeV1 == 4)
                HandleClick2Call(client, message);
            else
                HandleCall(client, message);
            break;
        case 305:  // end of a call
            answer.ResultV1Present = false;
            answer.CallIdV1Present = true;
            // The call id seen from the client's side: one the client named is
            // its own (not remote) in the answer.
            answer.CallIdV1 = {!message.CallIdV1.Remote, message.CallIdV1.CallId};
            SendToClient(client, answer, 306);
            break;
        case 1000: {  // a session through the connection server
            std::string note;
            const int32_t answerType =
                AnswerConnectionServerRequest(message, client.m_user, account->second, answer, note);
            Log(answerType == 0 ? "drop" : "note", type, client.m_session, client.m_user, note);
            if (answerType != 0) SendToClient(client, answer, answerType);
            break;
        }
        case 806: {  // the verification server
            std::string note;
            const bool answered = AnswerVerificationRequest(message, client.m_user, account->second, answer, note);
            Log(answered ? "note" : "drop", type, client.m_session, client.m_user, note);
            if (answered) SendToClient(client, answer, 806);
            break;
        }
        case 35:  // the byte sum of the user's display picture
            account->second.m_pictureChecksum = message.DisplayPictureChecksumV1;
            Log("note", type, client.m_session, client.m_user,
                "picture checksum " + std::to_string(message.DisplayPictureChecksumV1));
            TellWatchersPicture(client, message.DisplayPictureChecksumV1);
            break;
        case 603:
            AcknowledgeQueued(client, message);
            break;
        case 133:
            AnswerOnlineContacts(client);
            break;
        case 20:
        case 803:
            break;  // logged only
        default:
            Log("drop", type, client.m_session, client.m_user, "not served");
            break;
    }
}

// A user of the service who was added: his record in the answer, offline
// until he approved the one who added him.
void CTestService::AddUserRecord(Msg& answer, const std::string& name) const {
    const TAccount* account = m_config.FindAccount(name);
    if (account == nullptr) return;
    answer.UserInfoV2Present = true;
    answer.UserInfoV2.Username = name;
    answer.UserInfoV2.DisplayName = account->m_displayName;
    answer.UserInfoV2.ContactType = CVoipSignalingTypes::ctUser;
    answer.UserInfoV2.Birthday = kBirthdayNotKnown;
    answer.UserInfoV2.Status = CVoipSignalingTypes::usOffline;
}

// The user added asks the one who added him for his approval: at once when
// he is logged on, else with his contacts at his next logon.
void CTestService::AskApproval(const TClient& client, const std::string& name, const Msg& request) {
    auto found = m_config.m_accounts.find(name);
    if (found == m_config.m_accounts.end() || name == client.m_user) return;
    std::vector<std::string>& pending = found->second.m_pending;
    if (std::find(pending.begin(), pending.end(), client.m_user) == pending.end()) pending.push_back(client.m_user);
    TClient* asked = FindLoggedOn(name);
    if (asked == nullptr) return;
    Msg question;
    question.UserInfoV2Present = true;
    question.UserInfoV2.Username = client.m_user;
    question.UserInfoV2.ContactType = CVoipSignalingTypes::ctUser;
    question.UserInfoV2.Birthday = kBirthdayNotKnown;
    question.UserInfoV2.Status = CVoipSignalingTypes::usApprovalRequested;
    if (const TAccount* asking = m_config.FindAccount(client.m_user))
        question.UserInfoV2.DisplayName = asking->m_displayName;
    question.ApprovalTextV1Present = request.ApprovalTextV1Present;
    question.ApprovalTextV1 = request.ApprovalTextV1;
    SendToClient(*asked, question, 107);
}

// An approval: the user who asked becomes a contact and, when he is logged
// on and lists the approving user, learns his presence.
void CTestService::Approve(TClient& client, const std::string& name) {
    TAccount& account = m_config.m_accounts.find(client.m_user)->second;
    auto asked = std::find(account.m_pending.begin(), account.m_pending.end(), name);
    if (asked == account.m_pending.end()) return;
    account.m_pending.erase(asked);
    if (std::find(account.m_contacts.begin(), account.m_contacts.end(), name) == account.m_contacts.end())
        account.m_contacts.push_back(name);
    Log("note", 7, client.m_session, client.m_user, name + " approved");
    TellWatchers(client);
}

// An add request whose contact name asks for a result: "code N ..." answers
// with result N; false for every other name.
bool CTestService::AnswerAddByRule(TClient& client, const Msg& message, const std::string& name) {
    if (name.rfind("code ", 0) != 0) return false;
    Msg answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = std::atoi(name.c_str() + 5);
    answer.QueryIdV1Present = message.QueryIdV1Present;
    answer.QueryIdV1 = message.QueryIdV1;
    answer.UsernameV1Present = true;
    answer.UsernameV1.Username = name;
    SendToClient(client, answer, 105);
    return true;
}

// A telephone or local contact is kept as sent; the answer carries it
// back whole, so that the client lists it with its numbers at once.
void CTestService::HandleKeptContact(TClient& client, Msg& message) {
    const int32_t type = message.HeaderV2.MessageType;
    Msg answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = kResultOk;
    answer.UsernameV1Present = true;
    answer.UsernameV1.Username = message.UsernameV1Present ? message.UsernameV1.Username : message.UserInfoV2.Username;
    if (type == 6) {
        m_contactRecords.Forget(client.m_user, message);
        answer.UserInfoV2Present = true;
        answer.UserInfoV2 = message.UserInfoV2;
        SendToClient(client, answer, 106);
        return;
    }
    CContactRecords::Put(m_contactRecords.Keep(client.m_user, message), answer);
    Log("note", type, client.m_session, client.m_user,
        "kept contact " + answer.UserInfoV2.Username + " (type " + std::to_string(answer.UserInfoV2.ContactType) +
            ") numbers " + NumbersNote(answer.UserInfoV2));
    if (type == 5) {
        answer.QueryIdV1Present = message.QueryIdV1Present;
        answer.QueryIdV1 = message.QueryIdV1;
    }
    SendToClient(client, answer, type == 5 ? 105 : 112);
}

// User searches by their text: "silent..." gets no answer, "error..." a
// refusal, "many..." every account and then the note that there were more;
// any other text the accounts whose name or display name holds it, in two
// reply batches, then the end of the results.
void CTestService::HandleUserSearch(TClient& client, const Msg& message) {
    const std::string text =
        platform::text::FoldCase(message.SearchInfoV2Present ? message.SearchInfoV2.SearchText : "");
    Log("note", 8, client.m_session, client.m_user,
        "search \"" + text + "\" ages " + std::to_string(message.SearchInfoV2.MinimumAge) + "-" +
            std::to_string(static_cast<uint16_t>(message.SearchInfoV2.MaximumAge)));
    if (text.rfind("silent", 0) == 0) return;
    auto reply = [&](int32_t code, int32_t second) {
        Msg answer;
        answer.ResultV1Present = true;
        answer.ResultV1.ResultCode = code;
        answer.ResultV1.ReasonCode = second;
        answer.QueryIdV1Present = message.QueryIdV1Present;
        answer.QueryIdV1 = message.QueryIdV1;
        return answer;
    };
    if (text.rfind("error", 0) == 0) {
        Msg refused = reply(4, 0);
        SendToClient(client, refused, 108);
        return;
    }
    const bool many = text.rfind("many", 0) == 0;
    std::vector<CVoipSignalingTypes::IEUserInfoV2> found;
    for (const auto& [name, account] : m_config.m_accounts) {
        const bool matches =
            many ||
            (!text.empty() && (platform::text::FoldCase(name).find(text) != std::string::npos ||
                               platform::text::FoldCase(account.m_displayName).find(text) != std::string::npos));
        if (!matches) continue;
        CVoipSignalingTypes::IEUserInfoV2 info;
        info.Birthday = kBirthdayNotKnown;
        info.ContactType = CVoipSignalingTypes::ctUser;
        info.Username = name;
        info.DisplayName = account.m_displayName;
        found.push_back(info);
    }
    const size_t half = (found.size() + 1) / 2;
    for (size_t start = 0; start < found.size(); start += half) {
        Msg batch = reply(kResultOk, 0);
        batch.UserInfoV2ListPresent = true;
        batch.UserInfoV2List.assign(found.begin() + static_cast<std::ptrdiff_t>(start),
                                    found.begin() + static_cast<std::ptrdiff_t>(std::min(found.size(), start + half)));
        SendToClient(client, batch, 108);
    }
    Msg last = reply(kResultOk, many ? 1 : 0);
    SendToClient(client, last, 108);
}

// The local part of the address chooses the answer: an account's name finds
// that account (one batch, then the end of the results), "result<code>"
// answers with that code, "silent" not at all; any other address belongs to
// nobody (the end of the results alone).
void CTestService::HandleAddressSearch(TClient& client, const Msg& message) {
    const std::string& address = message.SearchInfoV3.SearchText;
    const std::string local = platform::text::FoldCase(address.substr(0, address.find('@')));
    Log("note", 8, client.m_session, client.m_user, "address search \"" + address + "\"");
    if (local == "silent") return;
    Msg answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = kResultOk;
    answer.QueryIdV1Present = message.QueryIdV1Present;
    answer.QueryIdV1 = message.QueryIdV1;
    if (local.rfind("result", 0) == 0 && local.size() > 6) {
        answer.ResultV1.ResultCode = std::atoi(local.c_str() + 6);
        SendToClient(client, answer, 108);
        return;
    }
    if (const TAccount* account = m_config.FindAccount(local)) {
        Msg batch = answer;
        CVoipSignalingTypes::IEUserInfoV2 info;
        info.Birthday = kBirthdayNotKnown;
        info.ContactType = CVoipSignalingTypes::ctUser;
        info.Username = local;
        info.DisplayName = account->m_displayName;
        info.EmailAddress = address;
        batch.UserInfoV2ListPresent = true;
        batch.UserInfoV2List.push_back(info);
        SendToClient(client, batch, 108);
    }
    SendToClient(client, answer, 108);
}

// A mail request is logged with its parameters and answered with success,
// or with the code of a recipient "result<code>@..."; "silent@..." gets no answer.
void CTestService::HandleMailRequest(TClient& client, const Msg& message) {
    const std::string& parameters = message.MailRequestV1.Text4;
    Log("note", 22, client.m_session, client.m_user, "mail " + message.MailRequestV1.Text3 + " " + parameters);
    const size_t to = parameters.find(";to=");
    const std::string recipient =
        to == std::string::npos ? std::string() : parameters.substr(to + 4, parameters.find(';', to + 4) - to - 4);
    const std::string local = platform::text::FoldCase(recipient.substr(0, recipient.find("%40")));
    if (local == "silent") return;
    Msg answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = kResultOk;
    if (local.rfind("result", 0) == 0 && local.size() > 6) answer.ResultV1.ResultCode = std::atoi(local.c_str() + 6);
    SendToClient(client, answer, 121);
}

// A call rate: echo numbers are free, numbers of +1 cost 0.02 a minute,
// all others 0.10 a call and 0.15 a minute; "+997..." gets no answer.
void CTestService::HandleCallRate(TClient& client, const Msg& message) {
    const std::string number = message.DestinationV1Present ? message.DestinationV1.Number : "";
    if (number.rfind("+997", 0) == 0) return;
    Msg answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = kResultOk;
    answer.QueryIdV1Present = message.QueryIdV1Present;
    answer.QueryIdV1 = message.QueryIdV1;
    answer.ChargeInfoV2Present = true;
    if (m_config.IsEchoNumber(number)) {
        answer.ChargeInfoV2 = {0, 0, 60, 0};
    } else if (number.rfind("+1", 0) == 0) {
        answer.ChargeInfoV2 = {0, 20000, 60, 0};
    } else {
        answer.ChargeInfoV2 = {100000, 150000, 60, 0};
    }
    SendToClient(client, answer, 134);
}

void CTestService::HandleConnect(TClient& client, Msg& message) {
    Msg answer;
    auto cipher = std::make_unique<CSignalingEncryption>();
    answer.ResultV1Present = true;
    if (!m_refuseConnections && message.CryptoKeyV1Present && cipher->Init(kServiceKeyContainer, PROV_RSA_FULL) &&
        cipher->CreateSessionKey(message.CryptoKeyV1, answer.CryptoKeyV1)) {
        answer.ResultV1.ResultCode = kResultOk;
        answer.CryptoKeyV1Present = true;
        answer.ProcessVersionV1Present = true;
        answer.ProcessVersionV1 = {CVoipSignalingTypes::procConnectionServer, 1, 0, 1};
        // A new key exchange starts a new session: the old one is gone.
        if (!client.m_user.empty()) {
            client.m_status = CVoipSignalingTypes::usOffline;
            TellWatchers(client);
        }
        client.m_session = m_nextSession++;
        client.m_sequence = 0;
        client.m_user.clear();
        client.m_named.clear();
        client.m_cipher.reset();
        SendToClient(client, answer, 203);  // the answer goes out in the clear
        client.m_cipher = std::move(cipher);
    } else {
        answer.ResultV1.ResultCode = kResultRefused;
        answer.ResultV1.ResultText = "Key exchange failed";
        // A key exchange begins a new attempt, for which the client holds no
        // key: the refusal goes out in the clear too.
        client.m_cipher.reset();
        SendToClient(client, answer, 203);
    }
}

bool CTestService::AnswerRegistrationByRule(TClient& client, const Msg& message) {
    // An e-mail address "result<code>[-<text>]@..." asks for that answer;
    // "noresult@..." for an answer without a result.
    const std::string& address = message.UserInfoV2.EmailAddress;
    const std::string local = address.substr(0, address.find('@'));
    Msg answer;
    if (local == "noresult") {
        SendToClient(client, answer, 103);
        return true;
    }
    if (local.rfind("result", 0) != 0 || local.size() < 7) return false;
    const size_t dash = local.find('-');
    const std::string digits = local.substr(6, dash == std::string::npos ? std::string::npos : dash - 6);
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int32_t code = std::stoi(digits);
    if (code == kResultOk) return false;  // registered as any other
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = code;
    if (dash != std::string::npos) answer.ResultV1.ResultText = local.substr(dash + 1);
    SendToClient(client, answer, 103);
    return true;
}

void CTestService::HandlePasswordChange(TClient& client, const Msg& message) {
    // 9 with reason 1: the old password is wrong; with reason 0: the new
    // one is too weak (under 6 characters); else 1 and the account takes it.
    auto account = m_config.m_accounts.find(client.m_user);
    Msg answer;
    answer.ResultV1Present = true;
    const std::string& given = message.OldPasswordV1;
    if (account == m_config.m_accounts.end() || !message.OldPasswordV1Present ||
        !SameText(given, account->second.m_password)) {
        answer.ResultV1.ResultCode = 9;
        answer.ResultV1.ReasonCode = 1;
    } else if (!message.PasswordV1Present || message.PasswordV1.size() < 6) {
        answer.ResultV1.ResultCode = 9;
        answer.ResultV1.ReasonCode = 0;
    } else {
        answer.ResultV1.ResultCode = kResultOk;
        account->second.m_password = message.PasswordV1;
        // A taken change names the new password, as the client requires.
        answer.PasswordV1Present = true;
        answer.PasswordV1 = message.PasswordV1;
    }
    SendToClient(client, answer, 114);
}

void CTestService::HandleLogon(TClient& client, Msg& message, bool registering) {
    const int32_t answerType = registering ? 103 : 101;
    const std::string user = message.UsernameV1Present ? message.UsernameV1.Username : message.HeaderV2.SenderName;
    if (message.LogonMediaInfoV1Present)
        Log("logon", message.HeaderV2.MessageType, client.m_session, user,
            "codecs " + CodecList(message.LogonMediaInfoV1.Codecs, 5));
    const std::string given = message.PasswordV1Present ? message.PasswordV1 : std::string();
    client.m_named = user;
    bool accepted = false;
    if (registering && AnswerRegistrationByRule(client, message)) return;
    if (registering) {
        accepted = !user.empty() && !given.empty() && m_config.FindAccount(user) == nullptr;
        if (accepted) {
            TAccount& account = m_config.m_accounts[user];
            account.m_user = user;
            account.m_password = given;
            account.m_displayName = user;
        }
    } else {
        const TAccount* account = m_config.FindAccount(user);
        // The comparison takes the same time wherever the texts differ.
        accepted = account != nullptr && message.PasswordV1Present && SameText(given, account->m_password);
    }
    Msg answer;
    answer.ResultV1Present = true;
    if (const TAccount* refused = registering ? nullptr : m_config.FindAccount(user);
        refused != nullptr && refused->m_logonResult != 0) {
        answer.ResultV1.ResultCode = refused->m_logonResult;
        answer.ResultV1.ResultText = "Refused by the account's logon result";
        if (refused->m_lockoutMinutes > 0) {
            answer.IntervalV1Present = true;
            answer.IntervalV1 = {timeUnitMinutes, static_cast<uint32_t>(refused->m_lockoutMinutes)};
        }
        SendToClient(client, answer, answerType);
        return;
    }
    if (!accepted) {
        answer.ResultV1.ResultCode = kResultRefused;
        answer.ResultV1.ResultText = registering ? "User name not available" : "Wrong user name or password";
        SendToClient(client, answer, answerType);
        return;
    }
    // Logged on here: a session of the same user elsewhere ends.
    if (TClient* other = FindLoggedOn(user); other != nullptr && other != &client) {
        Msg elsewhere;
        SendToClient(*other, elsewhere, 113);
        other->m_user.clear();
    }
    const TAccount& account = *m_config.FindAccount(user);
    client.m_user = account.m_user;
    client.m_status = message.UserstatusV2Present ? message.UserstatusV2.Status : CVoipSignalingTypes::usOnline;
    answer.ResultV1.ResultCode = kResultOk;
    answer.ZelInfoV1Present = true;
    answer.UserInfoV2Present = true;
    answer.UserInfoV2.ContactType = CVoipSignalingTypes::ctUser;
    answer.UserInfoV2.Birthday = kBirthdayNotKnown;
    answer.UserInfoV2.Username = account.m_user;
    answer.UserInfoV2.DisplayName = account.m_displayName;
    answer.UserInfoV2.Country = static_cast<CVoipCommonTypes::ECountry>(account.m_country);
    answer.UserInfoV2.Status = client.m_status;
    for (size_t i = 0; i < account.m_numbers.size() && i < answer.UserInfoV2.Numbers.size(); ++i)
        answer.UserInfoV2.Numbers[i] = account.m_numbers[i];
    // The account's mobile numbers follow, as such.
    for (size_t i = 0, slot = account.m_numbers.size();
         i < account.m_mobiles.size() && slot < answer.UserInfoV2.Numbers.size(); ++i, ++slot) {
        answer.UserInfoV2.Numbers[slot] = account.m_mobiles[i];
        answer.UserInfoV2.NumberTypes[slot] = CVoipSignalingTypes::pntMobile;
    }
    MarkVerifiedNumbers(account, answer);
    m_contactRecords.SeedOwn(account.m_user, account.m_forwardMode, account.m_forwardNumber, account.m_areaCode);
    m_contactRecords.PutOwn(account.m_user, answer);
    answer.HeartbeatIntervalV1Present = true;
    answer.HeartbeatIntervalV1 = {timeUnitSeconds, 20};
    // The media key of the user's calls.
    answer.CryptoKeyV1Present = true;
    answer.CryptoKeyV1.Length = 16;
    protocol_crypto::RandomBytes(answer.CryptoKeyV1.Key.data(), 16);
    SendToClient(client, answer, answerType);
    // The account's balance follows the logon, as with the service.
    Msg balance = BalanceMessage(client);
    SendToClient(client, balance, 115);
    SendContactData(client);
    TellWatchers(client);
    SendQueuedMessages(client);
}

Msg CTestService::BalanceMessage(const TClient& client) {
    const TAccount* account = m_config.FindAccount(client.m_user);
    Msg message;
    message.ResultV1Present = true;
    message.ResultV1.ResultCode = kResultOk;
    message.BalanceV4Present = true;
    // Counted in 1/100,000 of the currency and shown negated.
    message.BalanceV4.Amount = -(account != nullptr ? account->m_balance : 0) * 1000;
    message.BalanceV4.Currency = account != nullptr ? account->m_currency : "EUR";
    if (account != nullptr && account->m_freeDays >= 0) {
        message.FreeDaysExpirationInfoV1Present = true;
        message.FreeDaysExpirationInfoV1.Value = account->m_freeDays;
    }
    if (account != nullptr && account->m_bonus) {
        message.BonusV2Present = true;
        message.BonusV2.Flag1 = true;
    }
    return message;
}

// What was kept for the user, each until the client acknowledges it.
void CTestService::SendQueuedMessages(TClient& client) {
    auto account = m_config.m_accounts.find(client.m_user);
    if (account == m_config.m_accounts.end()) return;
    for (TAccount::TQueued& queued : account->second.m_queued) {
        if (queued.m_id == 0) queued.m_id = m_nextMessageId++;
        Msg message;
        message.QueuedMessageV2Present = true;
        message.QueuedMessageV2.Kind = queued.m_kind;
        message.QueuedMessageV2.MessageId = queued.m_id;
        message.QueuedMessageV2.Sender = queued.m_sender;
        message.QueuedMessageV2.Text = queued.m_text;
        SendToClient(client, message, 602);
    }
}

void CTestService::AcknowledgeQueued(TClient& client, const Msg& message) {
    auto account = m_config.m_accounts.find(client.m_user);
    if (account == m_config.m_accounts.end() || !message.QueuedMessageV2Present) return;
    const uint32_t id = message.QueuedMessageV2.MessageId;
    std::erase_if(account->second.m_queued, [id](const TAccount::TQueued& queued) { return queued.m_id == id; });
    Log("note", 603, client.m_session, client.m_user, "queued message " + std::to_string(id) + " acknowledged");
}

// What a signed-on client can do (calls to the computer, calls, chats), as
// the service tells it with the contact's status.
static void AddClientCapabilities(CVoipSignalingMessageV2& status, bool online) {
    if (!online) return;
    status.Tag311Present = true;
    status.Tag311.Flags[0] = status.Tag311.Flags[1] = status.Tag311.Flags[2] = true;
}

void CTestService::SendContactData(TClient& client) {
    const TAccount* account = m_config.FindAccount(client.m_user);
    if (account == nullptr) return;
    // The contact groups (the default one), the contact records and the
    // status of each contact.
    Msg groups;
    groups.ContactGroupV1Present = true;
    groups.ContactGroupV1.Name = "Contacts";
    SendToClient(client, groups, 126);

    Msg records;
    for (const std::string& name : account->m_contacts) {
        CVoipSignalingTypes::IEUserInfoV2 info;
        info.Birthday = kBirthdayNotKnown;
        info.ContactType = CVoipSignalingTypes::ctUser;  // every contact here is a user of the service
        info.Username = name;
        if (const TAccount* contact = m_config.FindAccount(name)) {
            info.DisplayName = contact->m_displayName;
            for (size_t i = 0; i < contact->m_mobiles.size() && i < info.Numbers.size(); ++i) {
                info.Numbers[i] = contact->m_mobiles[i];
                info.NumberTypes[i] = CVoipSignalingTypes::pntMobile;
            }
        }
        const TClient* online = FindLoggedOn(name);
        info.Status = online != nullptr ? online->m_status : CVoipSignalingTypes::usOffline;
        records.AddUserInfoV2(info);
    }
    for (const std::string& name : account->m_pending) {
        CVoipSignalingTypes::IEUserInfoV2 info;
        info.Birthday = kBirthdayNotKnown;
        info.ContactType = CVoipSignalingTypes::ctUser;
        info.Username = name;
        info.Status = CVoipSignalingTypes::usApprovalRequested;
        records.AddUserInfoV2(info);
    }
    for (const std::string& name : account->m_untyped) {
        CVoipSignalingTypes::IEUserInfoV2 info;  // a record beside the user's own, without a type
        info.Birthday = kBirthdayNotKnown;
        info.Username = name;
        info.Status = CVoipSignalingTypes::usOffline;
        records.AddUserInfoV2(info);
    }
    for (const CContactRecords::TRecord* kept : m_contactRecords.Of(client.m_user)) records.AddUserInfoV2(kept->info);
    if (!records.UserInfoV2ListPresent) {
        records.UserInfoV2Present = true;  // no contacts: the user's own record
        records.UserInfoV2.Username = account->m_user;
    }
    SendToClient(client, records, 107);

    for (const std::string& name : account->m_contacts) {
        const TClient* online = FindLoggedOn(name);
        Msg status;
        status.UsernameV1Present = true;
        status.UsernameV1.Username = name;
        status.UserstatusV2Present = true;
        status.UserstatusV2.Status = online != nullptr ? online->m_status : CVoipSignalingTypes::usOffline;
        AddPictureChecksum(status, name);
        AddClientCapabilities(status, online != nullptr);
        SendToClient(client, status, 110);
    }
}

bool CTestService::IsGroupInUse(const std::string& user, uint16_t group) const {
    if (const auto contacts = m_contactGroupBits.find(user); contacts != m_contactGroupBits.end())
        for (const auto& [name, bits] : contacts->second)
            if (group < 64 && (bits >> group & 1) != 0) return true;
    if (const auto groups = m_groupParents.find(user); groups != m_groupParents.end())
        for (const auto& [number, parent] : groups->second)
            if (parent != 0 && parent == group && number != group) return true;
    return false;
}

// The user's display picture in his presence, once the user told its byte sum.
void CTestService::AddPictureChecksum(Msg& status, const std::string& user) {
    if (const TAccount* account = m_config.FindAccount(user); account != nullptr && account->m_pictureChecksum != 0) {
        status.DisplayPictureChecksumV1Present = true;
        status.DisplayPictureChecksumV1 = account->m_pictureChecksum;
    }
}

void CTestService::TellWatchers(const TClient& client) {
    for (auto& [key, watcher] : m_clients) {
        if (watcher.get() == &client || watcher->m_user.empty()) continue;
        const TAccount* account = m_config.FindAccount(watcher->m_user);
        if (account == nullptr || std::find(account->m_contacts.begin(), account->m_contacts.end(), client.m_user) ==
                                      account->m_contacts.end())
            continue;
        Msg status;
        status.UsernameV1Present = true;
        status.UsernameV1.Username = client.m_user;
        status.UserstatusV2Present = true;
        status.UserstatusV2.Status = client.m_status;
        AddPictureChecksum(status, client.m_user);
        AddClientCapabilities(status, client.m_status != CVoipSignalingTypes::usOffline);
        SendToClient(*watcher, status, 110);
    }
}

// The logon answer's flags of the account's numbers verified as caller id.
void CTestService::MarkVerifiedNumbers(const TAccount& account, Msg& answer) {
    for (size_t i = 0; i < account.m_numbers.size() && i < answer.VerificationInfoV1.Verified.size(); ++i)
        if (std::find(account.m_verifiedNumbers.begin(), account.m_verifiedNumbers.end(), account.m_numbers[i]) !=
            account.m_verifiedNumbers.end()) {
            answer.VerificationInfoV1Present = true;
            answer.VerificationInfoV1.Verified[i] = true;
        }
}

// The online contacts request: the status of each of the user's contacts
// who is signed on, then the answer (233) that closes the request.
void CTestService::AnswerOnlineContacts(TClient& client) {
    const TAccount* account = m_config.FindAccount(client.m_user);
    if (account == nullptr) return;
    for (const auto& [key, other] : m_clients) {
        (void)key;
        if (other.get() == &client || other->m_user.empty() ||
            std::find(account->m_contacts.begin(), account->m_contacts.end(), other->m_user) ==
                account->m_contacts.end())
            continue;
        Msg status;
        status.UsernameV1Present = true;
        status.UsernameV1.Username = other->m_user;
        status.UserstatusV2Present = true;
        status.UserstatusV2.Status = other->m_status;
        SendToClient(client, status, 110);
    }
    Msg answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = kResultOk;
    SendToClient(client, answer, 233);
}

void CTestService::TellWatchersPicture(const TClient& client, uint32_t checksum) {
    for (auto& [key, watcher] : m_clients) {
        if (watcher.get() == &client || watcher->m_user.empty()) continue;
        const TAccount* account = m_config.FindAccount(watcher->m_user);
        if (account == nullptr || std::find(account->m_contacts.begin(), account->m_contacts.end(), client.m_user) ==
                                      account->m_contacts.end())
            continue;
        Msg picture;
        picture.UsernameV1Present = true;
        picture.UsernameV1.Username = client.m_user;
        picture.DisplayPictureChecksumV1Present = true;
        picture.DisplayPictureChecksumV1 = checksum;
        SendToClient(*watcher, picture, 35);
    }
}

CTestService::TClient* CTestService::FindLoggedOn(const std::string& user) {
    if (user.empty()) return nullptr;
    for (auto& [key, client] : m_clients)
        if (client->m_user == user) return client.get();
    return nullptr;
}

bool CTestService::Relay(TClient& client, Msg& message) {
    // Peer messages go to the user they name, else to the user of the last
    // peer message; the recipient sees the sender's name in UsernameV1.
    const std::string target = message.UsernameV1Present ? message.UsernameV1.Username : client.m_partner;
    TClient* peer = FindLoggedOn(target);
    if (peer == nullptr || peer == &client) return false;
    client.m_partner = peer->m_user;
    peer->m_partner = client.m_user;
    message.UsernameV1Present = true;
    message.UsernameV1.Username = client.m_user;
    NoteMediaRelay(client, *peer, message);
    if (message.HeaderV2.MessageType == 310 && message.UserInfoV2Present) {
        // A contact card sent to the peer: whom it names and how many numbers it carries.
        const CVoipSignalingTypes::IEUserInfoV2& card = message.UserInfoV2;
        int numbers = card.InNumber.empty() ? 0 : 1;
        for (const std::string& number : card.Numbers) numbers += number.empty() ? 0 : 1;
        Log("note", 310, client.m_session, client.m_user,
            "card " + card.Username + " to " + peer->m_user + ", status " + std::to_string(card.Status) + ", " +
                std::to_string(numbers) + " numbers");
    }
    SendToClient(*peer, message, message.HeaderV2.MessageType);
    return true;
}

void CTestService::NoteMediaRelay(TClient& client, TClient& peer, const Msg& message) {
    const int32_t type = message.HeaderV2.MessageType;
    if ((type != 301 && type != 302) || !message.MediaInfoV2Present) return;
    if (message.UseP2PProxyV1Present)
        Log("note", type, client.m_session, client.m_user,
            "media through the relay asked for call " + std::to_string(message.UseP2PProxyV1.Value));
    client.m_callRoute = static_cast<uint8_t>(0x40 | (message.MediaInfoV2.Value2 & 0x3F));
    if (type != 302 || peer.m_callRoute == 0 || client.m_address == 0 || peer.m_address == 0) return;
    // A frame names its receiver's call: the caller's go to the one that answers, and back.
    m_mediaRelay[{peer.m_key, client.m_callRoute}] = client.m_key;
    m_mediaRelay[{client.m_key, peer.m_callRoute}] = peer.m_key;
}

// A call to a user the service has no account of ends at once: no such user.
void CTestService::RefuseUnknownUser(TClient& client, const Msg& message, const std::string& user) {
    Log("call", 301, client.m_session, client.m_user, "to the unknown user " + user);
    Msg answer;
    answer.HeaderV2.PeerFlag = true;
    answer.UsernameV1Present = true;
    answer.UsernameV1.Username = user;
    answer.CallIdV1Present = true;
    answer.CallIdV1 = {false, message.CallIdV1.CallId};
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = kResultUserUnknown;
    SendToClient(client, answer, 302);
}

void CTestService::HandleEchoPeer(TClient& client, Msg& message) {
    const int32_t type = message.HeaderV2.MessageType;
    client.m_partner = kEchoUser;
    Msg answer;
    answer.HeaderV2.PeerFlag = true;
    answer.UsernameV1Present = true;
    answer.UsernameV1.Username = kEchoUser;
    answer.CallIdV1Present = true;
    answer.CallIdV1 = {false, message.CallIdV1.CallId};
    if (type == 301) {
        // The echo user takes the session: a session key for the caller,
        // the media to the echo's port.
        CSignalingEncryption cipher;
        answer.ResultV1Present = true;
        if (!message.CryptoKeyV1Present || !cipher.Init(kServiceKeyContainer, PROV_RSA_FULL) ||
            !cipher.CreateSessionKey(message.CryptoKeyV1, answer.CryptoKeyV1)) {
            answer.ResultV1.ResultCode = kResultRefused;
            SendToClient(client, answer, 302);
            return;
        }
        answer.ResultV1.ResultCode = kResultOk;
        answer.CryptoKeyV1Present = true;
        answer.SourceV3Present = true;
        answer.SourceV3.Name = kEchoUser;
        answer.MediaInfoV2Present = true;
        answer.MediaInfoV2.Value1 = 1;
        // The codec list: A-law (the audio engine's codec 1) alone.
        answer.MediaInfoV2.CodecCount = 1;
        answer.MediaInfoV2.Codecs[0] = 1;
        sockaddr_in local{};
        socklen_t size = sizeof local;
        getsockname(m_rtpSocket, reinterpret_cast<sockaddr*>(&local), &size);
        std::memcpy(answer.MediaInfoV2.Address1.Address.data(), &local.sin_addr.s_addr, 4);
        answer.MediaInfoV2.Address1.Port = m_ports.m_rtp;
        client.m_echoCallId = static_cast<int32_t>(message.CallIdV1.CallId);
        SendToClient(client, answer, 302);
        for (const int32_t progress : {303, 304}) {
            Msg next;
            next.HeaderV2.PeerFlag = true;
            next.UsernameV1Present = true;
            next.UsernameV1.Username = kEchoUser;
            next.CallIdV1Present = true;
            next.CallIdV1 = answer.CallIdV1;
            SendToClient(client, next, progress);
        }
    } else if (type == 305) {
        client.m_echoCallId = -1;
        SendToClient(client, answer, 306);
    }
    // Anything else in the session is only logged.
}

void CTestService::HandleSms(TClient& client, Msg& message) {
    // The answer and the report name the SMS by the client's GUID.
    const std::string guid = message.GuidV1Present ? message.GuidV1 : NewGuid();
    const bool failing = message.DestinationV1Present && m_config.IsFailingSmsNumber(message.DestinationV1.Number);
    const char* reportText = failing ? kSmsFailedReport : kSmsDeliveredReport;
    Log("sms", 27, client.m_session, client.m_user,
        "to " + (message.DestinationV1Present ? message.DestinationV1.Number : std::string()) + " from " +
            (message.CallerIdV2Present ? message.CallerIdV2.CallerId : std::string()) + ": " +
            (message.GenericTextV1Present ? message.GenericTextV1 : std::string()));
    Msg answer;
    answer.ResultV1Present = true;
    answer.ResultV1.ResultCode = message.DateTimeV1Present ? kResultSmsScheduled : kResultOk;
    answer.GuidV1Present = true;
    answer.GuidV1 = guid;
    SendToClient(client, answer, 28);
    // The delivery report follows as a queued message.
    Msg report;
    report.QueuedMessageV2Present = true;
    report.QueuedMessageV2.Kind = 3;
    report.QueuedMessageV2.MessageId = m_nextMessageId++;
    report.QueuedMessageV2.Text = guid;
    report.BinaryDataV1Present = true;
    report.BinaryDataV1.Set(reportText, static_cast<uint16_t>(std::strlen(reportText)));
    SendToClient(client, report, 602);
}

// A call-back to an echo number runs through all its steps at once: accepted
// (A side free, B side 0.15 a minute), A side dialled, ringing, answered,
// B side dialled, ringing, answered. Any other B number is refused as invalid.
void CTestService::HandleClick2Call(TClient& client, Msg& message) {
    const CVoipSignalingTypes::IECallIdV1 callId = {false, message.CallIdV1Present ? message.CallIdV1.CallId : 0};
    // Destinations the configuration ends at once, with their cause.
    if (message.DestinationV1Present) {
        const auto ending = m_config.m_click2CallEndings.find(message.DestinationV1.Number);
        if (ending != m_config.m_click2CallEndings.end()) {
            Msg ended;
            // A setup answer carries its result (the client's decoder wants it).
            ended.ResultV1Present = true;
            ended.ResultV1.ResultCode = kResultRefused;
            ended.CallIdV1Present = true;
            ended.CallIdV1 = callId;
            ended.EndCauseV1Present = true;
            ended.EndCauseV1 = {ending->second.cause, ending->second.text};
            SendToClient(client, ended, 302);
            return;
        }
    }
    if (!message.SourceV3Present || message.SourceV3.Name.empty() || !message.DestinationV1Present ||
        !m_config.IsEchoNumber(message.DestinationV1.Number)) {
        Msg refused;
        refused.ResultV1Present = true;
        refused.ResultV1.ResultCode = kResultNumberUnknown;
        refused.CallIdV1Present = true;
        refused.CallIdV1 = callId;
        refused.EndCauseV1Present = true;
        refused.EndCauseV1 = {9, "Number unknown"};
        SendToClient(client, refused, 302);
        return;
    }
    for (const int32_t type : {312, 313, 314, 315, 316, 317}) {
        Msg progress;
        progress.CallIdV1Present = true;
        progress.CallIdV1 = callId;
        if (type == 312) {
            progress.ClickToCallChargeInfoV1Present = true;
            progress.ClickToCallChargeInfoV1.MinuteRate2 = 150000;
        }
        SendToClient(client, progress, type);
    }
}

void CTestService::HandleCall(TClient& client, Msg& message) {
    Log("call", 301, client.m_session, client.m_user,
        "to " + (message.DestinationV1Present ? message.DestinationV1.Number : std::string()) +
            (message.SourceV3Present && message.SourceV3.Number != 0
                 ? " dialled in country " + std::to_string(message.SourceV3.Number)
                 : std::string()) +
            (message.MediaInfoV2Present
                 ? " offering codecs " + CodecList(message.MediaInfoV2.Codecs, message.MediaInfoV2.CodecCount)
                 : std::string()));
    Msg answer;
    answer.ResultV1Present = true;
    answer.CallIdV1Present = true;
    answer.CallIdV1 = {false, message.CallIdV1Present ? message.CallIdV1.CallId : 0};
    // Destinations the configuration refuses with their end cause.
    if (message.DestinationV1Present) {
        const auto ending = m_config.m_callEndings.find(message.DestinationV1.Number);
        if (ending != m_config.m_callEndings.end()) {
            answer.ResultV1.ResultCode = kResultRefused;
            answer.EndCauseV1Present = true;
            answer.EndCauseV1 = {ending->second.cause, ending->second.text};
            SendToClient(client, answer, 302);
            return;
        }
    }
    if (!message.DestinationV1Present || !m_config.IsEchoNumber(message.DestinationV1.Number)) {
        answer.ResultV1.ResultCode = kResultNumberUnknown;
        answer.ResultV1.ResultText = "Number unknown";
        SendToClient(client, answer, 302);
        return;
    }
    answer.ResultV1.ResultCode = kResultOk;
    answer.MediaInfoV2Present = true;
    answer.MediaInfoV2.Value1 = 1;
    // The codec list: A-law (the audio engine's codec 1) alone, or the echo
    // number's own codec; not enciphered.
    answer.MediaInfoV2.CodecCount = 1;
    answer.MediaInfoV2.Codecs[0] = m_config.EchoCodec(message.DestinationV1.Number);
    if (m_config.IsEncryptedEcho(message.DestinationV1.Number)) {
        answer.Tag308Present = true;
        answer.Tag308 = CVoipSignalingTypes::IETag308{1, {1, 0, 0, 0, 0}};
    }
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(m_rtpSocket, reinterpret_cast<sockaddr*>(&local), &size);
    std::memcpy(answer.MediaInfoV2.Address1.Address.data(), &local.sin_addr.s_addr, 4);
    answer.MediaInfoV2.Address1.Port = m_ports.m_rtp;
    SendToClient(client, answer, 302);
    for (const int32_t type : {303, 304}) {
        Msg progress;
        progress.CallIdV1Present = true;
        progress.CallIdV1 = answer.CallIdV1;
        SendToClient(client, progress, type);
    }
}

void CTestService::SendToClient(TClient& client, Msg& message, int32_t type) {
    // Each header carries the recipient's session number and user name.
    message.HeaderV2Present = true;
    message.HeaderV2.MessageType = type;
    message.HeaderV2.SessionId = client.m_session;
    message.HeaderV2.SequenceNumber = ++client.m_sequence;
    message.HeaderV2.SenderName = client.m_user.empty() ? client.m_named : client.m_user;
    const bool encrypt = client.m_cipher != nullptr;
    if (!message.Encode(Msg::procConnectionServer, 0, encrypt)) {
        Log("drop", type, client.m_session, client.m_user, "cannot encode");
        return;
    }
    uint8_t* bytes = message.Buffer.get();
    const uint32_t length = message.EncodedLength;
    if (encrypt && length > 1 && !client.m_cipher->Encrypt(bytes + 1, length - 1, true, 0)) {
        Log("drop", type, client.m_session, client.m_user, "cannot encipher");
        return;
    }
    if (client.m_replyInEnvelope) {
        CQuennixAndConnectionServerMessage envelope;
        std::vector<uint8_t> frame;
        if (!EnvelopeRoute::WrapSignalingMessage(envelope, bytes, length) ||
            !EnvelopeRoute::EncodeEnvelopeFrame(envelope, frame)) {
            Log("drop", type, client.m_session, client.m_user, "cannot encode the envelope");
            return;
        }
        Deliver(client, frame.data(), frame.size());
        Log("out", type, client.m_session, message.HeaderV2.SenderName, "in an envelope");
        return;
    }
    Deliver(client, bytes, length);
    Log("out", type, client.m_session, message.HeaderV2.SenderName);
}

void CTestService::PushNotification(TClient& client, const std::string& text) {
    // A user notification in an envelope, carrying a pop-up text for the
    // client; the client confirms it by sending the envelope back.
    Msg popup;
    popup.GenericTextV1Present = true;
    popup.GenericTextV1 = text;
    popup.HeaderV2Present = true;
    popup.HeaderV2.MessageType = 127;
    popup.HeaderV2.SessionId = client.m_session;
    popup.HeaderV2.SequenceNumber = ++client.m_sequence;
    popup.HeaderV2.SenderName = client.m_user;
    const bool encrypt = client.m_cipher != nullptr;
    if (!popup.Encode(Msg::procConnectionServer, 0, encrypt) ||
        (encrypt && !client.m_cipher->Encrypt(popup.Buffer.get() + 1, popup.EncodedLength - 1, true, 0)))
        return;
    CQuennixAndConnectionServerMessage envelope;
    envelope.m_cVoipSignalingMessage.SetPresent(true);
    envelope.m_cVoipSignalingMessage.m_cMessage.SetData(popup.Buffer.get(), popup.EncodedLength, false);
    envelope.m_cUserNotificationClientMessage.SetPresent(true);
    auto& notification = *envelope.m_cUserNotificationClientMessage.m_cMessage.operator->();
    notification.m_ieMessageType.SetPresent(true);
    notification.m_ieMessageType.m_type = CUserNotificationClientMessage::IEMessageType::userNotification;
    notification.m_ieUserName.SetPresent(true);
    notification.m_ieUserName.m_userName = client.m_user;
    notification.m_ieSessionID.SetPresent(true);
    notification.m_ieSessionID.m_sessionID = client.m_session;
    notification.m_ieNotificationID.SetPresent(true);
    notification.m_ieNotificationID.m_notificationID = m_nextMessageId++;
    std::vector<uint8_t> frame;
    if (!EnvelopeRoute::EncodeEnvelopeFrame(envelope, frame)) {
        Log("drop", 127, client.m_session, client.m_user, "cannot encode the envelope");
        return;
    }
    Deliver(client, frame.data(), frame.size());
    Log("out", 127, client.m_session, client.m_user, "user notification in an envelope");
}

}  // namespace testservice
