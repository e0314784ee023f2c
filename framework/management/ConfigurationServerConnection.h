#pragma once
// The configuration-server connection: carries the management protocol
// between this process and its management services. It accepts the
// connections of the processes it manages, keeps one connection up to the
// management service that manages it, reports the state of that connection
// and hands every connection event and received message to the management
// message handler, which it owns. It also runs the push service's one-way
// link that writes values into the management service.
//
// It is the configuration's management channel (FrameworkHooks().management):
// the configuration's start starts it and its stop stops it. What it does is
// configured through the framework parameters (CManagementSettings); it
// stays off unless "managementlink" is "on".
//
// Every peer proves itself before any management message passes
// (PeerAuthentication.h); a connection that fails the proof is closed. The
// ports listen on loopback unless another bind address is configured.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/Framework.h"
#include "framework/configuration/NetworkStorage.h"
#include "framework/configuration/PushService.h"
#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/management/ManagementMsgHandler.h"
#include "framework/management/PeerAuthentication.h"

namespace Tav::Ng::Configuration {

struct CManagementSettings {
    struct CListen {
        uint16_t tablePort = 0;  // one of the port table's: gives the peers' role
        uint16_t port = 0;       // where it listens (0: any free port)
    };
    // "managementlink": "on" switches the connection on (default off).
    bool enabled = false;
    // "managementbind": the address the ports listen on (default loopback).
    std::string bindAddress = "127.0.0.1";
    // "managementlisten": ports of the table to listen on, comma-separated,
    // each optionally "@port" where it listens instead (default none).
    std::vector<CListen> listen;
    // "managementhost", "managementport": the management service above this
    // process (no connection without a host; port 0: by the store kind).
    std::string upwardHost;
    uint16_t upwardPort = 0;
    // "managementsecret": the secret every peer must prove it knows.
    std::string secret;
    // "managementlinkhost", "managementlinkport": where the values written
    // into the management service go (default port 16100; no host: nowhere).
    std::string linkHost;
    uint16_t linkPort = 16100;

