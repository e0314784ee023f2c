#include "framework/connections/tls/AsyncTls.h"

#include <vector>

#include "framework/connections/tcp/Tcp.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Connections {

using Synchronization::CFrameworkLock;
namespace Tls = _Private::Tls;

CAsyncTLS& CAsyncTLS::GetInstance() {
    static CAsyncTLS instance(CTcp::GetInstance());
    return instance;
}

CAsyncTLS::CAsyncTLS(CAsyncTcp64& engine) : m_engine(engine), m_client(*this) {}

CAsyncTLS::~CAsyncTLS() = default;

bool CAsyncTLS::LoadSecurityLibrary() { return CTlsProvider::GetInstance().Init(); }

bool CAsyncTLS::Open(IAsyncTcp64ClientOutbound* user, void* userContext, const std::string& host, uint16_t port,
                     const TOptions& options, uint32_t& id, CConnectionError* error) {
    if (user == nullptr) return false;
    CFrameworkLock lock;
    auto context = std::make_unique<TConnection>();
    context->m_user = user;
    context->m_userContext = userContext;
    context->m_options = options;
    context->m_serverName = options.m_serverName.empty() ? host : options.m_serverName;
    // The engine calls back only once this lock is given up: the context is
    // in the table by then.
    uint32_t connection = 0;
    if (!m_engine.Connect(&m_client, nullptr, host, port, connection, CAsyncTcp64::ctRawSocket, false, nullptr, error))
        return false;
    context->m_id = connection;
    m_connections[connection] = std::move(context);
    id = connection;
    return true;
}

bool CAsyncTLS::Send(uint32_t id, const void* data, uint32_t length, std::string& errorText) {
    CFrameworkLock lock;
    TConnection* context = Find(id);
    if (context == nullptr) {
        errorText = "no such TLS connection";
        return false;
    }
    return SendPrivate(static_cast<const uint8_t*>(data), length, context, errorText);
}

bool CAsyncTLS::Close(uint32_t id, CConnectionError* error) {
    CFrameworkLock lock;
    if (Find(id) == nullptr) return false;
    return m_engine.CloseConnection(id, error);
}

std::string CAsyncTLS::GetLastErrorText() {
    CFrameworkLock lock;
    return m_lastError;
}

std::string CAsyncTLS::GetLastFailureReason() {
    CFrameworkLock lock;
    return m_lastReason;
}

uint32_t CAsyncTLS::GetConnectionCount() {
    CFrameworkLock lock;
    return static_cast<uint32_t>(m_connections.size());
}

CAsyncTLS::TConnection* CAsyncTLS::Find(uint32_t id) {
    auto it = m_connections.find(id);
    return it == m_connections.end() ? nullptr : it->second.get();
}

std::unique_ptr<CAsyncTLS::TConnection> CAsyncTLS::Remove(uint32_t id) {
    std::unique_ptr<TConnection> context;
    auto it = m_connections.find(id);
    if (it == m_connections.end()) return context;
    context = std::move(it->second);
    m_connections.erase(it);
    return context;
}

void CAsyncTLS::Fail(TConnection* context, const std::string& reason) {
    if (context->m_failure.empty()) context->m_failure = reason;
    m_lastReason = context->m_failure;
    m_engine.CloseConnection(context->m_id, nullptr);
}

bool CAsyncTLS::SendToken(TConnection* context, std::string& errorText) {
    std::vector<uint8_t> token;
    context->m_session.TakeOutput(token);
    if (token.empty()) return true;
    context->m_rawSend = true;
    const bool sent = SendPrivate(token.data(), static_cast<uint32_t>(token.size()), context, errorText);
    context->m_rawSend = false;
    return sent;
}

bool CAsyncTLS::SendPrivate(const uint8_t* data, uint32_t length, TConnection* context, std::string& errorText) {
    if (context == nullptr) return false;
    CConnectionError error;
    if (!context->m_established && !context->m_rawSend) {
        // Nothing can be encrypted before the handshake has completed.
        errorText = "Tav::Ng::Connections::CAsyncTLS::SendPrivate the TLS handshake has not completed";
        return false;
    }
    if (context->m_rawSend) {
        if (m_engine.Send(context->m_id, data, length, nullptr, &error)) return true;
        errorText = error.GetText();
        return false;
    }
    // As many records as the data needs, sent as one block.
    if (!context->m_session.Write(data, length, errorText)) {
        errorText = "Tav::Ng::Connections::CAsyncTLS::SendPrivate Error encrypting message: " + errorText;
        return false;
    }
    std::vector<uint8_t> records;
    context->m_session.TakeOutput(records);
    if (records.empty()) return true;
    if (m_engine.Send(context->m_id, records.data(), static_cast<uint32_t>(records.size()), nullptr, &error))
        return true;
    errorText = error.GetText();
    return false;
}

