#pragma once
// The local test service: the connection server on UDP and, with a
// certificate, on TLS at the same port number and as a Zup proxy (ZL1 over
// TLS on a port of its own); STUN and the RTP echo. All on ports chosen free
// but STUN, which answers on the standard port 3478 where a client asks for
// it (shared with other services of the same user; a free port when another
// program holds it); served by one thread.
//
// Connection-server frames start with the flags byte (bit 0: the bytes after
// it are RC4 message-mode ciphertext under the session key); a datagram that
// starts with 0xF2 is a client's NAT keep-alive, answered with 0xF3. On TLS
// each frame travels as one record of the keep-alive framing (u32 big-endian
// length, control byte 3, the frame; 1 and 2 are ping and pong). A client
// first sends 203 with its public key; the answer carries a fresh session key
// for that client, after which every message goes enciphered both ways. Each
// message received and sent is logged as one JSON line (type, session, user;
// never a password or a key). Lines on the command input push scenario
// messages (see RunCommand).
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/testservice/ContactRecords.h"
#include "tools/testservice/ServiceConfig.h"

class CSignalingEncryption;
class CVoipSignalingMessageV2;
typedef struct ssl_ctx_st SSL_CTX;

namespace Zup::Zl1 {
struct TMessage;
}

namespace testservice {

class CWebGateway;

struct TServicePorts {
    uint16_t m_connection = 0;  // UDP, and TLS when it is on
    bool m_tls = false;
    uint16_t m_stun = 0;
    uint16_t m_rtp = 0;
    uint16_t m_zup = 0;  // the Zup proxy (TLS), when TLS is on
};

struct TServiceOptions {
    std::string m_address = "127.0.0.1";
    // The TLS server's certificate chain and key (PEM); TLS is off without them.
    std::string m_certificateFile;
    std::string m_keyFile;
    // Scenario commands, one a line; -1 for none. Not closed by the service.
    int m_commandInput = -1;
    // The clock of its deadlines (handshakes, quiet datagram clients, accept
    // pauses): the steady clock unless tests give their own.
    std::function<std::chrono::steady_clock::time_point()> m_clock;
    // The web gateway fetches addresses of this host name from this
    // "host:port" instead (over HTTPS); none when empty.
    std::string m_gatewayAlias;
    std::string m_gatewayAliasTarget;
    // STUN on a free port of its own instead of the standard port shared
    // with services beside it: for clients told the port, which then never
    // meet a datagram that a service on its way out took.
    bool m_ownStunPort = false;
};

class CTestService {
public:
    using TLogSink = std::function<void(const std::string& line)>;

    CTestService(TServiceConfig config, TLogSink log);
    ~CTestService();
    CTestService(const CTestService&) = delete;
    CTestService& operator=(const CTestService&) = delete;

    // Binds the sockets with ports chosen free and starts serving. False
    // with `error` set.
    bool Start(const TServiceOptions& options, std::string& error);
    void Stop();
    const TServicePorts& Ports() const { return m_ports; }

    // The ports as the one JSON line the program prints first.
    std::string PortsLine() const;

    // One frame of the connection server from the datagram endpoint `from`
    // (network-order address, host-order port); answers go out on the
    // connection socket. The loop's entry point for datagrams, and the
    // fuzzer's (without Start); once Start has run, only on the loop's thread.
    void OnConnectionDatagram(const uint8_t* data, size_t length, uint32_t fromAddress, uint16_t fromPort);

    // One scenario command:
    //   push USER 113 | 138 | 115      logged on elsewhere, switch to Zup, balance
    //   push USER 127 TEXT             a pop-up text
    //   push USER notify TEXT          a user notification in an envelope
    //   close rtp                      the Zup proxy ends every RTP channel
    //   silent TYPE | all | off        leave client messages of TYPE (or all)
    //                                  unanswered, or answer them again
    //   refuse all | off               end every logged-on session with a server
    //                                  error and refuse key exchanges (the
    //                                  clients' reconnects fail at once), or
    //                                  take them again
    // Other verbs go to the command hooks in turn; a command no hook takes
    // and unknown users are logged and ignored. Same threading as
    // OnConnectionDatagram.
    void RunCommand(const std::string& line);

    // A hook for commands of the service's other servers: true when it took
    // the line, with a note for the log. Called on the service's thread; add
    // hooks before Start.
    using TCommandHook = std::function<bool(const std::string& line, std::string& note)>;
    void AddCommandHook(TCommandHook hook) { m_commandHooks.push_back(std::move(hook)); }

private:
    struct TClient;
    struct TStream;
    struct TTlsConnection;
    struct TZupConnection;

