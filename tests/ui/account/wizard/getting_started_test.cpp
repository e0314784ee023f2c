// The getting-started wizard on a private PulseAudio server, with the
// kernel's calls and logon played by the test: the picture of every step,
// the new-user and the existing-user paths, a taken name, the bandwidth
// test (started only by "Start >", aborted, or failed by a server that
// sends garbage), the audio devices written on the way to the test call,
// the test call itself, and a close that waits for a page's work (bounded).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <memory>
#include <string>
#include <vector>

#include "account/HeldCredentials.h"
#include "account/StoredAccount.h"
#include "framework/core/timers/TimersImplementation.h"
#include "platform/text/Case.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/dialogs/MessageBox.h"
#include "settings/SettingsStore.h"
#include "tests/audio/sounds/SoundsTestSupport.h"
#include "tests/support/Home.h"
#include "tests/ui/account/AccountTestSupport.h"
#include "tests/ui/account/wizard/GettingStartedTestSupport.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "tests/ui/settings/audiowizard/WizardTestSupport.h"
#include "tools/testservice/BandwidthServer.h"
#include "ui/account/wizard/GettingStarted.h"
#include "ui/account/wizard/ProgramGettingStarted.h"
#include "ui/account/wizard/TestCallDlg.h"
#include "ui/mainwindow/ProgramResources.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/settings/TranslationTable.h"
#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"
#include "ui/skin/SkinXml.h"

namespace {

using namespace platform::win;
using account::CStoredAccount;
using ui::account::CCaptchaCtrl;
using ui::account::CChildBusyDlg;
using ui::account::CGettingStarted;
using ui::account::CLogonDlgV2;
using ui::account::CLogonDlgV2Existing;
using ui::account::CLogonDlgV2New;
using ui::account::CProcessPriority;
using ui::account::CTestCallDlg;
using Step = CGettingStarted::EStep;

class GettingStarted : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_pulse.Ready()) GTEST_SKIP() << "no PulseAudio server";
        ASSERT_TRUE(m_pulse.AddNullSink("usb", "USB_Headset"));
        m_environment.Set("PULSE_SERVER", m_pulse.Server().Server());
        ASSERT_TRUE(Tav::Ng::TimersV2::_Private::TimersImplementation::GetInstance().Init());
        ASSERT_TRUE(m_socket.Init(&Ignore, nullptr, 0, 4, -1, false, nullptr, nullptr));
        CLogonDlgV2::RegisteredThisRun() = 0;
        std::string none;
        CStoredAccount::GetInstance().SetCredentials("", none, false);
        m_host.socket = &m_socket;
        m_host.dataFolder = m_home.Path().string();
        m_host.devices = {"null.monitor", "null", "null"};
    }
    void TearDown() override {
        m_wizard.reset();
        m_socket.Shutdown();
        account::CHeldCredentials::GetInstance().Release();
    }
    void Open() {
        m_wizard = std::make_unique<CGettingStarted>(m_host);
        ASSERT_TRUE(m_wizard->CreateModeless(nullptr));
        // The captcha from a fixed sequence of draws (its picture is a golden's).
        m_wizard->CreateAccountPage().m_captcha.SetRandomSource(accounttest::FixedDraws(7));
        m_wizard->CreateAccountPage().m_captcha.SetLength(6);
        ShowWindow(m_wizard->m_hWnd, SW_SHOW);
        accounttest::Pump();
    }
    HWND Button(int id) const { return m_wizard->GetDlgItem(id); }
    bool Shown(int id) const { return IsWindowVisible(Button(id)) != 0; }
    void Press(int id) {
        SendMessage(m_wizard->m_hWnd, WM_COMMAND, MakeWParam(id, BN_CLICKED), reinterpret_cast<LPARAM>(Button(id)));
        accounttest::Pump();
    }
    void Poll() {
        m_wizard->OnTimer(CGettingStarted::kPollTimer);
        accounttest::Pump();
    }
    // The create-account form, complete, with the captcha answered.
    void FillNewUser(const std::string& user, const std::string& email = "new@example.test") {
        ui::account::CWizardLogonNew& page = m_wizard->CreateAccountPage();
        page.m_captcha.SetRandomSource(accounttest::FixedDraws(31));
        page.m_captcha.SetLength(6);
        accounttest::FixedDraws same(31);
        const std::string text = CCaptchaCtrl::GenerateRandomText(6, CCaptchaCtrl::kExcluded, same);
        page.m_captcha.GetPicture();
        SetDlgItemText(page.m_hWnd, CLogonDlgV2New::kUserId, user);
        SetDlgItemText(page.m_hWnd, CLogonDlgV2New::kPasswordId, "secret12");
        SetDlgItemText(page.m_hWnd, CLogonDlgV2New::kRepeatId, "secret12");
        SetDlgItemText(page.m_hWnd, CLogonDlgV2New::kEmailId, email);
        SetDlgItemText(page.m_hWnd, CLogonDlgV2New::kCaptchaTextId, text);
        page.UpdateOkButton();
    }
    void ReplyToRegistration(int code) {
        auto reply = std::unique_ptr<CVoipSignalingMessageV2>(accounttest::Reply(103, code));
        SendMessage(m_wizard->BusyPage().m_hWnd, CChildBusyDlg::kRegistrationReply, 0, MakePayload(std::move(reply)));
        Poll();
    }
    ::testing::AssertionResult Rendered(const std::string& name) {
        accounttest::Pump();
        platform::gdi::HBITMAP picture = RenderWindow(m_wizard->m_hWnd);
        auto result = goldentest::MatchesGolden(picture, gstest::kGolden, name, 48, 80);
        platform::gdi::DeleteObject(picture);
        return result;
    }
    static void Ignore(void*, CTavAsyncSocket*, uint32_t, uint16_t, CTavAsyncSocket::HCONNECTION, void*, uint32_t,
                       void*, uint32_t, const void*, uint32_t, uintptr_t, uint32_t, int32_t) {}

    soundstest::PulseSinks m_pulse;
    testsupport::ScopedEnvironment m_environment;
    testsupport::ScopedTalmoHome m_home;
    CTavAsyncSocket m_socket;
    gstest::FakeHost m_host;
    accounttest::FakeKernel m_kernel;
    accounttest::MessageBoxes m_boxes;
    std::unique_ptr<CGettingStarted> m_wizard;
};

