// The sound player on a PulseAudio null sink: parecord of the sink's monitor
// hears the tone it played, loops play the buffer that many times, and each
// buffer, played out or stopped, posts its message once.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "audio/sounds/AudioDeviceList.h"
#include "audio/sounds/SoundPlayer.h"
#include "audio/sounds/WaveBuffer.h"
#include "tests/audio/sounds/SoundsTestSupport.h"

namespace {

using soundstest::Heard;
using soundstest::Measure;
using soundstest::MonitorRecording;

constexpr platform::win::UINT kDone = platform::win::WM_APP + 40;
constexpr unsigned kWaitMs = 20000;

class SoundPlayerOnNullSink : public ::testing::Test {
protected:
    void SetUp() override {
        if (!pulse.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
        if (!audiotest::HasCommand("parecord") || !audiotest::HasCommand("sox"))
            GTEST_SKIP() << "parecord or sox missing";
        device = CAudioDevice::ResolveDeviceId(CAudioDevice::ePlayout, "Null Output");
        ASSERT_GE(device, 0);
    }
    // Until the player has let go of the sink: what it wrote has been played
    // by then (a stream stays while the sink holds its sound).
    bool SinkLetGo() {
        for (int i = 0; i < 2000; ++i) {
            if (audiotest::Capture(pulse.Server().Pactl("list short sink-inputs")).empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));  // polls the server's state
        }
        return false;
    }
    bool OpenFor(const CWaveBuffer& wave) {
        return player.OpenWithNotify(device, "Null Output", wave.IsStereo(), wave.GetSamplesPerSec(),
                                     wave.GetBitsPerSample(), done.GetSafeHwnd(), kDone, 7, 9);
    }

    soundstest::PulseSinks pulse;
    soundstest::MessageCounter done{kDone};
    CSoundPlayer player;
    int32_t device = -1;
};

TEST_F(SoundPlayerOnNullSink, TheMonitorHearsTheToneAndOneMessageComes) {
    CWaveBuffer wave;
    ASSERT_TRUE(wave.LoadFromResource(945));
    MonitorRecording monitor(pulse);
    ASSERT_TRUE(monitor.WaitUntilRecording());
    ASSERT_TRUE(OpenFor(wave));
    ASSERT_TRUE(player.Play(wave.GetData(), wave.GetSize(), 1));
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(done.WaitFor(1, kWaitMs)) << "the sound never ended";
    EXPECT_EQ(done.lastWParam, 7u);
    EXPECT_EQ(done.lastLParam, 9);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetState(), 1);
    player.Stop();  // nothing is playing: no second message
    ASSERT_TRUE(SinkLetGo());
    const Heard heard = Measure(monitor.Finish());
    EXPECT_NEAR(heard.frequency, 1000.0, 30.0);
    EXPECT_NEAR(double(heard.loud), 0.55 * 44100, 0.15 * 44100);
    done.Drain();
    EXPECT_EQ(done.count, 1);
}

TEST_F(SoundPlayerOnNullSink, LoopsPlayTheBufferThatManyTimesBeforeItsMessage) {
    CWaveBuffer wave;
    ASSERT_TRUE(wave.LoadFromResource(184));  // 0.1 s at 11025 Hz, mono
    MonitorRecording monitor(pulse);
    ASSERT_TRUE(monitor.WaitUntilRecording());
    ASSERT_TRUE(OpenFor(wave));
    ASSERT_TRUE(player.Play(wave.GetData(), wave.GetSize(), 4));
    ASSERT_TRUE(done.WaitFor(1, kWaitMs));
    ASSERT_TRUE(SinkLetGo());
    const Heard heard = Measure(monitor.Finish());
    EXPECT_NEAR(heard.frequency, 1400.0, 60.0);
    EXPECT_NEAR(double(heard.loud), 0.4 * 44100, 0.1 * 44100);
    done.Drain();
    EXPECT_EQ(done.count, 1);
}

TEST_F(SoundPlayerOnNullSink, StopAndANewPlayGiveEachBufferBackOnce) {
    CWaveBuffer ring, tone;
    ASSERT_TRUE(ring.LoadFromResource(185));
    ASSERT_TRUE(tone.LoadFromResource(836));
    ASSERT_TRUE(OpenFor(ring));
    ASSERT_TRUE(player.Play(ring.GetData(), ring.GetSize(), 10000));
    // The same device and format again: nothing changes, the ring goes on.
    EXPECT_TRUE(OpenFor(ring));
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(player.Play(ring.GetData(), ring.GetSize(), 10000));  // stops the first
    player.Stop();
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(done.WaitFor(2, kWaitMs));
    ASSERT_TRUE(player.Play(tone.GetData(), tone.GetSize(), 1));
    ASSERT_TRUE(done.WaitFor(3, kWaitMs));
    player.Close();
    done.Drain();
    EXPECT_EQ(done.count, 3);
    EXPECT_EQ(player.GetState(), 0);
    EXPECT_EQ(player.GetDeviceId(), -1);
}

TEST_F(SoundPlayerOnNullSink, WithoutAWindowNothingIsPosted) {
    CWaveBuffer tone;
    ASSERT_TRUE(tone.LoadFromResource(184));
    ASSERT_TRUE(player.Open(device, "Null Output", false, 11025, 16));
    ASSERT_TRUE(player.Play(tone.GetData(), tone.GetSize(), 1));
    player.Stop();
    done.Drain();
    EXPECT_EQ(done.count, 0);
}

