// Fuzzes VoipAPI's command receipt: whatever bytes a client sends (NULs
// inside, none at the end, long texts, stray UTF-8), the text parses into a
// known command and is answered at most once, to the asker with its number,
// by a reply that holds no NUL. The host is a fixed fake on a clock that does
// not move, so every run of one input does the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/time/Clock.h"
#include "voipapi/VoipApi.h"

namespace {

CContact Contact(const char* name, int type, int status, const char* number) {
    CContact contact;
    contact.m_UserName = name;
    contact.m_ContactType = static_cast<CVoipSignalingTypes::EContactType>(type);
    contact.m_Status = status;
    contact.m_Numbers[0] = number;
    return contact;
}

bool GetContacts(void*, int code, std::vector<CContact>& out, const std::string& name, int) {
    out.clear();
    if (code == 0) out.push_back(Contact("me", 1, 3, ""));
    if (code == 1) out = {Contact("bob", 1, 3, "0031"), Contact("carol x", 1, 4, ""), Contact("0049", 2, 0, "0049")};
    if (code == 2 && name == "0031") out.push_back(Contact("bob", 1, 3, "0031"));
    return true;
}
bool GetCallHistory(void*, std::vector<VoipApiCallRecord>& out) {
    out = {{"bob", 4, "00:00:01", "Ended", "Today"}};
    return true;
}
bool AudioDevice(void*, int, std::string&) { return true; }
bool StartCall(void*, int, const std::string&, int& callId, int, int, const std::string&, int) {
    callId = 3;
    return true;
}
bool PostCallCommand(void*, int, int) { return true; }
bool DoAction(void*, int code, const std::string& input, std::string& out) {
    out = input.substr(0, 40);
    return code % 3 != 0;
}
bool Approve(void*, const VoipApiClientIdentity&) { return true; }
bool Confirm(void*, const VoipApiClientIdentity&, EVoipApiConfirm, const std::string&) { return true; }

platform::FakeTickSource g_ticks(5000);

CVoipApi& Api() {
    static platform::ScopedTickSource scope(g_ticks);
    static CVoipApi* api = [] {
        auto* made = new CVoipApi(CVoipApi::Options{5000, false});
        VoipApiHost host;
        host.GetContacts = &GetContacts;
        host.GetCallHistory = &GetCallHistory;
        host.AudioDevice = &AudioDevice;
        host.StartCall = &StartCall;
        host.PostCallCommand = &PostCallCommand;
        host.DoAction = &DoAction;
        host.ApproveClient = &Approve;
        host.ConfirmAction = &Confirm;
        made->Start(false, host);
        return made;
    }();
    return *api;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CVoipApi& api = Api();
    const std::string text = CVoipApi::CommandText(data, size);
    std::string argument, argument2;
    int argumentNumber = 0;
    const int id = api.ParseCommand(text, argument, argumentNumber, argument2);
    if (id < 0 || id > 98 || argumentNumber < 0 || argumentNumber > 52) std::abort();

    const CVoipApi::Client client{platform::win::HwndFromValue(0x0000000100000002), {}};
    api.HandleCommand(client, 42, text);
    CVoipApi::TransmitItem item;
    int replies = 0;
    while (api.TakeTransmitItem(item)) {
        if (item.target != client.window || item.messageNumber != 42) std::abort();
        if (item.text.find('\0') != std::string::npos) std::abort();
        ++replies;
    }
    if (replies > 1) std::abort();
    return 0;
}
