#include "ui/account/LogonDlg.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "account/HeldCredentials.h"
#include "account/StoredAccount.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/registry/Registry.h"
#include "platform/text/Wipe.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/crypto/ProductInfo.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "settings/Translator.h"
#include "ui/account/AccountServices.h"
#include "ui/controls/ColorEdit.h"
#include "ui/controls/WindowTranslation.h"
#include "ui/settings/WebPages.h"
#include "ui/shell/Helpers.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;
namespace reg = platform::registry;
using ::account::CHeldCredentials;
using ::account::CStoredAccount;

namespace {

constexpr DWORD kEdit = WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kCheck = WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kDropList = WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL;
constexpr DWORD kRadio = WS_TABSTOP | BS_AUTORADIOBUTTON;

// Strings of the string table.
enum : uint32_t {
    kMale = 200,
    kFemale = 201,
    kExistingUser = 212,
    kNewUser = 213,
    kUserTooLong = 215,
    kUserTooShort = 216,
    kUnsupportedCharacter = 220,
    kOnlyDigits = 221,
    kEmailMandatory = 223,
    kEmailInvalid = 224,
    kUnknownError = 297,
    kDeniedWithInfo = 298,
    kNewsletter = 306,
    kRegistered = 311,
    kTooManyAttempts = 340,
    kEmailTaken = 370,
    kCouldNotRegister = 371,
    kTechnicalProblem = 372,
    kNotAvailable = 373,
    kVersionInvalid = 374,
    kUserInvalid = 389,
    kPasswordInvalid = 390,
    kConnectionFailure = 392,
    kBothMandatory = 439,
    kUserMandatory = 440,
    kPasswordMandatory = 441,
    kLogonTitle = 442,
    kSuggestions = 637,
    kEmailCue = 855,
    kWrongCaptcha = 876,
};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

reg::Key AccountsKey() {
    reg::Key key;
    reg::Key::Create(reg::Hive::CurrentUser, ::account::ProfileKey("Accounts"), key);
    return key;
}

uint32_t ProfileValue(const char* name, uint32_t fallback) {
    uint32_t value = fallback;
    if (AccountsKey().QueryDword(name, value) != reg::Error::Ok) value = fallback;
    return value;
}

void SetProfileValue(const char* name, uint32_t value) { AccountsKey().SetDword(name, value); }

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

size_t Characters(const std::string& text) {
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool IsUserCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '@' || c == '.' || c == '(' || c == ')';
}

// A template of a form's texts, for the translation editor.
DialogTemplate FormTexts(std::initializer_list<std::span<const TFormControl>> parts) {
    DialogTemplate t;
    for (const std::span<const TFormControl> part : parts) {
        const DialogTemplate more = ui::contacts::FormTemplate(part);
        t.items.insert(t.items.end(), more.items.begin(), more.items.end());
    }
    return t;
}

}  // namespace

std::vector<DialogTemplate> LogonPageTemplates() {
    using E = CLogonDlgV2Existing;
    using N = CLogonDlgV2New;
    using S = CLogonDlgV2Suggestions;
    return {FormTexts({E::Controls(), E::OwnControls()}), FormTexts({N::Controls(), N::OwnControls()}),
            FormTexts({S::Controls(), S::OwnControls()})};
}

// ------------------------------------------------------------------ pages

CLogonPage::CLogonPage(CLogonDlgV2& host, const char* viewId) : CFormPage(viewId), m_host(host) {}

bool CLogonPage::Enter(CWindow& control, const TFormControl& c) {
    return control.m_hWnd != nullptr && ui::contacts::AddFormWindow(*this, c.skinId, &control, c.id);
}

void CLogonPage::OnOK() { SendMessage(m_host.m_hWnd, WM_COMMAND, IDOK, 0); }

void CLogonPage::OnCancel() { SendMessage(m_host.m_hWnd, WM_COMMAND, IDCANCEL, 0); }

bool CLogonPage::OnCommand(WPARAM wParam, LPARAM) {
    const int id = CommandId(wParam);
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

LRESULT CLogonPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && OnCommand(wParam, lParam)) return 0;
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
        // The texts stand on the page's panel.
        if (m_background.GetSafeHandle() == nullptr) m_background.CreateSolidBrush(GetBkColor());
        return reinterpret_cast<LRESULT>(m_background.GetSafeHandle());
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

namespace {

// The members and the controls, both ways.
void ExchangeText(bool save, HWND page, int id, std::string& member) {
    if (save)
        member = GetDlgItemText(page, id);
    else
        SetDlgItemText(page, id, member);
}

void ExchangeCheck(bool save, HWND page, int id, int& member) {
    if (save)
        member = IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0;
    else
        CheckDlgButton(page, id, member != 0 ? BST_CHECKED : BST_UNCHECKED);
}

}  // namespace

// --- existing user

namespace {

// A control of a page's own, made with its form control's style and text.
constexpr gdi::RECT kUnplaced{0, 0, 40, 24};
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

}  // namespace

std::span<const TFormControl> CLogonDlgV2Existing::Controls() {
    static const TFormControl controls[] = {
        {"Static", 1504, "existing.l_user", "Username:"},
        {"Static", IDC_STATIC, "existing.l_password", "Password:"},
        {"Edit", kPasswordId, "existing.password", "", kEdit | ES_PASSWORD},
    };
    return controls;
}

std::span<const TFormControl> CLogonDlgV2Existing::OwnControls() {
    static const TFormControl controls[] = {
        {"ComboBox", kUserId, "existing.user", "", WS_TABSTOP | CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL},
        {"Static", kForgotId, "existing.forgot", "Forgot your password ?", SS_NOTIFY},
        {"Button", kAutoLogonId, "existing.autologon", "Log this user on automatically", kCheck},
    };
    return controls;
}

CLogonDlgV2Existing::CLogonDlgV2Existing(CLogonDlgV2& host) : CLogonPage(host, "LogonExisting") {}

CLogonDlgV2Existing::~CLogonDlgV2Existing() {
    if (m_hWnd != nullptr) DestroyWindow();
    platform::text::WipeString(m_password);
}