    void Run();
    // How long the loop may wait for its sockets: pending handshakes, quiet
    // datagram clients and an accept pause are looked at in time.
    int NextTimeoutMs() const;
    // Closes the connections that broke or did not shake hands in time and
    // forgets quiet datagram clients.
    void Sweep();
    // Queues bytes for a TLS peer and writes what it takes now; a peer that
    // does not read is marked for closing.
    void SendTls(TStream& stream, const std::vector<uint8_t>& bytes);
    // After a failed accept: with no descriptor left, accepting pauses.
    void PauseAccepting();
    std::chrono::steady_clock::time_point Now() const;
    void OnStunDatagram(const uint8_t* data, size_t length, const sockaddr_in& from);
    void OnRtpDatagram(const uint8_t* data, size_t length, const sockaddr_in& from);
    // The echo party of a source hears its packets: every two seconds, the tone it heard is logged.
    void HearEcho(const uint8_t* data, size_t length, const sockaddr_in& from);
    void AcceptTls();
    // False once the connection is to be closed.
    bool ServiceTls(TTlsConnection& connection);
    void CloseTls(int fd);
    void ReadCommands();
    // Ends the logged-on sessions and refuses key exchanges, or takes them again.
    void RefuseConnections(bool refuse);
    // The Zup proxy: ZL1 over TLS. It ends the connection-server session
    // itself (each DATA of the session is one envelope) and reflects the
    // DATA of RTP channels. False once the connection is to be closed.
    void AcceptZup();
    bool ServiceZup(TZupConnection& connection);
    bool OnZupMessage(TZupConnection& connection, const Zup::Zl1::TMessage& message);
    void SendZup(TZupConnection& connection, const std::vector<uint8_t>& record);
    void CloseZup(int fd);
    // The web gateway's sessions: a request, and what the fetches brought.
    void OnGatewayRequest(TZupConnection& connection, uint16_t channel, const std::vector<uint8_t>& body);
    void SendGatewayReplies();

    void AnswerKeepAlive(uint32_t address, uint16_t port);
    void OnFrame(uint64_t key, std::vector<uint8_t>& frame, uint32_t address, uint16_t port, int tlsFd);
    void HandleMessage(TClient& client, CVoipSignalingMessageV2& message);
    void HandleConnect(TClient& client, CVoipSignalingMessageV2& message);
    // A registration whose e-mail address names the answer; false when it names none.
    bool AnswerRegistrationByRule(TClient& client, const CVoipSignalingMessageV2& message);
    void HandlePasswordChange(TClient& client, const CVoipSignalingMessageV2& message);
    void HandleLogon(TClient& client, CVoipSignalingMessageV2& message, bool registering);
    void HandleCall(TClient& client, CVoipSignalingMessageV2& message);
    // A call-back between two numbers (a setup of session type 4).
    void HandleClick2Call(TClient& client, CVoipSignalingMessageV2& message);
    void HandleSms(TClient& client, CVoipSignalingMessageV2& message);
    bool AnswerAddByRule(TClient& client, const CVoipSignalingMessageV2& message, const std::string& name);
    void AddUserRecord(CVoipSignalingMessageV2& answer, const std::string& name) const;
    // The add, change and delete of a telephone or local contact.
    void HandleKeptContact(TClient& client, CVoipSignalingMessageV2& message);
    void AskApproval(const TClient& client, const std::string& name, const CVoipSignalingMessageV2& request);
    void Approve(TClient& client, const std::string& name);
    void HandleUserSearch(TClient& client, const CVoipSignalingMessageV2& message);
    // A search by e-mail address (the contact import's) and a mail request.
    void HandleAddressSearch(TClient& client, const CVoipSignalingMessageV2& message);
    void HandleMailRequest(TClient& client, const CVoipSignalingMessageV2& message);
    void HandleCallRate(TClient& client, const CVoipSignalingMessageV2& message);
    bool Relay(TClient& client, CVoipSignalingMessageV2& message);
    // A peer-to-peer call's setup or answer between two datagram clients:
    // their routers' frames (first byte 0x40 | the receiver's call id) are
    // passed on between them from then on.
    void NoteMediaRelay(TClient& client, TClient& peer, const CVoipSignalingMessageV2& message);
    void RelayMedia(const uint8_t* data, size_t length, uint64_t from);
    void RefuseUnknownUser(TClient& client, const CVoipSignalingMessageV2& message, const std::string& user);
    void HandleEchoPeer(TClient& client, CVoipSignalingMessageV2& message);
    void SendToClient(TClient& client, CVoipSignalingMessageV2& message, int32_t type);
    void SendContactData(TClient& client);
    void SendQueuedMessages(TClient& client);
    void AcknowledgeQueued(TClient& client, const CVoipSignalingMessageV2& message);
    // The balance message (type 115) of the client's account.
    CVoipSignalingMessageV2 BalanceMessage(const TClient& client);
    void PushNotification(TClient& client, const std::string& text);
    void TellWatchers(const TClient& client);
    void AddPictureChecksum(CVoipSignalingMessageV2& status, const std::string& user);
    void AnswerOnlineContacts(TClient& client);
    static void MarkVerifiedNumbers(const TAccount& account, CVoipSignalingMessageV2& answer);
    // The contacts online that list `client` learn its new display picture (35).
    void TellWatchersPicture(const TClient& client, uint32_t checksum);
    TClient* FindLoggedOn(const std::string& user);
    void Deliver(TClient& client, const uint8_t* bytes, size_t length);

