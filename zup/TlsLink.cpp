#include "zup/TlsLink.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "platform/net/Net.h"

namespace {

constexpr uint8_t kCtrlPing = CTavAsyncSocket::ctrlPing;
constexpr uint8_t kCtrlPong = CTavAsyncSocket::ctrlPong;
constexpr uint8_t kCtrlData = CTavAsyncSocket::ctrlData;

}  // namespace

CTlsLink::CTlsLink(ISink& sink, uint32_t maxFrame) : m_sink(sink), m_records(maxFrame) {}

CTlsLink::~CTlsLink() {
    Close();
    std::lock_guard<std::mutex> guard(m_lock);
    ReleaseTlsLocked();
}

bool CTlsLink::Start(CTavAsyncSocket& engine, const std::string& host, uint16_t port, const std::string& verifyName) {
    std::unique_lock<std::mutex> guard(m_lock);
    if (m_ssl != nullptr || m_ended) return false;
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (m_ctx == nullptr) return false;
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    // SSL_CERT_FILE and SSL_CERT_DIR are honoured here.
    if (SSL_CTX_set_default_verify_paths(m_ctx) != 1) return false;
    m_ssl = SSL_new(m_ctx);
    if (m_ssl == nullptr) return false;
    m_in = BIO_new(BIO_s_mem());
    m_out = BIO_new(BIO_s_mem());
    if (m_in == nullptr || m_out == nullptr) {
        BIO_free(m_in);
        BIO_free(m_out);
        m_in = m_out = nullptr;
        return false;
    }
    SSL_set_bio(m_ssl, m_in, m_out);
    SSL_set_connect_state(m_ssl);
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
    uint32_t literal = 0;
    if (platform::net::ParseDottedAddress(verifyName, literal)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, verifyName.c_str()) != 1) return false;
    } else {
        if (SSL_set1_host(m_ssl, verifyName.c_str()) != 1) return false;
        SSL_set_tlsext_host_name(m_ssl, verifyName.c_str());
    }
    m_engine = &engine;
    CTavAsyncSocket::EError error = CTavAsyncSocket::NoError;
    int32_t code = 0;
    CTavAsyncSocket::HCONNECTION handle = nullptr;
    guard.unlock();
    // The connect outcome may arrive before Connect returns: the handle is
    // taken from the event in that case.
    const bool started = engine.Connect(host.c_str(), port, nullptr, 0, CTavAsyncSocket::ctRaw, &handle, nullptr,
                                        &error, &code, &CTlsLink::OnEngineEvent, this);
    guard.lock();
    if (!started) return false;
    if (m_connection == nullptr && !m_ended) m_connection = handle;
    return true;
}

void CTlsLink::OnEngineEvent(void* context, CTavAsyncSocket*, uint32_t event, uint16_t,
                             CTavAsyncSocket::TConnection* connection, void*, uint32_t, void*, uint32_t,
                             const void* data, uint32_t dataLength, uintptr_t, uint32_t, int32_t) {
    auto* link = static_cast<CTlsLink*>(context);
    {
        std::lock_guard<std::mutex> guard(link->m_lock);
        if (link->m_connection == nullptr) link->m_connection = connection;
    }
    link->OnEvent(event, data, dataLength);
}

void CTlsLink::ReleaseTlsLocked() {
    if (m_ssl != nullptr) SSL_free(m_ssl);  // frees both memory BIOs
    if (m_ctx != nullptr) SSL_CTX_free(m_ctx);
    m_ssl = nullptr;
    m_ctx = nullptr;
    m_in = m_out = nullptr;
}

bool CTlsLink::FlushLocked() {
    char buffer[16384];
    for (;;) {
        const int pending = BIO_read(m_out, buffer, sizeof buffer);
        if (pending <= 0) return true;
        CTavAsyncSocket::EError error = CTavAsyncSocket::NoError;
        int32_t code = 0;
        if (m_connection == nullptr ||
            !m_engine->Send(m_connection, buffer, static_cast<uint32_t>(pending), nullptr, &error, &code))
            return false;
        uint64_t queued = 0;
        uint64_t written = 0;
        if (SendProgressLocked(queued, written) && queued - written > kMaxSendQueue) {
            // The peer does not read: the link ends (eClosed follows).
            m_overrun = true;
            m_engine->EndConnection(m_connection, &error, &code);
            return false;
        }
    }
}

bool CTlsLink::SendProgressLocked(uint64_t& queued, uint64_t& written) {
    return m_connection != nullptr && m_engine != nullptr && m_engine->GetSendProgress(m_connection, queued, written);
}

uint64_t CTlsLink::SentMark() {
    std::lock_guard<std::mutex> guard(m_lock);
    uint64_t queued = 0;
    uint64_t written = 0;
    return m_up && !m_ended && SendProgressLocked(queued, written) ? queued : 0;
}

bool CTlsLink::IsWritten(uint64_t mark) {
    std::lock_guard<std::mutex> guard(m_lock);
    uint64_t queued = 0;
    uint64_t written = 0;
    return !SendProgressLocked(queued, written) || written >= mark;
}

bool CTlsLink::WriteRecordLocked(uint8_t control, const uint8_t* data, size_t length) {
    if (!m_up || m_ended || m_overrun || length > m_records.MaxFrame()) return false;
    std::vector<uint8_t> record;
    Zup::CKeepAliveRecords::Append(record, control, data, length);
    if (SSL_write(m_ssl, record.data(), static_cast<int>(record.size())) <= 0) return false;
    return FlushLocked();
}

