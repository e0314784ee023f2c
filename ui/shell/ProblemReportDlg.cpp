#include "ui/shell/ProblemReportDlg.h"

#include <cstring>

#include "platform/text/Format.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/shell/Helpers.h"

namespace ui::shell {

using namespace platform::win;

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// In the program's own id range.
constexpr uint32_t kTextRestartFailed = 64561;

void RegisterProblemReportTexts() {
    if (!LoadResourceString(kTextRestartFailed).empty()) return;
    SetResourceString(kTextRestartFailed,
                      "Unable to restart the voip application due to error %s (%u)\r\nPlease restart it manually.");
    SetResourceString(296,
                      "The application crashed due to an unexpected event.\r\nThe development team would like to have "
                      "some additional information. By pressing the 'Send information button' detailed process "
                      "information will be sent to us. The datasize is limited to 200kB.\r\n\r\nWe honor your "
                      "privacy so no confidential data will be sent during this process.");
}

}  // namespace

DialogTemplate CProblemReportDlg::Template() {
    // The dialog's texts come with it (the translation editor's too).
    RegisterProblemReportTexts();
    DialogTemplate t;
    t.caption = "Problem report";
    t.cx = 260;
    t.cy = 208;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE;
    const auto add = [&t](const char* cls, const char* text, int id, int x, int y, int cx, int cy, DWORD style) {
        t.items.push_back(DialogItem{cls, text, id, x, y, cx, cy, kChild | style, 0});
    };
    add("Edit", "", kTextId, 7, 7, 246, 84, ES_MULTILINE | ES_READONLY | WS_VSCROLL);
    add("Static", "Could you please fill out what you were doing when this problem occured?", IDC_STATIC, 7, 97, 246,
        18, 0);
    add("Edit", "", kDescriptionId, 7, 117, 246, 46, ES_MULTILINE | ES_WANTRETURN | WS_VSCROLL | WS_TABSTOP);
    add("Button", "Restart the application", kRestartId, 7, 169, 150, 10, BS_AUTOCHECKBOX | WS_TABSTOP);
    t.items.push_back(DialogItem{"Button", "Upload log...", kUploadLogId, 7, 187, 50, 14, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Button", "Upload trace...", kUploadTraceId, 61, 187, 50, 14, WS_CHILD, 0});
    add("Button", "Do not send information", IDCANCEL, 53, 187, 112, 14, WS_TABSTOP);
    add("Button", "Send information", IDOK, 169, 187, 84, 14, BS_DEFPUSHBUTTON | WS_TABSTOP);
    return t;
}

CProblemReportDlg::CProblemReportDlg(std::string productName)
    : CDialog(Template()), m_productName(std::move(productName)) {
    RegisterProblemReportTexts();
}

CProblemReportDlg::~CProblemReportDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CProblemReportDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_hWnd, Template().caption + " for " + m_productName);
    SetDlgItemText(m_hWnd, kTextId, LoadTranslatedString(296));
    UpdateData(false);
    return 1;
}

void CProblemReportDlg::DoDataExchange(CDataExchange* dx) {
    DDX_Check(dx, kRestartId, m_restart);
    DDX_Text(dx, kDescriptionId, m_description);
}

bool CProblemReportDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    // The check box takes the user's input into the members at once, so
    // that they hold it also when the dialog is cancelled.
    if (id == kRestartId) {
        UpdateData(true);
        return true;
    }
    if (id == kUploadLogId || id == kUploadTraceId) return true;
    if (id == IDCANCEL) UpdateData(true);
    return CDialog::OnCommand(wParam, lParam);
}

CProblemReportAnswer AskWithProblemReportDialog(const std::string& productName) {
    CProblemReportDlg dialog(productName);
    CProblemReportAnswer answer;
    answer.send = dialog.DoModal() == IDOK;
    answer.description = dialog.m_description;
    answer.restart = dialog.m_restart != 0;
    return answer;
}

void RestartAfterProblemReport(const CCrashReportFile& report) {
    int error = 0;
    if (RestartCrashedProgram(report, error)) return;
    const char* name = strerrorname_np(error);
    RegisterProblemReportTexts();
    platform::win::MessageBox(
        nullptr,
        FormatTranslatedString(kTextRestartFailed, name != nullptr ? name : "unknown", static_cast<unsigned>(error)),
        "", platform::win::MB_OK | platform::win::MB_ICONERROR);
}

}  // namespace ui::shell