// Every step as the user sees it, and the introduction without the choice
// once an account was registered in this run.
TEST_F(GettingStarted, EveryStepHasItsPicture) {
    Open();
    EXPECT_EQ(GetWindowText(m_wizard->m_hWnd), "Getting Started");
    static const char* const kNames[] = {"introduction", "logon",   "create_account", "suggestions",   "busy",
                                         "bandwidth",    "testing", "tested",         "audio_welcome", "speaker",
                                         "microphone",   "verify",  "audio_finish",   "test_call",     "finished"};
    for (int step = 0; step <= Step::eFinished; ++step) {
        // The audio pages as "Next >" enters them, with their devices.
        if (step > Step::eAudioWelcome && step < Step::eTestCall)
            Press(CGettingStarted::kNextId);
        else
            m_wizard->ShowPage(step);
        ASSERT_EQ(m_wizard->GetCurrentStep(), step);
        EXPECT_TRUE(Rendered(std::string("step_") + kNames[step])) << kNames[step];
    }
    EXPECT_EQ(GetWindowText(Button(CGettingStarted::kNextId)), "Finish");
    Press(CGettingStarted::kNextId);
    EXPECT_FALSE(IsWindowVisible(m_wizard->m_hWnd)) << "\"Finish\" ends the wizard";
}

