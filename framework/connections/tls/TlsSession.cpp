#include "framework/connections/tls/TlsSession.h"

#include <openssl/err.h>

namespace Tav::Ng::Connections::_Private::Tls {

void SetProtocols(SSL_CTX* ctx, uint32_t maxProtocol) {
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // The older protocols that 0 and 1 name are refused; TLS 1.2 stands in
    // for them.
    SSL_CTX_set_max_proto_version(ctx, maxProtocol <= 2 ? TLS1_2_VERSION : 0);
}

bool CTlsSession::Start(SSL_CTX* ctx, bool server, std::string& errorText) {
    ERR_clear_error();
    m_ssl.reset(SSL_new(ctx));
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    if (!m_ssl || in == nullptr || out == nullptr) {
        BIO_free(in);
        BIO_free(out);
        m_ssl.reset();
        errorText = TakeOpenSslError("the TLS session cannot be made");
        return false;
    }
    // An empty input buffer means "wait for more", not the end.
    BIO_set_mem_eof_return(in, -1);
    SSL_set_bio(m_ssl.get(), in, out);
    m_in = in;
    m_out = out;
    if (server)
        SSL_set_accept_state(m_ssl.get());
    else
        SSL_set_connect_state(m_ssl.get());
    return true;
}

bool CTlsSession::Feed(const uint8_t* data, size_t length) {
    if (!m_ssl) return false;
    size_t at = 0;
    while (at < length) {
        const size_t chunk = length - at < 0x40000000 ? length - at : 0x40000000;
        const int n = BIO_write(m_in, data + at, static_cast<int>(chunk));
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

CTlsSession::EStep CTlsSession::Handshake(std::string& errorText) {
    if (!m_ssl) return EStep::eFailed;
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl.get());
    if (result == 1) return EStep::eDone;
    const int error = SSL_get_error(m_ssl.get(), result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return EStep::eContinue;
    errorText = HandshakeErrorText(m_ssl.get(), "the TLS handshake failed");
    return EStep::eFailed;
}

bool CTlsSession::HasOutput() const { return m_out != nullptr && BIO_ctrl_pending(m_out) > 0; }

void CTlsSession::TakeOutput(std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (m_out == nullptr) return;
    const size_t pending = BIO_ctrl_pending(m_out);
    if (pending == 0) return;
    bytes.resize(pending);
    const int n = BIO_read(m_out, bytes.data(), static_cast<int>(pending));
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
}

CTlsSession::ERead CTlsSession::Read(uint8_t* buffer, uint32_t size, uint32_t& got, std::string& errorText) {
    got = 0;
    if (!m_ssl) return ERead::eFailed;
    ERR_clear_error();
    const int n = SSL_read(m_ssl.get(), buffer, static_cast<int>(size));
    if (n > 0) {
        got = static_cast<uint32_t>(n);
        return ERead::eData;
    }
    switch (SSL_get_error(m_ssl.get(), n)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE:
            return ERead::eNeedMore;
        case SSL_ERROR_ZERO_RETURN:
            return ERead::eClosed;
        default:
            errorText = TakeOpenSslError("a TLS record could not be decrypted");
            return ERead::eFailed;
    }
}

bool CTlsSession::Write(const uint8_t* data, size_t length, std::string& errorText) {
    if (!m_ssl) return false;
    ERR_clear_error();
    size_t at = 0;
    while (at < length) {
        const size_t chunk = length - at < 0x40000000 ? length - at : 0x40000000;
        const int n = SSL_write(m_ssl.get(), data + at, static_cast<int>(chunk));
        if (n <= 0) {
            errorText = TakeOpenSslError("the message could not be encrypted");
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

void CTlsSession::Shutdown() {
    if (m_ssl && SSL_is_init_finished(m_ssl.get())) SSL_shutdown(m_ssl.get());
    ERR_clear_error();
}

}  // namespace Tav::Ng::Connections::_Private::Tls
