#include "framework/connections/tls/SslLayer.h"

#include <cstring>

#include "framework/core/timers/TimersImplementation.h"
#include "platform/bytes/Bytes.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Connections::_Private::Ssl {

using Synchronization::CFrameworkLock;

// ----------------------------------------------------------------- framing

bool TavSyncParser::Parse(const uint8_t* data, uint32_t length) {
    if (length == 0) return false;
    for (;;) {
        while (m_headerHeld < 4) {
            if (length == 0) return true;
            m_header[m_headerHeld++] = *data++;
            --length;
            if (m_headerHeld == 4) {
                m_length = platform::bytes::GetBe32(m_header);
                if (m_length > kMaxMessage) {
                    Reset();
                    return false;
                }
                if (m_length > kBufferSize) m_heapBuffer.assign(m_length, 0);
            }
        }
        uint8_t* body = m_length > kBufferSize ? m_heapBuffer.data() : m_receiveBuffer.data();
        const uint32_t take = m_length - m_bodyHeld < length ? m_length - m_bodyHeld : length;
        if (take > 0) std::memcpy(body + m_bodyHeld, data, take);
        m_bodyHeld += take;
        data += take;
        length -= take;
        if (m_bodyHeld < m_length) return true;
        // A whole message (an empty one too) goes out at once.
        const uint32_t size = m_length;
        std::vector<uint8_t> heap;
        if (size > kBufferSize) heap.swap(m_heapBuffer);
        m_headerHeld = 0;
        m_bodyHeld = 0;
        m_length = 0;
        if (m_sink != nullptr) m_sink->RxData(size > kBufferSize ? heap.data() : m_receiveBuffer.data(), size);
        if (length == 0) return true;
    }
}

bool TavSyncParser::Send(CConnectionError* error, const uint8_t* data, uint32_t length, std::string& errorText) {
    if (m_sink == nullptr || length > UINT32_MAX - 4) return false;
    const uint32_t total = length + 4;
    if (total < kBufferSize) {
        platform::bytes::PutBe32(m_sendBuffer.data(), length);
        if (length > 0) std::memcpy(m_sendBuffer.data() + 4, data, length);
        return m_sink->TxData(error, m_sendBuffer.data(), total, errorText);
    }
    std::vector<uint8_t> block(total);
    platform::bytes::PutBe32(block.data(), length);
    std::memcpy(block.data() + 4, data, length);
    bool sent = false;
    for (uint32_t at = 0; at < total; at += kChunkSize) {
        const uint32_t chunk = total - at < kChunkSize ? total - at : kChunkSize;
        sent = m_sink->TxData(error, block.data() + at, chunk, errorText);
        if (!sent) break;
    }
    return sent;
}

void TavSyncParser::Reset() {
    m_length = 0;
    m_bodyHeld = 0;
    m_headerHeld = 0;
    std::vector<uint8_t>().swap(m_heapBuffer);
}

// -------------------------------------------------------------- instances

SslLayerInstance::SslLayerInstance(ISsl* user, uint32_t context, bool framing)
    : m_user(user), m_context(context), m_framing(framing) {
    if (m_framing) m_parser.SetSink(this);
}

SslLayerInstance::~SslLayerInstance() {
    if (m_framing) m_parser.Reset();
}

bool SslLayerInstance::Send(CConnectionError* error, const uint8_t* data, uint32_t length, std::string& errorText) {
    if (!m_established || m_destroyed) return false;
    return m_framing ? m_parser.Send(error, data, length, errorText) : TxData(error, data, length, errorText);
}

void SslLayerInstance::RxData(const uint8_t* data, uint32_t length) {
    if (!m_destroyed) m_user->OnData(m_reference, m_context, data, length);
}

bool SslLayerInstance::TxData(CConnectionError* error, const uint8_t* data, uint32_t length, std::string& errorText) {
    // Data beyond one record's size goes in as many records as it needs.
    if (!m_session.Write(data, length, errorText)) return false;
    return Transmit(error);
}

