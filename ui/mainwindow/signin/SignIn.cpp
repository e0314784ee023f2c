#include "ui/mainwindow/signin/SignIn.h"

#include <utility>

#include "TalmoVersion.h"
#include "framework/core/logtrace/LogTrace.h"
#include "kernel/session/KernelTypes.h"
#include "platform/text/Escape.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/dialogs/MessageBox.h"
#include "ui/mainwindow/base/MainWindowRouter.h"
#include "ui/mainwindow/contacts/ContactListViews.h"
#include "ui/mainwindow/signin/ProfileChange.h"
#include "ui/shell/CommandLine.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/shell/Statistics.h"

namespace ui::mainwindow {

namespace win = platform::win;
using Tav::Ng::LogTrace::CLogTraceFacade;
using ui::shell::FormatTranslatedString;
using ui::shell::LoadTranslatedString;

namespace {

constexpr int32_t kManualLogoff = 1;
constexpr const char* kManualLogoffText = "Manual logoff from the popupmenu";

void CountLogon(int32_t counter) {
    ui::shell::CStatistics statistics;
    statistics.Load();
    statistics.Increment(counter);
}

std::string ProductName() { return TALMO_PRODUCT_NAME; }

}  // namespace

bool ISignInHost::ShowsRelogonCountdown() { return ui::shell::HasCommandLineSwitch("rd"); }

CSignIn::CSignIn(ISignInHost& host, ISignInTitle& title, win::HWND window)
    : m_host(host), m_title(title), m_window(window), m_verification(static_cast<IVerificationPromptHost&>(*this)) {
    EnsureLogonTexts();
}

std::string CSignIn::StoredUsername() { return m_host.GetStoredUsername(); }

void CSignIn::OpenProfileEditor() { EditProfile(); }

void CSignIn::StartVerificationWizard(const std::string& number, const std::string& user) {
    m_host.StartNumberVerificationWizard(number, user);
}

// ---- Commands -----------------------------------------------------------------------

void CSignIn::Claim(CMainWindowRouter& router) {
    using THandler = void (CSignIn::*)();
    const std::pair<int, THandler> commands[] = {
        {kCmdSignIn, &CSignIn::OnSignIn},
        {kCmdSignInFromMenu, &CSignIn::OnSignInFromMenu},
        {kCmdRegisterNewUser, &CSignIn::OnRegisterNewUser},
        {kCmdSignOut, &CSignIn::OnSignOut},
        {kCmdCancelSignIn, &CSignIn::OnSignOut},
        {kCmdSignOutForget, &CSignIn::OnSignOutAndForgetPassword},
    };
    for (const auto& [id, handler] : commands)
        router.ClaimCommand(id, "sign-in", [this, handler = handler](int) { (this->*handler)(); });
    router.ClaimCommand(kCmdEditProfile, "sign-in", [this](int) { EditProfile(); });
    router.ClaimCommand(kCmdReceivedVerificationCode, "sign-in",
                        [this](int) { CVerificationPrompt::OnReceivedVerificationCode(m_window); });
    router.ClaimMessage(kMsgVerificationPrompt, "sign-in", [this](win::WPARAM wParam, win::LPARAM) {
        m_verification.OnPrompt(wParam);
        return win::LRESULT{0};
    });
}

bool CSignIn::IsCommandEnabled(int id) {
    switch (id) {
        case kCmdSignInFromMenu:
            return !m_host.IsLoggedOn();
        case kCmdRegisterNewUser:
            return !m_host.IsLoggedOn() && !m_host.IsRegistrationClosed();
        case kCmdEditProfile:
            return m_host.IsLoggedOn();
        default:
            return true;
    }
}

void CSignIn::OnInitMenuPopup(win::HMENU menu) {
    bool held = false;
    for (const int id : {kCmdSignInFromMenu, kCmdRegisterNewUser}) {
        const auto item = static_cast<win::UINT>(id);
        const auto flags = win::MF_BYCOMMAND | (IsCommandEnabled(id) ? win::MF_ENABLED : win::MF_GRAYED);
        if (win::EnableMenuItem(menu, item, flags) != -1) held = true;
    }
    if (!held) return;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the account commands: Sign in %s, Register New User... %s",
                                             IsCommandEnabled(kCmdSignInFromMenu) ? "enabled" : "greyed",
                                             IsCommandEnabled(kCmdRegisterNewUser) ? "enabled" : "greyed");
}

