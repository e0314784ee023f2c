// The audio wizard on a private PulseAudio server with null sinks: each
// page's picture, the speaker page's device choice, test sound and volume
// slider, the microphone level, the verify page's recording and playback,
// and the names "Finish" hands back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "framework/core/timers/TimersImplementation.h"
#include "platform/text/Format.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/ui/settings/audiowizard/WizardTestSupport.h"
#include "ui/settings/audiowizard/AudioWizard.h"

namespace {

using namespace platform::win;
using ui::settings::CAudioWizard;
using ui::settings::CAudioWizardSpeakerSetupDlg;
using ui::settings::CAudioWizardVerifySetupDlg;
using wizardtest::Click;
using wizardtest::Text;
using Speaker = CAudioWizardSpeakerSetupDlg;
using Verify = CAudioWizardVerifySetupDlg;

::testing::AssertionResult Rendered(HWND hwnd, const std::string& name) {
    platform::gdi::HBITMAP picture = RenderWindow(hwnd);
    ::testing::AssertionResult result =
        goldentest::MatchesGolden(picture, "tests/ui/settings/audiowizard/golden", name, 48, 80);
    platform::gdi::DeleteObject(picture);
    return result;
}

// The chosen entry of a drop-down list.
std::string Chosen(HWND dialog, int id) {
    const auto index = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    if (index < 0) return {};
    std::string text(size_t(SendDlgItemMessage(dialog, id, CB_GETLBTEXTLEN, WPARAM(index), 0)), '\0');
    SendDlgItemMessage(dialog, id, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    return text.c_str();
}

void Select(HWND dialog, int id, const std::string& name) {
    const auto index =
        SendDlgItemMessage(dialog, id, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(name.c_str()));
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, WPARAM(index), 0);
    SendMessage(dialog, WM_COMMAND, MakeWParam(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class AudioWizard : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_pulse.Ready()) GTEST_SKIP() << "no PulseAudio server";
        ASSERT_FALSE(
            audiotest::Capture(m_pulse.Server().Pactl("load-module module-null-sink sink_name=usb "
                                                      "\"sink_properties='device.description=\\\"USB Headset\\\"'\""))
                .empty());
        ASSERT_TRUE(Tav::Ng::TimersV2::_Private::TimersImplementation::GetInstance().Init());
        m_wizard = std::make_unique<CAudioWizard>(m_pulse.Server().Server());
        m_wizard->SetRecordingFolder(m_pulse.Server().Folder().Path(""));
    }
    void TearDown() override { m_wizard.reset(); }
    bool Open(const std::string& mic, const std::string& speaker, const std::string& ring, bool noAudio = false) {
        m_wizard->SetParameters(mic, speaker, ring, 10, noAudio);
        m_wizard->ShowPage(0);
        if (!m_wizard->CreateModeless(nullptr)) return false;
        ShowWindow(m_wizard->m_hWnd, SW_SHOW);
        m_host.Drain();
        return true;
    }
    // The sink that pactl says the wizard's playback stream is on; empty
    // when there is no stream.
    std::string StreamSink() {
        const std::string inputs = audiotest::Capture(m_pulse.Server().Pactl("list short sink-inputs"));
        if (inputs.empty()) return {};
        const size_t tab = inputs.find('\t');
        const std::string sinkIndex = inputs.substr(tab + 1, inputs.find('\t', tab + 1) - tab - 1);
        const std::string sinks = audiotest::Capture(m_pulse.Server().Pactl("list short sinks"));
        size_t at = 0;
        while (at < sinks.size()) {
            const size_t end = sinks.find('\n', at);
            const std::string line = sinks.substr(at, end - at);
            if (line.rfind(sinkIndex + "\t", 0) == 0) {
                const size_t t = line.find('\t');
                return line.substr(t + 1, line.find('\t', t + 1) - t - 1);
            }
            at = end == std::string::npos ? sinks.size() : end + 1;
        }
        return {};
    }

    soundstest::PulseSinks m_pulse;
    wizardtest::Waiter m_host;
    std::unique_ptr<CAudioWizard> m_wizard;
};

// Page 0 to 4 by "Next >", each page drawn as it should look; "Finish" on
// the last page ends the wizard with the names chosen on the pages.
TEST_F(AudioWizard, StepsThroughItsPagesAndHandsBackTheChoice) {
    ASSERT_TRUE(Open("", "", ""));
    const HWND wizard = m_wizard->m_hWnd;
    EXPECT_EQ(GetWindowText(wizard), "Audio Wizard");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(wizard, CAudioWizard::kBackId)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(wizard, CAudioWizard::kDontShowId)));
    EXPECT_TRUE(Rendered(wizard, "welcome"));
    const char* names[] = {"welcome", "speaker", "microphone", "verify", "finish"};
    for (int page = 1; page < 5; ++page) {
        Click(wizard, CAudioWizard::kNextId);
        m_host.Drain();
        EXPECT_EQ(m_wizard->GetCurrentPage(), page);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(wizard, CAudioWizard::kBackId)));
        EXPECT_TRUE(Rendered(wizard, names[page])) << names[page];
    }
    EXPECT_EQ(Text(wizard, CAudioWizard::kNextId), "Finish");
    EXPECT_EQ(m_wizard->GetSpeakerName(), "USB Headset");
    EXPECT_EQ(m_wizard->GetRingName(), "USB Headset");
    EXPECT_EQ(m_wizard->GetMicrophoneName(), "Monitor of USB Headset");
    Click(wizard, CAudioWizard::kBackId);
    EXPECT_EQ(Text(wizard, CAudioWizard::kNextId), "Next >");
}

