#pragma once
// CAsyncTLS: a TLS client on connections of a CAsyncTcp64 engine (the
// framework's CTcp unless another engine is given).
//
// Open connects with the class's own engine callbacks (CClient) on a raw
// connection; the engine hands over the stream bytes as they arrive, the
// class cuts them into TLS records, runs the client handshake, checks the
// server's certificate (on by default: chain and name) and, once the
// handshake is complete, tells its user OnConnected. Decrypted data goes to
// the user's OnMessage; Send encrypts, in as many records as the data needs.
// A connection that closes after the handshake gives the user OnClosed; one
// that fails before gives OnConnectError. Failures of the class's own
// (handshake, certificate, record errors) reach the user as connection error
// 40 (SslError) with the reason as its text; a record that cannot be
// decrypted closes the connection.
//
// Every connection has its own record reader and TLS session. TLS 1.2 is
// the least protocol spoken.
//
// Locking: the engine must run on the framework lock (CTcp does). The
// operations take it; the engine's callbacks come with it held, and the
// user's callbacks are made with it held. A user's callback may call any
// operation.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/connections/tcp/AsyncTcp64.h"
#include "framework/connections/tls/TlsProvider.h"
#include "framework/connections/tls/TlsRecordReader.h"
#include "framework/connections/tls/TlsSession.h"
#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::Connections {

class CAsyncTLS {
public:
    // What a connection asks of TLS.
    struct TOptions {
        // The name the server's certificate must carry (also sent as the
        // server name); the host connected to when empty.
        std::string m_serverName;
        bool m_verifyServerCertificate = true;
        // The CA certificates (PEM) this connection trusts; the TLS
        // provider's trust when empty.
        std::string m_trustFile;
        // With a client certificate: the name of it in the certificate store
        // (the server's certificate is then always checked for its chain).
        bool m_useClientCertificate = false;
        std::string m_certificateSubject;
        // 0, 1 and 2 allow up to TLS 1.2; any other value leaves the newest
        // protocol to the library.
        uint32_t m_maxProtocol = 3;
    };

    enum EState : uint32_t { eNew = 0, eHandshaking = 1, eEstablished = 2 };

    // The engine callbacks of every TLS connection.
    class CClient final : public IAsyncTcp64ClientOutbound {
    public:
        explicit CClient(CAsyncTLS& owner) : m_owner(owner) {}
        void OnClosed(void* context, uint32_t id, const char* text, uint32_t textLength,
                      const CConnectionError* error) override;
        void OnSendBufferNotification(void* context, uint32_t id, uint32_t bytes, uint32_t reference) override;
        void OnMessage(void* context, uint32_t id, const uint8_t* data, uint32_t length) override;
        void OnConnected(void* context, uint32_t id) override;
        void OnConnectError(void* context, uint32_t id, const char* text, uint32_t textLength,
                            const CConnectionError* error) override;

    private:
        CAsyncTLS& m_owner;
    };

    // One TLS connection.
    struct TConnection {
        void* m_userContext = nullptr;
        IAsyncTcp64ClientOutbound* m_user = nullptr;
        std::string m_serverName;
        TOptions m_options;
        _Private::Tls::SslCtxPtr m_ctx;
        _Private::Tls::CTlsSession m_session;
        bool m_rawSend = false;
        bool m_established = false;
        bool m_contextCreated = false;
        uint32_t m_id = 0;
        uint32_t m_state = eNew;
        // Why the class itself closed the connection (empty: it did not).
        std::string m_failure;
        TTlsRecordReader m_reader;
    };

    static constexpr const char* kConnectFailedText =
        "We are in SSL mode, but failed to establish TCP connection. (not possible to start SSL handshake)";
    static constexpr const char* kHandshakeFailedText =
        "We are in SSL mode, TCP connection was successfully established, but SSL handshake failed";

    // The instance on the framework's CTcp, built on first use.
    static CAsyncTLS& GetInstance();

    explicit CAsyncTLS(CAsyncTcp64& engine);
    ~CAsyncTLS();
    CAsyncTLS(const CAsyncTLS&) = delete;
    CAsyncTLS& operator=(const CAsyncTLS&) = delete;

    // Loads the TLS library (through the TLS provider); false when it
    // cannot be loaded.
    bool LoadSecurityLibrary();

    // Connects to host:port and starts TLS once TCP is up; true when the
    // attempt has started (OnConnected or OnConnectError follows).
    bool Open(IAsyncTcp64ClientOutbound* user, void* userContext, const std::string& host, uint16_t port,
              const TOptions& options, uint32_t& id, CConnectionError* error);
    // Encrypts and sends; false (with a reason) before the handshake has
    // completed or when the engine cannot send.
    bool Send(uint32_t id, const void* data, uint32_t length, std::string& errorText);
    // Closes gracefully: OnClosed follows.
    bool Close(uint32_t id, CConnectionError* error);

    // Why the latest TLS connection failed (the fixed texts above), and the
    // reason behind it (a certificate's fault, a record error...).
    std::string GetLastErrorText();
    std::string GetLastFailureReason();
    uint32_t GetConnectionCount();

private:
    bool SendPrivate(const uint8_t* data, uint32_t length, TConnection* context, std::string& errorText)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Sends what the session wants sent, raw.
    bool SendToken(TConnection* context, std::string& errorText) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool Receive(const uint8_t* data, uint32_t length, TConnection* context) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool ClientCreateCredentials(TConnection* context) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool ClientHandshake(TConnection* context) REQUIRES(TAV_FRAMEWORK_MUTEX);
    bool ClientHandshakeLoop(TConnection* context, const uint8_t* record, uint32_t length)
        REQUIRES(TAV_FRAMEWORK_MUTEX);
    TConnection* Find(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);
    // Closes the TCP connection gracefully for `reason`.
    void Fail(TConnection* context, const std::string& reason) REQUIRES(TAV_FRAMEWORK_MUTEX);
    std::unique_ptr<TConnection> Remove(uint32_t id) REQUIRES(TAV_FRAMEWORK_MUTEX);

    void HandleConnected(uint32_t id);
    void HandleMessage(uint32_t id, const uint8_t* data, uint32_t length);
    void HandleClosed(uint32_t id, const char* text, uint32_t textLength, const CConnectionError* error);
    void HandleConnectError(uint32_t id, const char* text, uint32_t textLength, const CConnectionError* error);

    CAsyncTcp64& m_engine;
    CClient m_client;
    std::string m_lastError GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_lastReason GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<uint32_t, std::unique_ptr<TConnection>> m_connections GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

}  // namespace Tav::Ng::Connections