bool CTlsLink::SendFrame(const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> guard(m_lock);
    return WriteRecordLocked(kCtrlData, data, length);
}

bool CTlsLink::SendPing() {
    std::lock_guard<std::mutex> guard(m_lock);
    return WriteRecordLocked(kCtrlPing, nullptr, 0);
}

std::string CTlsLink::GetFailureText() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_failureText;
}

void CTlsLink::NoteHandshakeFailureLocked() {
    const long verify = SSL_get_verify_result(m_ssl);
    if (verify != X509_V_OK) {
        m_failureText = std::string("certificate refused: ") + X509_verify_cert_error_string(verify);
    } else if (const unsigned long error = ERR_peek_last_error(); error != 0) {
        char text[256];
        ERR_error_string_n(error, text, sizeof text);
        m_failureText = text;
    } else {
        m_failureText = "the handshake failed";
    }
    ERR_clear_error();
}

bool CTlsLink::IsUp() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_up && !m_ended;
}

void CTlsLink::Close() {
    CTavAsyncSocket::HCONNECTION connection = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_ended && m_closedByUs) return;
        m_closedByUs = true;
        m_ended = true;
        m_up = false;
        ReleaseTlsLocked();
        connection = m_connection;
    }
    if (connection != nullptr && m_engine != nullptr) {
        CTavAsyncSocket::EError error = CTavAsyncSocket::NoError;
        int32_t code = 0;
        m_engine->EndConnection(connection, &error, &code);
    }
}

bool CTlsLink::ReadPlainLocked(std::vector<std::vector<uint8_t>>& frames, bool& pinged, bool& closed) {
    uint8_t buffer[16384];
    for (;;) {
        const int got = SSL_read(m_ssl, buffer, sizeof buffer);
        if (got <= 0) {
            const int reason = SSL_get_error(m_ssl, got);
            if (reason == SSL_ERROR_WANT_READ || reason == SSL_ERROR_WANT_WRITE) break;
            closed = reason == SSL_ERROR_ZERO_RETURN;
            return false;
        }
        if (!m_records.Feed(buffer, static_cast<size_t>(got), frames, pinged)) return false;
    }
    return true;
}

void CTlsLink::OnEvent(uint32_t event, const void* data, uint32_t length) {
    bool reportUp = false;
    bool reportDown = false;
    bool wasUp = false;
    EFailure failure = failClosed;
    std::vector<std::vector<uint8_t>> frames;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_ended) return;
        switch (event) {
            case CTavAsyncSocket::eConnected:
                SSL_do_handshake(m_ssl);
                if (!FlushLocked()) {
                    reportDown = true;
                    failure = failConnect;
                }
                break;
            case CTavAsyncSocket::eData: {
                if (length != 0) BIO_write(m_in, data, static_cast<int>(length));
                if (!m_up) {
                    const int result = SSL_do_handshake(m_ssl);
                    if (result == 1) {
                        m_up = true;
                        reportUp = true;
                    } else {
                        const int reason = SSL_get_error(m_ssl, result);
                        if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
                            NoteHandshakeFailureLocked();
                            FlushLocked();  // the alert, when there is one
                            reportDown = true;
                            failure = failHandshake;
                            break;
                        }
                    }
                    if (!FlushLocked()) {
                        reportDown = true;
                        failure = failConnect;
                        break;
                    }
                }
                if (m_up) {
                    bool pinged = false;
                    bool closed = false;
                    if (!ReadPlainLocked(frames, pinged, closed)) {
                        reportDown = true;
                        failure = closed ? failClosed : failStream;
                        break;
                    }
                    // One pong waits to go out at a time.
                    uint64_t queued = 0;
                    uint64_t written = 0;
                    const bool pongWaits =
                        m_pongMark != 0 && SendProgressLocked(queued, written) && written < m_pongMark;
                    if (pinged && !pongWaits && WriteRecordLocked(kCtrlPong, nullptr, 0) &&
                        SendProgressLocked(queued, written))
                        m_pongMark = queued;
                }
                break;
            }
            case CTavAsyncSocket::eConnectError:
                reportDown = true;
                failure = failConnect;
                break;
            case CTavAsyncSocket::eClosed:
                reportDown = true;
                failure = m_overrun ? failSendQueue : m_up ? failClosed : failHandshake;
                if (!m_up && m_failureText.empty()) m_failureText = "the connection closed during the handshake";
                break;
            default:
                break;
        }
        wasUp = m_up;
        if (reportDown) {
            m_ended = true;
            m_up = false;
            ReleaseTlsLocked();
            // The engine frees the record after these two events.
            if (event == CTavAsyncSocket::eClosed || event == CTavAsyncSocket::eConnectError) m_connection = nullptr;
        }
    }
    if (reportUp) m_sink.OnTlsUp(*this);
    for (const std::vector<uint8_t>& frame : frames) m_sink.OnTlsFrame(*this, frame.data(), frame.size());
    if (reportDown) {
        CTavAsyncSocket::HCONNECTION connection = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            connection = m_connection;
        }
        if (connection != nullptr) {
            CTavAsyncSocket::EError error = CTavAsyncSocket::NoError;
            int32_t code = 0;
            m_engine->EndConnection(connection, &error, &code);
        }
        m_sink.OnTlsDown(*this, wasUp || reportUp, failure);
    }
}