bool CLogonDlgV2Existing::MakeControls() {
    const std::span<const TFormControl> own = OwnControls();
    // The history first: the tab order is the page's order.
    if (!m_history.Create(kShown | own[0].style, kUnplaced, m_hWnd, kUserId) || !Enter(m_history, own[0]) ||
        !ui::contacts::BuildForm(*this, Controls()))
        return false;
    if (!m_forgot.Create(kShown | own[1].style, kUnplaced, m_hWnd, kForgotId, own[1].text) || !Enter(m_forgot, own[1]))
        return false;
    m_autoLogonBox.SetLogonDialog(m_host.m_hWnd);
    return m_autoLogonBox.CreateForItem(m_hWnd, kUnplaced, kAutoLogonId, kShown | own[2].style, own[2].text) !=
               nullptr &&
           Enter(m_autoLogonBox, own[2]);
}

void CLogonDlgV2Existing::Initialise() {
    m_history.LoadEntries("Usernames", "Name");
    m_forgot.SetNotifyParent(true);
    m_autoLogon = CStoredAccount::GetInstance().GetAutoLogon() ? 1 : 0;
    CheckDlgButton(m_hWnd, kAutoLogonId, m_autoLogon != 0 ? BST_CHECKED : BST_UNCHECKED);
}

LRESULT CLogonDlgV2Existing::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ui::controls::CMyHyperLink::kClickedMessage && static_cast<int>(wParam) == kForgotId) {
        ui::settings::CWebPages::Open(ui::settings::CWebPages::kPasswordPage);
        return 0;
    }
    return CLogonPage::WindowProc(message, wParam, lParam);
}

void CLogonDlgV2Existing::Exchange(bool save) {
    ExchangeText(save, m_hWnd, kUserId, m_user);
    ExchangeText(save, m_hWnd, kPasswordId, m_password);
    ExchangeCheck(save, m_hWnd, kAutoLogonId, m_autoLogon);
}

void CLogonDlgV2Existing::UpdateOkButton() {
    const std::string user = GetDlgItemText(m_hWnd, kUserId);
    std::string password = GetDlgItemText(m_hWnd, kPasswordId);
    EnableWindow(m_host.GetDlgItem(IDOK), !user.empty() && !password.empty() ? 1 : 0);
    platform::text::WipeString(password);
}

bool CLogonDlgV2Existing::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = CommandId(wParam);
    const UINT code = CommandCode(wParam);
    if (id == kUserId && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
        // Another name: its password is not this one's.
        SetDlgItemText(m_hWnd, kPasswordId, "");
        if (code == CBN_SELCHANGE) {
            const int index = static_cast<int>(SendDlgItemMessage(m_hWnd, kUserId, CB_GETCURSEL, 0, 0));
            if (index >= 0) {
                char buffer[256] = {};
                SendDlgItemMessage(m_hWnd, kUserId, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(buffer));
                m_user = buffer;
                SetDlgItemText(m_hWnd, kUserId, m_user);
            }
        }
        UpdateOkButton();
        return true;
    }
    if (id == kPasswordId && code == EN_CHANGE) {
        UpdateOkButton();
        return true;
    }
    return CLogonPage::OnCommand(wParam, lParam);
}

// --- new user

std::span<const TFormControl> CLogonDlgV2New::Controls() {
    static const TFormControl controls[] = {
        {"Static", IDC_STATIC, "new.l_user", "Username:"},
        {"Static", IDC_STATIC, "new.l_password", "Password:"},
        {"Static", IDC_STATIC, "new.l_repeat", "Retype password:"},
        {"Static", IDC_STATIC, "new.l_email", "Email address:"},
        {"Static", IDC_STATIC, "new.l_captcha", "Enter the characters displayed in the image in the text box below"},
        {"Static", 1579, "new.l_first", "First name:"},
        {"Edit", kFirstNameId, "new.first", "", kEdit},
        {"Static", 1580, "new.l_middle", "Middle name:"},
        {"Edit", kMiddleNameId, "new.middle", "", kEdit},
        {"Static", 1619, "new.l_last", "Last name:"},
        {"Edit", kLastNameId, "new.last", "", kEdit},
        {"Static", 1509, "new.l_home", "Home phone number:"},
        {"Edit", kHomePhoneId, "new.home", "", kEdit},
        {"Static", 1510, "new.l_mobile", "Mobile phone number:"},
        {"Edit", kMobilePhoneId, "new.mobile", "", kEdit},
        {"Static", 1302, "new.l_city", "City:"},
        {"Edit", kCityId, "new.city", "", kEdit},
        {"Static", 1303, "new.l_gender", "Gender:"},
        {"ComboBox", kGenderId, "new.gender", "", kDropList | CBS_SORT},
        {"Static", 1306, "new.l_birth", "Birthdate:"},
        {"ComboBox", kDayId, "new.day", "", kDropList},
        {"ComboBox", kMonthId, "new.month", "", kDropList},
        {"ComboBox", kYearId, "new.year", "", kDropList},
        {"Static", 1300, "new.l_country", "Country:"},
        {"ComboBox", kCountryId, "new.country", "", kDropList},
    };
    return controls;
}

// The coloured fields (in the order of kColouredFields) with the captcha
// between the e-mail address and its answer, and the two check boxes.
std::span<const TFormControl> CLogonDlgV2New::OwnControls() {
    static const TFormControl controls[] = {
        {"Edit", kUserId, "new.user", "", kEdit},
        {"Edit", kPasswordId, "new.password", "", kEdit | ES_PASSWORD},
        {"Edit", kRepeatId, "new.repeat", "", kEdit | ES_PASSWORD},
        {"Edit", kEmailId, "new.email", "", kEdit},
        {"Edit", kCaptchaTextId, "new.captchatext", "", kEdit},
        {"TavCaptchaCtrl", kCaptchaId, "new.captcha", ""},
        {"Button", kNewsletterId, "new.newsletter", "Sign me up for the newsletter!", kCheck},
        {"Button", kAutoLogonId, "new.autologon", "Log this user on automatically", kCheck},
    };
    return controls;
}

CLogonDlgV2New::CLogonDlgV2New(CLogonDlgV2& host) : CLogonPage(host, "LogonNew") {}