    void Log(const char* direction, int32_t type, uint32_t session, const std::string& user,
             const std::string& note = {});
    static std::string CodecList(const std::array<int32_t, 5>& codecs, uint32_t count);

    TServiceConfig m_config;
    CContactRecords m_contactRecords;  // the loop's thread's
    TLogSink m_log;
    std::vector<TCommandHook> m_commandHooks;
    TServicePorts m_ports;
    int m_connectionSocket = -1;
    int m_stunSocket = -1;
    int m_rtpSocket = -1;
    int m_listener = -1;
    int m_zupListener = -1;
    // While a Zup connection's session hands a frame in: where a client it
    // creates is reached.
    int m_zupOriginFd = -1;
    uint16_t m_zupOriginChannel = 0;
    int m_commandInput = -1;
    std::string m_commandText;  // a command line not yet whole
    int m_wake[2] = {-1, -1};
    SSL_CTX* m_tlsContext = nullptr;
    std::thread m_thread;
    // The rest belongs to the loop's thread.
    uint32_t m_nextSession = 0x1000;
    uint32_t m_nextMessageId = 1;
    uint16_t m_nextGroup = 1;
    // Per user: the groups his contacts were put into (contact name to the
    // group bits) and the parent of each group he made (0: none); a group
    // holding either is not deleted.
    std::map<std::string, std::map<std::string, uint64_t>> m_contactGroupBits;
    std::map<std::string, std::map<uint16_t, uint16_t>> m_groupParents;
    bool IsGroupInUse(const std::string& user, uint16_t group) const;
    std::map<uint64_t, std::unique_ptr<TClient>> m_clients;  // by endpoint or connection
    // The relay: (sender's endpoint, route byte) -> the receiver's endpoint,
    // and the pairs whose first relayed frame was logged.
    std::map<std::pair<uint64_t, uint8_t>, uint64_t> m_mediaRelay;
    std::set<std::pair<uint64_t, uint8_t>> m_relayLogged;
    std::map<int, std::unique_ptr<TTlsConnection>> m_tlsConnections;  // by socket
    std::map<int, std::unique_ptr<TZupConnection>> m_zupConnections;  // by socket
    std::unique_ptr<CWebGateway> m_gateway;                           // with the Zup proxy
    std::function<std::chrono::steady_clock::time_point()> m_clock;
    std::chrono::steady_clock::time_point m_acceptPausedUntil{};
    // What the service leaves unanswered: set by a command, which a test may
    // also run on its own thread, and read by the serving thread.
    class CSilence {
    public:
        void SetAll(bool all) {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_all = all;
            if (!all) m_types.clear();
        }
        void Add(int32_t type) {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_types.insert(type);
        }
        bool All() const {
            const std::lock_guard<std::mutex> lock(m_lock);
            return m_all;
        }
        bool Drops(int32_t type) const {
            const std::lock_guard<std::mutex> lock(m_lock);
            return m_all || m_types.count(type) != 0;
        }

    private:
        mutable std::mutex m_lock;
        bool m_all = false;
        std::set<int32_t> m_types;
    };
    CSilence m_silence;
    bool m_refuseConnections = false;
    // What the RTP echo heard from each stream (by endpoint and SSRC) in the last
    // two seconds; the tone of every two seconds is logged.
    std::map<std::pair<uint64_t, uint32_t>, std::vector<int16_t>> m_echoHeard;
};

}  // namespace testservice
