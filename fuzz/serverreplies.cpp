// Fuzzes what the service's servers send the kernel outside the signalling
// decoder: every input is read as a web configuration reply (one line per
// line) and as the bytes of a connection-server answer to an open
// user-server request. The configuration must keep its own rules (lower-case
// unique languages, access numbers with a "+"); the request must hear
// exactly one result or error and leave nothing open.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernel/session/Kernel.h"
#include "kernel/session/KernelRouter.h"
#include "kernel/session/UserServerSession.h"
#include "kernel/session/WebConfig.h"
#include "platform/text/Case.h"

namespace {

namespace CS = Session::Outbound::ConnectionServer;
namespace Add = CS::UserServer::AddPhoneNumber;

// A server route that takes every message.
class AcceptingRouter final : public IKernelRouter {
public:
    bool Init(const char*, CKernel*) override { return true; }
    void Shutdown() override {}
    void SetEncryption(CSignalingEncryption*) override {}
    int32_t GetConnectionMethod() override { return 0; }
    bool SendMessage(const uint8_t*, uint32_t, bool, int32_t&, int32_t) override { return true; }
    CP2PReference* GetSlot(int32_t) override { return nullptr; }
    int32_t GetCallIdsInUse() override { return 0; }
    int32_t FindCallIdByServerCallId(int32_t) override { return -1; }
    int32_t FindCallIdByPeer(const CVoipSignalingTypes::IEClientIdentifierV1&, int32_t) override { return -1; }
    void ReleaseCallId(int32_t) override {}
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
    static AcceptingRouter router;
    static CKernel kernel(&router);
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
