#pragma once
// The modal "Getting Started" wizard: it leads a first-time user through
// four steps (log on or create an account, test the bandwidth, set up the
// audio devices, make a free test call), hosting one step page at a time:
// the logon dialog's pages, a busy page, the bandwidth test page, the
// audio wizard's five pages and the test-call page, between its own
// introduction and closing pages. It decides which page follows which and
// polls the current page's outcome every 250 ms.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/account/wizard/GettingStartedPages.h"
#include "ui/account/wizard/TestCallDlg.h"
#include "ui/contacts/SkinForm.h"
#include "ui/settings/audiowizard/AudioWizardPages.h"
#include "ui/settings/audiowizard/BandwidthTestDlg.h"
#include "ui/skin/dialog/SkinDialog.h"

namespace ui::account {

// Where the registration form's captcha draws from (null: the system's
// random numbers); returns the one installed before. A test environment
// installs a seeded sequence so a test can read the captcha.
using CaptchaDraws = CCaptchaCtrl::RandomSource;
CaptchaDraws SetGettingStartedCaptchaDraws(CaptchaDraws draws);
// The same sequence for the same seed (a linear congruential generator).
CaptchaDraws SeededCaptchaDraws(uint32_t seed);

class CGettingStarted : public ui::skin::CSkinDialog, private platform::win::IModalLoopFilter {
public:
    // The form's controls (whose texts the translation editor lists too).
    static std::span<const ui::contacts::TFormControl> Controls();
    static constexpr int kContainerId = 1676;
    static constexpr int kPreviousId = 1684;
    static constexpr int kNextId = 1601;
    static constexpr int kSkipId = 1685;
    static constexpr int kAbortId = 1693;
    static constexpr platform::win::UINT_PTR kPollTimer = 1;
    static constexpr platform::win::UINT_PTR kCloseTimer = 2;
    // Waits, boundedly, for the main window's message of a failed logon.
    static constexpr platform::win::UINT_PTR kLogonFailureTimer = 3;
    static constexpr platform::win::UINT kTimerMs = 250;
    // A close waits this many ticks of the close timer for a page's work at most.
    static constexpr int kCloseTicks = 40;

    enum EStep : int {
        eIntroduction = 0,
        eLogon = 1,
        eCreateAccount = 2,
        eSuggestions = 3,
        eBusy = 4,
        eBandwidth = 5,
        eBandwidthRunning = 6,
        eBandwidthDone = 7,
        eAudioWelcome = 8,
        eSpeaker = 9,
        eMicrophone = 10,
        eVerify = 11,
        eAudioFinish = 12,
        eTestCall = 13,
        eFinished = 14,
    };

    // One step: its title, its Next caption, its page, the buttons shown and
    // where each button and each outcome leads (relative to this step).
    struct TPageInfo {
        std::string title;
        std::string nextText;
        platform::win::CWindow* page = nullptr;
        // How the wizard steps the page (null: the hosted logon pages, which
        // keep the protocol's defaults).
        ui::settings::IWizardPage* protocol = nullptr;
        bool showPrevious = false, showNext = false, showSkip = false, showAbort = false;
        int previous = -1, next = 1, skip = 0, succeeded = 0, failed = 0, other = 0, newUser = 0;
        void Reset();
    };

    explicit CGettingStarted(IGettingStartedHost& host);
    ~CGettingStarted() override;

    // Runs the wizard modally over `owner`: 2 after "Finish", 1 when closed otherwise.
    int RunModal(platform::win::HWND owner, bool applicationWindow);
    // Makes the window and shows it without waiting (tests, pictures); its
    // end hides it.
    bool CreateModeless(platform::win::HWND owner);

    void ShowPage(int index);
    int GetCurrentStep() const { return m_current; }
    const TPageInfo& Step(int index) const { return m_steps[size_t(index)]; }
    bool IsExistingUser() const { return m_existingUser; }
    const TWizardDevices& Devices() const { return m_devices; }

