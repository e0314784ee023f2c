// The main window's speaker volume slider on a private PulseAudio server:
// it shows the calls' playback sink's volume, sets it when moved, follows
// pactl's changes, moves to the speakerphone's sink with the button, and
// is at 0 and disabled with no playback device at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/session/KernelTypes.h"
#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "tests/platform/gdi/GoldenImage.h"
#include "tests/support/Home.h"
#include "tests/ui/mainwindow/TestMainWindowHost.h"
#include "tests/ui/settings/audiowizard/WizardTestSupport.h"
#include "ui/mainwindow/MainWindowDevices.h"
#include "ui/mainwindow/MainWindowShell.h"
#include "ui/mainwindow/QuennixDlg.h"
#include "ui/mainwindow/base/MainWindowIds.h"
#include "ui/mainwindow/pages/ChildDlgActiveCalls.h"
#include "ui/shell/CommandLine.h"
#include "ui/skin/SkinXml.h"

namespace {

using namespace ui::mainwindow;
namespace win = platform::win;

class CVolumeHost final : public mainwindowtest::CTestMainWindowHost {
public:
    bool FollowsSpeakerVolume() override { return true; }
};

class MainWindowVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pulse_.Ready()) GTEST_SKIP() << "no PulseAudio server";
        ASSERT_TRUE(pulse_.AddNullSink("desk", "Desk-Speakers"));
        ASSERT_TRUE(pulse_.AddNullSink("usb", "USB-Headset"));
        ASSERT_TRUE(audiotest::Run(pulse_.Server().Pactl("set-sink-volume desk 70%")));
        ASSERT_TRUE(audiotest::Run(pulse_.Server().Pactl("set-sink-volume usb 30%")));
        ASSERT_TRUE(home_.Made());
        home_.Set("XDG_CONFIG_HOME", home_.Path().string() + "/config");
        // The sliders ask the server libpulse finds.
        home_.Set("PULSE_SERVER", pulse_.Server().Server());
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{"-donotlogon"}));
        ui::skin::RegisterBuiltinSkin();
    }
    void TearDown() override {
        window_.reset();
        ui::shell::SetCommandLine(ui::shell::CCommandLine(std::vector<std::string>{}));
        ui::skin::CSkinXml::GetInstance().Unload();
    }
    // The window on its active-calls page, the calls on the desk sink and
    // the speakerphone on the headset.
    void Open() {
        window_ = std::make_unique<CQuennixDlg>(host_);
        ASSERT_TRUE(window_->Create(false));
        window_->OnKernelStatus(msgLOGGED_ON);
        window_->ShowPage(kPageActiveCalls);
        win::MoveWindow(window_->m_hWnd, 0, 0, 340, 600, 1);
        window_->Settings().Output = "Desk-Speakers";
        window_->Settings().OutputSP = "USB-Headset";
        ASSERT_NE(window_->GetDevices(), nullptr);
        window_->GetDevices()->BindVolume();
        win::CWindow* slider = window_->GetShell()->Page().GetSkinControl("ActiveCalls.Volume");
        ASSERT_NE(slider, nullptr);
        slider_ = slider->m_hWnd;
    }
    int Position() const { return int(win::SendMessage(slider_, win::TBM_GETPOS, 0, 0)); }
    bool PositionBecomes(int position) {
        return waiter_.Until([&] { return Position() == position; });
    }
    // The user drags the slider: the page hears of it as a scroll.
    void Drag(int position) {
        win::SendMessage(slider_, win::TBM_SETPOS, 1, position);
        win::SendMessage(win::GetParent(slider_), win::WM_HSCROLL, 5 /* thumb track */,
                         reinterpret_cast<win::LPARAM>(slider_));
    }

    soundstest::PulseSinks pulse_;
    testsupport::ScopedTalmoHome home_{"talmo-mainwindow-volume"};
    CVolumeHost host_;
    wizardtest::Waiter waiter_;
    std::unique_ptr<CQuennixDlg> window_;
    win::HWND slider_ = nullptr;
};

// The slider reads the desk sink, pactl's change moves it, and a drag to
// 50 sets the desk sink to 50 % and leaves the headset alone.
TEST_F(MainWindowVolumeTest, FollowsAndSetsTheCallsSink) {
    Open();
    EXPECT_EQ(window_->GetDevices()->Volume()->GetDeviceName(), "Desk-Speakers");
    EXPECT_TRUE(win::IsWindowEnabled(slider_));
    EXPECT_EQ(Position(), 70);

    ASSERT_TRUE(audiotest::Run(pulse_.Server().Pactl("set-sink-volume desk 40%")));
    EXPECT_TRUE(PositionBecomes(40)) << Position();

    Drag(50);
    EXPECT_EQ(wizardtest::PactlVolume(pulse_, "desk"), 50);
    EXPECT_EQ(wizardtest::PactlVolume(pulse_, "usb"), 30);
    // The sink's reports of its new volume agree with the slider.
    waiter_.Drain();
    EXPECT_TRUE(PositionBecomes(50)) << Position();
    waiter_.Drain();
    win::HBITMAP picture = win::RenderWindow(window_->m_hWnd);
    EXPECT_TRUE(
        goldentest::MatchesGolden(picture, "tests/ui/mainwindow/golden", "volume_active_calls_340x600", 48, 150));
    platform::gdi::DeleteObject(picture);
}

// The speakerphone button moves the slider to the headset and back; while
// on the headset, the desk sink's changes no longer move it.
TEST_F(MainWindowVolumeTest, TheSpeakerphoneMovesTheSliderToItsSink) {
    Open();
    win::SendMessage(window_->m_hWnd, win::WM_COMMAND, win::MakeWParam(1004, win::BN_CLICKED), 0);
    EXPECT_TRUE(window_->GetDevices()->Speakerphone().IsOn());
    EXPECT_TRUE(host_.GetSettingsHost().IsHandsFree());  // the options and their saving take the pair too
    EXPECT_EQ(window_->GetDevices()->Volume()->GetDeviceName(), "USB-Headset");
    EXPECT_EQ(Position(), 30);
    Drag(65);
    EXPECT_EQ(wizardtest::PactlVolume(pulse_, "usb"), 65);
    EXPECT_EQ(wizardtest::PactlVolume(pulse_, "desk"), 70);
    ASSERT_TRUE(audiotest::Run(pulse_.Server().Pactl("set-sink-volume desk 20%")));
    ASSERT_TRUE(audiotest::Run(pulse_.Server().Pactl("set-sink-volume usb 45%")));
    EXPECT_TRUE(PositionBecomes(45)) << Position();

    win::SendMessage(window_->m_hWnd, win::WM_COMMAND, win::MakeWParam(1004, win::BN_CLICKED), 0);
    EXPECT_FALSE(window_->GetDevices()->Speakerphone().IsOn());
    EXPECT_FALSE(host_.GetSettingsHost().IsHandsFree());
    EXPECT_EQ(Position(), 20);
}

// With every sink gone the slider is at 0 and cannot be moved.
TEST_F(MainWindowVolumeTest, NoPlaybackDeviceDisablesTheSlider) {
    Open();
    ASSERT_TRUE(audiotest::Run(pulse_.Server().Pactl("unload-module module-null-sink")));
    window_->GetDevices()->BindVolume();
    EXPECT_FALSE(window_->GetDevices()->Volume()->IsBound());
    EXPECT_EQ(Position(), 0);
    EXPECT_FALSE(win::IsWindowEnabled(slider_));
}

}  // namespace
