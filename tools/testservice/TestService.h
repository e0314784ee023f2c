#pragma once
// The local test service: the connection server on UDP, STUN and the RTP
// echo, all on loopback ports chosen free, served by one thread.
//
// Connection-server frames start with the flags byte (bit 0: the bytes after
// it are RC4 message-mode ciphertext under the session key). A client first
// sends 203 with its public key; the answer carries a fresh session key for
// that client, after which every message goes enciphered both ways. Each
// message received and sent is logged as one JSON line (type, session, user;
// never a password or a key).
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/testservice/ServiceConfig.h"

class CSignalingEncryption;
class CVoipSignalingMessageV2;

namespace testservice {

struct TServicePorts {
    uint16_t m_connection = 0;  // UDP
    uint16_t m_stun = 0;
    uint16_t m_rtp = 0;
};

class CTestService {
public:
    using TLogSink = std::function<void(const std::string& line)>;

    CTestService(TServiceConfig config, TLogSink log);
    ~CTestService();
    CTestService(const CTestService&) = delete;
    CTestService& operator=(const CTestService&) = delete;

    // Binds the sockets on `address` (dotted, loopback unless told otherwise)
    // with ports chosen free and starts serving. False with `error` set.
    bool Start(const std::string& address, std::string& error);
    void Stop();
    const TServicePorts& Ports() const { return m_ports; }

    // The ports as the one JSON line the program prints first.
    std::string PortsLine() const;

    // One datagram to the connection server, as if it came from `from`
    // (network-order address, host-order port); answers go out on the
    // connection socket. The entry point of the loop and of the fuzzer.
    void OnConnectionDatagram(const uint8_t* data, size_t length, uint32_t fromAddress, uint16_t fromPort);

private:
    struct TClient;

    void Run();
    void OnStunDatagram(const uint8_t* data, size_t length, const sockaddr_in& from);
    void OnRtpDatagram(const uint8_t* data, size_t length, const sockaddr_in& from);

    void HandleMessage(TClient& client, CVoipSignalingMessageV2& message, bool enveloped);
    void HandleConnect(TClient& client, CVoipSignalingMessageV2& message);
    void HandleLogon(TClient& client, CVoipSignalingMessageV2& message);
    void HandleCall(TClient& client, CVoipSignalingMessageV2& message);
    void SendToClient(TClient& client, CVoipSignalingMessageV2& message, int32_t type);
    void SendContactData(TClient& client);
    TClient* FindLoggedOn(const std::string& user);

    void Log(const char* direction, int32_t type, uint32_t session, const std::string& user,
             const std::string& note = {});

    TServiceConfig m_config;
    TLogSink m_log;
    std::mutex m_logLock;
    TServicePorts m_ports;
    int m_connectionSocket = -1;
    int m_stunSocket = -1;
    int m_rtpSocket = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    uint32_t m_nextSession = 0x1000;
    uint32_t m_nextCall = 1;
    std::map<uint64_t, std::unique_ptr<TClient>> m_clients;  // by endpoint; the loop's thread only
};

}  // namespace testservice
