#include "ui/chat/ChatWindows.h"

#include <ctime>

#include "account/profile/DisplayPictureSessions.h"
#include "contacts/Contact.h"
#include "framework/core/sync/Synchronization.h"
#include "kernel/session/Kernel.h"
#include "p2p/P2PSession.h"
#include "protocol/crypto/ProductInfo.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "settings/SettingsStore.h"
#include "ui/shell/Helpers.h"

namespace ui::chat {

using namespace platform::win;
using Tav::Ng::Synchronization::CFrameworkLock;

namespace {

constexpr int32_t kChatData = 101;
// The main window's "Change Display Picture..." command.
constexpr WPARAM kChangeDisplayPictureCommand = 33153;

}  // namespace

// ---------------------------------------------------------------- the kernel's host

CKernelChatHost::CKernelChatHost(CKernel& kernel, CChatHistoryFile& history, HWND notifyWindow, UINT notifyMessage)
    : m_kernel(kernel), m_history(history), m_notifyWindow(notifyWindow), m_notifyMessage(notifyMessage) {}

std::string CKernelChatHost::GetProductName() { return ::GetProductName(); }

bool CKernelChatHost::LoadContactPicture(const std::string& user, ui::controls::CGdiImage& image) {
    const std::string path = GetContactDisplayPicturePath(user);
    return !path.empty() && image.LoadFromFile(path, true);
}

void CKernelChatHost::ChooseOwnPicture() { PostMessage(m_notifyWindow, WM_COMMAND, kChangeDisplayPictureCommand, 0); }

bool CKernelChatHost::LoadOwnPicture(ui::controls::CGdiImage& image) {
    std::string folder;
    if (!ui::shell::GetUserDataSubFolder(GetOwnUserName(), "My Display Pictures", folder)) return false;
    const std::string path =
        ::account::OwnPicturePath(folder, ::settings::CSettingsQuennix::GetInstance().GetMyDisplayPicture());
    return !path.empty() && image.LoadFromFile(path, true);
}

bool CKernelChatHost::StartSession(int32_t purpose, const std::string& user, int32_t& callId) {
    callId = -1;
    auto session = std::make_unique<CP2PSession>(static_cast<uintptr_t>(HwndValue(m_notifyWindow)), m_notifyMessage);
    CFrameworkLock lock;
    if (!session->StartOutbound(purpose, user, std::string(), &callId, 0, -1)) {
        callId = -1;
        return false;
    }
    static_cast<void>(session.release());  // a started session belongs to its call-id slot
    return true;
}

bool CKernelChatHost::SendSessionMessage(int32_t callId, CVoipSignalingMessageV2& message) {
    return m_kernel.SendP2PSessionMessage(callId, message);
}

void CKernelChatHost::EndSession(int32_t callId) { m_kernel.PostP2PSessionEvent(callId, 1); }

bool CKernelChatHost::GetRemoteUserName(int32_t callId, std::string& name) {
    return m_kernel.GetRemoteUserName(callId, name);
}

// The session's second name (the peer's display name) when it has one.
bool CKernelChatHost::GetRemoteDisplayName(int32_t callId, std::string& name) {
    std::string user;
    if (!m_kernel.GetRemoteUserName(callId, user) || !m_kernel.GetP2PSessionPeerName(callId, name)) {
        name.clear();
        return false;
    }
    if (name == user) name.clear();
    return true;
}

void CKernelChatHost::RegisterStateWindow(bool add, HWND window, UINT message) {
    m_kernel.RegisterStateWindow(add, window, message);
}

int64_t CKernelChatHost::Now() { return static_cast<int64_t>(std::time(nullptr)); }

// ---------------------------------------------------------------- the list

CChatWindowList::CChatWindowList(IChatWindowHost& host) : m_host(host) { RegisterChatDialog(); }

CChatWindowList::~CChatWindowList() { DestroyAllChatDialogs(); }

CChatDlg* CChatWindowList::FindChatDialog(const std::string& user) const {
    for (const auto& w : m_windows)
        if (w->HasParticipant(user)) return w.get();
    return nullptr;
}

CChatDlg* CChatWindowList::FindChatDialogBySession(int32_t callId) const {
    for (const auto& w : m_windows)
        if (w->HasSession(callId)) return w.get();
    return nullptr;
}

CChatDlg* CChatWindowList::ShowChatDialog(const std::string& user, bool support) {
    CChatDlg* window = FindChatDialog(user);
    if (window == nullptr) {
        auto made = std::make_unique<CChatDlg>(*this, user, support);
        if (!made->Create()) return nullptr;
        window = made.get();
        m_windows.push_back(std::move(made));
    }
    ShowWindow(window->m_hWnd, SW_SHOW);
    SetFocus(window->GetDlgItem(CChatDlg::kInput));
    return window;
}

bool CChatWindowList::OnSessionNotify(int32_t code, int32_t callId, int32_t purpose,
                                      const CVoipSignalingMessageV2* message) {
    if (purpose != CChatDlg::kChatPurpose && purpose != CChatDlg::kSupportPurpose) return false;
    CChatDlg* window = FindChatDialogBySession(callId);
    if (window == nullptr) {
        std::string user;
        if (m_host.GetRemoteUserName(callId, user)) window = FindChatDialog(user);
        if (window != nullptr && code != CP2PSession::notifyEnded) window->AdoptSession(user, callId);
    }
    if (code == CP2PSession::notifyEnded && window != nullptr) {
        window->SetLed(false, false);
        window->ForgetSession(callId);
    }
    // The session carries messages (directly or through the service).
    if (code == CP2PSession::notifyEstablished || code == CP2PSession::notifyRelayed) {
        if (CChatDlg* carrier = FindChatDialogBySession(callId)) {
            carrier->SetLed(true, true);
            carrier->SendQueuedMessages(callId);
        }
    }
    if (code == kChatData && message != nullptr && message->ChatTextV1Present) {
        if (window == nullptr) {
            auto made = std::make_unique<CChatDlg>(*this, callId, purpose == CChatDlg::kSupportPurpose);
            if (!made->Create()) return true;
            window = made.get();
            m_windows.push_back(std::move(made));
        }
        window->EnableChat(true);
    }
    if (window != nullptr) window->OnSessionEvent(code, callId, message);
    return true;
}

void CChatWindowList::OnContactStatusChange(const std::string& user, const CChatDlg::TContactStatus& status) {
    for (const auto& w : m_windows) w->OnContactStatusChange(user, status);
}

size_t CChatWindowList::SendToAllWindows(UINT message, WPARAM wParam, LPARAM lParam) {
    for (const auto& w : m_windows)
        if (IsWindow(w->m_hWnd)) SendMessage(w->m_hWnd, message, wParam, lParam);
    return m_windows.size();
}

bool CChatWindowList::PreTranslateMessage(MSG* msg) {
    for (const auto& w : m_windows) {
        if (w->m_hWnd == nullptr) continue;
        if (msg->hwnd != w->m_hWnd && GetAncestorRoot(msg->hwnd) != w->m_hWnd) continue;
        return w->PreTranslateMessage(msg);
    }
    return false;
}

void CChatWindowList::OnChatWindowClosed(CChatDlg* window) {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->get() != window) continue;
        m_windows.erase(it);  // deletes the window
        return;
    }
}

void CChatWindowList::DestroyAllChatDialogs() {
    while (!m_windows.empty()) {
        std::unique_ptr<CChatDlg> window = std::move(m_windows.front());
        m_windows.erase(m_windows.begin());
        window->DestroyWindow();
    }
}

}  // namespace ui::chat
