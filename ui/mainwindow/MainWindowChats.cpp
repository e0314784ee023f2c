#include "ui/mainwindow/MainWindowChats.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/WindowDisplay.h"
#include "ui/chat/ChatWindows.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

CMainWindowChats::CMainWindowChats(ui::chat::CChatWindowList* chats, THost host)
    : m_chats(chats), m_host(std::move(host)) {}

ui::chat::CChatDlg* CMainWindowChats::ShowChatDialog(const std::string& user, bool support) {
    if (m_chats == nullptr || user.empty()) return nullptr;
    const bool existed = m_chats->FindChatDialog(user) != nullptr;
    ui::chat::CChatDlg* window = m_chats->ShowChatDialog(user, support);
    if (window == nullptr) return nullptr;
    // Brought forward: shown normally again when it was minimised.
    win::ShowWindow(window->m_hWnd, win::SW_SHOWNORMAL);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - chat with %s %s", user.c_str(),
                                             existed ? "brought forward" : "opened");
    return window;
}

void CMainWindowChats::OnChatButton() {
    std::string name;
    if (m_host.selectedContact && m_host.selectedContact(name) && !name.empty()) ShowChatDialog(name, false);
}

win::LRESULT CMainWindowChats::OnContactChanged(win::WPARAM wParam, win::LPARAM lParam) {
    const std::unique_ptr<std::string> name = win::TakeMessagePayload<std::string>(lParam);
    if (!name) return 0;
    if (m_host.updateContact) m_host.updateContact(*name);
    // Each chat refreshes the participant of that name; the name lives until they are done.
    if (m_chats != nullptr)
        m_chats->SendToAllWindows(WM_CONTACT_CHANGED, wParam, reinterpret_cast<win::LPARAM>(name.get()));
    return 0;
}

bool CMainWindowChats::CanTakeFocus() const {
    const win::HWND focus = win::GetFocus();
    if (focus == nullptr) return true;
    const win::HWND top = win::GetAncestorRoot(focus);
    if (dynamic_cast<ui::chat::CChatDlg*>(win::GetWindowObject(top)) != nullptr) return false;
    if (!m_host.contactDialogs) return true;
    const std::vector<win::HWND> dialogs = m_host.contactDialogs();
    return std::find(dialogs.begin(), dialogs.end(), top) == dialogs.end();
}

std::string CMainWindowChats::GetOwnDisplayName() const {
    std::string name = m_host.ownDisplayName ? m_host.ownDisplayName() : std::string();
    if (name.empty() && m_host.ownUserName) name = m_host.ownUserName();
    return name;
}

}  // namespace ui::mainwindow
