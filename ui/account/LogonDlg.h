#pragma once
// The "Logon" dialog: the user signs on with an existing account ("Existing
// user") or registers a new one ("New user"; "Suggestions" after the
// service said the name is taken). A logon stores the account, asks the
// kernel to connect and closes; a registration runs while the dialog is
// open, behind the "Registering..." progress window, and the service's
// answer decides what follows. The new account's user name and password
// are held for the request and reach the stored account only when the
// service registered it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <span>

#include "platform/win/controls/TabControl.h"
#include "platform/win/dialogs/Dialog.h"
#include "ui/account/CaptchaCtrl.h"
#include "ui/account/FormPage.h"
#include "ui/contacts/SkinForm.h"
#include "ui/controls/BusyDlg.h"
#include "ui/controls/ColorEdit.h"
#include "ui/controls/LabelControls.h"
#include "ui/controls/ThemedControls.h"
#include "ui/history/HistoryCombo.h"
#include "ui/skin/dialog/SkinDialog.h"

class CVoipSignalingMessageV2;

namespace ui::account {

class CLogonDlgV2;

using ui::contacts::TFormControl;

// A page of the dialog: a skinned form inside the tab (or inside the
// getting-started wizard), placed by its view of the built-in skin.
class CLogonPage : public CFormPage {
public:
    CLogonPage(CLogonDlgV2& host, const char* viewId);
    // Makes the page, its controls and its first state inside `parent`.
    bool Make(platform::win::HWND parent) { return MakeFormPage(parent); }
    virtual void UpdateOkButton() = 0;
    // Enter in a page is OK of the dialog; Escape its Cancel.
    virtual void OnOK();
    virtual void OnCancel();
    // WM_COMMAND of the page's controls; true when handled (the base runs
    // OnOK for IDOK and OnCancel for IDCANCEL).
    virtual bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam);
    // The controls to the members (save) or the members to the controls.
    void UpdateData(bool save = true) { Exchange(save); }
    platform::win::HWND GetDlgItem(int id) const { return platform::win::GetDlgItem(m_hWnd, id); }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

protected:
    virtual void Exchange(bool save) { (void)save; }
    // Makes `control` as the form control `c` would be and enters it.
    bool Enter(platform::win::CWindow& control, const TFormControl& c);

    CLogonDlgV2& m_host;

private:
    platform::gdi::CBrush m_background;  // what the texts stand on
};

class CLogonDlgV2Existing : public CLogonPage {
public:
    static constexpr int kUserId = 1095;
    static constexpr int kPasswordId = 1027;
    static constexpr int kForgotId = 1355;
    static constexpr int kAutoLogonId = 1048;

    // The form's controls and the page's own (whose texts the translation
    // editor lists too).
    static std::span<const TFormControl> Controls();
    static std::span<const TFormControl> OwnControls();

    explicit CLogonDlgV2Existing(CLogonDlgV2& host);
    ~CLogonDlgV2Existing() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    void UpdateOkButton() override;
    // "Forgot your password ?" opens the service's password page, the one
    // the Help menu's "Forgot Password..." opens.
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;

    std::string m_user;
    std::string m_password;
    int m_autoLogon = 0;
    ui::history::CHistoryCombo m_history;

protected:
    bool MakeControls() override;
    void Initialise() override;
    void Exchange(bool save) override;

private:
    ui::controls::CMyHyperLink m_forgot;
    ui::controls::CMyCheckBox m_autoLogonBox;
};

class CLogonDlgV2New : public CLogonPage {
public:
    static constexpr int kUserId = 1019;
    static constexpr int kPasswordId = 1074;
    static constexpr int kRepeatId = 1021;
    static constexpr int kEmailId = 1022;
    static constexpr int kCaptchaId = 1698;
    static constexpr int kCaptchaTextId = 1701;
    static constexpr int kFirstNameId = 1029;
    static constexpr int kMiddleNameId = 1584;
    static constexpr int kLastNameId = 1100;
    static constexpr int kHomePhoneId = 1023;
    static constexpr int kMobilePhoneId = 1024;
    static constexpr int kCityId = 1104;
    static constexpr int kGenderId = 1242;
    static constexpr int kDayId = 1587;
    static constexpr int kMonthId = 1590;
    static constexpr int kYearId = 1589;
    static constexpr int kCountryId = 1239;
    static constexpr int kNewsletterId = 1049;
    static constexpr int kAutoLogonId = 1048;
    static constexpr platform::gdi::COLORREF kBad = platform::gdi::RGB(255, 230, 230);
    static constexpr platform::gdi::COLORREF kGood = platform::gdi::RGB(175, 255, 175);