    void OnNext();
    void OnPrevious();
    void OnSkip();
    void OnAbort();
    // Enter, Escape and the close box: ends at once when the page is idle,
    // else aborts its work and ends once it has stopped (or the wait ran out).
    void RequestClose();
    void OnTimer(platform::win::UINT_PTR id);

    CGettingStartedIntroductionDlg& Introduction() { return m_introduction; }
    CWizardLogonExisting& LogonPage() { return m_logon; }
    CWizardLogonNew& CreateAccountPage() { return m_create; }
    CWizardLogonSuggestions& SuggestionsPage() { return m_suggestions; }
    CChildBusyDlg& BusyPage() { return m_busy; }
    ui::settings::CBandwidthTestDlg& BandwidthPage() { return m_bandwidth; }
    ui::settings::CAudioWizardSpeakerSetupDlg& SpeakerPage() { return m_speaker; }
    ui::settings::CAudioWizardMicrophoneSetupDlg& MicrophonePage() { return m_microphone; }
    ui::settings::CAudioWizardVerifySetupDlg& VerifyPage() { return m_verify; }
    CTestCallDlg& TestCallPage() { return m_testCall; }

    bool OnCommand(platform::win::WPARAM wParam, platform::win::LPARAM lParam);
    void OnOK() { RequestClose(); }
    void OnCancel() { RequestClose(); }
    void OnDraw(platform::gdi::CDC* dc) override;
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override;
    platform::win::HWND GetDlgItem(int id) const { return platform::win::GetDlgItem(m_hWnd, id); }
    // Tab, Enter and Escape while the wizard waits (Enter and Escape close it).
    bool PreTranslateMessage(platform::win::MSG* msg);

    static platform::win::DialogTemplate Template();

private:
    bool PreTranslate(platform::win::MSG* msg) override { return PreTranslateMessage(msg); }
    // The window with its form, its pages and the first step.
    bool MakeWindow(platform::win::HWND owner);
    void OnInitDialog();
    // Ends a modal run with `result` (a modeless wizard is hidden).
    void EndDialog(int result);
    void BuildSteps();
    TPageInfo IntroductionRow() const;
    void CarryData(int oldStep, int newStep);
    void CarryToBusy(int oldStep);
    void RebuildIntroduction();
    void PlacePage(platform::win::CWindow& page);
    void ShowButtons(const TPageInfo& row);
    void PollPage();
    // The main window's message of the failed logon, in a box of the wizard's.
    void ShowLogonFailure();
    bool PageIdle();
    void SetNextEnabled(bool enabled);
    void EnterPage(int step);
    bool CanLeave(int step, bool backwards);
    ui::settings::IWizardPage* Protocol(int step);
    platform::gdi::RECT ContainerRect() const;
    void DrawFailedNote(platform::gdi::CDC& dc, const platform::gdi::RECT& client,
                        const platform::gdi::RECT& container);

    IGettingStartedHost& m_host;
    platform::win::ModalLoop* m_loop = nullptr;
    bool m_applicationWindow = false;
    bool m_existingUser = false;
    bool m_introductionRebuilt = false;
    int m_current = -1;
    int m_closeTicks = 0;
    int m_logonFailureTicks = -1;  // -1: no failed logon waits for its message
    TWizardDevices m_devices;
    std::vector<TPageInfo> m_steps;
    // The logon dialog the hosted logon pages belong to (never shown).
    CLogonDlgV2 m_logonHost;
    CGettingStartedIntroductionDlg m_introduction;
    CWizardLogonExisting m_logon;
    CWizardLogonNew m_create;
    CWizardLogonSuggestions m_suggestions;
    CChildBusyDlg m_busy;
    ui::settings::CBandwidthTestDlg m_bandwidth;
    ui::settings::CAudioWizardWelcomeDlg m_welcome;
    ui::settings::CAudioWizardSpeakerSetupDlg m_speaker;
    ui::settings::CAudioWizardMicrophoneSetupDlg m_microphone;
    ui::settings::CAudioWizardVerifySetupDlg m_verify;
    ui::settings::CAudioWizardFinishDlg m_audioFinish;
    CTestCallDlg m_testCall;
    CGettingStartedFinished m_finished;
};

}  // namespace ui::account
