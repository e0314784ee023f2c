#include "ui/account/ChangePasswordDlg.h"

#include <memory>

#include "platform/text/Wipe.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/account/AccountServices.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

using namespace platform::win;

namespace {

constexpr uint32_t kChanged = 254;
constexpr uint32_t kNotChanged = 255;
constexpr uint32_t kOldIncorrect = 153;
constexpr uint32_t kNotStrong = 678;

}  // namespace

DialogTemplate CChangePasswordDlg::Template() {
    DialogTemplate t;
    t.caption = "Change password";
    t.cx = 158;
    t.cy = 129;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const DWORD label = WS_CHILD | WS_VISIBLE;
    const DWORD edit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL;
    t.items.push_back(DialogItem{"Static", "Old password:", IDC_STATIC, 7, 7, 143, 9, label, 0});
    t.items.push_back(DialogItem{"Edit", "", kOldId, 7, 17, 143, 14, edit, 0});
    t.items.push_back(DialogItem{"Static", "New password:", IDC_STATIC, 7, 37, 143, 9, label, 0});
    t.items.push_back(DialogItem{"Edit", "", kNewId, 7, 47, 143, 14, edit, 0});
    t.items.push_back(DialogItem{"Static", "Confirm new password", IDC_STATIC, 7, 67, 143, 9, label, 0});
    t.items.push_back(DialogItem{"Edit", "", kConfirmId, 7, 77, 143, 14, edit, 0});
    t.items.push_back(
        DialogItem{"Button", "OK", IDOK, 46, 104, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    t.items.push_back(
        DialogItem{"Button", "Cancel", IDCANCEL, 100, 104, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0});
    return t;
}

CChangePasswordDlg::CChangePasswordDlg(HWND parent) : CCaptionDialog(Template()), m_parent(parent) {}

CChangePasswordDlg::~CChangePasswordDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
    WipeFields();
    platform::text::WipeString(m_newPassword);
}

BOOL CChangePasswordDlg::OnInitDialog() {
    CCaptionDialog::OnInitDialog();
    SendDlgItemMessage(m_hWnd, kNewId, EM_LIMITTEXT, kMaxPassword, 0);
    return 1;
}

void CChangePasswordDlg::DoDataExchange(CDataExchange* dx) {
    CCaptionDialog::DoDataExchange(dx);
    DDX_Text(dx, kOldId, m_oldPassword);
    DDX_Text(dx, kNewId, m_newPassword);
    DDX_Text(dx, kConfirmId, m_confirmation);
}

void CChangePasswordDlg::WipeFields() {
    platform::text::WipeString(m_oldPassword);
    platform::text::WipeString(m_confirmation);
}

void CChangePasswordDlg::OnOK() {
    if (m_waiting) return;
    UpdateData(true);
    std::string error;
    if (!ui::shell::ValidateNewPassword(m_newPassword, m_confirmation, error)) {
        AppMessageBox(m_hWnd, error, MB_ICONERROR);
        return;
    }
    // The kernel wipes what it is given: it gets copies.
    std::string oldCopy = m_oldPassword, newCopy = m_newPassword;
    const bool sent = AccountKernel().ChangePassword(m_hWnd, kReplyMessage, oldCopy, newCopy);
    platform::text::WipeString(oldCopy);
    platform::text::WipeString(newCopy);
    if (sent) {
        m_waiting = true;
        EnableFields(false);
    } else {
        AppMessageBox(m_hWnd, StringText(kNotChanged), MB_ICONERROR);
    }
}

void CChangePasswordDlg::EnableFields(bool enable) {
    for (const int id : {IDOK, IDCANCEL, kOldId, kNewId, kConfirmId}) EnableWindow(GetDlgItem(id), enable ? 1 : 0);
}

void CChangePasswordDlg::Reset() {
    WipeFields();
    platform::text::WipeString(m_newPassword);
    m_oldPassword.clear();
    m_newPassword.clear();
    m_confirmation.clear();
    UpdateData(false);
    EnableFields(true);
    SetFocus(GetDlgItem(kOldId));
}

void CChangePasswordDlg::OnReply(CVoipSignalingMessageV2* reply) {
    std::unique_ptr<CVoipSignalingMessageV2> owned(reply);
    m_waiting = false;
    const int32_t code = owned && owned->ResultV1Present ? owned->ResultV1.ResultCode : 0;
    const int32_t reason = owned && owned->ResultV1Present ? owned->ResultV1.ReasonCode : 0;
    if (code == 1) {
        WipeFields();
        AppMessageBox(m_hWnd, StringText(kChanged), MB_ICONINFORMATION);
        Finish(IDOK);
        return;
    }
    if (code != 9) {
        WipeFields();
        platform::text::WipeString(m_newPassword);
        AppMessageBox(m_hWnd, StringText(kNotChanged), MB_ICONERROR);
        Finish(IDCANCEL);
        return;
    }
    if (reason == 1) {
        AppMessageBox(m_hWnd, StringText(kOldIncorrect), MB_ICONERROR);
    } else if (reason == 0) {
        AppMessageBox(m_hWnd, StringText(kNotStrong), MB_ICONERROR);
    } else {
        const std::string& text = owned->ResultV1.ResultText;
        AppMessageBox(m_hWnd, text.empty() ? StringText(kNotChanged) : text, MB_ICONERROR);
    }
    Reset();
}

LRESULT CChangePasswordDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kReplyMessage) {
        // The kernel's reply comes as the message's payload: taken here, freed once.
        OnReply(TakeMessagePayload<CVoipSignalingMessageV2>(lParam).release());
        return 0;
    }
    return CCaptionDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::account
