#pragma once
// The problem-report dialog that the crash reporter shows after a crash:
// what happened, a box for what the user was doing, whether to restart the
// program, and the choice between sending the information and not.
#include <string>

#include "platform/win/dialogs/Dialog.h"
#include "ui/shell/ProblemReport.h"

namespace ui::shell {

class CProblemReportDlg : public platform::win::CDialog {
public:
    static constexpr int kTextId = 1289;
    static constexpr int kDescriptionId = 1020;
    static constexpr int kRestartId = 1048;
    static constexpr int kUploadLogId = 1542;
    static constexpr int kUploadTraceId = 1541;

    explicit CProblemReportDlg(std::string productName);
    ~CProblemReportDlg() override;

    static platform::win::DialogTemplate Template();

    // "Restart the application" (on at first) and the user's description.
    int m_restart = 1;
    std::string m_description;

    platform::win::BOOL OnInitDialog() override;
    void DoDataExchange(platform::win::CDataExchange* dx) override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;

private:
    std::string m_productName;
};

// The question of the crash reporter on a display: the dialog, modal; the
// answer carries the state of "Restart the application".
CProblemReportAnswer AskWithProblemReportDialog(const std::string& productName);

// Starts the crashed program again (RestartCrashedProgram); when that
// fails, says so in a message box and asks the user to do it.
void RestartAfterProblemReport(const CCrashReportFile& report);

}  // namespace ui::shell