// Without sound from the microphone the wizard opens on its own welcome
// page with "Do not show this window again".
TEST_F(AudioWizard, NoAudioModeHasItsOwnWelcome) {
    ASSERT_TRUE(Open("", "", "", true));
    const HWND wizard = m_wizard->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(wizard, CAudioWizard::kDontShowId)));
    EXPECT_TRUE(Rendered(wizard, "welcome_no_audio"));
    SendDlgItemMessage(wizard, CAudioWizard::kDontShowId, BM_SETCHECK, BST_CHECKED, 0);
    for (int page = 1; page < 5; ++page) Click(wizard, CAudioWizard::kNextId);
    Click(wizard, CAudioWizard::kNextId);
    EXPECT_TRUE(m_wizard->GetDontShowAgain());
}

// With no stored names the headset is preselected for both; "Play Sound"
// plays on it and a second press stops; another speaker while playing
// moves the same stream; the end of the sound returns the button.
TEST_F(AudioWizard, SpeakerPagePlaysTheTestSoundOnTheChosenSink) {
    ASSERT_TRUE(Open("", "", ""));
    Click(m_wizard->m_hWnd, CAudioWizard::kNextId);
    Speaker& page = m_wizard->SpeakerPage();
    const HWND hwnd = page.m_hWnd;
    EXPECT_EQ(Chosen(hwnd, Speaker::kSpeakerListId), "USB Headset");
    EXPECT_EQ(Chosen(hwnd, Speaker::kRingListId), "USB Headset");

    Click(hwnd, Speaker::kSpeakerPlayId);
    EXPECT_TRUE(page.IsSpeakerPlaying());
    EXPECT_EQ(Text(hwnd, Speaker::kSpeakerPlayId), "Stop Play");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, Speaker::kRingPlayId)));
    ASSERT_TRUE(m_host.Until([&] { return StreamSink() == "usb"; }));
    Click(hwnd, Speaker::kSpeakerPlayId);
    EXPECT_FALSE(page.IsSpeakerPlaying());
    EXPECT_EQ(Text(hwnd, Speaker::kSpeakerPlayId), "Play Sound");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, Speaker::kRingPlayId)));
    ASSERT_TRUE(m_host.Until([&] { return StreamSink().empty(); }));

    Click(hwnd, Speaker::kSpeakerPlayId);
    ASSERT_TRUE(m_host.Until([&] { return StreamSink() == "usb"; }));
    Select(hwnd, Speaker::kSpeakerListId, "Null Output");
    EXPECT_EQ(page.GetSpeakerName(), "Null Output");
    EXPECT_TRUE(page.IsSpeakerPlaying());
    ASSERT_TRUE(m_host.Until([&] { return StreamSink() == "null"; }));
    // The sound goes on where it was: the test never left its playing state.
    EXPECT_STREQ(page.GetTest()->GetStateName(), "TestingOutputDevice");
    EXPECT_TRUE(m_host.Until([&] { return !page.IsSpeakerPlaying(); }, 60000));
    EXPECT_EQ(Text(hwnd, Speaker::kSpeakerPlayId), "Play Sound");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, Speaker::kRingPlayId)));

    // Back to the welcome page stops a playing sound.
    Click(hwnd, Speaker::kRingPlayId);
    EXPECT_TRUE(page.IsRingPlaying());
    Click(m_wizard->m_hWnd, CAudioWizard::kBackId);
    EXPECT_FALSE(page.IsRingPlaying());
    EXPECT_TRUE(m_host.Until([&] { return StreamSink().empty(); }));
}

// The speaker's slider follows pactl and sets the sink's volume.
TEST_F(AudioWizard, SpeakerSliderFollowsTheSinkVolume) {
    ASSERT_TRUE(Open("", "", ""));
    Click(m_wizard->m_hWnd, CAudioWizard::kNextId);
    const HWND slider = m_wizard->SpeakerPage().GetDlgItem(Speaker::kSpeakerVolumeId);
    ASSERT_TRUE(audiotest::Run(m_pulse.Server().Pactl("set-sink-volume usb 40%")));
    EXPECT_TRUE(m_host.Until([&] { return SendMessage(slider, TBM_GETPOS, 0, 0) == 40; }));
    SendMessage(slider, TBM_SETPOS, 1, 25);
    SendMessage(m_wizard->SpeakerPage().m_hWnd, WM_HSCROLL, MakeWParam(TB_ENDTRACK, 0),
                reinterpret_cast<LPARAM>(slider));
    EXPECT_EQ(wizardtest::PactlVolume(m_pulse, "usb"), 25);
}

