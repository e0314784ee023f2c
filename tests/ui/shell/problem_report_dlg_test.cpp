// The problem-report dialog: its look, and what the user typed and ticked
// reaching its members whichever button ends it.
#include <gtest/gtest.h>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/platform/win/WindowTestSupport.h"
#include "ui/shell/ProblemReportDlg.h"

namespace problemreportdlgtest {

using namespace platform::win;
using ui::shell::CProblemReportDlg;

TEST(ProblemReportDialog, LooksAsItShouldAndKeepsTheUsersInput) {
    CProblemReportDlg dialog("Talmo");
    ASSERT_TRUE(dialog.CreateModeless());
    wintest::Pump();
    EXPECT_EQ(GetWindowText(dialog.m_hWnd), "Problem report for Talmo");
    EXPECT_NE(GetDlgItemText(dialog.m_hWnd, CProblemReportDlg::kTextId).find("unexpected event"), std::string::npos);
    EXPECT_EQ(SendDlgItemMessage(dialog.m_hWnd, CProblemReportDlg::kRestartId, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog.m_hWnd, CProblemReportDlg::kUploadLogId)));
    HBITMAP picture = RenderWindow(dialog.m_hWnd);
    EXPECT_TRUE(goldentest::MatchesGolden(picture, "tests/ui/shell/golden", "problem_report", 48, 60));
    platform::gdi::DeleteObject(picture);
    // A click on the check box takes the input into the members at once.
    SetDlgItemText(dialog.m_hWnd, CProblemReportDlg::kDescriptionId, "I was calling Bob\r\nthen it closed");
    SendDlgItemMessage(dialog.m_hWnd, CProblemReportDlg::kRestartId, BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessage(dialog.m_hWnd, WM_COMMAND, MakeWParam(CProblemReportDlg::kRestartId, BN_CLICKED), 0);
    EXPECT_EQ(dialog.m_restart, 0);
    EXPECT_EQ(dialog.m_description, "I was calling Bob\r\nthen it closed");
}

}  // namespace problemreportdlgtest
