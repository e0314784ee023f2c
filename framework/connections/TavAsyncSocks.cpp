#include "framework/connections/TavAsyncSocks.h"

#include <arpa/inet.h>

#include <cstring>

#include "framework/connections/ProxyReply.h"

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string AddressBytes(const sockaddr_in& target) {
    return std::string(reinterpret_cast<const char*>(&target.sin_addr.s_addr), 4);
}

std::string PortBytes(const sockaddr_in& target) {
    return std::string(reinterpret_cast<const char*>(&target.sin_port), 2);
}

}  // namespace

CTavAsyncSocks::CTavAsyncSocks() = default;

CTavAsyncSocks::~CTavAsyncSocks() {
    m_handshakeTimers.Stop();
    Shutdown();
}

// ------------------------------------------------------------------- set-up

bool CTavAsyncSocks::Init(uint32_t mode, const sockaddr_in& proxy, const char* userName, const char* password,
                          TCallbackEx callback, void* context, EError* error, int32_t* code) {
    return Init(mode, proxy, userName, password, callback, context, kDefaultKeepAliveMs, 0, error, code);
}

bool CTavAsyncSocks::Init(uint32_t mode, const sockaddr_in& proxy, const char* userName, const char* password,
                          TCallbackEx callback, void* context, uint32_t keepAliveMs, uint32_t workerCount,
                          EError* error, int32_t* code) {
    {
        std::lock_guard<std::mutex> guard(m_handshakeLock);
        m_mode = mode;
        m_proxy = proxy;
        m_userName = userName ? userName : "";
        m_password = password ? password : "";
        m_pfnUserCallback = callback;
        m_pUserContext = context;
    }
    if (mode > proxyNone) return false;
    if (mode == proxySocks5 && (m_userName.size() > kMaxSocks5Credential || m_password.size() > kMaxSocks5Credential)) {
        if (error) *error = BufferTooSmall;
        if (code) *code = static_cast<int32_t>(std::max(m_userName.size(), m_password.size()));
        return false;
    }
    {
        std::lock_guard<std::mutex> timers(m_timerLock);
        if (!m_handshakeTimers.Start(&CTavAsyncSocks::OnTimerDue, reinterpret_cast<uintptr_t>(this))) {
            if (error) *error = WorkerThreadFailed;
            if (code) *code = 0;
            return false;
        }
    }
    return CTavAsyncSocket::Init(&CTavAsyncSocks::OnEngineEvent, this, keepAliveMs, workerCount, -1, false, error,
                                 code);
}

void CTavAsyncSocks::SetHttpProxy(const sockaddr_in& proxy, const char* userName, const char* password) {
    std::lock_guard<std::mutex> guard(m_handshakeLock);
    m_mode = proxyHttp;
    m_proxy = proxy;
    m_userName = userName ? userName : "";
    m_password = password ? password : "";
}

void CTavAsyncSocks::SetDirect() {
    std::lock_guard<std::mutex> guard(m_handshakeLock);
    m_mode = proxyNone;
}

bool CTavAsyncSocks::Connect(const char* host, uint16_t port, void* connectionData, uint32_t connectionDataLength,
                             HCONNECTION* handle, EError* error, int32_t* code) {
    uint32_t address = 0;
    int resolveError = 0;
    if (host == nullptr || !platform::net::ResolveIPv4(host, address, &resolveError)) {
        if (handle) *handle = nullptr;
        if (error) *error = GetHostNameFailed;
        if (code) *code = resolveError;
        return false;
    }
    THandshake handshake;
    handshake.m_target.sin_family = AF_INET;
    handshake.m_target.sin_port = htons(port);
    handshake.m_target.sin_addr.s_addr = address;

    std::lock_guard<std::mutex> guard(m_handshakeLock);
    handshake.m_mode = m_mode;
    handshake.m_userName = m_userName;
    handshake.m_password = m_password;
    handshake.m_pending = m_mode != proxyNone;
    HCONNECTION connection = nullptr;
    bool started;
    if (m_mode == proxyNone) {
        started = CTavAsyncSocket::Connect(platform::net::FormatDottedAddress(address).c_str(), port, connectionData,
                                           connectionDataLength, ctKeepAliveFramed, &connection, nullptr, error, code);
    } else {
        started = CTavAsyncSocket::Connect(platform::net::FormatDottedAddress(m_proxy.sin_addr.s_addr).c_str(),
                                           ntohs(m_proxy.sin_port), connectionData, connectionDataLength, ctRaw,
                                           &connection, nullptr, error, code);
    }
    if (started) {
        handshake.m_serial = ++m_nextSerial;
        if (handshake.m_pending) StartHandshakeTimer(connection, handshake.m_serial);
        m_handshakes[connection] = std::move(handshake);
    }
    if (handle) *handle = connection;
    return started;
}

