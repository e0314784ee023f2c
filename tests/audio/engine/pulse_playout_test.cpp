// A call's playout on a PulseAudio null sink, recorded from the sink's
// monitor with parecord: the recording holds the tone the far end sent.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "audio/codecs/CodecManager.h"
#include "audio/devices/PulseAudioSystem.h"
#include "audio/engine/VoiceEngine.h"
#include "tests/audio/devices/PulseServer.h"
#include "tests/audio/engine/EngineTestSupport.h"

using namespace VoiceEngine;

namespace {

// The far end: every frame the engine sends is answered by one frame of a
// 1 kHz tone, so the received audio keeps the pace of the capture.
struct FarEnd {
    CVoiceEngine* engine = nullptr;
    CCodecManager encoder;
    // OnFrame alone touches this, so a plain integer is enough. It is the frame's number and never
    // goes back, even when a test zeroes sent.
    uint32_t index = 0;
    // Atomic because the test thread reads and resets it while OnFrame counts.
    std::atomic<uint32_t> sent{0};
    platform::Event done{platform::Event::Reset::Manual};
    // Ignores the content of the engine's frame and uses only its arrival as a clock tick. The
    // context is the FarEnd that was handed to the engine.
    static void OnFrame(void* context, uint8_t*, uint32_t) {
        auto* self = static_cast<FarEnd*>(context);
        // The offset is index * 160 samples, so each frame starts where the one before ended and
        // the tone has no phase jumps at frame borders.
        const auto pcm = enginetest::Tone(8000, 160, 1000.0, 8192.0, size_t(self->index) * 160);
        uint8_t payload[160];
        uint32_t length = sizeof payload;
        // 320 is the byte count of 160 16-bit samples. A-law makes one byte of each sample, so the
        // 160-byte payload is filled exactly.
        if (self->encoder.Encode(pcm.data(), 320, payload, length))
            self->engine->WriteFrame(payload, length, uint16_t(self->index));
        ++self->index;
        // The test is for equality, so the event is set once per count-up. 175 frames of 20 ms are
        // 3.5 s of call.
        if (++self->sent == 175) self->done.Set();
    }
    static void OnEvent(void*, int32_t, int32_t) {}
};

TEST(PulseAudioPlayout, TheSinkMonitorHoldsThePlayedTone) {
    pulsetest::PulseServer server;
    if (!server.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
    if (!audiotest::HasCommand("parecord") || !audiotest::HasCommand("sox")) GTEST_SKIP() << "parecord or sox missing";
    // A second null sink whose monitor is the microphone (silence at the
    // device's own pace).
    ASSERT_FALSE(audiotest::Capture(server.Pactl("load-module module-null-sink sink_name=mic "
                                                 "sink_properties=device.description=MicSink"))
                     .empty());
    CPulseAudioSystem system(server.Server());
    ASSERT_TRUE(system.Connect());
    // The name comes from the sink_properties description given above. A negative index means the
    // device was not found.
    const int32_t microphone = pulsetest::FindWaveDevice(system, eCapture, "Monitor of MicSink");
    const int32_t speaker = pulsetest::FindWaveDevice(system, eRender, "Null Output");
    ASSERT_GE(microphone, 0);
    ASSERT_GE(speaker, 0);

    const std::string recording = server.Folder().Path("played.wav");
    // The recorder starts before the engine, so the file covers the playout from its beginning.
    // PULSE_SERVER points parecord at the test's own server.
    const pid_t recorder = pulsetest::Spawn({"parecord", "--device=null.monitor", "--file-format=wav", recording},
                                            {"PULSE_SERVER=" + server.Server()});
    ASSERT_GT(recorder, 0);

    // Declared before the engine, which gets its address, so the lock outlives the engine.
    platform::RecursiveMutex appLock;
    CVoiceEngine engine(system, GetSystemMultimediaTimer(), true);
    FarEnd farEnd;
    farEnd.engine = &engine;
    ASSERT_TRUE(farEnd.encoder.Init(kCodecG711ALaw, 320));
    ASSERT_TRUE(engine.Init(&appLock, &kCallAudioSessionGuid, nullptr, 12, 0, microphone, speaker, &farEnd,
                            &FarEnd::OnEvent, &FarEnd::OnFrame, false));
    {
        // Start and Stop are called with the lock held. The scope closes before the wait, so the
        // lock is free while frames flow.
        platform::RecursiveLock lock(appLock);
        ASSERT_TRUE(engine.Start(kCodecG711ALaw, &farEnd));
    }
    // The result is kept instead of asserted here: a failed ASSERT returns at once and would leave
    // the engine and the recorder running.
    const bool played = farEnd.done.Wait(60000);
    {
        platform::RecursiveLock lock(appLock);
        engine.Stop();
    }
    // SIGINT lets parecord end in the orderly way, and this must come before sox reads the file.
    pulsetest::Stop(recorder, SIGINT);
    ASSERT_TRUE(played) << "the capture delivered " << farEnd.sent << " frames";

    // sox prints its stat report on stderr, hence the redirection. "remix 1" looks at the first
    // channel only.
    const std::string stat = audiotest::Capture("(sox " + recording + " -n remix 1 stat 2>&1)");
    // The matches point into stat, so stat has to live as long as m is read.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(stat, m, std::regex("Rough\\s+frequency:\\s+([0-9.]+)"))) << stat;
    EXPECT_NEAR(std::stod(m[1]), 1000.0, 50.0) << stat;
    ASSERT_TRUE(std::regex_search(stat, m, std::regex("Maximum\\s+amplitude:\\s+([0-9.]+)"))) << stat;
    // sox gives amplitudes relative to full scale. A peak of 8192 out of 32768 is 0.25, so 0.15
    // leaves room for level changes but fails on near silence.
    EXPECT_GT(std::stod(m[1]), 0.15) << stat;
}

// The sink inputs of the server, one line each ("index sink client ...").
std::vector<std::string> SinkInputs(const pulsetest::PulseServer& server) {
    std::vector<std::string> lines;
    const std::string text = audiotest::Capture(server.Pactl("list short sink-inputs"));
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The last line counts even without a newline at its end. Empty text gives an empty list.
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty()) lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// A call plays through one stream; a new speaker takes the call's stream
// with it and leaves none on the old one; the end of the call leaves none.
TEST(PulseAudioPlayout, ACallHasOneStreamAndASpeakerChangeLeavesNoneBehind) {
    pulsetest::PulseServer server;
    if (!server.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
    // The descriptions become micSink and otherSink, the names looked up below.
    for (const char* sink : {"mic", "other"})
        ASSERT_FALSE(audiotest::Capture(server.Pactl(std::string("load-module module-null-sink sink_name=") + sink +
                                                     " sink_properties=device.description=" + sink + "Sink"))
                         .empty());
    CPulseAudioSystem system(server.Server());
    ASSERT_TRUE(system.Connect());
    const int32_t microphone = pulsetest::FindWaveDevice(system, eCapture, "Monitor of micSink");
    const int32_t speaker = pulsetest::FindWaveDevice(system, eRender, "Null Output");
    const int32_t other = pulsetest::FindWaveDevice(system, eRender, "otherSink");
    ASSERT_GE(microphone, 0);
    ASSERT_GE(speaker, 0);
    ASSERT_GE(other, 0);

    platform::RecursiveMutex appLock;
    CVoiceEngine engine(system, GetSystemMultimediaTimer(), true);
    FarEnd farEnd;
    farEnd.engine = &engine;
    ASSERT_TRUE(farEnd.encoder.Init(kCodecG711ALaw, 320));
    ASSERT_TRUE(engine.Init(&appLock, &kCallAudioSessionGuid, nullptr, 12, 0, microphone, speaker, &farEnd,
                            &FarEnd::OnEvent, &FarEnd::OnFrame, false));
    {
        platform::RecursiveLock lock(appLock);
        ASSERT_TRUE(engine.Start(kCodecG711ALaw, &farEnd));
    }
    ASSERT_TRUE(farEnd.done.Wait(60000));
    // Counted while the call still runs. No recorder or other player is started here, so every
    // line belongs to the call.
    const std::vector<std::string> during = SinkInputs(server);
    EXPECT_EQ(during.size(), 1u) << ::testing::PrintToString(during);
    {
        platform::RecursiveLock lock(appLock);
        // The microphone stays the same, so only the playout side has to move.
        ASSERT_TRUE(engine.ChangeDevice(microphone, other));
    }
    // The manual event is still set from the first wait and would end the next one at once. The
    // count has already passed 175, so nothing can set the event again until sent is back at 0.
    farEnd.done.Reset();
    farEnd.sent = 0;
    // Another 175 frames show that the call goes on after the change, and give it time to settle
    // before the streams are counted.
    ASSERT_TRUE(farEnd.done.Wait(60000));
    const std::vector<std::string> moved = SinkInputs(server);
    EXPECT_EQ(moved.size(), 1u) << ::testing::PrintToString(moved);
    {
        platform::RecursiveLock lock(appLock);
        engine.Stop();
    }
    const std::vector<std::string> after = SinkInputs(server);
    EXPECT_TRUE(after.empty()) << ::testing::PrintToString(after);
}

}  // namespace
