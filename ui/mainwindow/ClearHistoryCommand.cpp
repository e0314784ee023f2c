#include "ui/mainwindow/ClearHistoryCommand.h"

#include "framework/core/logtrace/LogTrace.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/mainwindow/base/CallUiTexts.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/pages/ChildDlgHistory.h"
#include "ui/shell/WindowHelpers.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;

void CClearHistoryCommand::Claim(CMainWindowRouter& router) {
    router.ClaimCommand(kCmdClearHistory, "clear history", [this](int) { Run(); });
}

void CClearHistoryCommand::Run() {
    const int answer = m_host.AskClearHistory(CallUiText(544), CallUiText(545));
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - clear the history: %s", answer == win::IDYES ? "yes" : "no");
    if (answer == win::IDYES) m_host.ClearHistory();
}

int CRememberedClearHistoryQuestion::AskClearHistory(const std::string& text, const std::string& caption) {
    return ui::shell::AppMessageBoxRemembered(m_owner, text, caption.c_str(), win::MB_YESNO | win::MB_ICONQUESTION,
                                              "ClearHistory");
}

void CProgramClearHistoryHost::ClearHistory() { m_page.ClearHistory(true); }

}  // namespace ui::mainwindow
