#pragma once
// A scripted client of the test service: the connection server's frames on
// a loopback UDP socket, built and read with the protocol library.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/crypto/SignalingEncryption.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace servicetest {

namespace fs = std::filesystem;
using Msg = CVoipSignalingMessageV2;

// Real waits are bounded generously: only a broken service waits them out.
constexpr auto kWait = std::chrono::seconds(20);

// A temporary folder that is TALMO_HOME while it lives (the key containers).
class TempHome {
public:
    TempHome() {
        std::string pattern = (fs::temp_directory_path() / "talmo-testservice-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
        setenv("TALMO_HOME", m_path.c_str(), 1);
    }
    ~TempHome() {
        unsetenv("TALMO_HOME");
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

class UdpPeer {
public:
    UdpPeer() {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t size = sizeof local;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &size);
        m_port = ntohs(local.sin_port);
    }
    ~UdpPeer() { close(m_fd); }
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    uint16_t Port() const { return m_port; }
    void SendTo(uint16_t port, const std::vector<uint8_t>& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next datagram, or false once `wait` has passed.
    bool Receive(std::vector<uint8_t>& bytes, std::chrono::milliseconds wait) const {
        pollfd fd{m_fd, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(wait.count())) <= 0) return false;
        bytes.resize(65536);
        const ssize_t got = recv(m_fd, bytes.data(), bytes.size(), 0);
        if (got < 0) return false;
        bytes.resize(static_cast<size_t>(got));
        return true;
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// A client of the connection server: key exchange, then enciphered messages.
class ServiceClient {
public:
    explicit ServiceClient(uint16_t serverPort) : m_server(serverPort) {}

    UdpPeer& Socket() { return m_socket; }
    uint32_t Session() const { return m_session; }

    // Sends `message` as `type` (enciphered once the key exchange is done).
    void Send(Msg& message, int32_t type, uint32_t sessionOverride = 0) {
        message.HeaderV2Present = true;
        message.HeaderV2.MessageType = type;
        message.HeaderV2.SessionId = sessionOverride != 0 ? sessionOverride : m_session;
        message.HeaderV2.SequenceNumber = ++m_sequence;
        message.HeaderV2.SenderName = m_user;
        const bool encrypt = m_keyed;
        ASSERT_TRUE(message.Encode(Msg::procClient, 0, encrypt)) << "type " << type << " error " << message.ErrorCode;
        std::vector<uint8_t> frame(message.Buffer.get(), message.Buffer.get() + message.EncodedLength);
        if (encrypt) {
            ASSERT_TRUE(m_cipher.Encrypt(frame.data() + 1, static_cast<uint32_t>(frame.size() - 1), true, 0));
        }
        m_socket.SendTo(m_server, frame);
    }

    // The next message from the service (deciphered and decoded); false
    // when none comes in time.
    bool Receive(Msg& message, std::chrono::milliseconds wait = kWait) {
        std::vector<uint8_t> frame;
        if (!m_socket.Receive(frame, wait) || frame.empty()) return false;
        if ((frame[0] & 1) != 0 &&
            !m_cipher.Decrypt(frame.data() + 1, static_cast<uint32_t>(frame.size() - 1), true, 0))
            return false;
        return message.Decode(Msg::procConnectionServer, frame.data(), frame.size(), true);
    }
    // Reads messages until one of `type` comes; the others are kept in Seen.
    bool ReceiveType(Msg& message, int32_t type) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!Receive(message)) return false;
            seen.push_back(message.HeaderV2.MessageType);
            if (message.HeaderV2.MessageType == type) return true;
        }
        return false;
    }

    // 203 both ways; true when the service's key imported.
    bool Connect() {
        if (!m_cipher.Init(kSignalingKeyContainer, PROV_RSA_FULL) && !m_initDone) return false;
        m_initDone = true;
        Msg connect;
        if (!m_cipher.GetPublicKeyBlob(connect.CryptoKeyV1)) return false;
        connect.CryptoKeyV1Present = true;
        connect.TickCountV1Present = true;
        connect.TickCountV1 = 1234;
        Send(connect, 203);
        Msg answer;
        if (!ReceiveType(answer, 203) || !answer.ResultV1Present || answer.ResultV1.ResultCode != 1) return false;
        if (!answer.CryptoKeyV1Present || !m_cipher.ImportPeerKey(answer.CryptoKeyV1)) return false;
        m_session = answer.HeaderV2.SessionId;
        m_keyed = true;
        return m_session != 0;
    }

    // 1 with the given password; the 101 answer's result code, or -1.
    int Logon(const std::string& user, const std::string& password, Msg& answer) {
        m_user = user;
        Msg logon;
        logon.UsernameV1Present = true;
        logon.UsernameV1.Username = user;
        logon.PasswordV1Present = true;
        logon.PasswordV1 = password;
        logon.UserstatusV2Present = true;
        logon.UserstatusV2.Status = CVoipSignalingTypes::usOnline;
        logon.ProcessVersionV1Present = true;
        logon.ProcessVersionV1 = {CVoipSignalingTypes::procClient, 4, 1, 462};
        logon.LogonMediaInfoV1Present = true;
        Send(logon, 1);
        if (!ReceiveType(answer, 101) || !answer.ResultV1Present) return -1;
        return answer.ResultV1.ResultCode;
    }

    std::vector<int32_t> seen;

private:
    uint16_t m_server;
    UdpPeer m_socket;
    CSignalingEncryption m_cipher;
    bool m_initDone = false;
    bool m_keyed = false;
    uint32_t m_session = 0;
    uint32_t m_sequence = 0;
    std::string m_user;
};

}  // namespace servicetest
