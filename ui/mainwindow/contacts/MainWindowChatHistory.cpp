#include "ui/mainwindow/contacts/MainWindowChatHistory.h"

#include <filesystem>

#include "chat/ChatHistoryFile.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/WindowDisplay.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

CMainWindowChatHistory::CMainWindowChatHistory(CChatHistoryFile& file, IStoredAccountUser& account)
    : m_file(file), m_account(account), m_frame(file, static_cast<ui::chat::IChatHistoryHost&>(*this)) {}

// The frame is made the first time it is needed (a hidden window would
// only hold its pictures until then); its texts are there from the start.
bool CMainWindowChatHistory::Create() {
    ui::chat::RegisterChatHistoryTexts();
    m_wanted = true;
    return true;
}

void CMainWindowChatHistory::ShowHistory(const std::string& user) {
    if (m_wanted && m_frame.m_hWnd == nullptr && !m_frame.Create())
        CLogTraceFacade::GetInstance().LogFormat("MainWindow - the message history window could not be made");
    m_frame.ShowHistory(user);
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - message history of %s shown: %zu texts%s", user.c_str(),
                                             m_frame.GetView().GetTable().rows.size(),
                                             m_frame.GetView().IsScrollBarShown() ? ", with a scroll bar" : "");
}

bool CMainWindowChatHistory::HistoryExists(const std::string& user, bool& known) const {
    std::string path;
    known = m_file.GetFilePath(m_account.GetStoredUsername(), user, path);
    std::error_code error;
    return known && std::filesystem::exists(path, error);
}

void CMainWindowChatHistory::OnLanguageChanged() {
    m_frame.ReloadTexts();
    if (m_frame.m_hWnd != nullptr) win::InvalidateWindow(m_frame.m_hWnd);
    m_frame.WriteStyleSheet(true);
    if (m_frame.m_hWnd != nullptr && win::IsWindowVisible(m_frame.m_hWnd)) m_frame.Refresh();
}

}  // namespace ui::mainwindow