    // Reads the framework parameters; false, with the reason, for a
    // malformed value.
    static bool FromParameters(CManagementSettings& settings, std::string& error);
};

class CConfigurationServerConnection final : public IManagementChannel,
                                             public IManagementSender,
                                             private Connections::IAsyncTcp64Server,
                                             private Connections::IAsyncTcp64ClientOutbound,
                                             private ITimerClient {
public:
    static constexpr uint16_t kPortTable[9] = {20690, 20691, 20692, 20693, 4503, 16100, 16101, 16102, 16103};
    static constexpr uint32_t kReconnectMs = 10000;
    static constexpr uint32_t kConnectionStatus = 1570;
    static constexpr uint32_t kInitialConfigurationStatus = 1569;
    // A value written into the management service is given up after this
    // many failed connections.
    static constexpr uint32_t kLinkTries = 5;
    // Until its peer has proved itself a connection takes frames of the
    // handshake's size only, and only for this long; and only this many
    // accepted connections may wait for their proof at a time (more are
    // closed as they come).
    static constexpr uint32_t kHandshakeFrameLimit = 1024;
    static constexpr uint32_t kHandshakeDeadlineMs = 5000;
    static constexpr size_t kMaxPendingPeers = 8;

    // Built on first use on the framework's store, push service and network
    // storage; destroyed at exit.
    static CConfigurationServerConnection& GetInstance();

    CConfigurationServerConnection(CConfigurationStore& store, CPushService& pushService,
                                   CNetworkStorage& networkStorage);
    ~CConfigurationServerConnection() override;
    CConfigurationServerConnection(const CConfigurationServerConnection&) = delete;
    CConfigurationServerConnection& operator=(const CConfigurationServerConnection&) = delete;

    // Settings to use instead of the framework parameters (set before Start).
    void SetSettings(const CManagementSettings& settings);
    // How peers prove themselves (default: the configured shared secret).
    void SetAuthentication(std::unique_ptr<IPeerAuthentication> authentication);

    // IManagementChannel. Start: true, doing nothing, while the connection is
    // switched off; false when it is on but cannot run (no way to check
    // peers, a port that cannot listen). Stop closes everything.
    bool Start() override;
    void Stop() override;
    bool SendUpwards(const CAnnouncement& message) override;
    bool SendDownwards(const CAnnouncement& message) override;
    bool SendTo(uintptr_t connection, const CAnnouncement& message) override;
    void QueueValueOnManagementService(const std::string& key, const std::string& valueName,
                                       const CConfigurationValue& value, IManagementValueResult* callback,
                                       void* context) override;
    // IManagementSender: one frame on an authenticated connection.
    bool SendFrame(uint32_t connection, const uint8_t* data, uint32_t length) override;

    bool IsRunning() const;
    // Where the table port listens (0 when it does not).
    uint16_t GetListenPort(uint16_t tablePort) const;
    // Whether the connection to the management service above is up and its
    // peer proved.
    bool IsUpwardConnected() const;
    // Accepted connections whose peer has not proved itself yet.
    size_t GetPendingCount() const;
    CManagementMsgHandler& GetHandler() { return m_handler; }

    // The role of a peer accepted on a table port (kNoRole for others), and
    // the role and port of the upward connection by the store kind (port 0:
    // no upward connection).
    static int32_t RoleOfPort(uint16_t tablePort);
    static int32_t UpwardConnectionRole(EConfigurationStoreKind kind);
    static uint16_t UpwardPort(EConfigurationStoreKind kind);

private:
    enum class EPeer { eInbound, eUpward, eLink };
    struct CPeer {
        EPeer kind = EPeer::eInbound;
        int32_t role = CManagementMsgHandler::kNoRole;
        std::string address;
        std::unique_ptr<IPeerAuthenticationSession> session;
        bool authenticated = false;
    };
    struct CLinkRequest {
        std::string key;
        std::string valueName;
        CConfigurationValue value;
        IManagementValueResult* callback = nullptr;
        void* context = nullptr;
        uint32_t failures = 0;
    };
    static constexpr uintptr_t kUpwardTimer = 1;
    static constexpr uintptr_t kLinkTimer = 2;
    // A connection's handshake deadline: this bit with the connection's id.
    static constexpr uintptr_t kHandshakeTimer = uintptr_t(1) << 32;

    // IAsyncTcp64Server, IAsyncTcp64ClientOutbound, ITimerClient
    void OnAccepted(void* context, uint32_t listenId, uint32_t id) override;
    void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                  const Connections::CConnectionError* error) override;
    void OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) override {}
    void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override;
    void OnConnected(void* context, uint32_t id) override;
    void OnConnectError(void* context, uint32_t id, const char* text, uint32_t textLength,
                        const Connections::CConnectionError* error) override;
    void OnTimer(uintptr_t id) override;

    bool Listen();
    void ConnectUpwards();
    void ConnectLink();
    void SendLinkRequests(uint32_t connection);
    void FailLinkRequests(const std::string& text);
    void LinkLost(const std::string& text);
    void BeginAuthentication(uint32_t id, CPeer& peer);
    void Authenticated(uint32_t id, CPeer& peer);
    void HandshakeExpired(uint32_t id);
    void SendRaw(uint32_t id, const std::vector<uint8_t>& frame);
    void ArmTimer(uintptr_t id);
    void Convert(const CAnnouncement& announcement);
    void ShutdownEngine();

    CManagementSettings m_settings;
    bool m_settingsGiven = false;
    std::unique_ptr<IPeerAuthentication> m_authentication;
    std::unique_ptr<Connections::CAsyncTcp64> m_engine;
    // All below: guarded by the framework lock (the engine's lock).
    CManagementMsgHandler m_handler;
    CManagementServiceMessage m_announce;     // the push service's announcements
    CManagementServiceMessage m_linkMessage;  // the values of the link
    bool m_running = false;
    bool m_stopping = false;
    std::map<uint32_t, CPeer> m_peers;
    std::map<uint32_t, uint16_t> m_listeners;   // listen id -> table port
    std::map<uint16_t, uint16_t> m_boundPorts;  // table port -> bound port
    uint32_t m_upward = 0;
    uint32_t m_link = 0;
    std::deque<CLinkRequest> m_requests;
};

}  // namespace Tav::Ng::Configuration
