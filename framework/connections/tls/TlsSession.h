#pragma once
// CTlsSession: one TLS session of OpenSSL on memory buffers. Its owner feeds
// it the bytes that came from the peer, takes the bytes that are to go to the
// peer, drives the handshake, and reads and writes plaintext. It knows
// nothing of sockets.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/connections/tls/TlsProvider.h"

namespace Tav::Ng::Connections::_Private::Tls {

class CTlsSession {
public:
    enum class EStep { eContinue, eDone, eFailed };
    enum class ERead { eData, eNeedMore, eClosed, eFailed };

    // Plaintext bytes of one record at most.
    static constexpr uint32_t kMaxPlaintext = 16384;

    CTlsSession() = default;
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    // A session on `ctx` (which it holds a reference of), as client or
    // server. False with a reason when OpenSSL cannot make one.
    bool Start(SSL_CTX* ctx, bool server, std::string& errorText);
    SSL* Ssl() const { return m_ssl.get(); }

    // Bytes from the peer.
    bool Feed(const uint8_t* data, size_t length);
    // One step of the handshake with the bytes fed so far; a failure leaves
    // its reason in `errorText`.
    EStep Handshake(std::string& errorText);
    // The bytes that are to go to the peer (moved out; empty when none).
    void TakeOutput(std::vector<uint8_t>& bytes);
    bool HasOutput() const;
    // Up to `size` plaintext bytes into `buffer`.
    ERead Read(uint8_t* buffer, uint32_t size, uint32_t& got, std::string& errorText);
    // Encrypts all of `data`, in as many records as it needs.
    bool Write(const uint8_t* data, size_t length, std::string& errorText);
    // Queues the close alert.
    void Shutdown();

private:
    SslPtr m_ssl;
    BIO* m_in = nullptr;   // owned by m_ssl
    BIO* m_out = nullptr;  // owned by m_ssl
};

// The TLS versions allowed by a maximum protocol (0, 1 and 2 name SSL 3.0,
// TLS 1.0 and TLS 1.2; any other value leaves the choice to the library).
// TLS 1.2 is the least ever allowed.
void SetProtocols(SSL_CTX* ctx, uint32_t maxProtocol);

}  // namespace Tav::Ng::Connections::_Private::Tls
