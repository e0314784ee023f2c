#pragma once
// A host for the chat window's tests that plays the main window and the
// kernel: sessions that open or fail, sends that succeed or fail, a fake
// clock and the real chat history file.
#include <map>
#include <string>
#include <vector>

#include "chat/ChatHistoryFile.h"
#include "platform/gdi/Gdi.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "tests/ui/controls/OneColourPicture.h"
#include "ui/chat/ChatDlg.h"

namespace chattest {

using platform::win::HWND;
using platform::win::UINT;
using ui::chat::CChatDlg;

struct TSent {
    int32_t callId;
    std::string text;  // the chat text, or "typing 1" / "typing 0"
};

class FakeHost : public ui::chat::IChatWindowHost {
public:
    explicit FakeHost(const std::string& folder)
        : m_history([folder](std::string& path) {
              path = folder;
              return true;
          }) {
        m_history.SetKeepHistory(true);
    }
    std::string GetOwnUserName() override { return "alice"; }
    std::string GetOwnDisplayName() override { return "Alice Adams"; }
    std::string GetProductName() override { return "Talmo"; }
    // A picture of one colour (0xAARRGGBB) for each user in `pictures`.
    bool LoadContactPicture(const std::string& user, ui::controls::CGdiImage& image) override {
        picturesLoaded.push_back(user);
        return Picture(user, image);
    }
    bool LoadOwnPicture(ui::controls::CGdiImage& image) override { return Picture("", image); }
    void ChooseOwnPicture() override { ++choosers; }
    void ExchangeDisplayPicture(const std::string& user) override { exchanged.push_back(user); }
    bool Picture(const std::string& user, ui::controls::CGdiImage& image) {
        const auto found = pictures.find(user);
        return found != pictures.end() && tests::ui::LoadOneColourPicture(found->second, image);
    }
    CChatHistoryFile& GetHistoryWriter() override { return m_history; }
    bool StartSession(int32_t purpose, const std::string& user, int32_t& callId) override {
        started.push_back(std::to_string(purpose) + " " + user);
        if (!sessionsOpen) return false;
        callId = nextCallId++;
        peers[callId] = user;
        return true;
    }
    bool SendSessionMessage(int32_t callId, CVoipSignalingMessageV2& message) override {
        if (!ready[callId]) return false;
        sent.push_back({callId, message.ChatTextV1Present
                                    ? message.ChatTextV1
                                    : std::string("typing ") + (message.ChatInfoV1.Flag ? "1" : "0")});
        return true;
    }
    void EndSession(int32_t callId) override { ended.push_back(callId); }
    bool GetRemoteUserName(int32_t callId, std::string& name) override {
        auto it = peers.find(callId);
        if (it == peers.end()) return false;
        name = it->second;
        return true;
    }
    bool GetRemoteDisplayName(int32_t callId, std::string& name) override {
        auto it = displayNames.find(callId);
        name = it == displayNames.end() ? std::string() : it->second;
        return it != displayNames.end();
    }
    void RegisterStateWindow(bool add, HWND, UINT) override { registered += add ? 1 : -1; }
    void StartCall(const std::string& destination) override { calls.push_back(destination); }
    int64_t Now() override { return now; }
    void OnChatWindowClosed(CChatDlg* window) override { closed.push_back(window); }

    CChatHistoryFile m_history;
    bool sessionsOpen = true;
    int32_t nextCallId = 10;
    std::map<int32_t, std::string> peers;
    std::map<int32_t, std::string> displayNames;
    std::map<std::string, uint32_t> pictures;  // "" for the user's own
    std::vector<std::string> picturesLoaded;
    int choosers = 0;
    std::vector<std::string> exchanged;  // users whose newer picture was asked for
    std::map<int32_t, bool> ready;
    std::vector<std::string> started;
    std::vector<TSent> sent;
    std::vector<int32_t> ended;
    std::vector<std::string> calls;
    std::vector<CChatDlg*> closed;
    int registered = 0;
    int64_t now = 1767261600;  // 2026-01-01 10:00:00 UTC
};

}  // namespace chattest
