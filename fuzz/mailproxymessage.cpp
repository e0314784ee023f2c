// Fuzzes what a mail proxy answers: the mail proxy message's decoder
// (decode, encode, decode again: the same bytes and dump), and the mail
// service's handling of the answer as a session's final payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/sync/Synchronization.h"
#include "framework/messaging/Messaging.h"
#include "framework/services/mail/Mail.h"
#include "framework/services/mail/MailProxyMessage.h"

using Tav::Ng::Mail::CMailProxyMessage;
using Tav::Ng::Mail::MailRequestPtr;
using Tav::Ng::Mail::_Private::CMail;

namespace {

std::vector<uint8_t> EncodeOrDie(CMailProxyMessage& message) {
    if (!message.Encode()) std::abort();
    const uint8_t* start = CMailProxyMessage::GetEncodeBuffer() + message.GetHeaderSize();
    return std::vector<uint8_t>(start, start + message.GetEncodedSize());
}

// Every mail starts a session, the one the answer arrives on.
class CSessions final : public Tav::Ng::Mail::IMailSessions {
public:
    bool StartSession(uint32_t, Tav::Ng::Messaging::CMessage&, Tav::Ng::PortalV2::ISession* callback,
                      uint32_t userValue, uint32_t& session) override {
        m_callback = callback;
        m_userValue = userValue;
        session = 1;
        return true;
    }
    void CloseSession(uint32_t) override {}
    Tav::Ng::PortalV2::ISession* m_callback = nullptr;
    uint32_t m_userValue = 0;
};

// The session's final message, carrying the answer.
class CCarrier : public Tav::Ng::Messaging::CMessage {
public:
    class IEPayload : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(IEPayload, "Payload")
        Tav::Ng::Messaging::CBinaryField Data;
    };
    CCarrier() { BuildIETable(); }
    IEPayload m_payload;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    Tav::Ng::Synchronization::CFrameworkLock lock;
    static CMailProxyMessage first;
    static CMailProxyMessage second;
    if (first.Decode(data, static_cast<uint32_t>(size))) {
        const std::vector<uint8_t> encoded = EncodeOrDie(first);
        const std::string dump = first.Dump();
        if (!second.Decode(encoded.data(), static_cast<uint32_t>(encoded.size()))) std::abort();
        if (EncodeOrDie(second) != encoded) std::abort();
        if (second.Dump() != dump) std::abort();
    }

    static CSessions sessions;
    static CMail mail;
    mail.SetSessions(&sessions);
    int completions = 0;
    const MailRequestPtr request = mail.SendMailAsync(
        "a@example.org", "b@example.org", "", "", "subject", false, "body",
        [&](const MailRequestPtr&) { ++completions; }, true);
    static CCarrier carrier;
    carrier.m_payload.Data.SetData(data, static_cast<uint32_t>(size));
    sessions.m_callback->OnSessionStopped(1, sessions.m_userValue, &carrier.m_payload.Data);
    // Whatever came, the mail ended once and left nothing pending.
    if (completions != 1 || !request->IsDone() || mail.GetPendingCount() != 0) std::abort();
    if (request->IsSuccess() && !request->GetDescription().empty()) std::abort();
    return 0;
}
