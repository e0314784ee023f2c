// Fuzzes what the service's servers send the kernel outside the signalling
// decoder: every input is read as a web configuration reply (one line per
// line) and as the bytes of a connection-server answer to an open
// user-server request. The configuration must keep its own rules (lower-case
// unique languages, access numbers with a "+"); the request must hear
// exactly one result or error and leave nothing open. The kernel sends its
// requests through a real call router whose connection-server session takes
// every envelope.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/session/Kernel.h"
#include "kernel/session/UserServerSession.h"
#include "kernel/session/WebConfig.h"
#include "p2p/CallRouter.h"
#include "platform/text/Case.h"
#include "protocol/crypto/SignalingEncryption.h"

namespace {

namespace CS = Session::Outbound::ConnectionServer;
namespace Add = CS::UserServer::AddPhoneNumber;

// A connection-server session that takes every envelope.
class TakingSession final : public CCallRouter::IServerRouteSeam {
public:
    bool SendEnvelope(const uint8_t*, size_t) override { return true; }
    bool SendRaw(const uint8_t*, size_t) override { return true; }
};

std::string g_home;

// The router's server route of method 2 on that session, enciphered with a
// session key agreed with a service of its own. The key containers go to a
// scratch folder, never to the user's; it goes when the fuzzer ends.
class SessionRoute {
public:
    SessionRoute() {
        char pattern[] = "/tmp/talmo-fuzz-serverreplies-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        g_home = made;
        setenv("TALMO_HOME", made, 1);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(g_home, ignored);
        });
        CSignalingEncryption service;
        CVoipSignalingTypes::IECryptoKeyV1 publicKey, sessionKey;
        if (!m_cipher.Init(kSignalingKeyContainer, PROV_RSA_FULL) || !service.Init("service", PROV_RSA_FULL) ||
            !m_cipher.GetPublicKeyBlob(publicKey) || !service.CreateSessionKey(publicKey, sessionKey) ||
            !m_cipher.ImportPeerKey(sessionKey))
            std::abort();
        m_router.SetServerRouteSeam(&m_session);
        m_router.SetConnectionMethod(CCallRouter::methodZup);
        m_router.SetEncryption(&m_cipher);
    }
    CCallRouter& Router() { return m_router; }

private:
    CSignalingEncryption m_cipher;
    TakingSession m_session;
    CCallRouter m_router;
};

class Listener final : public Add::IAddPhoneNumber {
public:
    void OnPhoneNumberAdded(Add::_Private::CAddPhoneNumber*, uint32_t) override { ++m_calls; }
    void OnAddPhoneNumberFailed(Add::_Private::CAddPhoneNumber*, uint32_t, const std::string& text) override {
        if (text.empty()) std::abort();
        ++m_calls;
    }
    int m_calls = 0;
};

void ParseConfiguration(const uint8_t* data, size_t size) {
    CWebConfigSettings record;
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        CWebConfig::ParseLine(record, text.substr(start, end - start));
        start = end + 1;
    }
    for (size_t i = 0; i < record.m_VerificationLanguages.size(); ++i) {
        const std::string& language = record.m_VerificationLanguages[i];
        if (platform::text::FoldCase(language) != language) std::abort();
        for (size_t j = 0; j < i; ++j)
            if (record.m_VerificationLanguages[j] == language) std::abort();
    }
    for (const auto& entry : record.m_GeoAccessNumbers)
        if (entry.first == 0 || entry.second.size() < 2 || entry.second[0] != '+') std::abort();
    CWebConfigSettings copy = record;
    if (!(copy == record)) std::abort();
}

void AnswerRequest(const uint8_t* data, size_t size) {
    static SessionRoute route;
    static CKernel kernel(&route.Router());
    static const bool once = (CS::SetKernel(&kernel), true);
    (void)once;
    Listener listener;
    Add::_Private::CAddPhoneNumber* request = nullptr;
    if (!Add::Start(&listener, 0, request, "alice", CVoipSignalingMessageV2::EPhoneNrType(2), "+31612345678"))
        std::abort();
    CVoipSignalingMessageV2 answer;
    answer.HeaderV2Present = true;
    answer.HeaderV2.MessageType = 1001;
    answer.QueryIdV1Present = true;
    // The id of the request just started: ids count up from 0.
    static uint32_t next = 0;
    answer.QueryIdV1 = next++;
    answer.BinaryDataV1Present = true;
    answer.BinaryDataV1.Set(data, static_cast<uint16_t>(size));
    CS::OnServerMessage(answer);
    if (listener.m_calls != 1 || CS::GetOpenCount() != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF) return 0;
    ParseConfiguration(data, size);
    AnswerRequest(data, size);
    return 0;
}