// A stored ring name that is gone gives the headset; one that is listed
// stays chosen.
TEST_F(AudioWizard, StoredNamesArePreselectedWhenListed) {
    ASSERT_TRUE(Open("", "Null Output", "Unplugged Ringer"));
    Click(m_wizard->m_hWnd, CAudioWizard::kNextId);
    EXPECT_EQ(Chosen(m_wizard->SpeakerPage().m_hWnd, Speaker::kSpeakerListId), "Null Output");
    EXPECT_EQ(m_wizard->SpeakerPage().GetRingName(), "USB Headset");
}

// With the headset's monitor as microphone, a tone played into the
// headset lifts the meter far above silence.
TEST_F(AudioWizard, MicrophonePageShowsTheCapturedLevel) {
    if (!audiotest::HasCommand("sox") || !audiotest::HasCommand("paplay")) GTEST_SKIP() << "sox or paplay missing";
    ASSERT_TRUE(Open("Monitor of USB Headset", "Null Output", "Null Output"));
    for (int i = 0; i < 2; ++i) Click(m_wizard->m_hWnd, CAudioWizard::kNextId);
    auto& page = m_wizard->MicrophonePage();
    EXPECT_EQ(Chosen(page.m_hWnd, ui::settings::CAudioWizardMicrophoneSetupDlg::kMicrophoneListId),
              "Monitor of USB Headset");
    ASSERT_NE(page.GetTest(), nullptr);
    EXPECT_STREQ(page.GetTest()->GetStateName(), "TestingInputDevice");
    const std::string tone = m_pulse.Server().Folder().Path("tone.wav");
    ASSERT_TRUE(audiotest::Run("sox -n -r 44100 -c 1 -b 16 " + tone + " synth 20 sine 440 vol 0.5"));
    const pid_t player =
        pulsetest::Spawn({"paplay", "--device=usb", tone}, {"PULSE_SERVER=" + m_pulse.Server().Server()});
    EXPECT_TRUE(m_host.Until([&] { return page.GetLevel() > -30.0F; })) << page.GetLevel();
    pulsetest::Stop(player, SIGTERM);
    // Leaving the page ends its test.
    Click(m_wizard->m_hWnd, CAudioWizard::kNextId);
    EXPECT_EQ(page.GetTest(), nullptr);
}

// A ten-second recording of the headset's monitor: about 100 level
// reports fill the bar and the display, the end enables "Play"; the
// playback counts down to 0.00 on the chosen sink. The recording is the
// user's alone and goes with the wizard.
TEST_F(AudioWizard, VerifyPageRecordsAndPlaysBack) {
    ASSERT_TRUE(Open("Monitor of Null Output", "USB Headset", "USB Headset"));
    for (int i = 0; i < 3; ++i) Click(m_wizard->m_hWnd, CAudioWizard::kNextId);
    Verify& page = m_wizard->VerifyPage();
    const HWND hwnd = page.m_hWnd;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, Verify::kPlayId)));
    Click(hwnd, Verify::kRecordId);
    EXPECT_TRUE(page.IsRecording());
    EXPECT_EQ(Text(hwnd, Verify::kStatusId), "Recording...");
    EXPECT_EQ(Text(hwnd, Verify::kRecordId), "Stop Record");
    const std::string path = page.GetRecordingPath();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(m_host.Until([&] { return !page.IsRecording(); }, 60000));
    EXPECT_NEAR(page.GetRecordedTicks(), 100, 10);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_GT(st.st_size, 44);
    EXPECT_EQ(SendDlgItemMessage(hwnd, Verify::kProgressId, PBM_GETPOS, 0, 0), std::min(100, page.GetRecordedTicks()));
    EXPECT_EQ(Text(hwnd, Verify::kSecondsId), platform::text::Format("%.2f seconds", page.GetRecordedTicks() / 10.0));
    EXPECT_EQ(Text(hwnd, Verify::kRecordId), "Record");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, Verify::kPlayId)));

    Click(hwnd, Verify::kPlayId);
    EXPECT_TRUE(page.IsPlaying());
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hwnd, Verify::kRecordId)));
    ASSERT_TRUE(m_host.Until([&] { return StreamSink() == "usb"; }));
    ASSERT_TRUE(m_host.Until([&] { return !page.IsPlaying(); }, 60000));
    EXPECT_EQ(Text(hwnd, Verify::kSecondsId), "0.00 seconds");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, Verify::kRecordId)));
    m_wizard.reset();
    EXPECT_NE(::stat(path.c_str(), &st), 0);
}

}  // namespace