// A new user: the introduction leads to the form; "Register >" checks it
// (a wrong captcha keeps the step), registers at the service and, once it
// did, goes on to the bandwidth test. Registration is then closed: the
// introduction has no choice any more and leads straight back there.
TEST_F(GettingStarted, ANewUserRegistersAndGoesOnToTheBandwidthTest) {
    Open();
    EXPECT_TRUE(Shown(CGettingStarted::kNextId));
    EXPECT_FALSE(Shown(CGettingStarted::kSkipId)) << "not logged on: nothing to skip to";
    Press(CGettingStarted::kNextId);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eCreateAccount);
    EXPECT_EQ(GetWindowText(Button(CGettingStarted::kNextId)), "Register >");
    FillNewUser("newbie");
    SetDlgItemText(m_wizard->CreateAccountPage().m_hWnd, CLogonDlgV2New::kCaptchaTextId, "wrong1");
    Press(CGettingStarted::kNextId);
    EXPECT_EQ(m_wizard->GetCurrentStep(), Step::eCreateAccount);
    EXPECT_TRUE(m_kernel.registrations.empty());
    EXPECT_FALSE(m_boxes.shown.empty());
    FillNewUser("  newbie ");
    Press(CGettingStarted::kNextId);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eBusy);
    ASSERT_EQ(m_kernel.registrations.size(), 1U);
    EXPECT_EQ(m_kernel.registrations[0].m_acsTexts[0], "new@example.test");
    EXPECT_TRUE(m_wizard->BusyPage().IsBusy());
    EXPECT_TRUE(CStoredAccount::GetInstance().GetUsername().empty()) << "held until the service registered it";
    m_host.calls.loggedOn = true;  // a registration logs on
    ReplyToRegistration(1);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eBandwidth);
    ASSERT_FALSE(m_boxes.shown.empty());
    EXPECT_EQ(m_boxes.Last().rfind("Username newbie was successfully registered for ", 0), 0U) << m_boxes.Last();
    EXPECT_EQ(m_boxes.shown.back().type, platform::win::MB_ICONINFORMATION);
    uint32_t succeeded = 0;
    EXPECT_TRUE(ui::shell::AppProfileQueryDword("GettingStarted", "RegisterUserSucceeded", succeeded));
    EXPECT_EQ(succeeded, 1U);
    EXPECT_EQ(CStoredAccount::GetInstance().GetUsername(), "newbie");
    EXPECT_TRUE(m_wizard->IsExistingUser());
    EXPECT_EQ(m_wizard->BandwidthPage().GetStatus(), ui::settings::CBandwidthTestDlg::eIdle)
        << "reaching the step starts no test";
    Press(CGettingStarted::kPreviousId);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eIntroduction);
    // The whole choice is hidden, and so is the place of the painted text.
    for (const int id : {1695, 1696, 1699, 1700, 1735, 1736, 1737}) {
        ASSERT_NE(m_wizard->Introduction().GetDlgItem(id), nullptr) << id;
        EXPECT_FALSE(IsWindowVisible(m_wizard->Introduction().GetDlgItem(id))) << id;
    }
    EXPECT_TRUE(Rendered("step_introduction_registered"));
    Press(CGettingStarted::kNextId);
    EXPECT_EQ(m_wizard->GetCurrentStep(), Step::eBandwidth);
}

// A taken name leads to the suggestions made from it; a refused e-mail
// address back to the introduction; the stored account stays empty.
TEST_F(GettingStarted, ARefusedRegistrationLeadsBackOrToSuggestions) {
    Open();
    Press(CGettingStarted::kNextId);
    FillNewUser("taken");
    Press(CGettingStarted::kNextId);
    ReplyToRegistration(2);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eSuggestions);
    EXPECT_EQ(m_wizard->SuggestionsPage().m_chosenName.rfind("taken", 0), 0U);
    EXPECT_TRUE(m_wizard->BusyPage().m_userRejected);
    Press(CGettingStarted::kNextId);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eBusy);
    ASSERT_EQ(m_kernel.registrations.size(), 2U);
    ReplyToRegistration(18);
    EXPECT_EQ(m_wizard->GetCurrentStep(), Step::eIntroduction);
    EXPECT_TRUE(m_wizard->BusyPage().m_emailRejected);
    EXPECT_EQ(m_boxes.shown.back().caption, "Registration error - (18)");
    EXPECT_TRUE(CStoredAccount::GetInstance().GetUsername().empty());
    EXPECT_FALSE(account::CHeldCredentials::GetInstance().IsHeld());
}

