#include "ui/contacts/SmsVcardDlg.h"

#include "platform/win/controls/Control.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/Dialog.h"
#include "ui/contacts/SkinForm.h"

namespace ui::contacts {

namespace win = platform::win;

CSmsVcardDlg::~CSmsVcardDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
}

std::span<const TFormControl> CSmsVcardDlg::Controls() {
    static const TFormControl controls[] = {
        {"Static", win::IDC_STATIC, "smscard.label", "Send the contact's card by SMS to this number:"},
        {"Edit", kNumberId, "smscard.number", "", win::WS_TABSTOP | win::ES_AUTOHSCROLL},
        {"Button", kSendId, "smscard.send", "Send", win::WS_TABSTOP | win::BS_DEFPUSHBUTTON},
        {"Button", kCancelId, "smscard.cancel", "Cancel", win::WS_TABSTOP},
    };
    return controls;
}

bool CSmsVcardDlg::CreateWindowOnly() {
    if (m_hWnd != nullptr) return true;
    if (!CreateTopLevel(*this, m_parent, kCaption, "SmsVcard")) return false;
    if (!BuildForm(*this, Controls()) || !LoadFormSkin(*this)) return false;
    LimitText(m_hWnd, kNumberId, 40);
    SetControlText(m_hWnd, kNumberId, m_number);
    return true;
}

int CSmsVcardDlg::Run() {
    if (!CreateWindowOnly()) return win::IDCANCEL;
    if (m_parent != nullptr) win::EnableWindow(m_parent, false);
    CentreWindow(m_hWnd);
    win::ShowWindow(m_hWnd, win::SW_SHOW);
    win::SetFocus(win::GetDlgItem(m_hWnd, kNumberId));
    const int result = m_loop.Run(nullptr, this);
    if (m_parent != nullptr) win::EnableWindow(m_parent, true);
    win::ShowWindow(m_hWnd, win::SW_HIDE);
    return result;
}

void CSmsVcardDlg::OnSend() {
    m_number = ControlText(m_hWnd, kNumberId);
    if (m_loop.IsRunning()) m_loop.End(win::IDOK);
}

bool CSmsVcardDlg::PreTranslate(win::MSG* msg) { return win::CDialog::IsDialogBoxKey(msg); }

void CSmsVcardDlg::OnCancel() {
    if (m_loop.IsRunning()) m_loop.End(win::IDCANCEL);
}

win::LRESULT CSmsVcardDlg::WindowProc(win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_COMMAND && win::CommandCode(wParam) == win::BN_CLICKED) {
        if (win::CommandId(wParam) == kSendId) OnSend();
        if (win::CommandId(wParam) == kCancelId) OnCancel();
        return 0;
    }
    if (message == win::WM_CLOSE) {
        OnCancel();
        return 0;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::contacts