    static std::span<const TFormControl> Controls();
    static std::span<const TFormControl> OwnControls();

    explicit CLogonDlgV2New(CLogonDlgV2& host);
    ~CLogonDlgV2New() override;
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    void UpdateOkButton() override;
    // Sets "Log this user on automatically" again from the profile.
    void OnShown();
    // Empties the password fields (after a registration).
    void WipePasswords();
    platform::gdi::COLORREF FieldColour(int id) const;

    std::string m_user, m_password, m_repeat, m_email, m_captchaText;
    std::string m_firstName, m_middleName, m_lastName, m_homePhone, m_mobilePhone, m_city;
    int m_gender = 0;
    int m_birthYear = 1900, m_birthMonth = 1, m_birthDay = 1;
    int m_country = 0;
    CCaptchaCtrl m_captcha;

protected:
    bool MakeControls() override;
    void Initialise() override;
    void Exchange(bool save) override;

private:
    void ReadBirthDate();
    void ReadGender();
    std::array<platform::gdi::COLORREF, 5> m_colours{};
    std::array<ui::controls::CColorEdit, 5> m_edits;
    ui::controls::CMyCheckBox m_newsletterBox;
    ui::controls::CMyCheckBox m_autoLogonBox;
};

class CLogonDlgV2Suggestions : public CLogonPage {
public:
    static constexpr int kFirstRadioId = 1097;
    static constexpr int kOwnRadioId = 1102;
    static constexpr int kOwnEditId = 1019;
    static constexpr int kNoteId = 1441;
    static constexpr int kCount = 5;

    static std::span<const TFormControl> Controls();
    static std::span<const TFormControl> OwnControls();

    explicit CLogonDlgV2Suggestions(CLogonDlgV2& host);
    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam) override;
    void UpdateOkButton() override;
    void MakeSuggestions();
    void Select(int index);

    std::string m_takenName;
    std::string m_chosenName;
    int m_selected = 0;
    std::array<std::string, kCount> m_suggestions;
    CCaptchaCtrl::RandomSource m_random;

protected:
    bool MakeControls() override;
    void Initialise() override;

private:
    std::array<ui::controls::CMyRadioButton, kCount + 1> m_radios;
};

// What the service's refusal of a registration (any code but 1, 2, 15 and
// 39) tells the user: its text, the new-user page's field it refused (0
// none) and whether it counts towards the limit of failed attempts.
struct TRegistrationRefusal {
    std::string text;
    int field = 0;
    bool counted = false;
};
TRegistrationRefusal DescribeRegistrationRefusal(int32_t code, const std::string& info);
// The failed attempts after which the registration gives up for this run.
constexpr int kMostFailedRegistrations = 4;

class CLogonDlgV2 : public ui::skin::CSkinDialog, private platform::win::IModalLoopFilter {
public:
    // The form's controls (whose texts the translation editor lists too)
    // and the window's caption before the product name goes in.
    static std::span<const TFormControl> Controls();
    static constexpr const char* kCaption = "Logon";
    static constexpr int kTabId = 1248;
    static constexpr platform::win::UINT kRegistrationReply = 0x8000;  // WM_APP
    static constexpr platform::win::UINT kRegistrationAbort = 0x8001;
    static constexpr platform::win::UINT kNewsletterReply = 0x8002;
    static constexpr platform::win::UINT_PTR kFocusTimer = 1;
    static constexpr platform::win::UINT_PTR kPasswordTimer = 2;
    static constexpr platform::win::UINT_PTR kNewsletterTimer = 3;
    static constexpr platform::win::UINT kNewsletterTimeoutMs = 5000;
    static constexpr int kAlreadyShowing = 5;
    static constexpr int kMaxUser = 39;
    static constexpr int kMinUser = 4;
    static constexpr int kRegistrationsPerRun = 1;