// ----------------------------------------------------------------- wire forms

std::string CTavAsyncSocks::BuildSocks4Request(const sockaddr_in& target) {
    return std::string("\x04\x01", 2) + PortBytes(target) + AddressBytes(target) + std::string(1, '\0');
}

std::string CTavAsyncSocks::BuildSocks5ConnectRequest(const sockaddr_in& target) {
    return std::string("\x05\x01\x00\x01", 4) + AddressBytes(target) + PortBytes(target);
}

std::string CTavAsyncSocks::BuildHttpRequest(const sockaddr_in& target, const std::string& userName,
                                             const std::string& password) {
    const uint32_t address = ntohl(target.sin_addr.s_addr);
    char line[80];
    std::snprintf(line, sizeof(line), "CONNECT %u.%u.%u.%u:%u HTTP/1.1\r\n", address >> 24, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF, static_cast<unsigned>(ntohs(target.sin_port)));
    std::string request = line;
    if (userName.empty()) return request + "\r\n";
    return request + "Proxy-authorization: Basic " + Base64Encode(userName + ":" + password) + "\r\n\r\n";
}

std::string CTavAsyncSocks::Base64Encode(const std::string& text) {
    std::string out;
    out.reserve((text.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(text[i]) << 16 | static_cast<uint8_t>(text[i + 1]) << 8 |
                           static_cast<uint8_t>(text[i + 2]);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i + 1 == text.size()) {
        const uint32_t v = static_cast<uint8_t>(text[i]) << 16;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        const uint32_t v = static_cast<uint8_t>(text[i]) << 16 | static_cast<uint8_t>(text[i + 1]) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string CTavAsyncSocks::Base64Decode(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const char* at = std::strchr(kBase64, c);
        if (at == nullptr || c == '\0') continue;
        bits = bits << 6 | static_cast<uint32_t>(at - kBase64);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

const char* CTavAsyncSocks::GetSocks4ReplyText(uint8_t reply) {
    switch (reply) {
        case 0x5B:
            return "Socks4 request rejected or failed";
        case 0x5C:
            return "Socks4 request rejected because SOCKS server connect connect to identd on the client";
        case 0x5D:
            return "Request rejected because the client program and identd report different user-ids";
        default:
            return "Socks4 reports undefined error";
    }
}

const char* CTavAsyncSocks::GetSocks5StateText(uint32_t state, uint8_t replyCode) {
    static const char* const kReplies[] = {
        "Socks5 - general SOCKS server failure", "Socks5 - connection not allowed by ruleset",
        "Socks5 - Network unreachable",          "Socks5 - Host unreachable",
        "Socks5 - Connection refused",           "Socks5 - TTL expired",
        "Socks5 - Command not supported",        "Socks5 - Address type not supported",
    };
    switch (state) {
        case s5Greeting:
            return "Socks server has a protocol failure, does not allow anonymous authentication or RFC1929 "
                   "User/Password authorisation";
        case s5Authenticating:
            return "Socks5 server replies User authentication failed";
        default:
            return replyCode >= 1 && replyCode <= 8 ? kReplies[replyCode - 1] : "Socks5 - Unspecified error";
    }
}

// ----------------------------------------------------------------- handlers

void CTavAsyncSocks::OnEngineEvent(void* context, CTavAsyncSocket*, uint32_t event, uint16_t port,
                                   TConnection* connection, void* listenData, uint32_t listenDataLength,
                                   void* connectionData, uint32_t connectionDataLength, const void* data,
                                   uint32_t dataLength, uintptr_t extra, uint32_t error, int32_t code) {
    auto* self = static_cast<CTavAsyncSocks*>(context);
    const TEvent e{
        event,      port,  connection, listenData, listenDataLength, connectionData, connectionDataLength, data,
        dataLength, extra, error,      code};
    THandshake handshake;
    bool known;
    {
        std::lock_guard<std::mutex> guard(self->m_handshakeLock);
        auto found = self->m_handshakes.find(connection);
        known = found != self->m_handshakes.end();
        if (known) handshake = found->second;
    }
    if (!known) {
        // Not one of ours: accepted connections, listeners.
        self->PassOn(e);
        return;
    }
    if (event == eConnectError || event == eClosed) {
        self->StopHandshakeTimer(connection);
        bool timedOut;
        {
            std::lock_guard<std::mutex> guard(self->m_handshakeLock);
            timedOut = self->m_timedOut.erase(connection) != 0;
            if (timedOut) self->m_handshakes.erase(connection);
        }
        if (timedOut) {
            if (handshake.m_pending)
                self->GiveConnectError(e, kHandshakeTimedOutText);
            else
                self->PassOn(e);
            return;
        }
    }
    switch (handshake.m_mode) {
        case proxySocks4:
            self->OnSocks4Event(e, handshake);
            break;
        case proxySocks5:
            self->OnSocks5Event(e, handshake);
            break;
        default:
            self->OnHttpEvent(e, handshake);
            break;
    }
    std::lock_guard<std::mutex> guard(self->m_handshakeLock);
    if (event == eConnectError || event == eClosed) {
        self->m_handshakes.erase(connection);
        return;
    }
    auto found = self->m_handshakes.find(connection);
    if (found != self->m_handshakes.end()) found->second = std::move(handshake);
}

void CTavAsyncSocks::OnSocks4Event(const TEvent& e, THandshake& handshake) {
    switch (e.event) {
        case eConnected:
            if (handshake.m_pending)
                SendText(e.connection, BuildSocks4Request(handshake.m_target));
            else
                PassOn(e);
            break;
        case eConnectError:
            PassOn(e);
            break;
        case eClosed:
            if (!handshake.m_pending)
                PassOn(e);
            else if (!handshake.m_failed)
                GiveConnectError(e, kSocks4ClosedText);
            break;
        case eData: {
            if (!handshake.m_pending) {
                PassOn(e);
                break;
            }
            if (handshake.m_failed) break;
            handshake.m_received.append(static_cast<const char*>(e.data), e.dataLength);
            const ProxyReply::TResult result = ProxyReply::ReadSocks4(handshake.m_received);
            if (result.outcome == ProxyReply::incomplete) break;
            const std::string reply = handshake.m_received.substr(0, result.length);
            const size_t unread = handshake.m_received.size() - result.length;
            handshake.m_received.clear();
            if (result.outcome == ProxyReply::accepted) {
                handshake.m_pending = false;
                SetConnectionType(e.connection, ctKeepAliveFramed, nullptr, nullptr);
                HandshakeDone(e, unread);
                GiveUser(e, eConnected, reply.data(), static_cast<uint32_t>(reply.size()));
            } else {
                handshake.m_failed = true;
                GiveConnectError(e, GetSocks4ReplyText(result.code));
            }
            break;
        }
        default:
            PassOn(e);
            break;
    }
}

void CTavAsyncSocks::OnSocks5Event(const TEvent& e, THandshake& handshake) {
    switch (e.event) {
        case eConnected:
            if (handshake.m_socks5State == s5Greeting)
                SendText(e.connection, std::string("\x05\x02\x00\x02", 4));
            else if (handshake.m_socks5State != s5Authenticating)
                PassOn(e);
            break;
        case eConnectError:
            PassOn(e);
            break;
        case eClosed:
            if (handshake.m_socks5State == s5Established)
                PassOn(e);
            else
                GiveConnectError(e, GetSocks5StateText(handshake.m_socks5State, handshake.m_lastReplyCode));
            break;
        case eData: {
            if (handshake.m_socks5State == s5Established) {
                PassOn(e);
                break;
            }
            if (handshake.m_failed) break;
            std::string& got = handshake.m_received;
            got.append(static_cast<const char*>(e.data), e.dataLength);
            auto fail = [&] {
                handshake.m_failed = true;
                got.clear();
                CloseConnection(e.connection, nullptr, nullptr);
            };
            if (handshake.m_socks5State == s5Greeting) {
                const ProxyReply::TResult result = ProxyReply::ReadSocks5Method(got);
                if (result.outcome == ProxyReply::malformed || got.size() > 2) return fail();
                if (result.outcome == ProxyReply::incomplete) break;
                got.clear();
                if (result.outcome == ProxyReply::refused) return fail();
                if (result.code == 0x00) {
                    handshake.m_socks5State = s5Connecting;
                    SendText(e.connection, BuildSocks5ConnectRequest(handshake.m_target));
                } else {
                    handshake.m_socks5State = s5Authenticating;
                    std::string request(1, '\x01');
                    request += static_cast<char>(handshake.m_userName.size());
                    request += handshake.m_userName;
                    request += static_cast<char>(handshake.m_password.size());
                    request += handshake.m_password;
                    SendText(e.connection, request);
                }
            } else if (handshake.m_socks5State == s5Authenticating) {
                const ProxyReply::TResult result = ProxyReply::ReadSocks5Auth(got);
                if (result.outcome == ProxyReply::malformed || got.size() > 2) return fail();
                if (result.outcome == ProxyReply::incomplete) break;
                got.clear();
                if (result.outcome == ProxyReply::refused) return fail();
                handshake.m_socks5State = s5Connecting;
                SendText(e.connection, BuildSocks5ConnectRequest(handshake.m_target));
            } else {
                const ProxyReply::TResult result = ProxyReply::ReadSocks5Connect(got);
                if (result.outcome == ProxyReply::malformed) return fail();
                if (result.outcome == ProxyReply::refused) {
                    handshake.m_lastReplyCode = result.code;
                    return fail();
                }
                if (result.outcome == ProxyReply::incomplete) break;
                const std::string reply = got.substr(0, result.length);
                const size_t unread = got.size() - result.length;
                got.clear();
                handshake.m_socks5State = s5Established;
                handshake.m_pending = false;
                SetConnectionType(e.connection, ctKeepAliveFramed, nullptr, nullptr);
                HandshakeDone(e, unread);
                GiveUser(e, eConnected, reply.data(), static_cast<uint32_t>(reply.size()));
            }
            break;
        }
        default:
            PassOn(e);
            break;
    }
}

void CTavAsyncSocks::OnHttpEvent(const TEvent& e, THandshake& handshake) {
    switch (e.event) {
        case eConnected:
            if (handshake.m_pending)
                SendText(e.connection,
                         BuildHttpRequest(handshake.m_target, handshake.m_userName, handshake.m_password));
            else
                PassOn(e);
            break;
        case eConnectError:
            PassOn(e);
            break;
        case eClosed:
            if (!handshake.m_pending)
                PassOn(e);
            else if (!handshake.m_failed)
                GiveConnectError(e, kHttpClosedText);
            break;
        case eData: {
            if (!handshake.m_pending) {
                PassOn(e);
                break;
            }
            if (handshake.m_failed) break;
            std::string& got = handshake.m_received;
            got.append(static_cast<const char*>(e.data), e.dataLength);
            std::string_view line;
            const ProxyReply::TResult result = ProxyReply::ReadHttpConnect(got, kMaxHttpReplyHead, &line);
            if (result.outcome == ProxyReply::incomplete) break;
            if (result.outcome == ProxyReply::malformed) {
                handshake.m_failed = true;
                got.clear();
                GiveConnectError(e, kHttpBadReplyText);
                break;
            }
            const std::string statusLine(line);
            const size_t unread = got.size() - result.length;
            got.clear();
            if (result.outcome == ProxyReply::accepted) {
                handshake.m_pending = false;
                SetConnectionType(e.connection, ctKeepAliveFramed, nullptr, nullptr);
                HandshakeDone(e, unread);
                GiveUser(e, eConnected, e.data, e.dataLength - static_cast<uint32_t>(unread));
            } else {
                handshake.m_failed = true;
                const std::string text = statusLine.compare(0, 5, "HTTP/") == 0 && statusLine.size() > 9
                                             ? statusLine.substr(9)
                                             : std::string(kHttpBadReplyText);
                GiveConnectError(e, text.c_str());
            }
            break;
        }
        default:
            PassOn(e);
            break;
    }
}

// ---------------------------------------------------------------- time-outs

void CTavAsyncSocks::StartHandshakeTimer(HCONNECTION connection, uint32_t serial) {
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(connection));
    std::lock_guard<std::mutex> timers(m_timerLock);
    m_handshakeTimers.SetTimer(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), serial, 0,
                               kHandshakeTimeoutMs, false);
}

void CTavAsyncSocks::StopHandshakeTimer(HCONNECTION connection) {
    uint32_t serial;
    {
        std::lock_guard<std::mutex> guard(m_handshakeLock);
        auto found = m_handshakes.find(connection);
        if (found == m_handshakes.end()) return;
        serial = found->second.m_serial;
    }
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(connection));
    std::lock_guard<std::mutex> timers(m_timerLock);
    m_handshakeTimers.KillTimer(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), serial, 0);
}