CLogonDlgV2New::~CLogonDlgV2New() {
    if (m_hWnd != nullptr) DestroyWindow();
    WipePasswords();
}

namespace {

constexpr std::array<int, 5> kColouredFields = {CLogonDlgV2New::kUserId, CLogonDlgV2New::kPasswordId,
                                                CLogonDlgV2New::kRepeatId, CLogonDlgV2New::kEmailId,
                                                CLogonDlgV2New::kCaptchaTextId};

int ColouredIndex(int id) {
    for (size_t i = 0; i < kColouredFields.size(); ++i)
        if (kColouredFields[i] == id) return static_cast<int>(i);
    return -1;
}

}  // namespace

bool CLogonDlgV2New::MakeControls() {
    const std::span<const TFormControl> own = OwnControls();
    const auto colouredEdit = [this, own](size_t i) {
        auto& edit = m_edits[i];
        if (!edit.Create(kShown | own[i].style, kUnplaced, m_hWnd, own[i].id)) return false;
        edit.SetBackgroundColor(kBad);
        return Enter(edit, own[i]);
    };
    // In the tab order of the form: the account's fields, the captcha's
    // answer, the person's fields, the check boxes.
    for (size_t i = 0; i < 4; ++i)
        if (!colouredEdit(i)) return false;
    if (!m_captcha.Create(m_hWnd, gdi::RECT{0, 0, 170, 68}, kCaptchaId) || !Enter(m_captcha, own[5]) ||
        !colouredEdit(4) || !ui::contacts::BuildForm(*this, Controls()))
        return false;
    for (size_t i = 6; i < 8; ++i) {
        ui::controls::CMyCheckBox& box = own[i].id == kNewsletterId ? m_newsletterBox : m_autoLogonBox;
        box.SetLogonDialog(m_host.m_hWnd);
        if (box.CreateForItem(m_hWnd, kUnplaced, own[i].id, kShown | own[i].style, own[i].text) == nullptr ||
            !Enter(box, own[i]))
            return false;
    }
    return true;
}

void CLogonDlgV2New::WipePasswords() {
    platform::text::WipeString(m_password);
    platform::text::WipeString(m_repeat);
    if (m_hWnd != nullptr) {
        SetDlgItemText(m_hWnd, kPasswordId, "");
        SetDlgItemText(m_hWnd, kRepeatId, "");
    }
}