    static CLogonDlgV2& GetInstance();
    explicit CLogonDlgV2(platform::win::HWND parent = nullptr);
    ~CLogonDlgV2() override;

    void ShowPage(int index);
    int GetCurrentPage() const { return m_currentPage; }
    // Runs the dialog: 1 a logon is under way or an account was registered,
    // 2 cancelled, 5 (at once) when it is showing already.
    int ShowModal(bool applicationWindow);
    // Makes the window and shows it without waiting (tests, pictures);
    // its end hides it.
    bool CreateModeless();
    // What the dialog ended with (0 while it runs).
    int GetEndResult() const { return m_endResult; }

    // The main window's count of accounts registered in this run.
    static int& RegisteredThisRun();
    // Set when a logon was asked for (the main window reads and clears it).
    static bool& LogonRequested();
    // The draws of the new-user page's captcha from the next opening on
    // (empty: the control's own, the system's random source); returns the
    // ones installed before.
    static CCaptchaCtrl::RandomSource SetCaptchaDraws(CCaptchaCtrl::RandomSource draws);
    static const CCaptchaCtrl::RandomSource& InstalledCaptchaDraws();
    int GetFailedAttempts() const { return m_failedAttempts; }
    bool IsUserRejected() const { return m_userRejected; }
    bool IsPasswordRejected() const { return m_passwordRejected; }
    bool IsEmailRejected() const { return m_emailRejected; }
    int TabCount() const;
    platform::win::HWND GetBusyWindow() const { return m_busy.m_hWnd; }

    void OnOK();
    void OnCancel();
    // A message the dialog's loop takes: Tab, Enter and Escape are the
    // dialog's (Enter is OK); true when taken.
    bool PreTranslateMessage(platform::win::MSG* msg);
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    platform::win::HWND GetDlgItem(int id) const { return platform::win::GetDlgItem(m_hWnd, id); }

    // The dialog's own texts, as a template for the translation editor
    // (its pages' are LogonPageTemplates).
    static platform::win::DialogTemplate Template();

    CLogonDlgV2Existing m_existing;
    CLogonDlgV2New m_new;
    CLogonDlgV2Suggestions m_suggestions;

    // The fields the service refused last (its user name, password and
    // e-mail address).
    std::string m_rejectedEmail;

private:
    friend class CLogonDlgV2New;
    friend class CLogonDlgV2Suggestions;
    // The window with its form, its pages and their first state.
    bool MakeWindow();
    void OnInitDialog();
    bool PreTranslate(platform::win::MSG* msg) override { return PreTranslateMessage(msg); }
    void LogOn();
    void RegisterNewUser();
    bool CheckNewUser(std::string& user);
    void OnRegistrationReply(CVoipSignalingMessageV2* reply);
    void OnRegistered();
    void SendNewsletterRequest();
    void ShowRegistered();
    void CommonEnd(const std::string& text, const std::string& caption, int focusId);
    void OnAbort();
    void Finish(int result);
    CLogonPage* Page(int index);
    void AddSuggestionsTab();
    void RemoveSuggestionsTab();
    platform::win::HWND OkButton() const { return GetDlgItem(platform::win::IDOK); }

    int m_failedAttempts = 0;
    bool m_userRejected = false, m_passwordRejected = false, m_emailRejected = false;
    int m_currentPage = 0;
    ui::controls::CBusyDlg m_busy;
    bool m_applicationWindow = false;
    platform::win::CTabControl m_tab;
    platform::win::HWND m_parent;
    int m_endResult = 0;
    platform::win::ModalLoop* m_loop = nullptr;
    bool m_registering = false;
    // The newsletter's answer is awaited: the notice of the registration
    // comes with it (or with its time-out), and the dialog ends after it.
    bool m_noticePending = false;
    int m_pendingFocus = 0;
};

// The logon dialog's pages: existing user, new user and the name suggestions.
std::vector<platform::win::DialogTemplate> LogonPageTemplates();

}  // namespace ui::account
