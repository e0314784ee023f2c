#include "ui/account/wizard/GettingStartedPages.h"

#include <memory>

#include "account/HeldCredentials.h"
#include "account/StoredAccount.h"
#include "framework/core/logtrace/LogTrace.h"
#include "platform/text/Wipe.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/PlainLook.h"
#include "platform/win/dialogs/MessageBox.h"
#include "protocol/crypto/ProductInfo.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/account/AccountServices.h"
#include "ui/account/wizard/TestCallDlg.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"

namespace ui::account {

using namespace platform::win;
namespace gdi = platform::gdi;
using ::account::CHeldCredentials;
using ::account::CStoredAccount;
using Tav::Ng::LogTrace::CLogTraceFacade;
using ui::shell::FormatTranslatedString;
using ui::shell::LoadTranslatedString;

namespace {

constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE;

enum : uint32_t {
    kUnknownError = 297,
    kRegistered = 311,
    kTooManyAttempts = 340,
    kVersionInvalid = 374,
    kIntroductionText = 868,
    kFinishedText = 870,
    kWrongCaptcha = 876,
    kUserTooLong = 215,
    kUserTooShort = 216,
    kEmailMandatory = 223,
    kEmailInvalid = 224,
};

// The (hidden) item's rectangle in the page.
gdi::RECT ItemArea(const CDialog& page, int id) {
    gdi::RECT r{};
    if (const HWND item = page.GetDlgItem(id)) {
        GetWindowRect(item, &r);
        MapWindowPoints(nullptr, page.m_hWnd, &r);
    }
    return r;
}

size_t Characters(const std::string& text) {
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

// ------------------------------------------------------------------ introduction

DialogTemplate CGettingStartedIntroductionDlg::Template() {
    DialogTemplate t = PageTemplate();
    t.cx = 274;
    t.cy = 265;
    t.items.push_back(DialogItem{"Static", "", kTextId, 10, 10, 254, 178, WS_CHILD, 0});
    t.items.push_back(DialogItem{"Button", "", kGroupId, 7, 186, 260, 76, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0});
    t.items.push_back(DialogItem{"Static", "I am:", kIAmId, 14, 194, 40, 8, kLabel, 0});
    t.items.push_back(
        DialogItem{"Button", "", kNewUserId, 12, 207, 12, 11, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON, 0});
    t.items.push_back(DialogItem{"Static", "a new User\r\n(do not have a username yet, want to create a new account)",
                                 kNewUserTextId, 27, 207, 236, 26, kLabel, 0});
    t.items.push_back(DialogItem{"Button", "", kExistingUserId, 12, 236, 12, 11,
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_RADIOBUTTON, 0});
    t.items.push_back(DialogItem{"Static", "an existing User\r\n(have already got a username, logon with this name)",
                                 kExistingUserTextId, 27, 236, 236, 20, kLabel, 0});
    return t;
}

CGettingStartedIntroductionDlg::CGettingStartedIntroductionDlg(bool registrationClosed)
    : CAudioWizardPage(Template()), m_registrationClosed(registrationClosed) {
    RegisterGettingStartedStrings();
}

HWND CGettingStartedIntroductionDlg::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.id != kNewUserId && item.id != kExistingUserId) return CAudioWizardPage::CreateItem(item, rect);
    return m_radios[static_cast<size_t>(item.id - kNewUserId)].CreateForItem(m_hWnd, rect, item.id, item.style,
                                                                             item.text);
}

BOOL CGettingStartedIntroductionDlg::OnInitDialog() {
    CAudioWizardPage::OnInitDialog();
    // They stand on the wizard's page and take its background.
    for (ui::controls::CMyRadioButton& radio : m_radios) radio.SetWizard(GetParent(GetParent(m_hWnd)));
    SetChoice(0);
    if (m_registrationClosed) HideChoice();
    return 1;
}

void CGettingStartedIntroductionDlg::SetChoice(int choice) {
    m_choice = choice;
    if (m_hWnd == nullptr) return;
    CheckDlgButton(m_hWnd, kNewUserId, choice == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, kExistingUserId, choice == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CGettingStartedIntroductionDlg::HideChoice() {
    for (const int id : {kNewUserId, kExistingUserId, kIAmId, kNewUserTextId, kExistingUserTextId, kGroupId})
        ShowWindow(GetDlgItem(id), SW_HIDE);
    SetChoice(1);
}

bool CGettingStartedIntroductionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = CommandId(wParam);
    if (CommandCode(wParam) == BN_CLICKED && (id == kNewUserId || id == kExistingUserId)) {
        SetChoice(id - kNewUserId);
        return true;
    }
    return CAudioWizardPage::OnCommand(wParam, lParam);
}

void CGettingStartedIntroductionDlg::OnPaint(gdi::CDC& dc) {
    CAudioWizardPage::OnPaint(dc);
    DrawHtml(dc, kTextId,
             FormatTranslatedString(kIntroductionText, GetProductName().c_str(), GetProductName().c_str()));
}

// ------------------------------------------------------------------ finished

DialogTemplate CGettingStartedFinished::Template() {
    DialogTemplate t = PageTemplate();
    t.cx = 274;
    t.cy = 260;
    t.items.push_back(DialogItem{"Static", "", kTextId, 10, 10, 254, 240, WS_CHILD, 0});
    return t;
}

CGettingStartedFinished::CGettingStartedFinished() : CAudioWizardPage(Template()) { RegisterGettingStartedStrings(); }

void CGettingStartedFinished::OnPaint(gdi::CDC& dc) {
    CAudioWizardPage::OnPaint(dc);
    const std::string product = GetProductName();
    const std::string site = GetWebsiteUrl();
    gdi::CRect rect(ItemArea(*this, kTextId));
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(look::kText);
    m_html.Draw(&dc,
                FormatTranslatedString(kFinishedText, product.c_str(), product.c_str(), site.c_str(), product.c_str(),
                                       product.c_str(), product.c_str()),
                &rect, 0);
}

LRESULT CGettingStartedFinished::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONUP) {
        // Only http, https and mailto links are opened.
        m_html.ClickLink(gdi::CPoint(GetXLParam(lParam), GetYLParam(lParam)), true);
    }
    return CAudioWizardPage::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------------ busy

DialogTemplate CChildBusyDlg::Template() {
    DialogTemplate t = PageTemplate();
    t.cx = 274;
    t.cy = 100;
    t.items.push_back(DialogItem{"Static", "", kTextId, 7, 20, 260, 25, WS_CHILD | WS_VISIBLE | SS_CENTER, 0});
    t.items.push_back(
        DialogItem{ui::controls::CBusyAnimation::kClassName, "", kAnimationId, 51, 52, 172, 20, kLabel, 0});
    return t;
}

CChildBusyDlg::CChildBusyDlg(IGettingStartedHost& host) : CAudioWizardPage(Template()), m_host(host) {}

CChildBusyDlg::~CChildBusyDlg() {
    if (m_watching) m_host.WatchConnection(m_hWnd, kStateMessage, false);
    platform::text::WipeString(m_password);
}

HWND CChildBusyDlg::CreateItem(const DialogItem& item, const gdi::RECT& rect) {
    if (item.className != ui::controls::CBusyAnimation::kClassName) return CAudioWizardPage::CreateItem(item, rect);
    if (!m_animation.Create(m_hWnd, rect, item.id, item.style)) return nullptr;
    SetDlgCtrlID(m_animation.m_hWnd, item.id);
    return m_animation.m_hWnd;
}

BOOL CChildBusyDlg::OnInitDialog() {
    CAudioWizardPage::OnInitDialog();
    return 1;
}

void CChildBusyDlg::SetStatusText(const std::string& text) {
    if (m_hWnd != nullptr) SetDlgItemText(m_hWnd, kTextId, text);
}

void CChildBusyDlg::OnPageEnter() {
    m_outcome = eWorking;
    m_animation.Play();
    if (!m_watching && m_hWnd != nullptr) {
        m_host.WatchConnection(m_hWnd, kStateMessage, true);
        m_watching = true;
    }
    if (m_logon)
        StartLogon();
    else
        StartRegistration();
}

void CChildBusyDlg::StartLogon() {
    CLogTraceFacade::GetInstance().LogFormat("GettingStarted - logging on as %s", m_user.c_str());
    CStoredAccount& stored = CStoredAccount::GetInstance();
    stored.SetCredentials(m_user, m_password, m_autoLogon);  // wipes the password
    stored.Save();
    m_host.Connect();
}

void CChildBusyDlg::StartRegistration() {
    m_userRejected = m_passwordRejected = m_emailRejected = false;
    CLogTraceFacade::GetInstance().LogFormat("GettingStarted - registering %s", m_user.c_str());
    // The new credentials are held; the stored account takes them only when
    // the service registered them.
    CHeldCredentials::GetInstance().Hold(m_user, m_password, m_autoLogon);
    m_registration.m_hReplyWnd = m_hWnd;
    m_registration.m_uiReplyMsg = kRegistrationReply;
    AccountKernel().Register(m_registration);
}

void CChildBusyDlg::OnPageAbort() {
    if (m_outcome != eWorking) return;
    CLogTraceFacade::GetInstance().Log("GettingStarted - the logon or registration is aborted");
    m_host.Disconnect(9, m_logon ? "Logon aborted by user" : "Registration aborted by user");
    if (!m_logon) CHeldCredentials::GetInstance().Release();
    // The page stays busy until the kernel has let the link go.
}

void CChildBusyDlg::End(EOutcome outcome) {
    if (m_outcome != eWorking) return;
    m_outcome = outcome;
    if (m_watching) {
        m_host.WatchConnection(m_hWnd, kStateMessage, false);
        m_watching = false;
    }
}

void CChildBusyDlg::OnState(int32_t state) {
    if (m_outcome != eWorking) return;
    if (state == csLOGGED_ON && m_logon) End(eSucceeded);
    // A registration ends with its reply; a logon that fell back to no link failed.
    if (state == csNULL && (m_logon || !CHeldCredentials::GetInstance().IsHeld())) End(eFailed);
}

void CChildBusyDlg::OnRegistrationReply(std::unique_ptr<CVoipSignalingMessageV2> reply) {
    if (m_outcome != eWorking) return;
    const int32_t code = reply ? (reply->ResultV1Present ? reply->ResultV1.ResultCode : -2) : -1;
    CLogTraceFacade::GetInstance().LogFormat("GettingStarted - the registration was answered with %d", code);
    switch (code) {
        case 1:
            CHeldCredentials::GetInstance().Commit();
            OnRegistered();
            return;
        case 2:
            m_userRejected = true;
            End(eTaken);
            return;
        case 15:
            ++m_failedAttempts;
            CHeldCredentials::GetInstance().Release();
            End(eFailed);
            AccountMessageBox(m_hWnd, StringText(kVersionInvalid), GetProductName(), MB_ICONERROR);
            return;
        case 39:
            CHeldCredentials::GetInstance().Release();
            End(eFailed);
            return;
        default:
            break;
    }
    TRegistrationRefusal refusal;
    if (code < 0)
        refusal.text = StringText(kUnknownError);
    else
        refusal = DescribeRegistrationRefusal(code, reply->ResultV1.ResultText);
    if (refusal.counted) ++m_failedAttempts;
    m_userRejected = refusal.field == CLogonDlgV2New::kUserId;
    m_passwordRejected = refusal.field == CLogonDlgV2New::kPasswordId;
    m_emailRejected = refusal.field == CLogonDlgV2New::kEmailId;
    // The refused credentials were only held: the user types again.
    if (!m_userRejected && !m_passwordRejected) CHeldCredentials::GetInstance().Release();
    End(eFailed);
    const std::string caption = FormatTranslatedString(kRegistrationErrorCaption, code);
    AccountMessageBox(m_hWnd, refusal.text, caption.c_str(), MB_ICONERROR);
    if (m_failedAttempts > kMostFailedRegistrations) {
        // Too many refusals: the wizard closes, and the user is told why.
        CLogTraceFacade::GetInstance().Log("GettingStarted - too many registration attempts: the wizard closes");
        SendMessage(GetAncestorRoot(m_hWnd), WM_COMMAND, IDCANCEL, 0);
        AccountMessageBox(m_hWnd, StringText(kTooManyAttempts), GetProductName(), MB_ICONERROR);
    }
}

void CChildBusyDlg::OnRegistered() {
    ui::shell::AppProfileWriteDword("GettingStarted", "RegisterUserSucceeded", 1);
    ++CLogonDlgV2::RegisteredThisRun();
    End(eSucceeded);
    const std::string user = CStoredAccount::GetInstance().GetUsername();
    CLogTraceFacade::GetInstance().LogFormat("GettingStarted - %s is registered: the notice is shown", user.c_str());
    AccountMessageBox(m_hWnd, FormatTranslatedString(kRegistered, user.c_str(), GetProductName().c_str()),
                      GetProductName(), MB_ICONINFORMATION);
}

LRESULT CChildBusyDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kStateMessage) {
        OnState(static_cast<int32_t>(wParam));
        return 0;
    }
    if (message == kRegistrationReply) {
        OnRegistrationReply(TakeMessagePayload<CVoipSignalingMessageV2>(lParam));
        return 0;
    }
    return CAudioWizardPage::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------------ hosted logon pages

