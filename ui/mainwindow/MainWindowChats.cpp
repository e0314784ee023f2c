#include "ui/mainwindow/MainWindowChats.h"

#include <algorithm>
#include <memory>

#include "contacts/ContactTable.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/WindowDisplay.h"
#include "ui/chat/ChatWindows.h"
#include "ui/contacts/ChildDlgContacts.h"
#include "ui/mainwindow/MainWindowHost.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/signin/SignIn.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

static_assert(WM_CONTACT_CHANGED == ui::chat::CChatDlg::kContactChangedMessage,
              "the chat windows take the contact changes the main window hands on");

CMainWindowChats::CMainWindowChats(ui::chat::CChatWindowList* chats, IMainWindowChatsHost& host)
    : m_chats(chats), m_host(host) {}

void CMainWindowChats::Claim(CMainWindowRouter& router) {
    router.ClaimCommand(kIdChatButton, "chats", [this](int) { OnChatButton(); });
    router.ClaimMessage(WM_CONTACT_CHANGED, "chats",
                        [this](win::WPARAM wParam, win::LPARAM lParam) { return OnContactChanged(wParam, lParam); });
}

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
    if (m_host.SelectedContact(name) && !name.empty()) ShowChatDialog(name, false);
}

win::LRESULT CMainWindowChats::OnContactChanged(win::WPARAM wParam, win::LPARAM lParam) {
    const std::unique_ptr<std::string> name = win::TakeMessagePayload<std::string>(lParam);
    if (!name) return 0;
    m_host.UpdateContact(*name);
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
    const std::vector<win::HWND> dialogs = m_host.ContactDialogs();
    return std::find(dialogs.begin(), dialogs.end(), top) == dialogs.end();
}

std::string CMainWindowChats::GetOwnDisplayName() const {
    std::string name = m_host.OwnDisplayName();
    if (name.empty()) name = m_host.OwnUserName();
    return name;
}

// ---- The program's ---------------------------------------------------------------------------

bool CProgramMainWindowChatsHost::SelectedContact(std::string& name) {
    if (m_window.GetCurrentPage() != kPageContacts) return false;
    const ui::contacts::TContactItem* item = m_window.ContactsPage().List().GetFirstVisibleSelected();
    if (item == nullptr || (item->kind != ui::contacts::kindContact && item->kind != ui::contacts::kindMostUsed))
        return false;
    name = ui::contacts::CContactListModel::GetContactName(item);
    return true;
}

void CProgramMainWindowChatsHost::UpdateContact(const std::string& name) {
    CContactTable* contacts = m_host.GetContactTable();
    CContact contact;
    if (contacts == nullptr || !contacts->ContactTable_FindContact(name, 0, contact)) return;
    m_window.ContactsPage().UpdateContactStatus(*contacts, name, contact.m_ContactType, m_window.Settings().SortMethod);
}

std::string CProgramMainWindowChatsHost::OwnUserName() { return m_host.GetLoggedOnUserName(); }

std::string CProgramMainWindowChatsHost::OwnDisplayName() {
    const CSignIn* signIn = m_window.GetSignIn();
    return signIn != nullptr ? signIn->GetOwnContact().m_DisplayName : std::string();
}

}  // namespace ui::mainwindow
