#include "tools/testservice/TestService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "kernel/crypto/KeyBlobs.h"
#include "kernel/crypto/SignalingEncryption.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace testservice {

namespace {

constexpr uint8_t kFlagEncrypted = 0x01;
constexpr uint8_t kFlagEnvelope = 0x02;
constexpr size_t kMaxDatagram = 8192;
constexpr const char* kServiceKeyContainer = "talmo-testservice";

// Result codes of the answers.
constexpr int32_t kResultOk = 1;
constexpr int32_t kResultLogonRefused = 2;
constexpr int32_t kResultNumberUnknown = 30;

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

bool BindUdp(const std::string& address, int& fd, uint16_t& port, std::string& error) {
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "socket: " + std::string(std::strerror(errno));
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        error = "bind: " + std::string(std::strerror(errno));
        return false;
    }
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    port = ntohs(local.sin_port);
    return true;
}

uint64_t EndpointKey(uint32_t address, uint16_t port) { return (static_cast<uint64_t>(address) << 16) | port; }

}  // namespace

struct CTestService::TClient {
    uint32_t m_address = 0;  // network order
    uint16_t m_port = 0;     // host order
    uint32_t m_session = 0;
    uint32_t m_sequence = 0;
    std::unique_ptr<CSignalingEncryption> m_cipher;  // set once the key exchange is done
    std::string m_user;                              // set once logged on
    CVoipSignalingTypes::EUserStatus m_status = CVoipSignalingTypes::usOffline;
};

CTestService::CTestService(TServiceConfig config, TLogSink log) : m_config(std::move(config)), m_log(std::move(log)) {}

CTestService::~CTestService() { Stop(); }

bool CTestService::Start(const std::string& address, std::string& error) {
    if (!BindUdp(address, m_connectionSocket, m_ports.m_connection, error) ||
        !BindUdp(address, m_stunSocket, m_ports.m_stun, error) || !BindUdp(address, m_rtpSocket, m_ports.m_rtp, error))
        return false;
    if (pipe2(m_wake, O_CLOEXEC) != 0) {
        error = "pipe: " + std::string(std::strerror(errno));
        return false;
    }
    m_thread = std::thread([this] { Run(); });
    return true;
}