// Each refusal says what the service refused and marks its field; five
// counted refusals in a run close the wizard and say why.
TEST_F(GettingStarted, RefusalsAreToldAndFiveCountedOnesCloseTheWizard) {
    struct Case {
        int code;
        const char* text;
        bool userRejected, passwordRejected;
    };
    static const Case kCases[] = {
        {8, "Sorry, the username you have chosen is invalid.", true, false},
        {9, "Sorry, the password you have chosen is invalid.", false, true},
        {14, "Sorry, we could not register you due to a connection failure.", false, false},
        {19, "Sorry, we could not register you.", false, false},
        {20, "Sorry, due to a technical problem we could not process your request.", false, false},
        {21, "Sorry, Talmo is not yet globally available", false, false},
        {33, "Sorry, due to an unknown error your registration request was denied.", false, false},
        {19, "Sorry, we could not register you.", false, false},
    };
    Open();
    int counted = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        Press(CGettingStarted::kNextId);
        FillNewUser("newbie");
        Press(CGettingStarted::kNextId);
        ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eBusy);
        ReplyToRegistration(c.code);
        if (c.code != 8 && c.code != 9 && c.code != 14) ++counted;
        const size_t box = m_boxes.shown.size() - (counted == 5 ? 2 : 1);
        EXPECT_EQ(m_boxes.shown[box].text.rfind(c.text, 0), 0U) << m_boxes.shown[box].text;
        EXPECT_EQ(m_boxes.shown[box].caption, "Registration error - (" + std::to_string(c.code) + ")");
        EXPECT_EQ(m_wizard->BusyPage().m_userRejected, c.userRejected);
        EXPECT_EQ(m_wizard->BusyPage().m_passwordRejected, c.passwordRejected);
        if (counted == 5) break;
        ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eIntroduction);
        ASSERT_TRUE(IsWindowVisible(m_wizard->m_hWnd));
    }
    ASSERT_EQ(counted, 5);
    EXPECT_EQ(m_boxes.Last(), "Too many registration attempts, please restart the client and try again.");
    EXPECT_FALSE(IsWindowVisible(m_wizard->m_hWnd)) << "the wizard closed";
}

// An existing user: Next shows once both fields are filled; the logon
// stores the account and connects; logged on, the bandwidth test follows;
// a failed logon goes back to the introduction.
TEST_F(GettingStarted, AnExistingUserLogsOn) {
    Open();
    SendMessage(m_wizard->Introduction().m_hWnd, WM_COMMAND, MakeWParam(1696, BN_CLICKED), 0);
    Press(CGettingStarted::kNextId);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eLogon);
    EXPECT_FALSE(Shown(CGettingStarted::kNextId));
    const HWND page = m_wizard->LogonPage().m_hWnd;
    SetDlgItemText(page, CLogonDlgV2Existing::kUserId, "bob");
    SetDlgItemText(page, CLogonDlgV2Existing::kPasswordId, "bob-test");
    SendMessage(page, WM_COMMAND, MakeWParam(CLogonDlgV2Existing::kPasswordId, EN_CHANGE), 0);
    ASSERT_TRUE(Shown(CGettingStarted::kNextId));
    EXPECT_EQ(GetWindowText(Button(CGettingStarted::kNextId)), "Logon >");
    Press(CGettingStarted::kNextId);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eBusy);
    EXPECT_EQ(m_host.connects, 1);
    EXPECT_EQ(CStoredAccount::GetInstance().GetUsername(), "bob");
    EXPECT_EQ(CStoredAccount::GetInstance().GetPassword(), "bob-test");
    Poll();
    EXPECT_EQ(m_wizard->GetCurrentStep(), Step::eBusy) << "still logging on";
    // The main window's message of the failure, in a box of the wizard's,
    // also when it comes after the page saw the logon end.
    m_host.calls.SendState(csNULL);
    Poll();
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eIntroduction) << "a failed logon goes back";
    EXPECT_TRUE(m_boxes.shown.empty());
    m_host.failures.push_back({"The username/password is invalid.", "Talmo - (3)", MB_ICONERROR});
    m_wizard->OnTimer(CGettingStarted::kLogonFailureTimer);
    ASSERT_EQ(m_boxes.shown.size(), 1u);
    EXPECT_EQ(m_boxes.shown[0].text, "The username/password is invalid.");
    EXPECT_EQ(m_boxes.shown[0].caption, "Talmo - (3)");
    EXPECT_EQ(m_boxes.shown[0].type, MB_ICONERROR);
    m_host.failures.push_back({"again", "Talmo - (3)", MB_ICONERROR});
    m_wizard->OnTimer(CGettingStarted::kLogonFailureTimer);
    EXPECT_EQ(m_boxes.shown.size(), 1u) << "one box per failed logon";
    m_host.failures.clear();
    Press(CGettingStarted::kNextId);
    Press(CGettingStarted::kNextId);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eBusy);
    m_host.calls.SendState(csLOGGED_ON);
    Poll();
    EXPECT_EQ(m_wizard->GetCurrentStep(), Step::eBandwidth);
}

