#pragma once
// The step pages the getting-started wizard adds to those it borrows: the
// introduction with the choice of a new or an existing user, the busy page
// that performs the logon or the registration, the finished page, and the
// logon dialog's pages in the form the wizard hosts (its Next button in
// place of the dialog's OK).
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "kernel/session/Kernel.h"
#include "ui/account/FormPage.h"
#include "ui/account/LogonDlg.h"
#include "ui/account/wizard/GettingStartedHost.h"
#include "ui/contacts/SkinForm.h"
#include "ui/controls/BusyDlg.h"
#include "ui/controls/ThemedControls.h"
#include "ui/settings/audiowizard/AudioWizardPage.h"
#include "ui/skin/HtmlDraw.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::account {

// The wizard's Next button as the hosted logon pages see it.
using NextButtonFunction = std::function<void(bool enabled)>;

// A page of the wizard's own: a skinned form inside the wizard's page
// container, placed by its view of the built-in skin and driven through
// the wizard's page protocol. Enter and Escape never close it; its texts
// stand on its panel.
class CWizardFormPage : public CFormPage, public ui::settings::IWizardPage {
public:
    CWizardFormPage(const char* viewId, std::span<const ui::contacts::TFormControl> controls);
    // Makes the page, its controls and its first state as a hidden child of `parent`.
    bool CreatePage(platform::win::HWND parent);
    platform::win::HWND GetDlgItem(int id) const { return platform::win::GetDlgItem(m_hWnd, id); }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    // The form's control `c`, made by the page (a control of its own class)
    // or null for a plain control of the form.
    virtual platform::win::CWindow* MakeOwnControl(const ui::contacts::TFormControl& c) {
        (void)c;
        return nullptr;
    }
    virtual bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) {
        (void)wParam;
        (void)lParam;
        return false;
    }
    // Keeps the form's control `id` hidden (also when the view places its
    // controls again) or shows it again.
    void KeepHidden(int id, bool hidden);
    // The place of the form's control `id` in the page.
    platform::gdi::RECT ControlArea(int id) const;
    // Draws `text` as HTML with the page's body face into the place of the
    // (hidden) control `id`.
    void DrawHtml(platform::gdi::CDC& dc, int id, const std::string& text, ui::controls::CHtmlDraw& html);

private:
    bool MakeControls() override;

    std::span<const ui::contacts::TFormControl> m_controls;
    platform::gdi::CBrush m_background;  // what the texts stand on
};

class CGettingStartedIntroductionDlg : public CWizardFormPage {
public:
    static constexpr int kNewUserId = 1695;
    static constexpr int kExistingUserId = 1696;
    static constexpr int kGroupId = 1699;
    static constexpr int kIAmId = 1700;
    static constexpr int kNewUserTextId = 1735;
    static constexpr int kExistingUserTextId = 1736;
    static constexpr int kTextId = 1737;

    // The form's controls (whose texts the translation editor lists too).
    static std::span<const ui::contacts::TFormControl> Controls();

    explicit CGettingStartedIntroductionDlg(bool registrationClosed);
    // 0 new user, 1 existing user.
    int GetChoice() const { return m_choice; }
    void SetChoice(int choice);
    // Hides the choice (registration is closed: an existing user).
    void HideChoice();

    void OnDraw(platform::gdi::CDC* dc) override;
    static platform::win::DialogTemplate Template();

protected:
    platform::win::CWindow* MakeOwnControl(const ui::contacts::TFormControl& c) override;
    void Initialise() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;

private:
    bool m_registrationClosed;
    int m_choice = -1;
    std::array<ui::controls::CMyRadioButton, 2> m_radios;
};

class CGettingStartedFinished : public CWizardFormPage {
public:
    static constexpr int kTextId = 1737;
    static std::span<const ui::contacts::TFormControl> Controls();
    CGettingStartedFinished();
    void OnDraw(platform::gdi::CDC* dc) override;
    // The rates link: a hand over it, a click opens it (http, https and mailto only).
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    static platform::win::DialogTemplate Template();

protected:
    void Initialise() override;

private:
    ui::controls::CHtmlDraw m_html;
};

