#pragma once
// The TLS layer of the configured connections.
//
// The layer knows nothing of sockets. Its user hands it the bytes received
// on a TCP connection and gets back, through ISsl, the bytes to transmit,
// the decrypted data, a request to close and the news that the handshake is
// complete. One layer instance serves one TCP connection: the server side
// (SslServerLayer) for connections that a TLS server accepted, the client
// side (SslClientLayer) for TLS links. Users keep the instance's system
// reference, never a pointer; a reference that no longer resolves makes a
// call do nothing (or return false). Inside TLS an instance can frame
// messages with a 4-byte big-endian length (TavSyncParser).
//
// Both sides speak TLS 1.2 at least. A link checks the server's certificate
// and name when asked to; a server can require client certificates.
// Certificates come from the TLS provider's certificate store and trust
// (TlsProvider.h).
//
// Locking: every call takes the framework lock and makes its callbacks with
// it held (the handshake time-out fires on the framework's timer thread,
// which holds it as well). A callback may destroy the instance it came from.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/connections/tcp/ConnectionError.h"
#include "framework/connections/tls/TlsProvider.h"
#include "framework/connections/tls/TlsRecordReader.h"
#include "framework/connections/tls/TlsSession.h"
#include "framework/core/startup/Tav.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/timers/TimersV2.h"

namespace Tav::Ng::Connections::_Private::Ssl {

// The user of a layer instance. `reference` is the instance's system
// reference, `context` the user's value (the connection id).
class ISsl {
public:
    // Decrypted data, or one whole message when framing is on.
    virtual void OnData(uint32_t reference, uint32_t context, const uint8_t* data, uint32_t length) = 0;
    // Send these bytes on the TCP connection as they are. `error` is the one
    // given to the Send that caused it (null for handshake bytes).
    virtual bool OnTransmit(uint32_t reference, uint32_t context, CConnectionError* error, const uint8_t* data,
                            uint32_t length) = 0;
    // The connection must be closed (handshake failure, record error,
    // handshake time-out).
    virtual void OnClose(uint32_t reference, uint32_t context) = 0;
    virtual void OnEstablished(uint32_t reference, uint32_t context) = 0;

protected:
    ~ISsl() = default;
};

class ITavSyncParser {
public:
    // One received message (framing on) or block.
    virtual void RxData(const uint8_t* data, uint32_t length) = 0;
    // Encrypts and transmits.
    virtual bool TxData(CConnectionError* error, const uint8_t* data, uint32_t length, std::string& errorText) = 0;
    virtual ~ITavSyncParser() = default;
};

// Messages framed with a 4-byte big-endian length inside the TLS stream.
class TavSyncParser {
public:
    static constexpr uint32_t kBufferSize = 8192;
    static constexpr uint32_t kChunkSize = 16384;
    static constexpr uint32_t kMaxMessage = 52428800;  // 50 MiB

    TavSyncParser() = default;
    TavSyncParser(const TavSyncParser&) = delete;
    TavSyncParser& operator=(const TavSyncParser&) = delete;
    virtual ~TavSyncParser() = default;

    void SetSink(ITavSyncParser* sink) { m_sink = sink; }
    // Received plaintext. False for empty input and for a length above
    // kMaxMessage (the parser is reset).
    bool Parse(const uint8_t* data, uint32_t length);
    // One message: the length, then the data, handed to the sink's TxData in
    // chunks of at most kChunkSize bytes; false at the first that fails.
    bool Send(CConnectionError* error, const uint8_t* data, uint32_t length, std::string& errorText);
    void Reset();

private:
    std::array<uint8_t, kBufferSize> m_sendBuffer{};
    ITavSyncParser* m_sink = nullptr;
    uint8_t m_header[4] = {};
    std::array<uint8_t, kBufferSize> m_receiveBuffer{};
    std::vector<uint8_t> m_heapBuffer;
    uint32_t m_length = 0;
    uint32_t m_bodyHeld = 0;
    uint32_t m_headerHeld = 0;
};

class SslServerLayer;
class SslClientLayer;

// What the two instance classes share: the user, the TLS session, the
// framing and the guard against destruction from inside a callback.
class SslLayerInstance : public ITavSyncParser, public CTav::ISystemReferenced {
public:
    SslLayerInstance(ISsl* user, uint32_t context, bool framing);
    ~SslLayerInstance() override;

    uint32_t GetReference() const { return m_reference; }
    bool IsEstablished() const { return m_established; }
    bool IsDestroyed() const { return m_destroyed; }
    const std::string& GetErrorText() const { return m_errorText; }

    bool Send(CConnectionError* error, const uint8_t* data, uint32_t length, std::string& errorText);
    virtual void Receive(const uint8_t* data, uint32_t length) = 0;

    // A call of the layer into the instance begins; Leave is true when the
    // instance was destroyed meanwhile and the last call has ended.
    void Enter() { ++m_busy; }
    bool Leave() { return --m_busy == 0 && m_destroyed; }
    // True when no call is under way (the instance may be freed now).
    bool MarkDestroyed() {
        m_destroyed = true;
        return m_busy == 0;
    }

    void RxData(const uint8_t* data, uint32_t length) override;
    bool TxData(CConnectionError* error, const uint8_t* data, uint32_t length, std::string& errorText) override;

protected:
    friend class SslServerLayer;
    friend class SslClientLayer;

    // Hands what the session wants sent to the user; false when refused.
    bool Transmit(CConnectionError* error);
    // Decrypts what was fed; false on a record error. Stops when a callback
    // destroyed the instance.
    bool Decrypt();
    void RequestClose(const std::string& reason);
    void Established();