// Escape while the busy page logs on aborts the logon, and the wizard
// closes only once the page is idle; a page that never stops holds the
// close for a bounded number of ticks only.
TEST_F(GettingStarted, ClosingWaitsForThePagesWorkBoundedly) {
    for (const bool stops : {true, false}) {
        SCOPED_TRACE(stops ? "the logon stops" : "the logon never stops");
        m_host.stopsAtOnce = false;
        Open();
        SendMessage(m_wizard->Introduction().m_hWnd, WM_COMMAND, MakeWParam(1696, BN_CLICKED), 0);
        Press(CGettingStarted::kNextId);
        SetDlgItemText(m_wizard->LogonPage().m_hWnd, CLogonDlgV2Existing::kUserId, "bob");
        SetDlgItemText(m_wizard->LogonPage().m_hWnd, CLogonDlgV2Existing::kPasswordId, "bob-test");
        Press(CGettingStarted::kNextId);
        ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eBusy);
        SendMessage(m_wizard->m_hWnd, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(IsWindowVisible(m_wizard->m_hWnd)) << "busy: the close waits";
        ASSERT_EQ(m_host.disconnects.size(), 1U);
        EXPECT_EQ(m_host.disconnects[0], "9 Logon aborted by user");
        m_wizard->OnTimer(CGettingStarted::kCloseTimer);
        ASSERT_TRUE(IsWindowVisible(m_wizard->m_hWnd));
        if (stops) {
            m_host.calls.SendState(csNULL);
            m_wizard->OnTimer(CGettingStarted::kCloseTimer);
        } else {
            for (int tick = 1; tick < CGettingStarted::kCloseTicks - 1; ++tick) {
                m_wizard->OnTimer(CGettingStarted::kCloseTimer);
                ASSERT_TRUE(IsWindowVisible(m_wizard->m_hWnd)) << tick;
            }
            m_wizard->OnTimer(CGettingStarted::kCloseTimer);
        }
        EXPECT_FALSE(IsWindowVisible(m_wizard->m_hWnd));
        m_host.disconnects.clear();
        m_wizard.reset();
    }
}

// "Start >" starts the test; "Abort" and a server that answers garbage both
// end it as failed and the wizard goes on to the tested step; "< Previous"
// from the audio steps does not start it again.
TEST_F(GettingStarted, TheBandwidthStepsGoOnWhateverTheTestGives) {
    for (const bool garbage : {false, true}) {
        SCOPED_TRACE(garbage ? "garbage" : "abort");
        testservice::TServerPlan plan{garbage ? "GARBAGE"
                                              : "VERSION=2;CONNECTIONCOUNT=2;UPLOADCOUNT=2000;"
                                                "DOWNLOADCOUNT=2000;MESSAGESIZE=1000;BURSTCOUNT=5;"
                                                "MINOUTSTANDING=3"};
        plan.bytesPerSecond = 20000;
        testservice::CBandwidthServer server(plan);
        m_host.bandwidthPort = server.Port();
        Open();
        m_wizard->ShowPage(Step::eBandwidth);
        EXPECT_EQ(GetWindowText(Button(CGettingStarted::kNextId)), "Start >");
        Press(CGettingStarted::kNextId);
        ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eBandwidthRunning);
        EXPECT_TRUE(Shown(CGettingStarted::kAbortId));
        if (!garbage) Press(CGettingStarted::kAbortId);
        wizardtest::Waiter waiter;
        ASSERT_TRUE(waiter.Until([&] {
            m_wizard->OnTimer(CGettingStarted::kPollTimer);
            return m_wizard->GetCurrentStep() == Step::eBandwidthDone;
        }));
        EXPECT_TRUE(m_wizard->BandwidthPage().IsFailed());
        if (garbage) {
            EXPECT_TRUE(Rendered("step_tested_failed"));
        }
        Press(CGettingStarted::kNextId);
        ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eAudioWelcome);
        Press(CGettingStarted::kPreviousId);
        EXPECT_EQ(m_wizard->GetCurrentStep(), Step::eBandwidth);
        EXPECT_TRUE(m_wizard->BandwidthPage().IsFailed()) << "going back starts no test";
        m_wizard.reset();
    }
}