void CTestService::Stop() {
    if (m_thread.joinable()) {
        const char byte = 0;
        (void)!write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int* fd : {&m_connectionSocket, &m_stunSocket, &m_rtpSocket, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

std::string CTestService::PortsLine() const {
    return "{\"event\":\"ports\",\"udp\":" + std::to_string(m_ports.m_connection) +
           ",\"stun\":" + std::to_string(m_ports.m_stun) + ",\"rtp\":" + std::to_string(m_ports.m_rtp) + "}";
}

void CTestService::Run() {
    std::vector<uint8_t> buffer(kMaxDatagram + 1);
    pollfd fds[4] = {{m_connectionSocket, POLLIN, 0}, {m_stunSocket, POLLIN, 0}, {m_rtpSocket, POLLIN, 0},
                     {m_wake[0], POLLIN, 0}};
    for (;;) {
        if (poll(fds, 4, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[3].revents != 0) return;
        for (int i = 0; i < 3; ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &size);
            if (got < 0) continue;
            const size_t length = static_cast<size_t>(got);
            if (length > kMaxDatagram) continue;  // no frame of ours is near this size
            if (i == 0)
                OnConnectionDatagram(buffer.data(), length, from.sin_addr.s_addr, ntohs(from.sin_port));
            else if (i == 1)
                OnStunDatagram(buffer.data(), length, from);
            else
                OnRtpDatagram(buffer.data(), length, from);
        }
    }
}

// ------------------------------------------------------------------ logging

void CTestService::Log(const char* direction, int32_t type, uint32_t session, const std::string& user,
                       const std::string& note) {
    std::string line = "{\"event\":\"message\",\"dir\":\"" + std::string(direction) +
                       "\",\"type\":" + std::to_string(type) + ",\"session\":" + std::to_string(session) +
                       ",\"user\":" + JsonText(user);
    if (!note.empty()) line += ",\"note\":" + JsonText(note);
    line += "}";
    std::lock_guard<std::mutex> guard(m_logLock);
    if (m_log) m_log(line);
}

// ------------------------------------------------------------------ STUN and RTP

void CTestService::OnStunDatagram(const uint8_t* data, size_t length, const sockaddr_in& from) {
    // A Binding request (RFC 5389) without attributes we need to read.
    constexpr uint32_t kCookie = 0x2112A442;
    if (length < 20 || data[0] != 0x00 || data[1] != 0x01) return;
    uint32_t cookie = 0;
    std::memcpy(&cookie, data + 4, 4);
    if (ntohl(cookie) != kCookie) return;
    uint8_t answer[32] = {0x01, 0x01, 0x00, 12};
    std::memcpy(answer + 4, data + 4, 16);  // cookie and transaction id
    // XOR-MAPPED-ADDRESS: type 0x0020, length 8, family IPv4.
    answer[20] = 0x00;
    answer[21] = 0x20;
    answer[22] = 0x00;
    answer[23] = 8;
    answer[24] = 0;
    answer[25] = 0x01;
    const uint16_t port = static_cast<uint16_t>(ntohs(from.sin_port) ^ (kCookie >> 16));
    answer[26] = static_cast<uint8_t>(port >> 8);
    answer[27] = static_cast<uint8_t>(port);
    const uint32_t address = ntohl(from.sin_addr.s_addr) ^ kCookie;
    for (int i = 0; i < 4; ++i) answer[28 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
    sendto(m_stunSocket, answer, sizeof answer, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
}

void CTestService::OnRtpDatagram(const uint8_t* data, size_t length, const sockaddr_in& from) {
    // The echo: every RTP packet (version 2) goes back unchanged to its source.
    if (length < 12 || (data[0] & 0xC0) != 0x80) return;
    sendto(m_rtpSocket, data, length, 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
}

// ------------------------------------------------------------------ connection server

void CTestService::OnConnectionDatagram(const uint8_t* data, size_t length, uint32_t fromAddress,
                                        uint16_t fromPort) {
    if (length == 0 || length > kMaxDatagram) return;
    const uint8_t flags = data[0];
    if (flags > 0x03) {
        Log("drop", 0, 0, {}, "not a server frame");
        return;
    }
    const uint64_t key = EndpointKey(fromAddress, fromPort);
    auto found = m_clients.find(key);
    TClient* client = found == m_clients.end() ? nullptr : found->second.get();

    std::vector<uint8_t> frame(data, data + length);
    if ((flags & kFlagEncrypted) != 0) {
        if (client == nullptr || !client->m_cipher) {
            Log("drop", 0, 0, {}, "enciphered before the key exchange");
            return;
        }
        if (length > 1 && !client->m_cipher->Decrypt(frame.data() + 1, static_cast<uint32_t>(length - 1), true, 0)) {
            Log("drop", 0, client->m_session, client->m_user, "cannot decipher");
            return;
        }
    }
    if ((flags & kFlagEnvelope) != 0) {
        // Frames on the datagram route are plain messages; envelopes belong
        // to the connection-server session.
        Log("drop", 0, client ? client->m_session : 0, client ? client->m_user : std::string(),
            "envelope on the datagram route");
        return;
    }
    Msg message;
    if (!message.Decode(Msg::procClient, frame.data(), frame.size(), false)) {
        Log("drop", 0, client ? client->m_session : 0, client ? client->m_user : std::string(),
            "undecodable message");
        return;
    }
    const int32_t type = message.HeaderV2.MessageType;
    if (client == nullptr) {
        if (type != 203) {
            Log("drop", type, message.HeaderV2.SessionId, {}, "no key exchange yet");
            return;
        }
        auto fresh = std::make_unique<TClient>();
        fresh->m_address = fromAddress;
        fresh->m_port = fromPort;
        client = fresh.get();
        m_clients[key] = std::move(fresh);
    } else if (type != 203 && client->m_cipher && message.HeaderV2.SessionId != client->m_session) {
        Log("drop", type, message.HeaderV2.SessionId, client->m_user, "wrong session number");
        return;
    } else if (type != 203 && (flags & kFlagEncrypted) == 0) {
        Log("drop", type, client->m_session, client->m_user, "not enciphered");
        return;
    }
    Log("in", type, client->m_session, client->m_user);
    HandleMessage(*client, message, false);
}

void CTestService::HandleMessage(TClient& client, Msg& message, bool) {
    const int32_t type = message.HeaderV2.MessageType;
    if (type == 203) {
        HandleConnect(client, message);
        return;
    }
    if (type == 1) {
        HandleLogon(client, message);
        return;
    }
    if (client.m_user.empty()) {
        Log("drop", type, client.m_session, {}, "not logged on");
        return;
    }
    Msg answer;
    switch (type) {
    case 2:  // heartbeat
        answer.HeartbeatIntervalV1Present = true;
        answer.HeartbeatIntervalV1 = {timeUnitSeconds, 20};
        SendToClient(client, answer, 102);
        break;
    case 4:  // logoff
        answer.ResultV1Present = true;
        answer.ResultV1.ResultCode = kResultOk;
        SendToClient(client, answer, 104);
        client.m_status = CVoipSignalingTypes::usOffline;
        client.m_user.clear();
        break;
    case 16:  // own status
        if (message.UserstatusV2Present) client.m_status = message.UserstatusV2.Status;
        answer.ResultV1Present = true;
        answer.ResultV1.ResultCode = kResultOk;
        answer.UserstatusV2Present = true;
        answer.UserstatusV2.Status = client.m_status;
        SendToClient(client, answer, 116);
        break;
    case 301:
        HandleCall(client, message);
        break;
    case 305:  // end of a call
        answer.CallIdV1Present = message.CallIdV1Present;
        answer.CallIdV1 = message.CallIdV1;
        SendToClient(client, answer, 306);
        break;
    case 20:
    case 133:
    case 603:
    case 803:
        break;  // logged only
    default:
        Log("drop", type, client.m_session, client.m_user, "not served");
        break;
    }
}

void CTestService::HandleConnect(TClient& client, Msg& message) {
    Msg answer;
    auto cipher = std::make_unique<CSignalingEncryption>();
    answer.ResultV1Present = true;
    if (message.CryptoKeyV1Present && cipher->Init(kServiceKeyContainer, PROV_RSA_FULL) &&
        cipher->CreateSessionKey(message.CryptoKeyV1, answer.CryptoKeyV1)) {
        answer.ResultV1.ResultCode = kResultOk;
        answer.CryptoKeyV1Present = true;
        answer.ProcessVersionV1Present = true;
        answer.ProcessVersionV1 = {CVoipSignalingTypes::procConnectionServer, 1, 0, 1};
        // A new key exchange starts a new session: the old one is gone.
        client.m_session = m_nextSession++;
        client.m_sequence = 0;
        client.m_user.clear();
        client.m_cipher.reset();
        SendToClient(client, answer, 203);  // the answer goes out in the clear
        client.m_cipher = std::move(cipher);
    } else {
        answer.ResultV1.ResultCode = kResultLogonRefused;
        answer.ResultV1.ResultText = "Key exchange failed";
        SendToClient(client, answer, 203);
    }
}

void CTestService::HandleLogon(TClient& client, Msg& message) {
    if (!client.m_cipher) return;
    const std::string user = message.UsernameV1Present ? message.UsernameV1.Username : message.HeaderV2.SenderName;
    const TAccount* account = m_config.FindAccount(user);
    const std::string& given = message.PasswordV1Present ? message.PasswordV1 : std::string();
    // The comparison takes the same time wherever the texts differ.
    const bool match = account != nullptr && message.PasswordV1Present && given.size() == account->m_password.size() &&
                       CRYPTO_memcmp(given.data(), account->m_password.data(), given.size()) == 0;
    Msg answer;
    answer.ResultV1Present = true;
    if (!match) {
        answer.ResultV1.ResultCode = kResultLogonRefused;
        answer.ResultV1.ResultText = "Wrong user name or password";
        SendToClient(client, answer, 101);
        return;
    }
    client.m_user = account->m_user;
    client.m_status = message.UserstatusV2Present ? message.UserstatusV2.Status : CVoipSignalingTypes::usOnline;
    answer.ResultV1.ResultCode = kResultOk;
    answer.ZelInfoV1Present = true;
    answer.UserInfoV2Present = true;
    answer.UserInfoV2.Username = account->m_user;
    answer.UserInfoV2.DisplayName = account->m_displayName;
    answer.UserInfoV2.Status = client.m_status;
    for (size_t i = 0; i < account->m_numbers.size() && i < answer.UserInfoV2.Numbers.size(); ++i)
        answer.UserInfoV2.Numbers[i] = account->m_numbers[i];
    answer.HeartbeatIntervalV1Present = true;
    answer.HeartbeatIntervalV1 = {timeUnitSeconds, 20};
    // The media key of the user's calls.
    answer.CryptoKeyV1Present = true;
    answer.CryptoKeyV1.Length = 16;
    kernel_crypto::RandomBytes(answer.CryptoKeyV1.Key.data(), 16);
    SendToClient(client, answer, 101);
    SendContactData(client);
}

void CTestService::SendContactData(TClient& client) {
    const TAccount* account = m_config.FindAccount(client.m_user);
    if (account == nullptr) return;
    // The contact groups (none but the default one), the contact records and
    // the status of each contact; the contacts who list this user hear of
    // the new status.
    Msg groups;
    groups.ContactGroupV1Present = true;
    groups.ContactGroupV1.Name = "Contacts";
    SendToClient(client, groups, 126);

    Msg records;
    for (const std::string& name : account->m_contacts) {
        CVoipSignalingTypes::IEUserInfoV2 info;
        info.Username = name;
        const TAccount* contact = m_config.FindAccount(name);
        if (contact != nullptr) info.DisplayName = contact->m_displayName;
        TClient* online = FindLoggedOn(name);
        info.Status = online != nullptr ? online->m_status : CVoipSignalingTypes::usOffline;
        records.AddUserInfoV2(info);
    }
    if (!records.UserInfoV2ListPresent) {
        records.UserInfoV2Present = true;  // an empty contact list: just the user's own record
        records.UserInfoV2.Username = account->m_user;
    }
    SendToClient(client, records, 107);

    for (const std::string& name : account->m_contacts) {
        TClient* online = FindLoggedOn(name);
        Msg status;
        status.UsernameV1Present = true;
        status.UsernameV1.Username = name;
        status.UserstatusV2Present = true;
        status.UserstatusV2.Status = online != nullptr ? online->m_status : CVoipSignalingTypes::usOffline;
        SendToClient(client, status, 110);
    }
}

CTestService::TClient* CTestService::FindLoggedOn(const std::string& user) {
    for (auto& [key, client] : m_clients)
        if (!user.empty() && client->m_user == user) return client.get();
    return nullptr;
}

void CTestService::HandleCall(TClient& client, Msg& message) {
    Msg answer;
    answer.ResultV1Present = true;
    answer.CallIdV1Present = true;
    answer.CallIdV1 = {false, message.CallIdV1Present ? message.CallIdV1.CallId : 0};
    if (!message.DestinationV1Present || !m_config.IsEchoNumber(message.DestinationV1.Number)) {
        answer.ResultV1.ResultCode = kResultNumberUnknown;
        answer.ResultV1.ResultText = "Number unknown";
        SendToClient(client, answer, 302);
        return;
    }
    answer.ResultV1.ResultCode = kResultOk;
    answer.MediaInfoV2Present = true;
    answer.MediaInfoV2.Value1 = 1;  // codec: A-law
    std::memcpy(answer.MediaInfoV2.Address1.Address.data(), &client.m_address, 4);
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
    message.HeaderV2Present = true;
    message.HeaderV2.MessageType = type;
    message.HeaderV2.SessionId = client.m_session;
    message.HeaderV2.SequenceNumber = ++client.m_sequence;
    message.HeaderV2.SenderName = client.m_user;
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
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = client.m_address;
    to.sin_port = htons(client.m_port);
    sendto(m_connectionSocket, bytes, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    Log("out", type, client.m_session, client.m_user);
}

}  // namespace testservice