    ISsl* m_user;
    uint32_t m_context;
    uint32_t m_reference = 0;
    bool m_framing;
    TavSyncParser m_parser;
    Tls::CTlsSession m_session;
    bool m_established = false;
    std::string m_errorText;  // why the handshake or a record failed
    std::vector<uint8_t> m_output;
    // Callbacks under way; a destroyed instance is freed when none is.
    uint32_t m_busy = 0;
    bool m_destroyed = false;
};

class SslServerLayerInstance final : public SslLayerInstance, public TimersV2::ITimers {
public:
    static constexpr uint32_t kHandshakeTimeoutMs = 300000;

    enum EState : uint32_t { eNew = 0, eHandshaking = 1, eEstablished = 2 };

    SslServerLayerInstance(ISsl* user, uint32_t context, bool framing, TimersV2::Timers* timers);
    ~SslServerLayerInstance() override;

    bool Start(SSL_CTX* ctx, std::string& errorText);
    void Receive(const uint8_t* data, uint32_t length) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t userData) override;
    uint32_t GetState() const { return m_state; }

private:
    friend class SslServerLayer;
    bool AcceptStep();
    void StopTimer();

    SslServerLayer* m_layer = nullptr;
    TimersV2::Timers* m_timers;
    TimersV2::TimerHandle m_timer = nullptr;
    uint32_t m_state = eNew;
};

class SslClientLayerInstance final : public SslLayerInstance {
public:
    enum EState : uint32_t { eHandshaking = 0, eEstablished = 1 };

    SslClientLayerInstance(ISsl* user, uint32_t context, bool framing);

    // Makes the credentials (false with a reason when they cannot be made)
    // and sends the first handshake bytes.
    bool Start(bool useClientCertificate, const std::string& certificateName, uint32_t maxProtocol,
               bool verifyServerCertificate, std::string& errorText);
    void Receive(const uint8_t* data, uint32_t length) override;
    uint32_t GetState() const { return m_state; }

private:
    bool HandshakeStep(const uint8_t* record, uint32_t length);

    Tls::SslCtxPtr m_ctx;
    bool m_verifyServerCertificate = true;
    std::string m_targetName;
    uint32_t m_state = eHandshaking;
    TTlsRecordReader m_reader;
};

// The server side: the server certificate (every Init replaces it; instances
// made afterwards use the new one) and the instances.
class SslServerLayer {
public:
    static SslServerLayer& GetInstance();

    SslServerLayer();
    ~SslServerLayer();
    SslServerLayer(const SslServerLayer&) = delete;
    SslServerLayer& operator=(const SslServerLayer&) = delete;

    // Finds the certificate named `certificateName` in the store and makes
    // the server's credentials with it; with `enforceTrusted`, the
    // certificate must also pass the check against the trust. With
    // `requireClientCertificate`, clients must present a certificate that
    // the trust vouches for. False with a reason in GetErrorText.
    bool Init(const std::string& certificateName, bool enforceTrusted, bool requireClientCertificate = false);
    void Cleanup();
    // A new instance for an accepted connection; it waits for the client's
    // first bytes, and asks to be closed when the handshake has not
    // completed within kHandshakeTimeoutMs.
    bool CreateInstance(uint32_t context, ISsl* user, uint32_t& reference, bool framing);
    void DestroyInstance(uint32_t reference);
    // Only when established; false otherwise. `errorText` tells why when it
    // can.
    bool Send(uint32_t reference, CConnectionError* error, const uint8_t* data, uint32_t length,
              std::string& errorText);
    void Receive(uint32_t reference, const uint8_t* data, uint32_t length);

    std::string GetErrorText();
    // Why the instance's handshake or a record failed (empty when nothing did).
    std::string GetErrorText(uint32_t reference);
    uint32_t GetInstanceCount();
    // The timer service of the handshake time-out (the framework's when
    // null).
    void SetTimers(TimersV2::Timers* timers);

private:
    friend class SslServerLayerInstance;
    void HandshakeTimedOut(SslServerLayerInstance* instance);

    Tls::SslCtxPtr m_ctx GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::string m_errorText GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<uint32_t, std::unique_ptr<SslServerLayerInstance>> m_instances GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    TimersV2::Timers* m_timers GUARDED_BY(TAV_FRAMEWORK_MUTEX) = nullptr;
};

// The client side.
class SslClientLayer {
public:
    static SslClientLayer& GetInstance();

    SslClientLayer();
    ~SslClientLayer();
    SslClientLayer(const SslClientLayer&) = delete;
    SslClientLayer& operator=(const SslClientLayer&) = delete;

    // A new instance for a TCP connection that has just come up; it sends
    // the first handshake bytes before it returns. `certificateName` is the
    // client certificate's name in the store (with `useClientCertificate`)
    // and the name the server's certificate must carry (with
    // `verifyServerCertificate`). False, with no instance, when the
    // credentials cannot be made (GetErrorText() tells why).
    bool CreateInstance(uint32_t context, ISsl* user, bool useClientCertificate, const std::string& certificateName,
                        uint32_t maxProtocol, bool verifyServerCertificate, uint32_t& reference, bool framing);
    void DestroyInstance(uint32_t reference);
    bool Send(uint32_t reference, CConnectionError* error, const uint8_t* data, uint32_t length,
              std::string& errorText);
    void Receive(uint32_t reference, const uint8_t* data, uint32_t length);

    // Why the latest CreateInstance failed.
    std::string GetErrorText();
    std::string GetErrorText(uint32_t reference);
    uint32_t GetInstanceCount();

private:
    std::string m_errorText GUARDED_BY(TAV_FRAMEWORK_MUTEX);
    std::map<uint32_t, std::unique_ptr<SslClientLayerInstance>> m_instances GUARDED_BY(TAV_FRAMEWORK_MUTEX);
};

}  // namespace Tav::Ng::Connections::_Private::Ssl