// Performs the logon (logon mode) or the registration and shows that it
// works; succeeded, failed or (registration) the user name is taken.
class CChildBusyDlg : public CWizardFormPage {
public:
    static constexpr int kTextId = 1075;
    static constexpr int kAnimationId = 1076;
    static std::span<const ui::contacts::TFormControl> Controls();
    static constexpr platform::win::UINT kStateMessage = platform::win::WM_APP + 41;
    static constexpr platform::win::UINT kRegistrationReply = platform::win::WM_APP + 42;
    enum EOutcome : int32_t { eIdle, eWorking, eSucceeded, eFailed, eTaken };

    explicit CChildBusyDlg(IGettingStartedHost& host);
    ~CChildBusyDlg() override;

    void SetStatusText(const std::string& text);
    // True: log on; false: register.
    void SetMode(bool logon) { m_logon = logon; }
    bool IsLogonMode() const { return m_logon; }

    void OnPageEnter() override;
    void OnPageAbort() override;
    bool IsSucceeded() override { return m_outcome == eSucceeded; }
    bool IsFailed() override { return m_outcome == eFailed; }
    bool IsOtherOutcome() override { return m_outcome == eTaken; }
    bool IsBusy() override { return m_outcome == eWorking; }
    EOutcome GetOutcome() const { return m_outcome; }

    // What the logon uses (the password is wiped once used).
    std::string m_user, m_password;
    bool m_autoLogon = false;
    // What the registration sends beside the user name and password.
    CKernel::TRegistration m_registration;
    // The fields the service refused last.
    bool m_userRejected = false, m_passwordRejected = false, m_emailRejected = false;

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    static platform::win::DialogTemplate Template();

protected:
    platform::win::CWindow* MakeOwnControl(const ui::contacts::TFormControl& c) override;

private:
    void StartLogon();
    void StartRegistration();
    void OnState(int32_t state);
    void OnRegistrationReply(std::unique_ptr<CVoipSignalingMessageV2> reply);
    void OnRegistered();
    void End(EOutcome outcome);

    IGettingStartedHost& m_host;
    bool m_logon = true;
    bool m_watching = false;
    EOutcome m_outcome = eIdle;
    // Refusals counted in this run of the wizard.
    int m_failedAttempts = 0;
    ui::controls::CBusyAnimation m_animation;
};

// The logon page with an existing account, in the wizard.
class CWizardLogonExisting : public CLogonDlgV2Existing {
public:
    CWizardLogonExisting(CLogonDlgV2& host, NextButtonFunction next) : CLogonDlgV2Existing(host), m_next(next) {}
    void UpdateOkButton() override;
    void OnOK() override;
    void OnCancel() override;
    std::function<void()> m_onEnter, m_onEscape;

private:
    NextButtonFunction m_next;
};

// The registration form with the captcha, in the wizard: leaving it
// forward checks the form and tells the user what is wrong.
class CWizardLogonNew : public CLogonDlgV2New {
public:
    CWizardLogonNew(CLogonDlgV2& host, NextButtonFunction next) : CLogonDlgV2New(host), m_next(next) {}
    void UpdateOkButton() override;
    bool CheckForm();
    void OnOK() override;
    void OnCancel() override;
    std::function<void()> m_onEnter, m_onEscape;

private:
    NextButtonFunction m_next;
};

class CWizardLogonSuggestions : public CLogonDlgV2Suggestions {
public:
    explicit CWizardLogonSuggestions(CLogonDlgV2& host) : CLogonDlgV2Suggestions(host) {}
    void OnOK() override;
    void OnCancel() override;
    std::function<void()> m_onEnter, m_onEscape;
};

}  // namespace ui::account