void CTavAsyncSocks::HandshakeDone(const TEvent& e, size_t unread) {
    StopHandshakeTimer(e.connection);
    {
        // Seen at once by a time-out that is due just now.
        std::lock_guard<std::mutex> guard(m_handshakeLock);
        auto found = m_handshakes.find(e.connection);
        if (found != m_handshakes.end()) found->second.m_pending = false;
    }
    if (unread != 0) KeepUnreadBytes(e.connection, static_cast<uint32_t>(unread));
}

void CTavAsyncSocks::OnTimerDue(uintptr_t context) {
    reinterpret_cast<CTavAsyncSocks*>(context)->RunDueHandshakeTimeouts();
}

void CTavAsyncSocks::RunDueHandshakeTimeouts() {
    for (;;) {
        uint32_t low, high, serial, unused;
        {
            std::lock_guard<std::mutex> timers(m_timerLock);
            if (!m_handshakeTimers.GetExpiredTimer(low, high, serial, unused)) return;
        }
        auto* connection = reinterpret_cast<HCONNECTION>(static_cast<uintptr_t>(uint64_t{high} << 32 | low));
        {
            std::lock_guard<std::mutex> guard(m_handshakeLock);
            auto found = m_handshakes.find(connection);
            if (found == m_handshakes.end() || found->second.m_serial != serial || !found->second.m_pending ||
                found->second.m_failed)
                continue;
            m_timedOut.insert(connection);
        }
        // The close ends in eClosed, which tells the user.
        EndConnection(connection, nullptr, nullptr);
    }
}

// ------------------------------------------------------------------ helpers

void CTavAsyncSocks::PassOn(const TEvent& e) {
    if (m_pfnUserCallback)
        m_pfnUserCallback(m_pUserContext, this, e.event, e.port, e.connection, e.listenData, e.listenDataLength,
                          e.connectionData, e.connectionDataLength, e.data, e.dataLength, e.extra, e.error, e.code);
}

void CTavAsyncSocks::GiveUser(const TEvent& e, uint32_t userEvent, const void* data, uint32_t length) {
    if (m_pfnUserCallback)
        m_pfnUserCallback(m_pUserContext, this, userEvent, e.port, e.connection, e.listenData, e.listenDataLength,
                          e.connectionData, e.connectionDataLength, data, length, e.extra, e.error, e.code);
}

void CTavAsyncSocks::GiveConnectError(const TEvent& e, const char* text) {
    GiveUser(e, eConnectError, text, static_cast<uint32_t>(std::strlen(text)));
}

void CTavAsyncSocks::SendText(HCONNECTION connection, const std::string& bytes) {
    Send(connection, bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr, nullptr, nullptr);
}
