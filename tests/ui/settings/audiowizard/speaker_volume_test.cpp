// The playout volume slider on a private PulseAudio server: it shows the
// sink's volume, sets it when moved, and follows changes made by pactl.
#include <gtest/gtest.h>

#include "platform/win/WindowDisplay.h"
#include "platform/win/controls/ControlMessages.h"
#include "platform/win/controls/Trackbar.h"
#include "tests/ui/settings/audiowizard/WizardTestSupport.h"
#include "ui/settings/audiowizard/SpeakerVolumeControl.h"

namespace {

using namespace platform::win;
using ui::settings::CSpeakerVolumeControl;

int Position(HWND slider) { return int(SendMessage(slider, TBM_GETPOS, 0, 0)); }

class SpeakerVolume : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_pulse.Ready()) GTEST_SKIP() << "no PulseAudio server";
        ASSERT_TRUE(m_pulse.AddNullSink("usb", "USB-Headset"));
        ASSERT_TRUE(m_slider.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 120, 24}, m_host.m_hWnd, 1637));
        m_control.Attach(m_host.m_hWnd, m_slider.m_hWnd);
    }
    soundstest::PulseSinks m_pulse;
    wizardtest::Waiter m_host;
    CTrackbar m_slider;
    CSpeakerVolumeControl m_control{m_pulse.Ready() ? m_pulse.Server().Server() : std::string()};
};

// Bound to the second sink, the slider reads its volume; pactl's changes
// move the slider, and the slider's moves reach the sink and no other.
TEST_F(SpeakerVolume, FollowsAndSetsTheSinkVolume) {
    ASSERT_TRUE(audiotest::Run(m_pulse.Server().Pactl("set-sink-volume usb 70%")));
    m_control.Bind("USB-Headset");
    ASSERT_TRUE(m_control.IsBound());
    EXPECT_EQ(m_control.GetDeviceName(), "USB-Headset");
    EXPECT_TRUE(IsWindowEnabled(m_slider.m_hWnd));
    EXPECT_EQ(Position(m_slider.m_hWnd), 70);

    ASSERT_TRUE(audiotest::Run(m_pulse.Server().Pactl("set-sink-volume usb 40%")));
    EXPECT_TRUE(m_host.Until([&] { return Position(m_slider.m_hWnd) == 40; })) << Position(m_slider.m_hWnd);

    const int before = wizardtest::PactlVolume(m_pulse, "null");
    SendMessage(m_slider.m_hWnd, TBM_SETPOS, 1, 25);
    m_control.OnSliderMoved(m_slider.m_hWnd);
    EXPECT_EQ(wizardtest::PactlVolume(m_pulse, "usb"), 25);
    EXPECT_EQ(wizardtest::PactlVolume(m_pulse, "null"), before);
    m_host.Drain();
    EXPECT_EQ(Position(m_slider.m_hWnd), 25);

    // Another slider's moves are not this control's.
    CTrackbar other;
    ASSERT_TRUE(other.Create(WS_CHILD, RECT{0, 30, 120, 54}, m_host.m_hWnd, 1636));
    SendMessage(other.m_hWnd, TBM_SETPOS, 1, 90);
    m_control.OnSliderMoved(other.m_hWnd);
    EXPECT_EQ(wizardtest::PactlVolume(m_pulse, "usb"), 25);
}

// A name no device carries binds the first listed playout device.
TEST_F(SpeakerVolume, UnknownNameBindsTheFirstDevice) {
    ASSERT_TRUE(audiotest::Run(m_pulse.Server().Pactl("set-sink-volume null 55%")));
    m_control.Bind("Unplugged Speakers");
    ASSERT_TRUE(m_control.IsBound());
    EXPECT_EQ(m_control.GetDeviceName(), "Null Output");
    EXPECT_EQ(Position(m_slider.m_hWnd), 55);
}

TEST(SpeakerVolumeScale, RoundsToTheNearestStep) {
    struct Case {
        float volume;
        int position;
    };
    for (const Case c :
         {Case{0.0F, 0}, Case{26214.0F / 65536.0F, 40}, Case{0.25F, 25}, Case{1.0F, 100}, Case{0.994F, 99}})
        EXPECT_EQ(CSpeakerVolumeControl::ToPosition(c.volume), c.position) << c.volume;
}

}  // namespace