void CSignIn::OnSignIn() {
    const bool automatic = m_host.GetAutoLogon() && !m_host.GetStoredUsername().empty() && m_host.HasStoredPassword();
    if (!automatic && m_host.RunLogonDialog(kLogonPageExisting) != win::IDOK) return;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - sign in as %s", m_host.GetStoredUsername().c_str());
    m_host.Connect();
}

void CSignIn::OnSignInFromMenu() { RunLogonDialogUntilGiven(); }

void CSignIn::OnRegisterNewUser() { m_host.RunLogonDialog(kLogonPageNew); }

void CSignIn::OnSignOut() {
    if (ConfirmSignOut()) SignOff();
}

void CSignIn::OnSignOutAndForgetPassword() {
    if (!ConfirmSignOut()) return;
    m_host.ForgetPassword();
    SignOff();
}

bool CSignIn::ConfirmSignOut() {
    if (m_host.CountConnectedCalls() <= 0) return true;
    const std::string question = FormatTranslatedString(kTextCallsInProgress, m_host.CountListedCalls());
    const bool confirmed =
        m_host.ShowMessage(question, ProductName(), win::MB_OKCANCEL | win::MB_ICONQUESTION) != win::IDCANCEL;
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - sign out with calls in progress: %s",
                                             confirmed ? "confirmed" : "cancelled, the calls go on");
    return confirmed;
}

void CSignIn::SignOff() {
    CLogTraceFacade::GetInstance().Log("MainWindow - sign out");
    m_host.Disconnect(kManualLogoff, kManualLogoffText);
}

void CSignIn::RunLogonDialogUntilGiven() {
    while (m_host.RunLogonDialog(kLogonPageExisting) == win::IDOK) {
        bool user = false, password = false;
        m_host.GetGivenCredentials(user, password);
        const std::string missing = DescribeMissingCredentials(user, password);
        if (missing.empty()) {
            m_host.SaveSettings();
            return;
        }
        m_host.ShowMessage(missing, ProductName(), win::MB_ICONINFORMATION);
    }
}

bool CSignIn::EditProfile() {
    if (!m_host.IsLoggedOn()) {
        m_host.ShowMessage(LoadTranslatedString(kTextNotLoggedOn), ProductName(), 0);
        return false;
    }
    TProfileEdit edit;
    edit.contact = m_ownContact;
    if (!edit.contact.m_InNumber.empty() && edit.contact.m_InNumber[0] != '+')
        edit.contact.m_InNumber.insert(0, 1, '+');
    edit.callerIdNumber = m_host.GetCallerId();
    edit.callerIdOption = edit.callerIdNumber == LoadTranslatedString(kTextPresentationRestricted) ? 3 : 0;
    edit.displayPicture = m_host.GetDisplayPicture();
    if (m_host.RunProfileEditor(edit) != win::IDOK) return false;
    // The VoIP-in number is shown with its "+", never stored with it.
    edit.contact.m_InNumber = m_ownContact.m_InNumber;
    const std::string callerId = edit.callerIdOption == kCallerIdRestricted
                                     ? LoadTranslatedString(kTextPresentationRestricted)
                                     : edit.callerIdNumber;
    m_host.SetCallerId(callerId);
    m_host.SendCallerId(m_host.GetStoredUsername(), callerId);
    m_host.SaveSettings();
    m_title.OwnRecordChanged();
    if (edit.contact == m_ownContact) return false;
    m_host.UpdateContact(edit.contact);
    return true;
}

// ---- The end of a logon ------------------------------------------------------------------

void CSignIn::OnKernelNotify(int32_t code, const CVoipSignalingMessageV2* answer, win::LPARAM value) {
    switch (code) {
        case msgLOGGED_ON:
            OnLoggedOn(answer);
            break;
        case msgLOGON_FAIL:
            OnLogonFailed(answer);
            break;
        case msgShowReloginDlg: {
            if (!m_host.ShowsRelogonCountdown()) break;
            const auto delay = static_cast<uint32_t>(value);
            if (!m_host.RestartRelogonCountdown(delay, m_host.GetConnectAttempts()))
                m_host.RunRelogonCountdown(delay, m_host.GetConnectAttempts());
            break;
        }
        case msgCloseReloginDlg:
            m_host.CloseRelogonCountdown();
            break;
        case msgSTATUS_CHANGE:
            m_ownContact.m_Status = static_cast<int32_t>(value);
            break;
        case msgPROFILE_CHANGE:
            if (answer == nullptr) break;
            ApplyProfileChange(*answer, m_ownContact);
            m_host.FillPhoneList(m_ownContact);
            break;
        default:
            break;
    }
}

