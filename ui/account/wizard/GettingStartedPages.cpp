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
#include "settings/Translator.h"
#include "ui/account/AccountServices.h"
#include "ui/account/wizard/TestCallDlg.h"
#include "ui/controls/WindowTranslation.h"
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

constexpr gdi::RECT kUnplaced{0, 0, 40, 24};

size_t Characters(const std::string& text) {
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

// ------------------------------------------------------------------ form pages

CWizardFormPage::CWizardFormPage(const char* viewId, std::span<const TFormControl> controls)
    : CFormPage(viewId), m_controls(controls) {}

bool CWizardFormPage::CreatePage(HWND parent) {
    if (m_hWnd != nullptr) return true;
    if (!MakeFormPage(parent)) return false;
    ShowWindow(m_hWnd, SW_HIDE);
    return true;
}

// In the form's order, which is the order Tab walks.
bool CWizardFormPage::MakeControls() {
    for (const TFormControl& c : m_controls) {
        CWindow* own = MakeOwnControl(c);
        if (own != nullptr ? !ui::contacts::AddFormWindow(*this, c.skinId, own, c.id)
                           : !ui::contacts::BuildForm(*this, &c, 1))
            return false;
    }
    return true;
}

void CWizardFormPage::KeepHidden(int id, bool hidden) {
    for (const TFormControl& c : m_controls) {
        if (c.id != id) continue;
        TSkinElement* record = nullptr;
        if (FindSkinElement(c.skinId, &record) && record != nullptr) record->keptHidden = hidden;
    }
    if (const HWND control = GetDlgItem(id)) ShowWindow(control, hidden ? SW_HIDE : SW_SHOW);
}

gdi::RECT CWizardFormPage::ControlArea(int id) const {
    gdi::RECT r{};
    if (const HWND control = GetDlgItem(id)) {
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, m_hWnd, &r);
    }
    return r;
}

void CWizardFormPage::DrawHtml(gdi::CDC& dc, int id, const std::string& text, ui::controls::CHtmlDraw& html) {
    gdi::CRect rect(ControlArea(id));
    html.SetFont(look::BodyFont());
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SetTextColor(look::kText);
    html.Draw(&dc, text, &rect, 0);
}

LRESULT CWizardFormPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) return 0;
        // Enter and Escape never close a page.
        if (CommandId(wParam) == IDOK || CommandId(wParam) == IDCANCEL) return 0;
    }
    if (message == WM_CTLCOLORSTATIC || message == WM_CTLCOLORBTN) {
        if (m_background.GetSafeHandle() == nullptr) m_background.CreateSolidBrush(GetBkColor());
        return reinterpret_cast<LRESULT>(m_background.GetSafeHandle());
    }
    return CSkinDialog::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------------ introduction

std::span<const TFormControl> CGettingStartedIntroductionDlg::Controls() {
    // The upper part is the place of the painted welcome text.
    static const TFormControl controls[] = {
        {"Static", kTextId, "intro.text", ""},
        {"Button", kGroupId, "intro.group", "", BS_GROUPBOX},
        {"Static", kIAmId, "intro.iam", "I am:"},
        {"Button", kNewUserId, "intro.newuser", "", WS_TABSTOP | BS_RADIOBUTTON},
        {"Static", kNewUserTextId, "intro.newusertext",
         "a new User\r\n(do not have a username yet, want to create a new account)"},
        {"Button", kExistingUserId, "intro.existinguser", "", WS_TABSTOP | BS_RADIOBUTTON},
        {"Static", kExistingUserTextId, "intro.existingusertext",
         "an existing User\r\n(have already got a username, logon with this name)"},
    };
    return controls;
}

DialogTemplate CGettingStartedIntroductionDlg::Template() { return ui::contacts::FormTemplate(Controls()); }

CGettingStartedIntroductionDlg::CGettingStartedIntroductionDlg(bool registrationClosed)
    : CWizardFormPage("GettingStartedIntroduction", Controls()), m_registrationClosed(registrationClosed) {
    RegisterGettingStartedStrings();
}

CWindow* CGettingStartedIntroductionDlg::MakeOwnControl(const TFormControl& c) {
    if (c.id != kNewUserId && c.id != kExistingUserId) return nullptr;
    ui::controls::CMyRadioButton& radio = m_radios[static_cast<size_t>(c.id - kNewUserId)];
    if (radio.CreateForItem(m_hWnd, kUnplaced, c.id, WS_CHILD | WS_VISIBLE | c.style, c.text) == nullptr)
        return nullptr;
    return &radio;
}

