#pragma once
// The main window's chat windows: the list of open windows (which it owns),
// the routing of the chat sessions' notifications to them, and the host that
// serves the windows over the session kernel.
//
// The main window makes one CChatWindowList with a CKernelChatHost at start
// and then only:
//   - ShowChatDialog(user) when the user asks to chat with someone;
//   - OnSessionNotify(...) for every WM_P2PSESSION_NOTIFY (it takes the
//     chat sessions, purposes 3 and 7, and leaves the others);
//   - SendToAllWindows(...) for WM_KERNEL_NOTIFY, WM_CONTACT_CHANGED (a
//     contact's picture arrived) and the own picture's message,
//     OnContactStatusChange for code 8;
//   - PreTranslateMessage(msg) in its message loop, before dispatching;
//   - DestroyAllChatDialogs() at shut-down.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/chat/ChatDlg.h"

class CKernel;

namespace ui::chat {

// The chat windows' host over the session kernel: sessions whose
// notifications go to the main window (`notifyWindow`, `notifyMessage`).
// The main window's side (the user's own name, a call, the chat sound) is
// the program's subclass.
class CKernelChatHost : public IChatWindowHost {
public:
    CKernelChatHost(CKernel& kernel, CChatHistoryFile& history, platform::win::HWND notifyWindow,
                    platform::win::UINT notifyMessage);

    // The own user name stands for the display name.
    std::string GetOwnDisplayName() override { return GetOwnUserName(); }
    std::string GetProductName() override;
    // The picture kept in the user's cache of received display pictures.
    bool LoadContactPicture(const std::string& user, ui::controls::CGdiImage& image) override;
    // The picture the settings name in the user's "My Display Pictures".
    bool LoadOwnPicture(ui::controls::CGdiImage& image) override;
    // The main window's Change Display Picture command.
    void ChooseOwnPicture() override;
    CChatHistoryFile& GetHistoryWriter() override { return m_history; }
    bool StartSession(int32_t purpose, const std::string& user, int32_t& callId) override;
    bool SendSessionMessage(int32_t callId, CVoipSignalingMessageV2& message) override;
    void EndSession(int32_t callId) override;
    bool GetRemoteUserName(int32_t callId, std::string& name) override;
    bool GetRemoteDisplayName(int32_t callId, std::string& name) override;
    void RegisterStateWindow(bool add, platform::win::HWND window, platform::win::UINT message) override;
    int64_t Now() override;
    void OnChatWindowClosed(CChatDlg*) override {}

private:
    CKernel& m_kernel;
    CChatHistoryFile& m_history;
    platform::win::HWND m_notifyWindow;
    platform::win::UINT m_notifyMessage;
};

// The open chat windows. The windows' host is this list, which hands
// everything on to `host` and drops a window when it is closed.
class CChatWindowList : public IChatWindowHost {
public:
    explicit CChatWindowList(IChatWindowHost& host);
    ~CChatWindowList() override;

    // Opens or brings forward the chat with `user` (never a support chat).
    CChatDlg* ShowChatDialog(const std::string& user, bool support = false);
    CChatDlg* FindChatDialog(const std::string& user) const;
    CChatDlg* FindChatDialogBySession(int32_t callId) const;
    // A notification of a session (code, session, purpose, message or
    // null); false when it is not a chat session's.
    bool OnSessionNotify(int32_t code, int32_t callId, int32_t purpose, const CVoipSignalingMessageV2* message);
    void OnContactStatusChange(const std::string& user, const CChatDlg::TContactStatus& status);
    // Sends the message to every window; the number of windows.
    size_t SendToAllWindows(platform::win::UINT message, platform::win::WPARAM wParam, platform::win::LPARAM lParam);
    // The chat windows' keyboard handling (Enter sends, Shift+Enter breaks
    // the line); true when a window took the message.
    bool PreTranslateMessage(platform::win::MSG* msg);
    void DestroyAllChatDialogs();
    size_t GetCount() const { return m_windows.size(); }

    std::string GetOwnUserName() override { return m_host.GetOwnUserName(); }
    std::string GetOwnDisplayName() override { return m_host.GetOwnDisplayName(); }
    std::string GetProductName() override { return m_host.GetProductName(); }
    bool LoadContactPicture(const std::string& user, ui::controls::CGdiImage& image) override {
        return m_host.LoadContactPicture(user, image);
    }
    bool LoadOwnPicture(ui::controls::CGdiImage& image) override { return m_host.LoadOwnPicture(image); }
    void ChooseOwnPicture() override { m_host.ChooseOwnPicture(); }
    void ExchangeDisplayPicture(const std::string& user) override { m_host.ExchangeDisplayPicture(user); }
    CChatHistoryFile& GetHistoryWriter() override { return m_host.GetHistoryWriter(); }
    bool StartSession(int32_t purpose, const std::string& user, int32_t& callId) override {
        return m_host.StartSession(purpose, user, callId);
    }
    bool SendSessionMessage(int32_t callId, CVoipSignalingMessageV2& message) override {
        return m_host.SendSessionMessage(callId, message);
    }
    void EndSession(int32_t callId) override { m_host.EndSession(callId); }
    bool GetRemoteUserName(int32_t callId, std::string& name) override {
        return m_host.GetRemoteUserName(callId, name);
    }
    bool GetRemoteDisplayName(int32_t callId, std::string& name) override {
        return m_host.GetRemoteDisplayName(callId, name);
    }
    void RegisterStateWindow(bool add, platform::win::HWND window, platform::win::UINT message) override {
        m_host.RegisterStateWindow(add, window, message);
    }
    void StartCall(const std::string& destination) override { m_host.StartCall(destination); }
    void PlayChatSound() override { m_host.PlayChatSound(); }
    int64_t Now() override { return m_host.Now(); }
    void OnChatWindowClosed(CChatDlg* window) override;

private:
    IChatWindowHost& m_host;
    std::vector<std::unique_ptr<CChatDlg>> m_windows;
};

}  // namespace ui::chat