bool SslLayerInstance::Transmit(CConnectionError* error) {
    std::vector<uint8_t> bytes;
    m_session.TakeOutput(bytes);
    if (bytes.empty() || m_destroyed) return !m_destroyed;
    return m_user->OnTransmit(m_reference, m_context, error, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

bool SslLayerInstance::Decrypt() {
    uint8_t plain[Tls::CTlsSession::kMaxPlaintext];
    for (;;) {
        if (m_destroyed) return true;
        uint32_t got = 0;
        std::string reason;
        switch (m_session.Read(plain, sizeof plain, got, reason)) {
            case Tls::CTlsSession::ERead::eData:
                if (!m_framing) {
                    m_user->OnData(m_reference, m_context, plain, got);
                } else if (!m_parser.Parse(plain, got)) {
                    m_errorText = "a framed message was longer than 52428800 bytes";
                    return false;
                }
                break;
            case Tls::CTlsSession::ERead::eNeedMore:
            case Tls::CTlsSession::ERead::eClosed:  // the peer ended TLS: nothing to deliver
                Transmit(nullptr);
                return true;
            case Tls::CTlsSession::ERead::eFailed:
                m_errorText = reason;
                Transmit(nullptr);  // the alert that tells the peer
                return false;
        }
    }
}

void SslLayerInstance::RequestClose(const std::string& reason) {
    if (m_errorText.empty()) m_errorText = reason;
    if (!m_destroyed) m_user->OnClose(m_reference, m_context);
}

void SslLayerInstance::Established() {
    m_established = true;
    if (!m_destroyed) m_user->OnEstablished(m_reference, m_context);
}

SslServerLayerInstance::SslServerLayerInstance(ISsl* user, uint32_t context, bool framing, TimersV2::Timers* timers)
    : SslLayerInstance(user, context, framing), m_timers(timers) {}

SslServerLayerInstance::~SslServerLayerInstance() { StopTimer(); }

bool SslServerLayerInstance::Start(SSL_CTX* ctx, std::string& errorText) {
    if (!m_session.Start(ctx, true, errorText)) return false;
    m_timers->StartOneShotTimer(kHandshakeTimeoutMs, this, 0, m_timer);
    return true;
}

void SslServerLayerInstance::StopTimer() {
    if (m_timer == nullptr) return;
    m_timers->StopTimer(m_timer);
    m_timer = nullptr;
}

void SslServerLayerInstance::OnTimer(TimersV2::TimerHandle handle, uintptr_t) {
    if (handle != m_timer) return;
    m_timer = nullptr;
    m_layer->HandshakeTimedOut(this);
}

bool SslServerLayerInstance::AcceptStep() {
    if (m_state == eNew) m_state = eHandshaking;
    std::string reason;
    const Tls::CTlsSession::EStep step = m_session.Handshake(reason);
    Transmit(nullptr);
    if (step == Tls::CTlsSession::EStep::eFailed) {
        m_errorText = reason;
        return false;
    }
    if (step == Tls::CTlsSession::EStep::eDone && !m_destroyed) {
        m_state = eEstablished;
        StopTimer();
        Established();
    }
    return true;
}

void SslServerLayerInstance::Receive(const uint8_t* data, uint32_t length) {
    if (!m_session.Feed(data, length)) {
        RequestClose("the received bytes could not be taken");
        return;
    }
    if (m_state != eEstablished) {
        if (!AcceptStep()) {
            RequestClose(m_errorText);
            return;
        }
        if (m_destroyed || m_state != eEstablished) return;
    }
    // Also the records that came behind the handshake's last one.
    if (!Decrypt()) RequestClose(m_errorText);
}

SslClientLayerInstance::SslClientLayerInstance(ISsl* user, uint32_t context, bool framing)
    : SslLayerInstance(user, context, framing) {}

bool SslClientLayerInstance::Start(bool useClientCertificate, const std::string& certificateName, uint32_t maxProtocol,
                                   bool verifyServerCertificate, std::string& errorText) {
    m_verifyServerCertificate = verifyServerCertificate;
    m_targetName = certificateName;
    const CTlsSettings settings = CTlsProvider::GetInstance().GetSettings();
    m_ctx.reset(Tls::NewContext(TLS_client_method()));
    if (!m_ctx) {
        errorText = Tls::TakeOpenSslError("the TLS context cannot be made");
        return false;
    }
    Tls::SetProtocols(m_ctx.get(), maxProtocol);
    if (verifyServerCertificate) {
        if (certificateName.empty()) {
            errorText = "no name to check the server's certificate against";
            return false;
        }
        if (!Tls::LoadTrust(m_ctx.get(), settings, errorText)) return false;
        SSL_CTX_set_verify(m_ctx.get(), SSL_VERIFY_PEER, nullptr);
    } else {
        SSL_CTX_set_verify(m_ctx.get(), SSL_VERIFY_NONE, nullptr);
    }
    if (useClientCertificate) {
        Tls::TCredential credential;
        if (!Tls::FindCertificate(settings.m_certificateFolder, certificateName, credential, errorText) ||
            !Tls::UseCredential(m_ctx.get(), credential, errorText))
            return false;
    }
    if (!m_session.Start(m_ctx.get(), false, errorText)) return false;
    if (verifyServerCertificate) {
        if (!Tls::SetExpectedPeerName(m_session.Ssl(), certificateName)) {
            errorText = Tls::TakeOpenSslError("the server name cannot be set");
            return false;
        }
    } else if (!certificateName.empty() && !Tls::IsAddressLiteral(certificateName)) {
        SSL_set_tlsext_host_name(m_session.Ssl(), certificateName.c_str());
    }
    if (m_session.Handshake(errorText) == Tls::CTlsSession::EStep::eFailed) return false;
    if (!Transmit(nullptr)) {
        errorText = "the first handshake bytes could not be sent";
        return false;
    }
    return true;
}

bool SslClientLayerInstance::HandshakeStep(const uint8_t* record, uint32_t length) {
    if (!m_session.Feed(record, length)) return false;
    std::string reason;
    const Tls::CTlsSession::EStep step = m_session.Handshake(reason);
    const bool sent = Transmit(nullptr);
    if (step == Tls::CTlsSession::EStep::eFailed) {
        m_errorText = reason;
        return false;
    }
    if (!sent) {
        m_errorText = "the handshake bytes could not be sent";
        return false;
    }
    if (step == Tls::CTlsSession::EStep::eDone && !m_destroyed) {
        m_state = eEstablished;
        Established();
    }
    return true;
}

void SslClientLayerInstance::Receive(const uint8_t* data, uint32_t length) {
    const uint8_t* at = data;
    const uint8_t* end = data + length;
    while (at != end && !m_destroyed) {
        switch (m_reader.Add(at, end)) {
            case TTlsRecordReader::EResult::eNeedMore:
                return;
            case TTlsRecordReader::EResult::eTooLong:
                RequestClose(platform::text::Format("a TLS record announced %u bytes, more than %u",
                                                    m_reader.AnnouncedLength(), TTlsRecordReader::kMaxBody));
                m_reader.Reset();
                return;
            case TTlsRecordReader::EResult::eRecord:
                break;
        }
        const uint32_t recordLength = m_reader.RecordLength();
        if (m_state == eHandshaking) {
            if (!HandshakeStep(m_reader.Record(), recordLength)) {
                m_reader.Reset();
                RequestClose(m_errorText);
                return;
            }
        } else if (!m_session.Feed(m_reader.Record(), recordLength) || !Decrypt()) {
            // A record that does not decrypt ends the link: later records
            // could not be read either.
            m_reader.Reset();
            RequestClose(m_errorText.empty() ? "a TLS record could not be decrypted" : m_errorText);
            return;
        }
        m_reader.Reset();
    }
}

// ------------------------------------------------------------------ layers

namespace {

template <class T>
T* FindLive(std::map<uint32_t, std::unique_ptr<T>>& instances, uint32_t reference) {
    auto it = instances.find(reference);
    return it == instances.end() || it->second->IsDestroyed() ? nullptr : it->second.get();
}

// Runs `call` on the live instance of `reference`; frees the instance
// afterwards when a callback destroyed it.
template <class T, class F>
void WithInstance(std::map<uint32_t, std::unique_ptr<T>>& instances, uint32_t reference, F call) {
    T* instance = FindLive(instances, reference);
    if (instance == nullptr) return;
    instance->Enter();
    call(*instance);
    if (instance->Leave()) instances.erase(reference);
}

template <class T>
void Destroy(std::map<uint32_t, std::unique_ptr<T>>& instances, uint32_t reference) {
    T* instance = FindLive(instances, reference);
    if (instance == nullptr) return;
    CTav::DestroySystemReference(reference);
    if (instance->MarkDestroyed()) instances.erase(reference);
}

template <class T>
std::string InstanceErrorText(std::map<uint32_t, std::unique_ptr<T>>& instances, uint32_t reference) {
    T* instance = FindLive(instances, reference);
    return instance != nullptr ? instance->GetErrorText() : std::string();
}

}  // namespace

SslServerLayer& SslServerLayer::GetInstance() {
    static SslServerLayer instance;
    return instance;
}

SslServerLayer::SslServerLayer() = default;

SslServerLayer::~SslServerLayer() = default;

bool SslServerLayer::Init(const std::string& certificateName, bool enforceTrusted, bool requireClientCertificate) {
    CFrameworkLock lock;
    m_errorText.clear();
    m_ctx.reset();
    const CTlsSettings settings = CTlsProvider::GetInstance().GetSettings();
    Tls::TCredential credential;
    if (!Tls::FindCertificate(settings.m_certificateFolder, certificateName, credential, m_errorText)) return false;
    Tls::SslCtxPtr ctx(Tls::NewContext(TLS_server_method()));
    if (!ctx) {
        m_errorText = Tls::TakeOpenSslError("the TLS context cannot be made");
        return false;
    }
    Tls::SetProtocols(ctx.get(), 2);
    if (!Tls::UseCredential(ctx.get(), credential, m_errorText)) return false;
    if (enforceTrusted && !Tls::VerifyCertificate(credential, settings, m_errorText)) return false;
    if (requireClientCertificate) {
        if (!Tls::LoadTrust(ctx.get(), settings, m_errorText)) return false;
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        if (!settings.m_trustFile.empty())
            SSL_CTX_set_client_CA_list(ctx.get(), SSL_load_client_CA_file(settings.m_trustFile.c_str()));
    }
    m_ctx = std::move(ctx);
    return true;
}

void SslServerLayer::Cleanup() {
    CFrameworkLock lock;
    // Instances keep the context they were made with.
    m_ctx.reset();
}

bool SslServerLayer::CreateInstance(uint32_t context, ISsl* user, uint32_t& reference, bool framing) {
    CFrameworkLock lock;
    if (!m_ctx || user == nullptr) {
        m_errorText = "the TLS server has no certificate";
        return false;
    }
    TimersV2::Timers* timers =
        m_timers != nullptr ? m_timers : &TimersV2::_Private::TimersImplementation::GetInstance();
    auto instance = std::make_unique<SslServerLayerInstance>(user, context, framing, timers);
    instance->m_layer = this;
    std::string errorText;
    if (!instance->Start(m_ctx.get(), errorText)) {
        m_errorText = errorText;
        return false;
    }
    instance->m_reference = CTav::AddSystemReference(instance.get());
    reference = instance->m_reference;
    m_instances[reference] = std::move(instance);
    return true;
}

void SslServerLayer::DestroyInstance(uint32_t reference) {
    CFrameworkLock lock;
    if (SslServerLayerInstance* instance = FindLive(m_instances, reference)) instance->StopTimer();
    Destroy(m_instances, reference);
}

bool SslServerLayer::Send(uint32_t reference, CConnectionError* error, const uint8_t* data, uint32_t length,
                          std::string& errorText) {
    CFrameworkLock lock;
    bool sent = false;
    WithInstance(m_instances, reference, [&](SslServerLayerInstance& instance) {
        sent = instance.GetState() == SslServerLayerInstance::eEstablished &&
               instance.Send(error, data, length, errorText);
    });
    return sent;
}

void SslServerLayer::Receive(uint32_t reference, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    WithInstance(m_instances, reference, [&](SslServerLayerInstance& instance) { instance.Receive(data, length); });
}

void SslServerLayer::HandshakeTimedOut(SslServerLayerInstance* instance) {
    CFrameworkLock lock;
    WithInstance(m_instances, instance->GetReference(), [](SslServerLayerInstance& timedOut) {
        timedOut.RequestClose("the TLS handshake did not complete within 300 seconds");
    });
}

std::string SslServerLayer::GetErrorText() {
    CFrameworkLock lock;
    return m_errorText;
}

std::string SslServerLayer::GetErrorText(uint32_t reference) {
    CFrameworkLock lock;
    return InstanceErrorText(m_instances, reference);
}

uint32_t SslServerLayer::GetInstanceCount() {
    CFrameworkLock lock;
    uint32_t count = 0;
    for (const auto& [reference, instance] : m_instances) count += instance->IsDestroyed() ? 0 : 1;
    return count;
}

void SslServerLayer::SetTimers(TimersV2::Timers* timers) {
    CFrameworkLock lock;
    m_timers = timers;
}

SslClientLayer& SslClientLayer::GetInstance() {
    static SslClientLayer instance;
    return instance;
}

SslClientLayer::SslClientLayer() = default;

SslClientLayer::~SslClientLayer() = default;

bool SslClientLayer::CreateInstance(uint32_t context, ISsl* user, bool useClientCertificate,
                                    const std::string& certificateName, uint32_t maxProtocol,
                                    bool verifyServerCertificate, uint32_t& reference, bool framing) {
    CFrameworkLock lock;
    m_errorText.clear();
    if (user == nullptr) return false;
    auto owned = std::make_unique<SslClientLayerInstance>(user, context, framing);
    SslClientLayerInstance* instance = owned.get();
    instance->m_reference = CTav::AddSystemReference(instance);
    const uint32_t number = instance->m_reference;
    m_instances[number] = std::move(owned);
    // The first handshake bytes go out now, through the user.
    bool started = false;
    std::string errorText;
    WithInstance(m_instances, number, [&](SslClientLayerInstance& created) {
        started = created.Start(useClientCertificate, certificateName, maxProtocol, verifyServerCertificate, errorText);
    });
    m_errorText = errorText;
    if (!started) {
        Destroy(m_instances, number);
        return false;
    }
    if (FindLive(m_instances, number) == nullptr) return false;  // destroyed by a callback
    reference = number;
    return true;
}

void SslClientLayer::DestroyInstance(uint32_t reference) {
    CFrameworkLock lock;
    Destroy(m_instances, reference);
}

bool SslClientLayer::Send(uint32_t reference, CConnectionError* error, const uint8_t* data, uint32_t length,
                          std::string& errorText) {
    CFrameworkLock lock;
    bool sent = false;
    WithInstance(m_instances, reference,
                 [&](SslClientLayerInstance& instance) { sent = instance.Send(error, data, length, errorText); });
    return sent;
}

void SslClientLayer::Receive(uint32_t reference, const uint8_t* data, uint32_t length) {
    CFrameworkLock lock;
    WithInstance(m_instances, reference, [&](SslClientLayerInstance& instance) { instance.Receive(data, length); });
}

std::string SslClientLayer::GetErrorText() {
    CFrameworkLock lock;
    return m_errorText;
}

std::string SslClientLayer::GetErrorText(uint32_t reference) {
    CFrameworkLock lock;
    return InstanceErrorText(m_instances, reference);
}

uint32_t SslClientLayer::GetInstanceCount() {
    CFrameworkLock lock;
    uint32_t count = 0;
    for (const auto& [reference, instance] : m_instances) count += instance->IsDestroyed() ? 0 : 1;
    return count;
}

}  // namespace Tav::Ng::Connections::_Private::Ssl