void CWizardLogonExisting::UpdateOkButton() {
    const std::string user = GetDlgItemText(m_hWnd, kUserId);
    std::string password = GetDlgItemText(m_hWnd, kPasswordId);
    if (m_next) m_next(!user.empty() && !password.empty());
    platform::text::WipeString(password);
}

void CWizardLogonExisting::OnOK() {
    if (m_onEnter) m_onEnter();
}

void CWizardLogonExisting::OnCancel() {
    if (m_onEscape) m_onEscape();
}

void CWizardLogonNew::UpdateOkButton() {
    UpdateData(true);
    const bool filled =
        !m_user.empty() && !m_email.empty() && !m_password.empty() && !m_repeat.empty() && !m_captchaText.empty();
    platform::text::WipeString(m_password);
    platform::text::WipeString(m_repeat);
    if (m_next) m_next(filled);
}

bool CWizardLogonNew::CheckForm() {
    UpdateData(true);
    std::string password = m_password, repeat = m_repeat;
    platform::text::WipeString(m_password);
    platform::text::WipeString(m_repeat);
    const size_t n = Characters(m_user);
    std::string error;
    int focus = 0;
    if (n > 39) {
        error = FormatTranslatedString(kUserTooLong, 39), focus = kUserId;
    } else if (n < 4) {
        error = FormatTranslatedString(kUserTooShort, 4), focus = kUserId;
    } else if (std::string answer = m_captchaText; !m_captcha.IsValid(answer)) {
        error = StringText(kWrongCaptcha), focus = kCaptchaTextId;
        m_captcha.SetLength(CCaptchaCtrl::kDefaultLength);
    } else if (!ui::shell::ValidateNewPassword(password, repeat, error)) {
        focus = kPasswordId;
    } else if (m_email.empty() || !ui::shell::IsValidEmailAddress(m_email)) {
        error = StringText(m_email.empty() ? kEmailMandatory : kEmailInvalid), focus = kEmailId;
    }
    platform::text::WipeString(password);
    platform::text::WipeString(repeat);
    if (focus == 0) return true;
    AppMessageBox(m_hWnd, error, 0);
    SetFocus(GetDlgItem(focus));
    return false;
}

void CWizardLogonNew::OnOK() {
    if (m_onEnter) m_onEnter();
}

void CWizardLogonNew::OnCancel() {
    if (m_onEscape) m_onEscape();
}

void CWizardLogonSuggestions::OnOK() {
    if (m_onEnter) m_onEnter();
}

void CWizardLogonSuggestions::OnCancel() {
    if (m_onEscape) m_onEscape();
}

}  // namespace ui::account
