#pragma once
// The main window's way into its chat windows: opening or bringing forward
// the chat with a user, the chat button of the contacts view, contact
// changes handed on to the open chats, and whether the window may take the
// keyboard focus without taking it from a chat or contact dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/Window.h"
#include "ui/mainwindow/base/MainWindowMessages.h"

namespace ui::chat {
class CChatDlg;
class CChatWindowList;
}  // namespace ui::chat

namespace ui::mainwindow {

class CQuennixDlg;
class IMainWindowHost;
class CMainWindowRouter;

// The chat button of the window's header, shown where the skin has one.
inline constexpr int kIdChatButton = 1003;

// What the chats ask of the main window.
class IMainWindowChatsHost {
public:
    virtual ~IMainWindowChatsHost() = default;
    // The contacts page's selected contact, when the contacts view is shown.
    virtual bool SelectedContact(std::string& name) = 0;
    // The contacts page takes the changed contact from the kernel's table.
    virtual void UpdateContact(const std::string& name) = 0;
    // The contact dialogs (search, modify, add, send contacts) that may be open.
    virtual std::vector<platform::win::HWND> ContactDialogs() = 0;
    virtual std::string OwnUserName() = 0;
    virtual std::string OwnDisplayName() = 0;
};

// The program's: the main window's contacts page and the signed-in user.
class CProgramMainWindowChatsHost final : public IMainWindowChatsHost {
public:
    CProgramMainWindowChatsHost(CQuennixDlg& window, IMainWindowHost& host) : m_window(window), m_host(host) {}
    bool SelectedContact(std::string& name) override;
    void UpdateContact(const std::string& name) override;
    // The contact dialogs keep no list of their windows: none is known.
    std::vector<platform::win::HWND> ContactDialogs() override { return {}; }
    std::string OwnUserName() override;
    std::string OwnDisplayName() override;

private:
    CQuennixDlg& m_window;
    IMainWindowHost& m_host;
};

class CMainWindowChats {
public:
    CMainWindowChats(ui::chat::CChatWindowList* chats, IMainWindowChatsHost& host);

    // Claims the chat button and WM_CONTACT_CHANGED.
    void Claim(CMainWindowRouter& router);

    ui::chat::CChatDlg* ShowChatDialog(const std::string& user, bool support);
    // False while a chat window or a contact dialog has the keyboard: the
    // pages then leave the focus where it is.
    bool CanTakeFocus() const;
    // The own side of the chats: the display name, or the user name while
    // there is none.
    std::string GetOwnDisplayName() const;

private:
    // The chat button: the selected contact's chat, in the contacts view only.
    void OnChatButton();
    // WM_CONTACT_CHANGED (the user name is taken from lParam).
    platform::win::LRESULT OnContactChanged(platform::win::WPARAM wParam, platform::win::LPARAM lParam);

    ui::chat::CChatWindowList* m_chats;
    IMainWindowChatsHost& m_host;
};

}  // namespace ui::mainwindow
