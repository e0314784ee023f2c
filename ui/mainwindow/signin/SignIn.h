#pragma once
// The main window's sign-in side: the commands that sign in, register, sign
// out (keeping or forgetting the password) and edit the own profile, and
// what follows the end of a logon attempt: the signed-in client's own
// record, click-to-call number, usage count, missed-call notice and first
// profile prompt after a logon; the reason and the logon dialog after a
// failed one; the reconnect countdown while the kernel waits to log on
// again. Everything outside the main window comes through ISignInHost.
#include <cstdint>
#include <string>

#include "contacts/Contact.h"
#include "platform/win/Window.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/mainwindow/base/MainWindowMessages.h"
#include "ui/mainwindow/frame/MainMenus.h"
#include "ui/mainwindow/notices/LogonResult.h"
#include "ui/mainwindow/notices/VerificationPrompt.h"

namespace ui::mainwindow {

// The commands (menu item ids) beside those of the main menus.
inline constexpr int kCmdEditProfile = 32791;

// Pages of the logon dialog.
inline constexpr int kLogonPageExisting = 0;
inline constexpr int kLogonPageNew = 1;

// What the profile editor shows and gives back.
struct TProfileEdit {
    CContact contact;
    int callerIdOption = 0;  // 3: presentation restricted
    std::string callerIdNumber;
    std::string displayPicture;
};
inline constexpr int kCallerIdRestricted = 3;

class ISignInHost {
public:
    virtual ~ISignInHost() = default;
    // The window that owns the message boxes and dialogs.
    virtual void SetOwnerWindow(platform::win::HWND /*owner*/) {}
    // The stored account.
    virtual std::string GetStoredUsername() = 0;
    virtual bool HasStoredPassword() = 0;
    virtual bool GetAutoLogon() = 0;
    // Keeps the user name, stores no password and no automatic logon, and
    // wipes the password from memory.
    virtual void ForgetPassword() = 0;
    // After the logon dialog ended with OK: whether it left a user name and
    // a password for the logon.
    virtual void GetGivenCredentials(bool& user, bool& password) = 0;

    // The session kernel.
    virtual void Connect() = 0;
    virtual void Disconnect(int32_t reasonCode, const std::string& reasonText) = 0;
    virtual bool IsLoggedOn() = 0;
    virtual int CountConnectedCalls() = 0;
    // The calls the active-calls page lists.
    virtual int CountListedCalls() = 0;
    virtual void UpdateContact(const CContact& contact) = 0;
    virtual void SendCallerId(const std::string& user, const std::string& callerId) = 0;
    virtual int GetConnectAttempts() = 0;
    // Whether this run registered as many accounts as one run may.
    virtual bool IsRegistrationClosed() = 0;

    // Settings.
    virtual std::string GetCallerId() = 0;
    virtual void SetCallerId(const std::string& callerId) = 0;
    virtual std::string GetDisplayPicture() = 0;
    virtual bool GetShowOutlookContacts() = 0;
    virtual void SetShowOutlookContacts(bool show) = 0;
    virtual void SaveSettings() = 0;

    // Windows: each runs modal and returns its result (IDOK ...).
    virtual int RunLogonDialog(int page) = 0;
    virtual int RunProfileEditor(TProfileEdit& edit) = 0;
    // The own phone numbers for the caller-ID choice, from the signed-in
    // client's own record.
    virtual void FillPhoneList(const CContact& /*own*/) {}
    virtual int ShowMessage(const std::string& text, const std::string& caption, uint32_t type) = 0;
    // The prompt of a client too old to log on; true: "Update now".
    virtual bool AskForUpdate(const std::string& text) = 0;
    virtual void RunLiveUpdate() = 0;
    virtual bool IsWizardRunning() = 0;
    virtual bool IsQueuedMessagePopupVisible() = 0;
    virtual void ShowMissedCallsPopup(const std::string& title, const std::string& text) = 0;
    // The reconnect countdown: runs modal until it ends or is closed.
    virtual void RunRelogonCountdown(uint32_t delayMs, int attempts) = 0;
    // False when no countdown is open.
    virtual bool RestartRelogonCountdown(uint32_t delayMs, int attempts) = 0;
    virtual void CloseRelogonCountdown() = 0;
    // Whether the countdown is shown at all: only when asked for on the
    // command line (the switch "rd"); otherwise the kernel retries unseen.
    virtual bool ShowsRelogonCountdown();
    // The number-verification wizard for `number` of `user`.
    virtual void StartNumberVerificationWizard(const std::string& number, const std::string& user) = 0;
};

// The main window's title, which follows the own record.
class ISignInTitle {
public:
    virtual void OwnRecordChanged() = 0;

protected:
    ~ISignInTitle() = default;
};

class CMainWindowRouter;

class CSignIn final : private IVerificationPromptHost {
public:
    // `window`: the main window, which posts itself the prompts.
    CSignIn(ISignInHost& host, ISignInTitle& title, platform::win::HWND window = nullptr);

    // Claims this side's commands, each for its handler below, and the
    // verification prompt's message.
    void Claim(CMainWindowRouter& router);
    CVerificationPrompt& Verification() { return m_verification; }
    // Whether a command's menu item is enabled in the present state.
    bool IsCommandEnabled(int id);
    // The account menu's items enabled or greyed before the menu opens.
    void OnInitMenuPopup(platform::win::HMENU menu);

    void OnSignIn();
    void OnSignInFromMenu();
    void OnRegisterNewUser();
    void OnSignOut();
    void OnSignOutAndForgetPassword();
    // The profile editor: true when it was confirmed with a changed
    // profile, which then went to the server.
    bool EditProfile();

    // A kernel notification with what it carried: the logon's answer
    // (codes 2 and 18) or the reconnect delay (code 22).
    void OnKernelNotify(int32_t code, const CVoipSignalingMessageV2* answer, platform::win::LPARAM value);
    void OnLoggedOn(const CVoipSignalingMessageV2* answer);
    void OnLogonFailed(const CVoipSignalingMessageV2* answer);

    const CContact& GetOwnContact() const { return m_ownContact; }
    // What the getting-started wizard polls: the last logon's end (2 or 18,
    // 0 while none came during the wizard) and the failure to show.
    int GetLastConnectionCode() const { return m_lastConnectionCode; }
    bool IsWizardRunning() const { return m_host.IsWizardRunning(); }
    const TLogonFailureNotice& GetWizardLogonNotice() const { return m_wizardNotice; }
    // The failure kept for the wizard, once; false when none is kept.
    bool TakeWizardLogonNotice(TLogonFailureNotice& notice);

private:
    // IVerificationPromptHost.
    std::string StoredUsername() override;
    const CContact& OwnContact() override { return m_ownContact; }
    void OpenProfileEditor() override;
    void StartVerificationWizard(const std::string& number, const std::string& user) override;
    bool ConfirmSignOut();
    void SignOff();
    // Runs the logon dialog until it is cancelled or gave both credentials.
    void RunLogonDialogUntilGiven();
    void StoreClickToCallNumber(const CVoipSignalingMessageV2& answer);
    void ShowMissedCalls();
    void PromptForProfileOnce();
    void ShowOutlookContacts();
    void PresentFailure(const TLogonFailureNotice& notice);

    ISignInHost& m_host;
    ISignInTitle& m_title;
    platform::win::HWND m_window;
    CContact m_ownContact;
    CVerificationPrompt m_verification;
    int m_lastConnectionCode = 0;
    TLogonFailureNotice m_wizardNotice;
    bool m_wizardNoticeKept = false;
};

}  // namespace ui::mainwindow