void CGettingStartedIntroductionDlg::Initialise() {
    KeepHidden(kTextId, true);  // the place of the welcome text
    // They stand on the wizard's page and take its background.
    for (ui::controls::CMyRadioButton& radio : m_radios) radio.SetWizard(GetParent(GetParent(m_hWnd)));
    SetChoice(0);
    if (m_registrationClosed) HideChoice();
}

void CGettingStartedIntroductionDlg::SetChoice(int choice) {
    m_choice = choice;
    if (m_hWnd == nullptr) return;
    CheckDlgButton(m_hWnd, kNewUserId, choice == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, kExistingUserId, choice == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CGettingStartedIntroductionDlg::HideChoice() {
    for (const int id : {kNewUserId, kExistingUserId, kIAmId, kNewUserTextId, kExistingUserTextId, kGroupId})
        KeepHidden(id, true);
    SetChoice(1);
}

bool CGettingStartedIntroductionDlg::OnCommand(WPARAM wParam, LPARAM) {
    const int id = CommandId(wParam);
    if (CommandCode(wParam) != BN_CLICKED || (id != kNewUserId && id != kExistingUserId)) return false;
    SetChoice(id - kNewUserId);
    return true;
}

void CGettingStartedIntroductionDlg::OnDraw(gdi::CDC* dc) {
    CWizardFormPage::OnDraw(dc);
    ui::controls::CHtmlDraw html;
    DrawHtml(*dc, kTextId,
             FormatTranslatedString(kIntroductionText, GetProductName().c_str(), GetProductName().c_str()), html);
}

// ------------------------------------------------------------------ finished

std::span<const TFormControl> CGettingStartedFinished::Controls() {
    static const TFormControl controls[] = {{"Static", kTextId, "finished.text", ""}};
    return controls;
}

DialogTemplate CGettingStartedFinished::Template() { return ui::contacts::FormTemplate(Controls()); }

CGettingStartedFinished::CGettingStartedFinished() : CWizardFormPage("GettingStartedFinished", Controls()) {
    RegisterGettingStartedStrings();
}

void CGettingStartedFinished::Initialise() {
    KeepHidden(kTextId, true);  // the place of the text
    m_html.SetFont(look::BodyFont());
    m_html.SetLinkColour(look::kPrimary);
}

void CGettingStartedFinished::OnDraw(gdi::CDC* dc) {
    CWizardFormPage::OnDraw(dc);
    const std::string product = GetProductName();
    const std::string site = GetWebsiteUrl();
    DrawHtml(*dc, kTextId,
             FormatTranslatedString(kFinishedText, product.c_str(), product.c_str(), site.c_str(), product.c_str(),
                                    product.c_str(), product.c_str()),
             m_html);
}

LRESULT CGettingStartedFinished::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETCURSOR && m_html.HitTestCursor(m_hWnd, nullptr)) {
        SetCursor(LoadCursor(Cursor::Hand));
        return 1;
    }
    if (message == WM_LBUTTONUP) {
        // Only http, https and mailto links are opened.
        m_html.ClickLink(gdi::CPoint(GetXLParam(lParam), GetYLParam(lParam)), true);
    }
    return CWizardFormPage::WindowProc(message, wParam, lParam);
}

// ------------------------------------------------------------------ busy

std::span<const TFormControl> CChildBusyDlg::Controls() {
    static const TFormControl controls[] = {
        {"Static", kTextId, "busy.text", "Registering...", SS_CENTER},
        {ui::controls::CBusyAnimation::kClassName, kAnimationId, "busy.animation", ""},
    };
    return controls;
}

DialogTemplate CChildBusyDlg::Template() { return ui::contacts::FormTemplate(Controls()); }

CChildBusyDlg::CChildBusyDlg(IGettingStartedHost& host)
    : CWizardFormPage("GettingStartedBusy", Controls()), m_host(host) {}

CChildBusyDlg::~CChildBusyDlg() {
    if (m_watching) m_host.WatchConnection(m_hWnd, kStateMessage, false);
    platform::text::WipeString(m_password);
}

CWindow* CChildBusyDlg::MakeOwnControl(const TFormControl& c) {
    if (c.id != kAnimationId) return nullptr;
    return m_animation.Create(m_hWnd, kUnplaced, c.id, WS_CHILD | WS_VISIBLE | c.style) ? &m_animation : nullptr;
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
    return CWizardFormPage::WindowProc(message, wParam, lParam);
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