// A device that does not give the buffer back holds up neither Stop nor
// Close beyond their time-out (the device is let go only afterwards).
TEST(SoundPlayer, StopAndCloseDoNotWaitForeverOnADeviceThatHangs) {
    soundstest::FakeAudioSystem system;
    soundstest::ScopedAudioSystem scope(system);
    system.render = {"Speakers"};
    system.played->hang = true;
    soundstest::MessageCounter done{kDone};
    CSoundPlayer player;
    CWaveBuffer ring;
    ASSERT_TRUE(ring.LoadFromResource(180));
    ASSERT_TRUE(player.OpenWithNotify(0, "Speakers", false, 8000, 16, done.GetSafeHwnd(), kDone, 0, 0));
    ASSERT_TRUE(player.Play(ring.GetData(), ring.GetSize(), 10000));
    ASSERT_TRUE(system.played->WaitLive(1, kWaitMs)) << "the buffer got no stream";
    player.Stop();
    EXPECT_TRUE(system.played->Hanging()) << "Stop came back only when the device did";
    EXPECT_FALSE(player.IsPlaying());
    done.Drain();
    EXPECT_EQ(done.count, 1);  // the buffer counts as given back
    player.Close();
    EXPECT_TRUE(system.played->Hanging());
    EXPECT_EQ(player.GetState(), 0);
    system.played->Release();
}

// A device that stops taking samples ends its sound, and the next Open of the
// same device and format opens it anew instead of keeping the dead stream,
// whose every later sound would end unheard.
TEST(SoundPlayer, AnOpenAfterTheDeviceWentAwayOpensItAgain) {
    soundstest::FakeAudioSystem system;
    soundstest::ScopedAudioSystem scope(system);
    system.render = {"Speakers"};
    soundstest::MessageCounter done{kDone};
    CSoundPlayer player;
    CWaveBuffer ring;
    ASSERT_TRUE(ring.LoadFromResource(180));
    ASSERT_TRUE(player.OpenWithNotify(0, "Speakers", false, 8000, 16, done.GetSafeHwnd(), kDone, 0, 0));
    EXPECT_TRUE(player.OpenWithNotify(0, "Speakers", false, 8000, 16, done.GetSafeHwnd(), kDone, 0, 0));
    EXPECT_EQ(system.played->Activations(), 1) << "the same device and format keep their stream";
    system.played->Go(true);
    ASSERT_TRUE(player.Play(ring.GetData(), ring.GetSize(), 10000));
    ASSERT_TRUE(done.WaitFor(1, kWaitMs)) << "a device that went away ends the sound";
    system.played->Go(false);
    const int activations = system.played->Activations();
    ASSERT_TRUE(player.OpenWithNotify(0, "Speakers", false, 8000, 16, done.GetSafeHwnd(), kDone, 0, 0));
    EXPECT_EQ(system.played->Activations(), activations + 1) << "the device is opened anew";
    ASSERT_TRUE(player.Play(ring.GetData(), ring.GetSize(), 1));
    ASSERT_TRUE(done.WaitFor(2, kWaitMs)) << "the device opened anew plays, with its message";
    player.Close();
}

// An open player holds a stream on its device only while a buffer is out:
// one that played its sound, was stopped or never played keeps none (a
// stream left open stays on the old speaker when the user moves the calls
// to another one), and its next sound opens the device again.
TEST(SoundPlayer, AnOpenPlayerHoldsTheDeviceOnlyWhileItPlays) {
    soundstest::FakeAudioSystem system;
    soundstest::ScopedAudioSystem scope(system);
    system.render = {"Speakers"};
    soundstest::MessageCounter done{kDone};
    CSoundPlayer player;
    CWaveBuffer ring;
    ASSERT_TRUE(ring.LoadFromResource(180));
    ASSERT_TRUE(player.OpenWithNotify(0, "Speakers", false, 8000, 16, done.GetSafeHwnd(), kDone, 0, 0));
    EXPECT_TRUE(system.played->WaitLive(0, kWaitMs)) << "an open player that plays nothing holds the device";
    ASSERT_TRUE(player.Play(ring.GetData(), ring.GetSize(), 1));
    ASSERT_TRUE(done.WaitFor(1, kWaitMs));
    EXPECT_TRUE(system.played->WaitLive(0, kWaitMs)) << "a player whose sound ended holds the device";
    ASSERT_TRUE(player.Play(ring.GetData(), ring.GetSize(), 10000));
    EXPECT_TRUE(system.played->WaitLive(1, kWaitMs)) << "a playing player has no stream";
    player.Stop();
    EXPECT_TRUE(system.played->WaitLive(0, kWaitMs)) << "a stopped player holds the device";
    EXPECT_EQ(player.GetState(), 1);
    ASSERT_TRUE(player.Play(ring.GetData(), ring.GetSize(), 1));
    ASSERT_TRUE(done.WaitFor(3, kWaitMs)) << "the next sound opens the device again";
    player.Close();
    EXPECT_TRUE(system.played->WaitLive(0, 0));
}

TEST(SoundPlayer, ClosedOrBadDevicesRefuseToPlay) {
    soundstest::FakeAudioSystem system;
    soundstest::ScopedAudioSystem scope(system);
    system.render = {"Speakers"};
    CSoundPlayer player;
    std::string error;
    const uint8_t bytes[4] = {};
    EXPECT_FALSE(player.Play(bytes, sizeof bytes, 1, &error));
    EXPECT_EQ(error, "Device not open for playing");
    int32_t code = 0;
    EXPECT_FALSE(player.Open(5, "Nothing", false, 8000, 16, &code, &error));
    EXPECT_EQ(code, 2);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(player.Open(0, "Speakers", false, 8000, 8, &code, &error));  // 16-bit only
    EXPECT_EQ(code, 32);
    EXPECT_EQ(player.GetState(), 0);
}

}  // namespace