void CSignIn::OnLoggedOn(const CVoipSignalingMessageV2* answer) {
    if (m_host.IsWizardRunning()) m_lastConnectionCode = msgLOGGED_ON;
    CountLogon(ui::shell::kStatLogonOk);
    if (answer != nullptr) {
        FillOwnContact(*answer, m_ownContact);
        m_host.FillPhoneList(m_ownContact);
        StoreClickToCallNumber(*answer);
    }
    m_title.OwnRecordChanged();
    ShowMissedCalls();
    PromptForProfileOnce();
    ShowOutlookContacts();
}

void CSignIn::StoreClickToCallNumber(const CVoipSignalingMessageV2& answer) {
    const std::string number = ChooseClickToCallNumber(answer);
    if (number.empty()) return;
    ui::shell::AppProfileWriteString("Click2Call\\" + m_host.GetStoredUsername(), "Cli", number);
}

void CSignIn::ShowMissedCalls() {
    const auto count = static_cast<int32_t>(
        ui::shell::AppProfileReadDword("CallHistory\\" + m_host.GetStoredUsername(), "Missed Calls", 0));
    const TMissedCallsNotice notice = DescribeMissedCalls(count);
    // Under a queued message the count stays stored for later.
    if (notice.show && !m_host.IsQueuedMessagePopupVisible()) m_host.ShowMissedCallsPopup(notice.title, notice.text);
}

void CSignIn::PromptForProfileOnce() {
    ui::shell::CStatistics statistics;
    statistics.Load();
    if (statistics.GetCount(ui::shell::kStatLogonOk) <= 3) return;
    if (ui::shell::AppProfileReadDword("Settings", "ProfileDialogShowAtLeastOnce", 0) != 0) return;
    if (!m_ownContact.m_DisplayName.empty()) return;
    EditProfile();
}

// The Outlook contacts come from a plug-in that this system has none of:
// nothing is loaded, the user is told once and the view is switched off.
void CSignIn::ShowOutlookContacts() {
    if (!m_host.GetShowOutlookContacts()) return;
    m_host.ShowMessage(OutlookContactsUnavailableText(), kOutlookContactsErrorCaption, win::MB_ICONERROR);
    m_host.SetShowOutlookContacts(false);
    m_host.SaveSettings();
}

void CSignIn::OnLogonFailed(const CVoipSignalingMessageV2* answer) {
    const bool wizard = m_host.IsWizardRunning();
    if (wizard) m_lastConnectionCode = msgLOGON_FAIL;
    CountLogon(ui::shell::kStatLogonFail);
    const TLogonFailureNotice notice = DescribeLogonFailure(answer, ProductName());
    // The service's text is written escaped: it cannot start a line of its own.
    CLogTraceFacade::GetInstance().LogFormat("MainWindow - the logon failed: %s: %s", notice.caption.c_str(),
                                             platform::text::EscapeForDisplay(notice.text).c_str());
    if (wizard) {
        m_wizardNotice = notice;
        m_wizardNoticeKept = true;
        return;
    }
    PresentFailure(notice);
    if (!notice.versionInvalid) RunLogonDialogUntilGiven();
}

bool CSignIn::TakeWizardLogonNotice(TLogonFailureNotice& notice) {
    if (!m_wizardNoticeKept) return false;
    m_wizardNoticeKept = false;
    notice = m_wizardNotice;
    return true;
}

void CSignIn::PresentFailure(const TLogonFailureNotice& notice) {
    if (!notice.versionInvalid) {
        m_host.ShowMessage(notice.text, notice.caption, notice.icon);
        return;
    }
    if (m_host.AskForUpdate(notice.text)) m_host.RunLiveUpdate();
}

}  // namespace ui::mainwindow