void CLogonDlgV2New::Initialise() {
    m_captcha.SetLength(CCaptchaCtrl::kDefaultLength);
    for (const uint32_t id : {kFemale, kMale})
        SendDlgItemMessage(m_hWnd, kGenderId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(StringText(id).c_str()));
    SendDlgItemMessage(m_hWnd, kDayId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    for (int d = 1; d <= 31; ++d)
        SendDlgItemMessage(m_hWnd, kDayId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(d).c_str()));
    SendDlgItemMessage(m_hWnd, kMonthId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    for (uint32_t m = 0; m < 12; ++m)
        SendDlgItemMessage(m_hWnd, kMonthId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(StringText(775 + m).c_str()));
    SendDlgItemMessage(m_hWnd, kYearId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(""));
    for (int y = 2026; y >= 1900; --y)
        SendDlgItemMessage(m_hWnd, kYearId, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(y).c_str()));
    for (const int id : {kDayId, kMonthId, kYearId}) SendDlgItemMessage(m_hWnd, id, CB_SETCURSEL, 0, 0);
    SendDlgItemMessage(m_hWnd, kEmailId, EM_SETCUEBANNER, 0, reinterpret_cast<LPARAM>(StringText(kEmailCue).c_str()));
    for (const auto& [id, limit] :
         {std::pair{kUserId, 39}, std::pair{kPasswordId, 39}, std::pair{kEmailId, 79}, std::pair{kFirstNameId, 39},
          std::pair{kMiddleNameId, 19}, std::pair{kLastNameId, 39}, std::pair{kHomePhoneId, 39},
          std::pair{kMobilePhoneId, 39}, std::pair{kCityId, 39}})
        SendDlgItemMessage(m_hWnd, id, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
    const bool autoLogon = ProfileValue("AutoLogon", 1) != 0;
    CheckDlgButton(m_hWnd, kAutoLogonId, autoLogon ? BST_CHECKED : BST_UNCHECKED);
    SetProfileValue("AutoLogon", autoLogon ? 1 : 0);
    SetDlgItemText(m_hWnd, kNewsletterId, ui::shell::FormatTranslatedString(kNewsletter, GetProductName().c_str()));
    const bool newsletter = ProfileValue("NewsLetter", 1) != 0;
    CheckDlgButton(m_hWnd, kNewsletterId, newsletter ? BST_CHECKED : BST_UNCHECKED);
    SetProfileValue("NewsLetter", newsletter ? 1 : 0);
    m_colours.fill(kBad);
}

void CLogonDlgV2New::OnShown() {
    CheckDlgButton(m_hWnd, kAutoLogonId, ProfileValue("AutoLogon", 1) != 0 ? BST_CHECKED : BST_UNCHECKED);
    UpdateOkButton();
}

void CLogonDlgV2New::Exchange(bool save) {
    for (const auto& [id, member] : {std::pair<int, std::string*>{kUserId, &m_user},
                                     {kPasswordId, &m_password},
                                     {kRepeatId, &m_repeat},
                                     {kEmailId, &m_email},
                                     {kCaptchaTextId, &m_captchaText},
                                     {kFirstNameId, &m_firstName},
                                     {kMiddleNameId, &m_middleName},
                                     {kLastNameId, &m_lastName},
                                     {kHomePhoneId, &m_homePhone},
                                     {kMobilePhoneId, &m_mobilePhone},
                                     {kCityId, &m_city}})
        ExchangeText(save, m_hWnd, id, *member);
}

gdi::COLORREF CLogonDlgV2New::FieldColour(int id) const {
    const int i = ColouredIndex(id);
    return i >= 0 ? m_colours[static_cast<size_t>(i)] : kBad;
}

void CLogonDlgV2New::UpdateOkButton() {
    UpdateData(true);
    bool enable =
        !m_user.empty() && !m_email.empty() && !m_password.empty() && !m_repeat.empty() && !m_captchaText.empty();
    if (enable && m_host.m_userRejected) {
        enable = m_user != CHeldCredentials::GetInstance().GetUsername();
    } else if (enable && m_host.m_passwordRejected) {
        std::string rejected = CHeldCredentials::GetInstance().GetPassword();
        enable = m_password != rejected;
        platform::text::WipeString(rejected);
    } else if (enable && m_host.m_emailRejected) {
        enable = m_email != m_host.m_rejectedEmail;
    }
    platform::text::WipeString(m_password);
    platform::text::WipeString(m_repeat);
    EnableWindow(m_host.GetDlgItem(IDOK), enable ? 1 : 0);
}

void CLogonDlgV2New::ReadBirthDate() {
    const auto index = [this](int id) { return static_cast<int>(SendDlgItemMessage(m_hWnd, id, CB_GETCURSEL, 0, 0)); };
    const int day = index(kDayId), month = index(kMonthId), yearIndex = index(kYearId);
    m_birthYear = 1900, m_birthMonth = 1, m_birthDay = 1;
    if (day <= 0 || month <= 0 || yearIndex <= 0) return;
    const int year = 2026 - (yearIndex - 1);
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return;
    m_birthYear = year, m_birthMonth = month, m_birthDay = day;
}

void CLogonDlgV2New::ReadGender() {
    const int index = static_cast<int>(SendDlgItemMessage(m_hWnd, kGenderId, CB_GETCURSEL, 0, 0));
    m_gender = 0;
    if (index < 0) return;
    char buffer[128] = {};
    SendDlgItemMessage(m_hWnd, kGenderId, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    if (buffer == StringText(kMale)) m_gender = 1;
    if (buffer == StringText(kFemale)) m_gender = 2;
}

bool CLogonDlgV2New::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = CommandId(wParam);
    const UINT code = CommandCode(wParam);
    if (code == EN_CHANGE) {
        std::string text = GetDlgItemText(m_hWnd, id);
        const size_t n = Characters(text);
        bool good = false;
        if (id == kUserId || id == kPasswordId || id == kRepeatId) good = n >= 4 && n <= 39;
        if (id == kEmailId) good = ui::shell::IsValidEmailAddress(text);
        if (id == kCaptchaTextId) good = n > 0;
        platform::text::WipeString(text);
        if (const int i = ColouredIndex(id); i >= 0) {
            m_colours[static_cast<size_t>(i)] = good ? kGood : kBad;
            m_edits[static_cast<size_t>(i)].SetBackgroundColor(good ? kGood : kBad);
        }
        UpdateOkButton();
        return true;
    }
    if (code == CBN_SELCHANGE) {
        if (id == kDayId || id == kMonthId || id == kYearId) ReadBirthDate();
        if (id == kGenderId) ReadGender();
        return true;
    }
    if (code == BN_CLICKED && (id == kAutoLogonId || id == kNewsletterId)) {
        SetProfileValue(id == kAutoLogonId ? "AutoLogon" : "NewsLetter", Checked(m_hWnd, id) ? 1 : 0);
        return true;
    }
    return CLogonPage::OnCommand(wParam, lParam);
}

// --- suggestions

std::span<const TFormControl> CLogonDlgV2Suggestions::Controls() {
    static const TFormControl controls[] = {
        {"Static", IDC_STATIC, "suggestions.explanation",
         "The username you chose is already taken. Select from the following suggestions or enter a different "
         "username."},
    };
    return controls;
}

// The six radio buttons with the edit beside the last, and the note.
std::span<const TFormControl> CLogonDlgV2Suggestions::OwnControls() {
    static const TFormControl controls[] = {
        {"Button", kFirstRadioId, "suggestions.name1", "Suggestion 1", kRadio},
        {"Button", kFirstRadioId + 1, "suggestions.name2", "Suggestion 2", kRadio},
        {"Button", kFirstRadioId + 2, "suggestions.name3", "Suggestion 3", kRadio},
        {"Button", kFirstRadioId + 3, "suggestions.name4", "Suggestion 4", kRadio},
        {"Button", kFirstRadioId + 4, "suggestions.name5", "Suggestion 5", kRadio},
        {"Button", kOwnRadioId, "suggestions.own", "", kRadio},
        {"Edit", kOwnEditId, "suggestions.ownname", "", kEdit},
        {"Static", kNoteId, "suggestions.note",
         "Note: the password you have already entered will be used for this account"},
    };
    return controls;
}

CLogonDlgV2Suggestions::CLogonDlgV2Suggestions(CLogonDlgV2& host)
    : CLogonPage(host, "LogonSuggestions"), m_random(&CCaptchaCtrl::SystemRandom) {}

bool CLogonDlgV2Suggestions::MakeControls() {
    if (!ui::contacts::BuildForm(*this, Controls())) return false;
    const std::span<const TFormControl> own = OwnControls();
    for (size_t i = 0; i < m_radios.size(); ++i) {
        m_radios[i].SetLogonDialog(m_host.m_hWnd);
        if (m_radios[i].CreateForItem(m_hWnd, kUnplaced, own[i].id, kShown | own[i].style, own[i].text) == nullptr ||
            !Enter(m_radios[i], own[i]))
            return false;
    }
    return ui::contacts::BuildForm(*this, own.subspan(m_radios.size()));
}

void CLogonDlgV2Suggestions::Initialise() { Select(0); }

void CLogonDlgV2Suggestions::MakeSuggestions() {
    for (int i = 0; i < kCount; ++i) {
        const unsigned product =
            static_cast<unsigned>(m_random() & 0x7FFF) * static_cast<unsigned>(m_random() & 0x7FFF);
        const unsigned number = i == 0 ? product % 100 : i < 3 ? product % 900 + 100 : product % 9000 + 1000;
        m_suggestions[static_cast<size_t>(i)] = m_takenName + std::to_string(number);
        if (m_hWnd != nullptr) SetDlgItemText(m_hWnd, kFirstRadioId + i, m_suggestions[static_cast<size_t>(i)]);
    }
    m_chosenName.clear();
    if (m_hWnd != nullptr) SetDlgItemText(m_hWnd, kOwnEditId, "");
    Select(0);
}

void CLogonDlgV2Suggestions::Select(int index) {
    m_selected = index;
    if (m_hWnd != nullptr) CheckRadioButton(m_hWnd, kFirstRadioId, kOwnRadioId, kFirstRadioId + index);
    m_chosenName = index < kCount ? m_suggestions[static_cast<size_t>(index)]
                                  : (m_hWnd != nullptr ? GetDlgItemText(m_hWnd, kOwnEditId) : std::string());
    UpdateOkButton();
}

void CLogonDlgV2Suggestions::UpdateOkButton() {
    if (m_host.m_hWnd == nullptr || m_host.GetCurrentPage() != 2) return;
    const bool enable = !(m_selected == kCount && GetDlgItemText(m_hWnd, kOwnEditId).empty());
    EnableWindow(m_host.GetDlgItem(IDOK), enable ? 1 : 0);
}

bool CLogonDlgV2Suggestions::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = CommandId(wParam);
    const UINT code = CommandCode(wParam);
    if (code == BN_CLICKED && id >= kFirstRadioId && id <= kOwnRadioId) {
        Select(id - kFirstRadioId);
        return true;
    }
    if (id == kOwnEditId && code == EN_CHANGE) {
        if (m_selected != kCount) CheckRadioButton(m_hWnd, kFirstRadioId, kOwnRadioId, kOwnRadioId);
        m_selected = kCount;
        m_chosenName = GetDlgItemText(m_hWnd, kOwnEditId);
        UpdateOkButton();
        return true;
    }
    return CLogonPage::OnCommand(wParam, lParam);
}

