// The Zup transport's reports and the messages of its connection-server
// session.
#include <vector>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "p2p/CallRouter.h"
#include "protocol/crypto/SignalingEncryption.h"
#include "protocol/messages/EnvelopeRoute.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"

using Lock = Tav::Ng::Synchronization::CFrameworkLock;
using Msg = CVoipSignalingMessageV2;

namespace {
Tav::Ng::LogTrace::CLogTraceFacade& ZupLog() { return Tav::Ng::LogTrace::CLogTraceFacade::GetInstance(); }
}  // namespace

void CKernel::OnZupUp(int32_t measuredProxyDelayMs) {
    ZupLog().LogFormat("* iMeasuredProxyDelayMs = %d", measuredProxyDelayMs);
    m_bConnectedViaZup = true;
    PostConnectionEvent(evZUP_UP);
}

void CKernel::OnZupDown() {
    m_bConnectedViaZup = false;
    PostConnectionEvent(evZUP_DOWN);
}

void CKernel::OnZupFailed(const std::string& reason) {
    ZupLog().LogFormat("* csReason = %s", reason.c_str());
    PostConnectionEvent(evZUP_DOWN);
}

void CKernel::OnZupProxyWantsToStop() { PostConnectionEvent(evZUP_PROXY_WANTS_TO_STOP); }

void CKernel::OnZupNewPreferredWan(int32_t wan) { ZupLog().LogFormat("* iPreferredWanToUse = %d", wan); }

void CKernel::OnZupLog(const std::string&) {}

void CKernel::OnConnectionServerSessionStopped(uint32_t, uint32_t, uint32_t) { PostConnectionEvent(evZUP_CS_STOPPED); }

void CKernel::OnConnectionServerSessionFailed(uint32_t, uint32_t, uint32_t) { PostConnectionEvent(evZUP_CS_STOPPED); }

void CKernel::OnConnectionServerStopRequest(uint32_t) {}

void CKernel::OnConnectionServerTrace(const std::string& text) { ZupLog().Log(text); }

void CKernel::OnConnectionServerMessage(uintptr_t, const uint8_t* data, uint32_t length) {
    Lock lock;
    if (m_pEnvelope == nullptr) m_pEnvelope = std::make_unique<CQuennixAndConnectionServerMessage>();
    std::vector<uint8_t> bytes;
    switch (EnvelopeRoute::UnwrapDelivery(*m_pEnvelope, data, length, nullptr, bytes)) {
        case EnvelopeRoute::EUnwrapResult::DecodeFailed:
            ZupLog().Log("Decode of m_msgQuennixAndConnectionServerMessage failed");
            return;
        case EnvelopeRoute::EUnwrapResult::NoSignalingMessage:
            ZupLog().Log("m_cVoipSignalingMessage is not present");
            return;
        case EnvelopeRoute::EUnwrapResult::SignalingMessage:
            break;
    }
    if (bytes.empty()) {
        ZupLog().Log("Decode of CVoipSignalingMessageV2 failed");
        return;
    }
    const bool encrypted = Msg::IsEncrypted(bytes[0]);
    CSignalingEncryption* cipher = m_pRouter != nullptr ? m_pRouter->GetEncryption() : nullptr;
    if (encrypted && cipher != nullptr && bytes.size() > 1 &&
        !cipher->Decrypt(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1), true, 0)) {
        // A message that could not be deciphered is not read.
        ZupLog().Log("Decrypt of CVoipSignalingMessageV2 failed");
        return;
    }
    Msg message;
    if (!message.DecodeFromBuffer(bytes.data(), bytes.size())) {
        ZupLog().Log("Decode of CVoipSignalingMessageV2 failed");
        return;
    }
    if (!encrypted && m_bServerKeyAgreed && message.HeaderV2.MessageType != 203) {
        ZupLog().LogFormat("Unencrypted message %d from the connection server refused",
                           static_cast<int>(message.HeaderV2.MessageType));
        return;
    }
    ZupLog().LogFormat("Message from connectionserver:\n%s", message.Dump().c_str());
    RouteIncomingMessage(-1, message);
}