// Passing from the last audio step to the test call stores the devices the
// pages chose; skipping the audio steps stores nothing. The verify page's
// recording lies in the data folder, owner-only, and goes with the wizard.
TEST_F(GettingStarted, TheAudioStepsStoreTheDevicesOnTheWayToTheTestCall) {
    m_host.devices = {"gone.monitor", "gone", "gone"};  // a device that vanished
    Open();
    m_wizard->ShowPage(Step::eAudioWelcome);
    Press(CGettingStarted::kSkipId);
    ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eTestCall);
    EXPECT_TRUE(m_host.saved.empty());
    m_wizard->ShowPage(Step::eAudioWelcome);
    std::string speaker;
    for (int step = Step::eAudioWelcome; step < Step::eTestCall; ++step) {
        Press(CGettingStarted::kNextId);
        ASSERT_EQ(m_wizard->GetCurrentStep(), step + 1);
        if (step + 1 == Step::eSpeaker) {
            // The other sink chosen, back to the welcome page and forward: still chosen.
            const HWND page = m_wizard->SpeakerPage().m_hWnd;
            const int list = ui::settings::CAudioWizardSpeakerSetupDlg::kSpeakerListId;
            const auto other =
                SendDlgItemMessage(page, list, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("USB_Headset"));
            ASSERT_GE(other, 0);
            SendDlgItemMessage(page, list, CB_SETCURSEL, WPARAM(other), 0);
            SendMessage(page, WM_COMMAND, MakeWParam(list, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(GetDlgItem(page, list)));
            speaker = m_wizard->SpeakerPage().GetSpeakerName();
            Press(CGettingStarted::kPreviousId);
            ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eAudioWelcome);
            Press(CGettingStarted::kNextId);
            ASSERT_EQ(m_wizard->GetCurrentStep(), Step::eSpeaker);
            EXPECT_EQ(m_wizard->SpeakerPage().GetSpeakerName(), speaker);
        }
        if (step + 1 == Step::eVerify) {
            SendMessage(m_wizard->VerifyPage().m_hWnd, WM_COMMAND,
                        MakeWParam(ui::settings::CAudioWizardVerifySetupDlg::kRecordId, BN_CLICKED), 0);
            const std::string path = m_wizard->VerifyPage().GetRecordingPath();
            EXPECT_EQ(path.rfind(m_home.Path().string(), 0), 0U) << path;
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600U);
        }
    }
    ASSERT_EQ(m_host.saved.size(), 1U);
    EXPECT_FALSE(m_host.saved[0].speaker.empty());
    EXPECT_NE(m_host.saved[0].speaker, "gone") << "a vanished speaker is not kept";
    EXPECT_EQ(m_host.saved[0].speaker, speaker);
    const std::string path = m_wizard->VerifyPage().GetRecordingPath();
    m_wizard.reset();
    struct stat st {};
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "the recording goes with the wizard";
}

