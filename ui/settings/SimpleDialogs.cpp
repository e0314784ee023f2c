#include "ui/settings/SimpleDialogs.h"

#include "account/StoredAccount.h"
#include "platform/registry/Registry.h"
#include "platform/win/controls/ControlMessages.h"
#include "protocol/crypto/ProductInfo.h"
#include "settings/Translator.h"
#include "ui/controls/WindowTranslation.h"

namespace ui::settings {

using namespace platform::win;
namespace reg = platform::registry;

namespace {

bool IsOwnKeyName(const std::string& userName) {
    return !userName.empty() && userName.find('\\') == std::string::npos && userName.find('\0') == std::string::npos;
}

}  // namespace

// ------------------------------------------------------- direct-call number

DialogTemplate CDirectCallNumberDlg::Template() {
    DialogTemplate t;
    t.cx = 209;
    t.cy = 85;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.items.push_back(DialogItem{"Button", "", IDC_STATIC, 7, 7, 195, 52, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0});
    t.items.push_back(
        DialogItem{"Static", "Enter your own phone number:", IDC_STATIC, 12, 14, 185, 8, WS_CHILD | WS_VISIBLE, 0});
    t.items.push_back(
        DialogItem{"Edit", "", kNumberId, 12, 28, 185, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0});
    t.items.push_back(
        DialogItem{"Button", "OK", IDOK, 98, 64, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    t.items.push_back(DialogItem{"Button", "Cancel", IDCANCEL, 152, 64, 50, 14,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0});
    return t;
}

CDirectCallNumberDlg::CDirectCallNumberDlg(HWND parent) : CDialog(Template()), m_parent(parent) {}

CDirectCallNumberDlg::~CDirectCallNumberDlg() {
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CDirectCallNumberDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(false);
    SetWindowText(m_hWnd, GetCachedProductName());
    ui::controls::TranslateWindow(theTranslator(), m_hWnd, true);
    return 1;
}

void CDirectCallNumberDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kNumberId, m_number);
}

bool CDirectCallNumberDlg::StoreNumber(const std::string& userName, const std::string& number) {
    if (!IsOwnKeyName(userName)) return false;
    reg::Key key;
    if (reg::Key::Create(reg::Hive::CurrentUser, account::ProfileKey(("Click2Call\\" + userName).c_str()), key) !=
        reg::Error::Ok)
        return false;
    return key.SetString("Cli", number) == reg::Error::Ok;
}

std::string CDirectCallNumberDlg::StoredNumber(const std::string& userName) {
    std::string number;
    if (!IsOwnKeyName(userName)) return number;
    reg::Key key;
    if (reg::Key::Open(reg::Hive::CurrentUser, account::ProfileKey(("Click2Call\\" + userName).c_str()), key) ==
        reg::Error::Ok)
        key.QueryString("Cli", number);
    return number;
}

// ------------------------------------------------------------ simple message

DialogTemplate CDlgSimpleMessageBox::Template() {
    DialogTemplate t;
    t.caption = "Attention";
    t.cx = 304;
    t.cy = 98;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.items.push_back(
        DialogItem{"Button", "Close", IDOK, 126, 76, 50, 15, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    t.items.push_back(DialogItem{"Static", "Static", kMessageId, 7, 7, 290, 61, WS_CHILD | WS_VISIBLE | SS_LEFT, 0});
    return t;
}

CDlgSimpleMessageBox::CDlgSimpleMessageBox(std::string caption, std::string message)
    : CDialog(Template()), m_message(std::move(message)), m_caption(std::move(caption)) {}

CDlgSimpleMessageBox::~CDlgSimpleMessageBox() {
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CDlgSimpleMessageBox::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(false);
    SetWindowText(m_hWnd, m_caption);
    return 1;
}

void CDlgSimpleMessageBox::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kMessageId, m_message);
}

}  // namespace ui::settings