bool CAsyncTLS::ClientCreateCredentials(TConnection* context) {
    const TOptions& options = context->m_options;
    CTlsSettings settings = CTlsProvider::GetInstance().GetSettings();
    if (!options.m_trustFile.empty()) settings.m_trustFile = options.m_trustFile;
    std::string reason;
    context->m_ctx.reset(Tls::NewContext(TLS_client_method()));
    if (!context->m_ctx) {
        m_lastReason = Tls::TakeOpenSslError("the TLS context cannot be made");
        return false;
    }
    Tls::SetProtocols(context->m_ctx.get(), options.m_maxProtocol);
    // A client certificate goes only to a server whose chain was checked.
    const bool checkChain = options.m_verifyServerCertificate || options.m_useClientCertificate;
    if (checkChain) {
        if (!Tls::LoadTrust(context->m_ctx.get(), settings, reason)) {
            m_lastReason = reason;
            return false;
        }
        SSL_CTX_set_verify(context->m_ctx.get(), SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(context->m_ctx.get(), SSL_VERIFY_NONE, nullptr);
    }
    if (options.m_useClientCertificate) {
        Tls::TCredential credential;
        if (!Tls::FindCertificate(settings.m_certificateFolder, options.m_certificateSubject, credential, reason) ||
            !Tls::UseCredential(context->m_ctx.get(), credential, reason)) {
            m_lastReason = reason;
            return false;
        }
    }
    if (!context->m_session.Start(context->m_ctx.get(), false, reason)) {
        m_lastReason = reason;
        return false;
    }
    SSL* ssl = context->m_session.Ssl();
    if (options.m_verifyServerCertificate) {
        if (!Tls::SetExpectedPeerName(ssl, context->m_serverName)) {
            m_lastReason = Tls::TakeOpenSslError("the server name cannot be set");
            return false;
        }
    } else if (!Tls::IsAddressLiteral(context->m_serverName)) {
        SSL_set_tlsext_host_name(ssl, context->m_serverName.c_str());
    }
    return true;
}

bool CAsyncTLS::ClientHandshake(TConnection* context) {
    std::string reason;
    if (context->m_session.Handshake(reason) == Tls::CTlsSession::EStep::eFailed) {
        m_lastReason = reason;
        return false;
    }
    context->m_contextCreated = true;
    if (!SendToken(context, reason)) {
        m_lastReason = reason;
        return false;
    }
    context->m_state = eHandshaking;
    return true;
}

bool CAsyncTLS::ClientHandshakeLoop(TConnection* context, const uint8_t* record, uint32_t length) {
    std::string reason;
    if (!context->m_session.Feed(record, length)) {
        context->m_failure = "the received bytes could not be taken";
        return false;
    }
    const Tls::CTlsSession::EStep step = context->m_session.Handshake(reason);
    std::string sendReason;
    const bool sent = SendToken(context, sendReason);  // the alert, on a failure
    if (step == Tls::CTlsSession::EStep::eFailed) {
        context->m_failure = reason;
        return false;
    }
    if (!sent) {
        context->m_failure = sendReason;
        return false;
    }
    if (step == Tls::CTlsSession::EStep::eDone) {
        context->m_state = eEstablished;
        context->m_established = true;
    }
    return true;
}

bool CAsyncTLS::Receive(const uint8_t* data, uint32_t length, TConnection* context) {
    if (context == nullptr || !context->m_established) return false;
    if (!context->m_session.Feed(data, length)) {
        context->m_failure = "the received bytes could not be taken";
        return false;
    }
    const uint32_t id = context->m_id;
    uint8_t plain[Tls::CTlsSession::kMaxPlaintext];
    for (;;) {
        uint32_t got = 0;
        std::string reason;
        switch (context->m_session.Read(plain, sizeof plain, got, reason)) {
            case Tls::CTlsSession::ERead::eData:
                context->m_user->OnMessage(context->m_userContext, id, plain, got);
                // The user may have ended the connection meanwhile.
                context = Find(id);
                if (context == nullptr) return true;
                break;
            case Tls::CTlsSession::ERead::eNeedMore:
            case Tls::CTlsSession::ERead::eClosed: {  // the server ended TLS: nothing to deliver
                std::string ignored;
                SendToken(context, ignored);
                return true;
            }
            case Tls::CTlsSession::ERead::eFailed: {
                context->m_failure = reason;
                std::string ignored;
                SendToken(context, ignored);
                return false;
            }
        }
    }
}

// ------------------------------------------------------- engine callbacks

void CAsyncTLS::HandleConnected(uint32_t id) {
    CFrameworkLock lock;
    TConnection* context = Find(id);
    if (context == nullptr) return;
    if (!ClientCreateCredentials(context) || !ClientHandshake(context)) Fail(context, m_lastReason);
}

void CAsyncTLS::HandleMessage(uint32_t id, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    TConnection* context = Find(id);
    if (context == nullptr) return;
    const uint8_t* at = data;
    const uint8_t* end = data + length;
    while (at != end) {
        if (!context->m_failure.empty()) return;  // closing: the rest is not read
        switch (context->m_reader.Add(at, end)) {
            case TTlsRecordReader::EResult::eNeedMore:
                return;
            case TTlsRecordReader::EResult::eTooLong:
                // The stream is out of step: nothing behind this can be read.
                Fail(context, platform::text::Format("Tav::Ng::Connections::CAsyncTLS::CClient::OnMessage Eror "
                                                     "received data with size %u. Max size = 16384 + 32",
                                                     context->m_reader.AnnouncedLength()));
                context->m_reader.Reset();
                return;
            case TTlsRecordReader::EResult::eRecord:
                break;
        }
        const uint8_t* record = context->m_reader.Record();
        const uint32_t recordLength = context->m_reader.RecordLength();
        if (context->m_state == eHandshaking) {
            if (!ClientHandshakeLoop(context, record, recordLength)) {
                Fail(context, context->m_failure);
                return;
            }
            if (context->m_state == eEstablished) {
                context->m_user->OnConnected(context->m_userContext, id);
                context = Find(id);
                if (context == nullptr) return;
                // Records that came with the last handshake record.
                if (!Receive(nullptr, 0, context)) {
                    if ((context = Find(id)) != nullptr) Fail(context, context->m_failure);
                    return;
                }
            }
        } else if (!Receive(record, recordLength, context)) {
            if ((context = Find(id)) != nullptr) Fail(context, context->m_failure);
            return;
        }
        context = Find(id);
        if (context == nullptr) return;
        context->m_reader.Reset();
    }
}

void CAsyncTLS::HandleClosed(uint32_t id, const char* text, uint32_t textLength, const CConnectionError* error) {
    CFrameworkLock lock;
    std::unique_ptr<TConnection> context = Remove(id);
    if (!context) return;
    // A failure of TLS's own is told as such.
    CConnectionError own;
    const CConnectionError* told = error;
    if (!context->m_failure.empty()) {
        own.Set(CConnectionError::SslError, 0);
        own.SetErrorText(context->m_failure);
        told = &own;
    }
    if (context->m_state == eEstablished) {
        context->m_user->OnClosed(context->m_userContext, id, text, textLength, told);
        return;
    }
    m_lastError = kHandshakeFailedText;
    m_lastReason = context->m_failure;
    context->m_user->OnConnectError(context->m_userContext, id, text, textLength, told);
}

void CAsyncTLS::HandleConnectError(uint32_t id, const char* text, uint32_t textLength, const CConnectionError* error) {
    CFrameworkLock lock;
    std::unique_ptr<TConnection> context = Remove(id);
    if (!context) return;
    m_lastError = kConnectFailedText;
    m_lastReason.clear();
    context->m_user->OnConnectError(context->m_userContext, id, text, textLength, error);
}

void CAsyncTLS::CClient::OnClosed(void*, uint32_t id, const char* text, uint32_t textLength,
                                  const CConnectionError* error) {
    m_owner.HandleClosed(id, text, textLength, error);
}

void CAsyncTLS::CClient::OnSendBufferNotification(void*, uint32_t, uint32_t, uint32_t) {}

void CAsyncTLS::CClient::OnMessage(void*, uint32_t id, const uint8_t* data, uint32_t length) {
    m_owner.HandleMessage(id, data, length);
}

void CAsyncTLS::CClient::OnConnected(void*, uint32_t id) { m_owner.HandleConnected(id); }

void CAsyncTLS::CClient::OnConnectError(void*, uint32_t id, const char* text, uint32_t textLength,
                                        const CConnectionError* error) {
    m_owner.HandleConnectError(id, text, textLength, error);
}

}  // namespace Tav::Ng::Connections