// ------------------------------------------------------------------ dialog

std::span<const TFormControl> CLogonDlgV2::Controls() {
    static const TFormControl controls[] = {
        {"Button", IDOK, "logon.ok", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON},
        {"Button", IDCANCEL, "logon.cancel", "Cancel", WS_TABSTOP},
    };
    return controls;
}

DialogTemplate CLogonDlgV2::Template() {
    DialogTemplate t = ui::contacts::FormTemplate(Controls());
    t.caption = kCaption;
    return t;
}

CLogonDlgV2& CLogonDlgV2::GetInstance() {
    static CLogonDlgV2 instance;
    return instance;
}

CLogonDlgV2::CLogonDlgV2(HWND parent)
    : CSkinDialog(false), m_existing(*this), m_new(*this), m_suggestions(*this), m_parent(parent) {}

CLogonDlgV2::~CLogonDlgV2() {
    if (m_hWnd != nullptr) DestroyWindow();
}

int& CLogonDlgV2::RegisteredThisRun() {
    static int count = 0;
    return count;
}

namespace {
CCaptchaCtrl::RandomSource& CaptchaDraws() {
    static CCaptchaCtrl::RandomSource draws;
    return draws;
}
}  // namespace

CCaptchaCtrl::RandomSource CLogonDlgV2::SetCaptchaDraws(CCaptchaCtrl::RandomSource draws) {
    return std::exchange(CaptchaDraws(), std::move(draws));
}

const CCaptchaCtrl::RandomSource& CLogonDlgV2::InstalledCaptchaDraws() { return CaptchaDraws(); }

bool& CLogonDlgV2::LogonRequested() {
    static bool requested = false;
    return requested;
}

CLogonPage* CLogonDlgV2::Page(int index) {
    if (index == 1) return &m_new;
    if (index == 2) return &m_suggestions;
    return &m_existing;
}

int CLogonDlgV2::TabCount() const {
    return m_tab.m_hWnd != nullptr ? static_cast<int>(SendMessage(m_tab.m_hWnd, TCM_GETITEMCOUNT, 0, 0)) : 0;
}