// The test call: refused while not logged on or while another call is set
// up; started to the echo user; "Stop test call" while connected ends it
// with "Call ended by user"; the page is idle again only at the clean-up.
TEST_F(GettingStarted, TheTestCallRunsToTheEchoUserAndStops) {
    Open();
    m_wizard->ShowPage(Step::eTestCall);
    CTestCallDlg& page = m_wizard->TestCallPage();
    const auto click = [&] {
        SendMessage(page.m_hWnd, WM_COMMAND, MakeWParam(CTestCallDlg::kCallButtonId, BN_CLICKED), 0);
    };
    const auto notify = [&](int32_t code) { SendMessage(page.m_hWnd, CTestCallDlg::kCallNotify, WPARAM(code), 5); };
    click();
    EXPECT_EQ(m_boxes.Last(), "The client is not logged on");
    EXPECT_TRUE(m_host.calls.started.empty());
    m_host.calls.loggedOn = true;
    m_host.calls.active = {3};
    m_host.calls.setupDirection = 1;
    click();
    EXPECT_EQ(m_boxes.Last(), "Someone is calling you, please answer or end that call before starting a new call.");
    EXPECT_TRUE(m_host.calls.started.empty());
    EXPECT_TRUE(IsWindowEnabled(page.GetDlgItem(CTestCallDlg::kCallButtonId)));
    m_host.calls.active.clear();
    m_host.calls.startError = "no route";
    click();
    EXPECT_EQ(m_boxes.Last(), "Unable to start the call.\r\nError: no route");
    EXPECT_FALSE(page.IsBusy());
    m_host.calls.startError.clear();
    click();
    ASSERT_EQ(m_host.calls.started.size(), 1U);
    EXPECT_EQ(m_host.calls.started[0].destination, "ECHO123");
    EXPECT_EQ(m_host.calls.started[0].owner, page.m_hWnd);
    EXPECT_TRUE(page.IsBusy());
    EXPECT_EQ(page.GetStatus(), "Starting...");
    errno = 0;
    const int normal = ::getpriority(PRIO_PROCESS, 0);
    notify(0);  // msgAddCallToUI
    // Raised where the system allows it (with the right to), else left as it was.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), page.Priority().IsRaised() ? CProcessPriority::kHighNice : normal);
    notify(4);  // msgConnecting
    EXPECT_EQ(page.GetStatus(), "Connecting...");
    notify(7);  // msgConnected
    EXPECT_EQ(page.GetStatus(), "Connected");
    EXPECT_EQ(wizardtest::Text(page.m_hWnd, CTestCallDlg::kCallButtonId), "Stop test call");
    EXPECT_TRUE(Rendered("step_test_call_connected"));
    click();
    ASSERT_EQ(m_host.calls.ended.size(), 1U);
    EXPECT_EQ(m_host.calls.ended[0], "5 Call ended by user");
    EXPECT_FALSE(IsWindowEnabled(page.GetDlgItem(CTestCallDlg::kCallButtonId)));
    EXPECT_TRUE(page.IsBusy()) << "until the clean-up";
    notify(1);  // msgRemoveCallFromUI
    notify(6);  // msgCleanup
    EXPECT_FALSE(page.IsBusy());
    EXPECT_FALSE(page.Priority().IsRaised());
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), normal) << "the priority is back after the call";
    EXPECT_EQ(m_host.calls.deleted, std::vector<int32_t>{5});
    EXPECT_EQ(page.GetStatus(), "Call ended");
    EXPECT_EQ(wizardtest::Text(page.m_hWnd, CTestCallDlg::kCallButtonId), "Make a free test call");
    EXPECT_TRUE(IsWindowEnabled(page.GetDlgItem(CTestCallDlg::kCallButtonId)));
}

// The program's test call shows the caller id the main window's calls show.
TEST(ProgramGettingStartedHost, TheTestCallShowsTheStoredCallerId) {
    testsupport::ScopedTalmoHome home{"talmo-wizard-caller-id"};
    ui::skin::RegisterBuiltinSkin();
    struct CCallingHost final : mainwindowtest::CTestMainWindowHost {
        ui::mainwindow::ICallHost* GetCallHost() override { return &calls; }
        ui::mainwindow::CNoCallHost calls;
    } host;
    auto main = std::make_unique<ui::mainwindow::CQuennixDlg>(host);
    ASSERT_TRUE(main->Create(false));
    ::settings::CSettingsQuennix::GetInstance().SetCallerId("+31611112222");
    ui::account::CProgramGettingStartedHost wizardHost(*main, host);
    EXPECT_EQ(wizardHost.GetCallerId(), "+31611112222");
    ::settings::CSettingsQuennix::GetInstance().SetCallerId("");
    main.reset();
    ui::skin::CSkinXml::GetInstance().Unload();
}

// The wizard installed as the program installs it: the translation editor
// lists its buttons, its pages' texts and its strings.
TEST(GettingStartedTexts, TheEditorListsTheWizardsTexts) {
    const ui::mainwindow::ModuleResources before =
        ui::mainwindow::SetModuleResources(&ui::account::GettingStartedResources);
    ui::mainwindow::RegisterProgramResources();
    const std::vector<std::string> rows = ui::settings::ProgramEditorTexts();
    ui::mainwindow::SetModuleResources(before);
    for (const std::string& text :
         {std::string("Skip >>"), std::string("< Previous"), std::string("I am:"), std::string("Make a free test call"),
          std::string("Call status:"), ui::shell::LoadResourceString(873), ui::shell::LoadResourceString(1069),
          ui::shell::LoadResourceString(ui::account::kRegistrationErrorCaption)}) {
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
            return platform::text::EqualsNoCase(row, text);
        })) << text;
    }
}

}  // namespace
