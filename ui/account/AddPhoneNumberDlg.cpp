#include "ui/account/AddPhoneNumberDlg.h"

#include <utility>

#include "account/StoredAccount.h"
#include "account/profile/PhoneInfoList.h"
#include "countries/CountryTables.h"
#include "countries/PhoneNumbers.h"
#include "platform/win/controls/ControlMessages.h"
#include "ui/account/ProfilePictures.h"
#include "ui/account/ProfileTexts.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace Add = Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber;
using Tav::Ng::Synchronization::CFrameworkLock;

namespace {

constexpr DWORD kAddLabel = WS_CHILD | WS_VISIBLE;
constexpr DWORD kAddHidden = WS_CHILD;
constexpr DWORD kAddDropList = WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr gdi::COLORREF kErrorColour = gdi::RGB(255, 99, 71);

constexpr int kErrorIds[] = {CDialogAddPhonenumber::kCountryErrorId, CDialogAddPhonenumber::kNumberErrorId,
                             CDialogAddPhonenumber::kAlreadyErrorId, CDialogAddPhonenumber::kTypeErrorId,
                             CDialogAddPhonenumber::kAddErrorId};
constexpr int kIconIds[] = {CDialogAddPhonenumber::kCountryErrorIconId, CDialogAddPhonenumber::kNumberErrorIconId,
                            CDialogAddPhonenumber::kTypeErrorIconId, CDialogAddPhonenumber::kAddErrorIconId};

std::string TrimmedNumber(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool HasPlan(int plan) { return plan == dpcTrunkPrefix || plan == dpcNoTrunkPrefix || plan == dpcShared; }

}  // namespace

DialogTemplate CDialogAddPhonenumber::Template() {
    DialogTemplate t;
    t.caption = "Add number";
    t.cx = 197;
    t.cy = 150;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    const DWORD edit = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    t.items.push_back(DialogItem{"Static", "Country", 1800, 7, 10, 40, 9, kAddLabel, 0});
    t.items.push_back(DialogItem{"ComboBox", "", kCountryId, 50, 7, 140, 160,
                                 kAddDropList | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_SORT, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", kCountryErrorIconId, 50, 23, 9, 9, kAddHidden, 0});
    t.items.push_back(DialogItem{"Static", "Invalid country", kCountryErrorId, 62, 23, 128, 9, kAddHidden, 0});
    t.items.push_back(DialogItem{"Static", "Prefix", 1801, 7, 37, 40, 9, kAddLabel, 0});
    t.items.push_back(DialogItem{"MyEditCtrl", "", kPrefixId, 50, 34, 40, 14, WS_CHILD | WS_VISIBLE | WS_DISABLED, 0});
    t.items.push_back(DialogItem{"Static", "Number", 1802, 7, 55, 40, 9, kAddLabel, 0});
    t.items.push_back(DialogItem{"Edit", "", kNumberId, 50, 52, 140, 14, edit, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", kNumberErrorIconId, 83, 68, 9, 9, kAddHidden, 0});
    t.items.push_back(
        DialogItem{"Static", "Number already in profile", kAlreadyErrorId, 62, 68, 128, 9, kAddHidden, 0});
    t.items.push_back(DialogItem{"Static", "Invalid number", kNumberErrorId, 95, 68, 95, 9, kAddHidden, 0});
    t.items.push_back(DialogItem{"Static", "Type", 1803, 7, 83, 40, 9, kAddLabel, 0});
    t.items.push_back(DialogItem{"ComboBox", "", kTypeId, 50, 80, 70, 60, kAddDropList, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", kTypeErrorIconId, 50, 96, 9, 9, kAddHidden, 0});
    t.items.push_back(DialogItem{"Static", "Invalid type", kTypeErrorId, 62, 96, 128, 9, kAddHidden, 0});
    t.items.push_back(DialogItem{"GDIIMAGECONTROL_CLASS", "", kAddErrorIconId, 7, 107, 9, 9, kAddHidden, 0});
    t.items.push_back(DialogItem{"Static", "Unable to add the phonenumber, please try again later", kAddErrorId, 19,
                                 107, 171, 17, kAddHidden, 0});
    t.items.push_back(DialogItem{"Button", "Verify", IDOK, 86, 131, 50, 14,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0});
    t.items.push_back(
        DialogItem{"Button", "Cancel", IDCANCEL, 140, 131, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0});
    return t;
}

CDialogAddPhonenumber::CDialogAddPhonenumber() : CCaptionDialog(Template()) {
    EnsureProfileTexts();
    EnsureProfilePictures();
}

CDialogAddPhonenumber::~CDialogAddPhonenumber() {
    if (m_hWnd != nullptr) DestroyWindow();
    CancelRequest();
}

HWND CDialogAddPhonenumber::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.id == kCountryId)
        return m_countryBox.Create(item.style, rect, m_hWnd, item.id) ? m_countryBox.m_hWnd : nullptr;
    if (item.id == kPrefixId)
        return m_prefixBox.Create(rect, m_hWnd, item.id, item.style) ? m_prefixBox.m_hWnd : nullptr;
    for (size_t i = 0; i < m_errors.size(); ++i)
        if (item.id == kErrorIds[i])
            return m_errors[i].Create(item.style, rect, m_hWnd, item.id, item.text) ? m_errors[i].m_hWnd : nullptr;
    for (size_t i = 0; i < m_errorIcons.size(); ++i)
        if (item.id == kIconIds[i])
            return m_errorIcons[i].Create(m_hWnd, rect, item.id, item.style) ? m_errorIcons[i].m_hWnd : nullptr;
    return CCaptionDialog::CreateItem(item, rect);
}

bool CDialogAddPhonenumber::OnGuiThread() const { return GetCurrentThreadId() == m_guiThread; }

BOOL CDialogAddPhonenumber::OnInitDialog() {
    CCaptionDialog::OnInitDialog();
    m_guiThread = GetCurrentThreadId();
    SendDlgItemMessage(m_hWnd, kNumberId, EM_LIMITTEXT, 38, 0);
    for (auto& label : m_errors) label.SetTextColor(kErrorColour);
    for (auto& icon : m_errorIcons) {
        icon.SetTransparent(true);
        icon.LoadFromResource(kPngWarning, "PNG");
    }
    const std::string empty;
    m_countryBox.FillCountries(16, 11, true, false, &empty);
    for (const char* type : {" ", "home", "mobile"})
        SendDlgItemMessage(m_hWnd, kTypeId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type));
    ResetFields();
    return 1;
}

void CDialogAddPhonenumber::DoDataExchange(CDataExchange* dx) {
    CCaptionDialog::DoDataExchange(dx);
    DDX_Text(dx, kPrefixId, m_prefix);
    DDX_Text(dx, kNumberId, m_number);
    DDX_CBIndex(dx, kTypeId, m_typeIndex);
}

void CDialogAddPhonenumber::ResetFields() {
    const int32_t shown = m_country != 0 ? m_country : m_ownCountry;
    m_countryBox.SelectCountry(shown);
    UpdateData(true);
    m_prefix = GetPrefixText(shown);
    m_number.clear();
    m_typeIndex = 0;
    UpdateData(false);
}

void CDialogAddPhonenumber::OnCountryChange() {
    UpdateData(true);
    m_country = m_countryBox.GetSelectedCountry();
    m_prefix = GetPrefixText(m_country);
    UpdateData(false);
}

std::string CDialogAddPhonenumber::GetPrefixText(int32_t country) {
    std::string international, trunk, code;
    return HasPlan(GetCountryDialingPlan(country, international, trunk, code)) ? "+" + code : std::string();
}

std::string CDialogAddPhonenumber::BuildNumber(int32_t country, const std::string& typed) {
    std::string international, trunk, code;
    const int plan = GetCountryDialingPlan(country, international, trunk, code);
    if (!HasPlan(plan)) return typed;
    std::string joined = code + typed;
    if (plan == dpcTrunkPrefix && joined.rfind(code, 0) == 0) {
        std::string rest = joined.substr(code.size());
        if (!trunk.empty() && rest.rfind(trunk, 0) == 0) rest.erase(0, trunk.size());
        joined = code + rest;
    }
    return international + joined;
}

void CDialogAddPhonenumber::OnOK() {
    if (m_waiting) return;
    UpdateData(true);
    m_country = m_countryBox.GetSelectedCountry();
    m_number = TrimmedNumber(m_number);
    EnableWindow(GetDlgItem(IDOK), 0);
    {
        CFrameworkLock lock;
        m_result = BuildNumber(m_country, m_number);
    }
    if (!ValidateInput()) {
        EnableWindow(GetDlgItem(IDOK), 1);
        UpdateData(false);
        return;
    }
    bool started = false;
    // Waiting from before the request starts: an answer that comes at once,
    // on another thread, ends the wait after it began.
    m_waiting = true;
    {
        CFrameworkLock lock;
        const int type = m_typeIndex == 1 ? 1 : m_typeIndex == 2 ? 3 : 0;
        started = Add::Start(this, 0, m_request, ::account::CStoredAccount::GetInstance().GetUsername(),
                             static_cast<CVoipSignalingMessageV2::EPhoneNrType>(type), m_result);
    }
    if (!started) {
        m_waiting = false;
        ShowAddFailure();
    }
}

void CDialogAddPhonenumber::ShowError(int labelId, int iconId, bool shown) {
    ShowWindow(GetDlgItem(labelId), shown ? SW_SHOW : SW_HIDE);
    if (iconId != 0) ShowWindow(GetDlgItem(iconId), shown ? SW_SHOW : SW_HIDE);
}

bool CDialogAddPhonenumber::ValidateInput() {
    bool valid = true;
    ShowError(kCountryErrorId, kCountryErrorIconId, m_country == 0);
    valid = valid && m_country != 0;
    ShiftErrorIcon(kNumberErrorIconId, false);
    const std::string candidate = "+" + (m_result.size() > 2 ? m_result.substr(2) : std::string());
    // A number too long for the service is refused, never sent cut.
    const bool badNumber = m_prefix.empty() || m_number.size() < 2 ||
                           m_result.size() > static_cast<size_t>(kMaxNumberLength) ||
                           !IsValidPhoneNumber(candidate, m_country, true);
    const bool known = !badNumber && ::account::CPhoneInfoList::GetInstance().FindNumber(candidate) >= 0;
    ShowWindow(GetDlgItem(kNumberErrorIconId), badNumber || known ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(kNumberErrorId), badNumber ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(kAlreadyErrorId), known ? SW_SHOW : SW_HIDE);
    if (known) ShiftErrorIcon(kNumberErrorIconId, true);
    valid = valid && !badNumber && !known;
    ShowError(kTypeErrorId, kTypeErrorIconId, m_typeIndex < 1);
    valid = valid && m_typeIndex >= 1;
    ShowError(kAddErrorId, kAddErrorIconId, false);
    return valid;
}

void CDialogAddPhonenumber::ShiftErrorIcon(int controlId, bool left) {
    int shift = 0;
    if (left && (m_iconShift == 0 || m_iconShift == kIconShift)) shift = -kIconShift;
    if (!left && m_iconShift == -kIconShift) shift = kIconShift;
    if (shift == 0) return;
    m_iconShift = shift;
    const HWND control = GetDlgItem(controlId);
    gdi::RECT rect;
    GetWindowRect(control, &rect);
    gdi::POINT topLeft{rect.left, rect.top};
    ScreenToClient(m_hWnd, &topLeft);
    MoveWindow(control, topLeft.x + shift, topLeft.y, rect.right - rect.left, rect.bottom - rect.top, 1);
}

void CDialogAddPhonenumber::ShowAddFailure() {
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, kFailedMessage, 0, LPARAM{0});
        return;
    }
    ShowError(kAddErrorId, kAddErrorIconId, true);
    UpdateData(false);
}

void CDialogAddPhonenumber::CloseAfterAdd() {
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, kAddedMessage, 0, LPARAM{0});
        return;
    }
    Finish(IDOK);
}

