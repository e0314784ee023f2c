// A voice engine on the wave-in and wave-out devices of ALSA, with fake
// time: a tone recorded from the ALSA capture device (a raw file behind the
// file plugin) goes through the codec, back through the receive path, and
// is played to the ALSA file device.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "audio/codecs/CodecManager.h"
#include "tests/audio/devices/AlsaTestConfig.h"
#include "tests/audio/devices/PulseServer.h"
#include "tests/audio/engine/EngineTestSupport.h"
#include "tests/audio/engine/PipelineDriver.h"

using namespace VoiceEngine;

namespace {

// Loops every frame the engine sends straight back into its receive path.
struct Loopback {
    CVoiceEngine* engine = nullptr;
    uint16_t sequence = 0;
    std::atomic<uint32_t> sent{0};
    std::atomic<uint32_t> target{150};
    platform::Event done{platform::Event::Reset::Manual};
    static void OnFrame(void* context, uint8_t* buffer, uint32_t length) {
        auto* self = static_cast<Loopback*>(context);
        if (length <= enginetest::kHeaderRoom) return;
        self->engine->WriteFrame(buffer + enginetest::kHeaderRoom, length - enginetest::kHeaderRoom, self->sequence++);
        if (++self->sent == self->target) self->done.Set();
    }
    static void OnEvent(void*, int32_t, int32_t) {}
};

TEST(AlsaVoiceEngine, ToneRecordedFromTheAlsaMicrophoneIsPlayedToTheAlsaSpeaker) {
    if (!audiotest::HasCommand("sox")) GTEST_SKIP() << "sox is not installed";
    // The devices keep the pace of a PulseAudio server's null sink and its
    // monitor; what they record and play are files.
    pulsetest::PulseServer server;
    if (!server.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
    alsatest::AlsaDevices devices(server.Server());
    if (!devices.SpeakerOpens()) GTEST_SKIP() << "ALSA's PulseAudio plugin is not installed";
    ASSERT_TRUE(audiotest::Run("sox -n -r 48000 -c 1 -b 16 -e signed -t raw " + devices.micFile +
                               " synth 6 sine 1000 vol 0.25"));
    const int32_t microphone = alsatest::AlsaDevices::Find(true, "talmo_mic");
    const int32_t speaker = alsatest::AlsaDevices::Find(false, "talmo_spk");
    ASSERT_GE(microphone, 0);
    ASSERT_GE(speaker, 0);

    platform::RecursiveMutex appLock;
    CVoiceEngine engine(EAudioDeviceFamily::Wave);
    Loopback loop;
    loop.engine = &engine;
    {
        platform::RecursiveLock lock(appLock);
        ASSERT_TRUE(engine.Init(&appLock, nullptr, nullptr, enginetest::kHeaderRoom, 0, microphone, speaker, &loop,
                                &Loopback::OnEvent, &Loopback::OnFrame, true));
        ASSERT_TRUE(engine.Start(kCodecG711ULaw, &loop));
        EXPECT_FALSE(engine.GetTransport()->IsCoreAudio());
    }
    // 3 s of audio at the server's pace (generous bound for a loaded machine).
    EXPECT_TRUE(loop.done.Wait(60000));
    // The playout thread takes its turn at the lock beside the capture
    // thread, which sends with it held: half of what was sent has been
    // handled by now or soon (the receive side drops what comes too late
    // to play, so not all of it).
    CVoiceCallStatistics stats{};
    const auto received = [&] {
        platform::RecursiveLock lock(appLock);
        engine.GetCallStatistics(stats);
        return stats.packetsReceived >= 75u;
    };
    for (int i = 0; i < 6000 && !received(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(stats.packetsReceived, 75u);
    {
        platform::RecursiveLock lock(appLock);
        // The call moves to another speaker while the capture, playout and
        // calibration threads run, and goes on.
        ASSERT_TRUE(engine.ChangeDevice(microphone, alsatest::AlsaDevices::Find(false, "ESS 1969 Test")));
        EXPECT_EQ(engine.GetTransport()->GetWaveSpeaker().GetWaveOut().GetFactor(), 1u);
        loop.done.Reset();
        loop.target = loop.sent + 25;  // frames are sent with this lock held
    }
    EXPECT_TRUE(loop.done.Wait(60000));
    {
        platform::RecursiveLock lock(appLock);
        EXPECT_TRUE(engine.IsRunning());
        engine.Stop();
    }
    double frequency = 0, rms = 0;
    ASSERT_TRUE(alsatest::RawStat(devices.speakerFile, 48000, frequency, rms, 1.0, 1.5));
    EXPECT_NEAR(frequency, 1000.0, 50.0);
    const double expectedRms = 0.25 / std::sqrt(2.0);
    EXPECT_GT(rms, expectedRms * 0.5) << "level " << 20 * std::log10(rms / expectedRms) << " dB";
    EXPECT_LT(rms, expectedRms * 1.41) << "level " << 20 * std::log10(rms / expectedRms) << " dB";
}

TEST(AlsaVoiceEngine, UnknownDeviceNumbersFailInitAndKeptDevicesChangeNothing) {
    alsatest::AlsaDevices devices;
    enginetest::TraceLines trace;
    enginetest::PipelineDriver driver(EAudioDeviceFamily::Wave);
    const int32_t microphone = alsatest::AlsaDevices::Find(true, "talmo_mic");
    const int32_t speaker = alsatest::AlsaDevices::Find(false, "talmo_spk");
    EXPECT_FALSE(driver.Init(999, speaker));
    EXPECT_TRUE(trace.Contains("CVoipTransport::Init - Specified microphone devicenr 999 not found"));
    EXPECT_FALSE(driver.Init(microphone, 999));
    EXPECT_TRUE(trace.Contains("CVoipTransport::Init - Specified speaker devicenr 999 not found"));
    ASSERT_TRUE(driver.Init(microphone, speaker));
    ASSERT_TRUE(driver.engine.Start(kCodecG711ULaw, &driver));
    EXPECT_TRUE(driver.engine.ChangeDevice(microphone, speaker));
    // A new speaker reopens only the speaker; the microphone keeps running.
    const int32_t ess = alsatest::AlsaDevices::Find(false, "ESS 1969 Test");
    ASSERT_TRUE(driver.engine.ChangeDevice(microphone, ess));
    EXPECT_TRUE(driver.engine.IsRunning());
    EXPECT_TRUE(driver.engine.GetTransport()->GetMicrophone().IsSampling());
    EXPECT_TRUE(trace.Contains("Spk - Audiodevice is manufactured by ESS"));
    driver.engine.Stop();
}

}  // namespace