namespace {

void InsertTab(HWND tab, int index, const std::string& text) {
    TCITEM item;
    item.mask = TCIF_TEXT;
    std::string copy = text;
    item.pszText = copy.data();
    SendMessage(tab, TCM_INSERTITEM, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

void CLogonDlgV2::AddSuggestionsTab() {
    if (TabCount() < 3) InsertTab(m_tab.m_hWnd, 2, StringText(kSuggestions));
}

void CLogonDlgV2::RemoveSuggestionsTab() {
    if (TabCount() >= 3) SendMessage(m_tab.m_hWnd, TCM_DELETEITEM, 2, 0);
}

int CLogonDlgV2::ShowModal(bool applicationWindow) {
    static bool showing = false;
    if (showing) return kAlreadyShowing;
    showing = true;
    m_applicationWindow = applicationWindow;
    m_endResult = 0;
    const HWND focus = GetFocus();
    int result = -1;
    if (MakeWindow()) {
        const HWND root = m_parent != nullptr ? GetAncestorRoot(m_parent) : nullptr;
        const bool disable = root != nullptr && IsWindowEnabled(root);
        if (disable) EnableWindow(root, 0);
        ShowWindow(m_hWnd, SW_SHOW);
        ModalLoop loop;
        m_loop = &loop;
        result = loop.Run(nullptr, this);
        m_loop = nullptr;
        if (disable) EnableWindow(root, 1);
        if (m_hWnd != nullptr) DestroyWindow();
        if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
    }
    showing = false;
    return result;
}

bool CLogonDlgV2::CreateModeless() {
    if (!MakeWindow()) return false;
    ShowWindow(m_hWnd, SW_SHOW);
    return true;
}

bool CLogonDlgV2::PreTranslateMessage(MSG* msg) { return m_hWnd != nullptr && IsDialogMessage(m_hWnd, msg) != 0; }

bool CLogonDlgV2::MakeWindow() {
    if (m_hWnd != nullptr) return false;
    ForgetSkinElements();
    if (!ui::contacts::CreateTopLevel(*this, m_parent, kCaption, "Logon")) return false;
    const bool made = m_tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, gdi::RECT{0, 0, 40, 24}, m_hWnd, kTabId) &&
                      ui::contacts::AddFormWindow(*this, "logon.tabs", &m_tab, kTabId) &&
                      ui::contacts::BuildForm(*this, Controls()) && ui::contacts::LoadFormSkin(*this);
    if (!made) {
        DestroyWindow();
        return false;
    }
    platform::win::PlaceOverOwner(m_hWnd, m_parent);
    OnInitDialog();
    if (m_hWnd != nullptr)
        if (const HWND first = GetNextDlgTabItem(m_hWnd, nullptr, 0)) SetFocus(first);
    return m_hWnd != nullptr;
}

void CLogonDlgV2::OnInitDialog() {
    SetWindowText(m_hWnd, ui::shell::FormatTranslatedString(kLogonTitle, GetProductName().c_str()));
    if (const CCaptchaCtrl::RandomSource& draws = InstalledCaptchaDraws()) m_new.m_captcha.SetRandomSource(draws);
    for (CLogonPage* page : {static_cast<CLogonPage*>(&m_existing), static_cast<CLogonPage*>(&m_new),
                             static_cast<CLogonPage*>(&m_suggestions)})
        page->Make(m_hWnd);
    // (the tab control keeps its items from an earlier showing)
    SendMessage(m_tab.m_hWnd, TCM_DELETEALLITEMS, 0, 0);
    InsertTab(m_tab.m_hWnd, 0, StringText(kExistingUser));
    if (RegisteredThisRun() < kRegistrationsPerRun) {
        InsertTab(m_tab.m_hWnd, 1, StringText(kNewUser));
        ShowPage(m_currentPage == 2 ? 1 : m_currentPage);
    } else {
        ShowPage(0);
    }
    CStoredAccount& stored = CStoredAccount::GetInstance();
    if (m_currentPage == 0 && !stored.GetUsername().empty()) {
        m_existing.m_user = stored.GetUsername();
        platform::text::WipeString(m_existing.m_password);
        if (stored.GetAutoLogon()) m_existing.m_password = stored.GetPassword();
        m_existing.m_autoLogon = stored.GetAutoLogon() ? 1 : 0;
        m_existing.UpdateData(false);
        if (!m_existing.m_password.empty())
            SendDlgItemMessage(m_existing.m_hWnd, CLogonDlgV2Existing::kPasswordId, EM_SETSEL, 0, -1);
        platform::text::WipeString(m_existing.m_password);
        SetTimer(kPasswordTimer, 200);
    } else {
        SetTimer(kFocusTimer, 200);
    }
    // (m_applicationWindow: every top-level window has a taskbar entry of its own here)
    Page(m_currentPage)->UpdateOkButton();
}

void CLogonDlgV2::ShowPage(int index) {
    m_currentPage = index;
    if (m_hWnd == nullptr) return;
    SendMessage(m_tab.m_hWnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (int i = 0; i < 3; ++i) ShowWindow(Page(i)->m_hWnd, SW_HIDE);
    gdi::RECT area;
    GetWindowRect(m_tab.m_hWnd, &area);
    MapWindowPoints(nullptr, m_hWnd, &area);
    SendMessage(m_tab.m_hWnd, TCM_ADJUSTRECT, 0, reinterpret_cast<LPARAM>(&area));
    CLogonPage* page = Page(index);
    MoveWindow(page->m_hWnd, area.left, area.top, area.right - area.left, area.bottom - area.top, 1);
    ShowWindow(page->m_hWnd, SW_SHOW);
    if (HWND first = GetNextDlgTabItem(page->m_hWnd, nullptr, 0)) SetFocus(first);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("CLogonDlgV2 - page %d shown", index);
    if (index == 0) {
        CheckDlgButton(m_existing.m_hWnd, CLogonDlgV2Existing::kAutoLogonId,
                       CStoredAccount::GetInstance().GetAutoLogon() ? BST_CHECKED : BST_UNCHECKED);
        m_existing.UpdateOkButton();
    } else if (index == 1) {
        m_new.OnShown();
    } else {
        m_suggestions.UpdateOkButton();
    }
}

void CLogonDlgV2::Finish(int result) {
    m_endResult = result;
    if (m_loop != nullptr)
        m_loop->End(result);
    else if (m_hWnd != nullptr)
        ShowWindow(m_hWnd, SW_HIDE);
}

void CLogonDlgV2::OnCancel() { Finish(IDCANCEL); }

void CLogonDlgV2::OnOK() {
    if (m_registering) return;
    const int tab = static_cast<int>(SendMessage(m_tab.m_hWnd, TCM_GETCURSEL, 0, 0));
    if (tab == 0)
        LogOn();
    else
        RegisterNewUser();
}

void CLogonDlgV2::LogOn() {
    m_existing.UpdateData(true);
    if (!m_existing.m_user.empty()) m_existing.m_history.AddEntry(m_existing.m_user);
    const bool noUser = m_existing.m_user.empty(), noPassword = m_existing.m_password.empty();
    if (noUser || noPassword) {
        AppMessageBox(m_hWnd,
                      StringText(noUser && noPassword ? kBothMandatory
                                 : noUser             ? kUserMandatory
                                                      : kPasswordMandatory),
                      MB_ICONINFORMATION);
        return;
    }
    LogonRequested() = true;
    // The password is kept only for an account that logs on automatically;
    // otherwise it is held for this run's logons (wiped here either way).
    CStoredAccount::GetInstance().SetCredentials(m_existing.m_user, m_existing.m_password, m_existing.m_autoLogon != 0,
                                                 m_existing.m_autoLogon != 0);
    SetDlgItemText(m_existing.m_hWnd, CLogonDlgV2Existing::kPasswordId, "");
    AccountKernel().Connect();
    Finish(IDOK);
}

bool CLogonDlgV2::CheckNewUser(std::string& user) {
    const size_t n = Characters(user);
    if (n > static_cast<size_t>(kMaxUser)) {
        AppMessageBox(m_hWnd, ui::shell::FormatTranslatedString(kUserTooLong, kMaxUser), 0);
        return false;
    }
    if (n < static_cast<size_t>(kMinUser)) {
        AppMessageBox(m_hWnd, ui::shell::FormatTranslatedString(kUserTooShort, kMinUser), 0);
        return false;
    }
    std::string answer = m_new.m_captchaText;
    const bool captchaRight = m_new.m_captcha.IsValid(answer);
    platform::text::WipeString(answer);
    if (!captchaRight) {
        if (m_currentPage == 2) {
            m_new.m_user = user;
            SetDlgItemText(m_new.m_hWnd, CLogonDlgV2New::kUserId, user);
            ShowPage(1);
        }
        AppMessageBox(m_hWnd, StringText(kWrongCaptcha), 0);
        m_new.m_captcha.SetLength(CCaptchaCtrl::kDefaultLength);
        SetFocus(m_new.GetDlgItem(CLogonDlgV2New::kCaptchaTextId));
        return false;
    }
    bool letter = false;
    for (const char c : user) {
        if (!IsUserCharacter(c)) {
            AppMessageBox(m_hWnd, ui::shell::FormatTranslatedString(kUnsupportedCharacter, c), 0);
            return false;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) letter = true;
    }
    if (!letter) {
        SetFocus(m_new.GetDlgItem(CLogonDlgV2New::kUserId));
        AppMessageBox(m_hWnd, StringText(kOnlyDigits), 0);
        return false;
    }
    std::string error;
    if (!ui::shell::ValidateNewPassword(m_new.m_password, m_new.m_repeat, error)) {
        SetFocus(m_new.GetDlgItem(CLogonDlgV2New::kPasswordId));
        AppMessageBox(m_hWnd, error, MB_ICONERROR);
        return false;
    }
    if (m_new.m_email.empty() || !ui::shell::IsValidEmailAddress(m_new.m_email)) {
        SetFocus(m_new.GetDlgItem(CLogonDlgV2New::kEmailId));
        AppMessageBox(m_hWnd, StringText(m_new.m_email.empty() ? kEmailMandatory : kEmailInvalid), 0);
        return false;
    }
    return true;
}

void CLogonDlgV2::RegisterNewUser() {
    m_userRejected = m_passwordRejected = m_emailRejected = false;
    m_new.UpdateData(true);
    m_new.m_user = Trimmed(m_new.m_user);
    m_suggestions.m_chosenName = Trimmed(m_suggestions.m_chosenName);
    std::string user = m_currentPage == 2 ? m_suggestions.m_chosenName : m_new.m_user;
    const bool valid = CheckNewUser(user);
    if (!valid) {
        m_new.WipePasswords();
        m_new.UpdateData(false);
        return;
    }
    // The new credentials are held for the request; the stored account
    // changes only when the service registered them.
    const bool autoLogon = Checked(m_new.m_hWnd, CLogonDlgV2New::kAutoLogonId);
    CHeldCredentials::GetInstance().Hold(user, m_new.m_password, autoLogon);
    platform::text::WipeString(m_new.m_repeat);
    RemoveSuggestionsTab();
    CKernel::TRegistration registration;
    registration.m_hReplyWnd = m_hWnd;
    registration.m_uiReplyMsg = kRegistrationReply;
    registration.m_acsTexts = {m_new.m_email,    m_new.m_firstName,          m_new.m_middleName,
                               m_new.m_lastName, Trimmed(m_new.m_homePhone), Trimmed(m_new.m_mobilePhone),
                               m_new.m_city};
    registration.m_uiYearMonth =
        (static_cast<uint32_t>(m_new.m_birthYear) << 16) | static_cast<uint32_t>(m_new.m_birthMonth);
    registration.m_usDay = static_cast<uint16_t>(m_new.m_birthDay);
    registration.m_iValue1 = m_new.m_country;
    registration.m_iValue2 = m_new.m_gender;
    m_rejectedEmail = m_new.m_email;
    m_registering = true;
    m_pendingFocus = 0;
    AccountKernel().Register(registration);
    m_busy.SetAbortNotify(m_hWnd, kRegistrationAbort);
    const int result = m_busy.Run("%s", Translated("Registering...").c_str());
    m_registering = false;
    platform::text::WipeString(m_new.m_password);
    if (result == 1) {
        m_new.WipePasswords();
        m_existing.m_history.AddEntry(user);
        // With the newsletter asked for, the notice comes with its answer.
        if (!m_noticePending) Finish(IDOK);
        return;
    }
    // The progress window gave the focus back as it closed: now the
    // refused field takes it.
    if (m_pendingFocus != 0 && m_endResult == 0) SetFocus(m_new.GetDlgItem(m_pendingFocus));
    m_pendingFocus = 0;
    // Typing goes to the dialog's fields again from here on (end-to-end runs wait for it).
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
        "CLogonDlgV2 - the registration attempt ended (%d): the dialog takes input", result);
}

TRegistrationRefusal DescribeRegistrationRefusal(int32_t code, const std::string& info) {
    const std::string product = GetProductName();
    switch (code) {
        case 8:
            return {StringText(kUserInvalid), CLogonDlgV2New::kUserId, false};
        case 9:
            return {StringText(kPasswordInvalid), CLogonDlgV2New::kPasswordId, false};
        case 14:
            return {StringText(kConnectionFailure), 0, false};
        case 18:
            return {ui::shell::FormatTranslatedString(kEmailTaken, product.c_str()), CLogonDlgV2New::kEmailId, false};
        case 19:
            return {StringText(kCouldNotRegister), 0, true};
        case 20:
            return {StringText(kTechnicalProblem), 0, true};
        case 21:
            return {ui::shell::FormatTranslatedString(kNotAvailable, product.c_str()), 0, true};
        default:
            return {info.empty() ? StringText(kUnknownError)
                                 : ui::shell::FormatTranslatedString(kDeniedWithInfo, info.c_str()),
                    0, true};
    }
}

void CLogonDlgV2::OnRegistrationReply(CVoipSignalingMessageV2* reply) {
    std::unique_ptr<CVoipSignalingMessageV2> owned(reply);
    m_busy.Finish(2);
    char caption[64];
    if (!owned || !owned->ResultV1Present) {
        CHeldCredentials::GetInstance().Release();
        std::snprintf(caption, sizeof caption, "Registration error - (%d)", owned ? -2 : -1);
        if (owned) m_new.UpdateOkButton();
        CommonEnd(StringText(kUnknownError), caption, 0);
        return;
    }
    const int32_t code = owned->ResultV1.ResultCode;
    std::snprintf(caption, sizeof caption, "Registration error - (%d)", code);
    switch (code) {
        case 1:
            OnRegistered();
            return;
        case 2:
            m_userRejected = true;
            AddSuggestionsTab();
            m_suggestions.m_takenName = CHeldCredentials::GetInstance().GetUsername();
            m_suggestions.MakeSuggestions();
            ShowPage(2);
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log("CLogonDlgV2 - the name is taken: suggestions shown");
            return;
        case 39:
            CHeldCredentials::GetInstance().Release();
            Finish(IDCANCEL);
            return;
        case 15:
            ++m_failedAttempts;
            CHeldCredentials::GetInstance().Release();
            AppMessageBox(m_hWnd, StringText(kVersionInvalid), MB_ICONERROR);
            Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log("CLogonDlgV2 - the refusal 15 was told");
            return;
        default:
            break;
    }
    const TRegistrationRefusal refusal = DescribeRegistrationRefusal(code, owned->ResultV1.ResultText);
    if (refusal.counted) ++m_failedAttempts;
    m_userRejected = refusal.field == CLogonDlgV2New::kUserId;
    m_passwordRejected = refusal.field == CLogonDlgV2New::kPasswordId;
    m_emailRejected = refusal.field == CLogonDlgV2New::kEmailId;
    m_new.UpdateOkButton();
    CommonEnd(refusal.text, caption, refusal.field);
}

void CLogonDlgV2::CommonEnd(const std::string& text, const std::string& caption, int focusId) {
    // The refused credentials were only held: the user types again.
    if (!m_userRejected && !m_passwordRejected) CHeldCredentials::GetInstance().Release();
    if (!text.empty()) AccountMessageBox(m_hWnd, text, caption, MB_ICONERROR);
    if (m_currentPage == 2) ShowPage(1);
    if (focusId != 0) {
        m_pendingFocus = focusId;
        SetFocus(m_new.GetDlgItem(focusId));
    }
    if (m_failedAttempts > kMostFailedRegistrations) {
        CHeldCredentials::GetInstance().Release();
        Finish(IDCANCEL);
        AppMessageBox(m_hWnd, StringText(kTooManyAttempts), MB_ICONERROR);
    }
    // The dialog takes input again (the end-to-end runs wait for it).
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("CLogonDlgV2 - the refusal was told: %s",
                                                                caption.c_str());
}

void CLogonDlgV2::OnRegistered() {
    m_busy.Finish(1);
    CHeldCredentials::GetInstance().Commit();
    ++RegisteredThisRun();
    if (ProfileValue("NewsLetter", 0) == 1)
        SendNewsletterRequest();
    else
        ShowRegistered();
}

void CLogonDlgV2::ShowRegistered() {
    const std::string user = CStoredAccount::GetInstance().GetUsername();
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat("CLogonDlgV2 - %s is registered: the notice is shown",
                                                                user.c_str());
    AppMessageBox(m_hWnd, ui::shell::FormatTranslatedString(kRegistered, user.c_str(), GetProductName().c_str()),
                  MB_ICONINFORMATION);
    // The registration waited for this notice to end the dialog.
    if (std::exchange(m_noticePending, false) && !m_registering) Finish(IDOK);
}

void CLogonDlgV2::SendNewsletterRequest() {
    CVoipSignalingTypes::IEMailRequestV1 request;
    request.Text1 = CStoredAccount::GetInstance().GetUsername();
    request.Text2 = AccountKernel().GetNewsletterEmail();
    request.Text3 = "ENewsletterRequest";
    char body[512];
    std::snprintf(body, sizeof body, "email adres=%s;zelproduct=%d;brand=%d;domain=%s", m_rejectedEmail.c_str(),
                  GetZelProductNumber(), GetBrandId(), GetProductDomain().c_str());
    request.Text4 = body;
    request.Value1 = 0;
    request.Value2 = static_cast<uint16_t>(GetZelProductNumber());
    m_noticePending = true;
    SetTimer(kNewsletterTimer, kNewsletterTimeoutMs);
    AccountKernel().SendMailRequest(m_hWnd, kNewsletterReply, request);
}

void CLogonDlgV2::OnAbort() {
    AccountKernel().Disconnect(9, "Registration aborted by user");
    CHeldCredentials::GetInstance().Release();
    m_busy.Finish(3);
}

LRESULT CLogonDlgV2::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kRegistrationReply:
            // The kernel's replies come as the message's payload: taken here, freed once.
            OnRegistrationReply(TakeMessagePayload<CVoipSignalingMessageV2>(lParam).release());
            return 0;
        case kRegistrationAbort:
            OnAbort();
            return 0;
        case kNewsletterReply:
            if (TakeMessagePayload<CVoipSignalingMessageV2>(lParam)) {
                KillTimer(kNewsletterTimer);
                ShowRegistered();
            }
            return 0;
        case WM_TIMER:
            if (wParam == kNewsletterTimer) {
                KillTimer(kNewsletterTimer);
                AccountKernel().ClearMailRequest();
                ShowRegistered();
                return 0;
            }
            if (wParam == kFocusTimer || wParam == kPasswordTimer) {
                KillTimer(wParam);
                HWND target = wParam == kPasswordTimer ? m_existing.GetDlgItem(CLogonDlgV2Existing::kPasswordId)
                                                       : GetNextDlgTabItem(Page(m_currentPage)->m_hWnd, nullptr, 0);
                if (target != nullptr) SetFocus(target);
                // Typing goes to the field from here on (end-to-end runs wait for it).
                Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().LogFormat(
                    "CLogonDlgV2 - the focus is on the %s", wParam == kPasswordTimer ? "password" : "first field");
                return 0;
            }
            break;
        case WM_COMMAND:
            if (CommandId(wParam) == IDOK) OnOK();
            if (CommandId(wParam) == IDCANCEL) OnCancel();
            if (CommandId(wParam) == IDOK || CommandId(wParam) == IDCANCEL) return 0;
            break;
        case WM_CLOSE:
            OnCancel();
            return 0;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header != nullptr && header->idFrom == static_cast<UINT_PTR>(kTabId) && header->code == TCN_SELCHANGE) {
                const int tab = static_cast<int>(SendMessage(m_tab.m_hWnd, TCM_GETCURSEL, 0, 0));
                ShowPage(RegisteredThisRun() >= 1 ? 0 : tab);
                return 0;
            }
            break;
        }
        default:
            break;
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

}  // namespace ui::account
