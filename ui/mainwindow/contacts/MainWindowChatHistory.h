#pragma once
// The main window's chat history viewer: made once, when it first shows a
// history; the contacts page opens it for a contact and greys its command
// while the contact has no history file; a language change gives it the
// new texts and a style sheet with the new column headers.
#include <string>

#include "ui/chat/ChatHistoryFrame.h"

class CChatHistoryFile;

namespace ui::mainwindow {

// The stored account, whose user name names the folder of the histories.
class IStoredAccountUser {
public:
    virtual std::string GetStoredUsername() = 0;

protected:
    ~IStoredAccountUser() = default;
};

class CMainWindowChatHistory final : private ui::chat::CProgramChatHistoryHost {
public:
    CMainWindowChatHistory(CChatHistoryFile& file, IStoredAccountUser& account);

    bool Create();
    void ShowHistory(const std::string& user);
    // Whether the contact's history file is there; `known` false when the
    // user has no data folder to look in.
    bool HistoryExists(const std::string& user, bool& known) const;
    void OnLanguageChanged();
    ui::chat::CChatHistoryFrame& Frame() { return m_frame; }

private:
    std::string LocalUserName() override { return m_account.GetStoredUsername(); }

    CChatHistoryFile& m_file;
    IStoredAccountUser& m_account;
    ui::chat::CChatHistoryFrame m_frame;
    bool m_wanted = false;
};

}  // namespace ui::mainwindow