void CDialogAddPhonenumber::Finish(int result) {
    m_waiting = false;
    m_endResult = result;
    EndDialog(result);
}

void CDialogAddPhonenumber::OnPhoneNumberAdded(CAddRequest*, uint32_t) {
    {
        CFrameworkLock lock;
        m_request = nullptr;
    }
    CloseAfterAdd();
}

void CDialogAddPhonenumber::OnAddPhoneNumberFailed(CAddRequest*, uint32_t, const std::string&) {
    {
        CFrameworkLock lock;
        m_request = nullptr;
    }
    // The dialog's state changes on its own thread only.
    if (!OnGuiThread()) {
        SendNotifyMessage(m_hWnd, kFailedMessage, 0, LPARAM{0});
        return;
    }
    m_waiting = false;
    EnableWindow(GetDlgItem(IDOK), 1);
    ShowAddFailure();
}

void CDialogAddPhonenumber::CancelRequest() {
    CFrameworkLock lock;
    if (m_request != nullptr) Add::Cancel(std::exchange(m_request, nullptr));
}

void CDialogAddPhonenumber::OnCancel() {
    CancelRequest();
    Finish(IDCANCEL);
}

bool CDialogAddPhonenumber::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CommandId(wParam) == kCountryId && CommandCode(wParam) == CBN_SELCHANGE) {
        OnCountryChange();
        return true;
    }
    return CCaptionDialog::OnCommand(wParam, lParam);
}

LRESULT CDialogAddPhonenumber::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kFailedMessage:
            m_waiting = false;
            EnableWindow(GetDlgItem(IDOK), 1);
            ShowAddFailure();
            return 0;
        case kAddedMessage:
            CloseAfterAdd();
            return 0;
        case WM_SETCURSOR:
            if (m_waiting) {
                SetCursor(LoadCursor(Cursor::Wait));
                return 1;
            }
            break;
        default:
            break;
    }
    return CCaptionDialog::WindowProc(message, wParam, lParam);
}

int RunAddNumberDialog(HWND owner, int32_t country, int32_t ownCountry, std::string& number) {
    CDialogAddPhonenumber dialog;
    dialog.m_country = country;
    dialog.m_ownCountry = ownCountry;
    const int result = dialog.DoModal(owner);
    if (result == IDOK) number = dialog.GetResultNumber();
    return result;
}

int RunProgramAddNumberDialog(HWND owner, int32_t country, int32_t ownCountry, std::string& number) {
    return RunAddNumberDialog(owner, country, ownCountry, number);
}

}  // namespace ui::account
