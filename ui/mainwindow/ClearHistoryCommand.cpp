#include "ui/mainwindow/ClearHistoryCommand.h"

#include <utility>

#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/mainwindow/CallUiTexts.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

bool CClearHistoryCommand::OnCommand(int id) {
    if (id != kCmdClearHistory) return false;
    const int answer = m_host.ask(CallUiText(544), CallUiText(545));
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - clear the history: %s", answer == win::IDYES ? "yes" : "no");
    if (answer == win::IDYES && m_host.clearHistory) m_host.clearHistory();
    return true;
}

CClearHistoryCommand::THost CClearHistoryCommand::ProgramHost(win::HWND owner, std::function<void()> clearHistory) {
    THost host;
    host.ask = [owner](const std::string& text, const std::string& caption) {
        return ui::shell::AppMessageBoxRemembered(owner, text, caption.c_str(), win::MB_YESNO | win::MB_ICONQUESTION,
                                                  "ClearHistory");
    };
    host.clearHistory = std::move(clearHistory);
    return host;
}

}  // namespace ui::mainwindow
