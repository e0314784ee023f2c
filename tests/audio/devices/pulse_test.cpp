// The endpoint devices against a PulseAudio server of the test's own: the
// device lists follow a sink that appears and goes away, an open device
// hears that its sink was removed, and the volume watcher follows the
// session's volume and mute (the notices' thread runs only while there are
// notices), and a capture goes on while a volume change is unanswered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/devices/PulseAudioSystem.h"
#include "audio/devices/WmAudioDevice.h"
#include "audio/devices/WmAudioPlay.h"
#include "platform/sync/Sync.h"
#include "tests/audio/devices/PulseServer.h"
#include "tests/support/Threads.h"

// This file's names, apart from those of the files compiled in its batch.
namespace pulse_test {

using namespace VoiceEngine;

namespace {

bool Lists(IAudioEndpointSystem& system, EAudioDataFlow flow, const std::string& name) {
    return pulsetest::FindWaveDevice(system, flow, name) >= 0;
}

class WatchedDevice : public CWmAudioDevice {
public:
    explicit WatchedDevice(IAudioEndpointSystem& system) : CWmAudioDevice(system) {}
    ~WatchedDevice() override { Close(); }
    void OnSessionVolumeChanged(float, int) override {}
    void OnSessionDisconnected(int32_t reason) override {
        std::lock_guard<std::mutex> lock(mutex);
        reasons.push_back(reason);
        changed.Set();
    }
    std::mutex mutex;
    std::vector<int32_t> reasons;
    platform::Event changed{platform::Event::Reset::Auto};
};

// Keeps the notices; a notice is answered by reading the volume again, as a
// slider would.
struct VolumeLog {
    std::mutex mutex;
    std::vector<std::pair<float, bool>> notices;
    std::vector<float> readBack;
    CAudioDeviceWatcher* watcher = nullptr;
    platform::Event arrived{platform::Event::Reset::Auto};
    static void OnVolume(void* user, float level, bool muted) {
        auto* self = static_cast<VolumeLog*>(user);
        float now = -1;
        if (self->watcher != nullptr) self->watcher->GetVolume(now);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->notices.emplace_back(level, muted);
        self->readBack.push_back(now);
        self->arrived.Set();
    }
};

// A clocked source of silence ("Quiet") that hands its sound over every
// 20 ms, and the call's microphone stream on it, initialised in its mix
// format; null (with the reason in `error`) when either cannot be had.
std::unique_ptr<IAudioEndpointStream> QuietMicrophone(pulsetest::PulseServer& server, CPulseAudioSystem& system,
                                                      WAVEFORMATEX& format, std::string& error) {
    if (audiotest::Capture(server.Pactl("load-module module-null-source source_name=quiet "
                                        "description=Quiet max_latency_msec=20"))
            .empty()) {
        error = "no null source: " + server.Log();
        return nullptr;
    }
    std::vector<AudioEndpoint> sources;
    if (!system.EnumerateEndpoints(eCapture, sources)) return nullptr;
    const auto quiet =
        std::find_if(sources.begin(), sources.end(), [](const AudioEndpoint& e) { return e.friendlyName == "Quiet"; });
    if (quiet == sources.end()) {
        error = "the null source is not listed";
        return nullptr;
    }
    std::unique_ptr<IAudioEndpointStream> microphone =
        system.Activate(eCapture, quiet->id, kCallAudioSessionGuid, nullptr, error);
    if (microphone == nullptr || !microphone->GetMixFormat(format) || !microphone->Initialize(30000000, 200000, format))
        return nullptr;
    return microphone;
}

bool WaitForNoNoticeThread() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (testsupport::CountThreadsNamed("Audio notices") != 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(PulseAudio, DevicesAppearAndGoAwayAndTheWatcherFollowsTheSession) {
    pulsetest::PulseServer server;
    if (!server.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
    CPulseAudioSystem system(server.Server());
    ASSERT_TRUE(system.Connect());
    EXPECT_TRUE(Lists(system, eRender, "Null Output"));
    EXPECT_TRUE(Lists(system, eCapture, "Monitor of Null Output"));
    EXPECT_FALSE(Lists(system, eRender, "ExtraSink"));

    // A sink appears.
    const std::string module = audiotest::Capture(
        server.Pactl("load-module module-null-sink sink_name=extra sink_properties=device.description=ExtraSink"));
    ASSERT_FALSE(module.empty()) << server.Log();
    EXPECT_TRUE(Lists(system, eRender, "ExtraSink"));
    EXPECT_TRUE(Lists(system, eCapture, "Monitor of ExtraSink"));

    // The watcher binds to it and follows its session.
    VolumeLog log;
    CAudioDeviceWatcher watcher(system);
    log.watcher = &watcher;
    ASSERT_TRUE(watcher.Open(&kCallAudioSessionGuid, "ExtraSink", &log, &VolumeLog::OnVolume));
    ASSERT_TRUE(watcher.SetVolume(0.5f));
    float level = 0;
    ASSERT_TRUE(watcher.GetVolume(level));
    EXPECT_NEAR(level, 0.5f, 0.01f);
    ASSERT_TRUE(watcher.SetMute(true));
    bool muted = false;
    ASSERT_TRUE(watcher.IsMuted(muted));
    EXPECT_TRUE(muted);
    {
        std::unique_lock<std::mutex> lock(log.mutex);
        while (log.notices.empty()) {
            lock.unlock();
            ASSERT_TRUE(log.arrived.Wait(30000)) << "no notice of the mute";
            lock.lock();
        }
        // The server reports in order: the own volume change came first and
        // was not passed on; the mute was.
        ASSERT_EQ(log.notices.size(), 1u);
        EXPECT_TRUE(log.notices[0].second);
        EXPECT_NEAR(log.notices[0].first, 0.5f, 0.01f);
        EXPECT_NEAR(log.readBack[0], 0.5f, 0.01f);  // the handler could ask its watcher
    }
    // The notices' thread ran for that notice only; the next one, after
    // that idle time, comes all the same.
    EXPECT_TRUE(WaitForNoNoticeThread());
    ASSERT_TRUE(watcher.SetMute(false));
    {
        std::unique_lock<std::mutex> lock(log.mutex);
        while (log.notices.size() < 2) {
            lock.unlock();
            ASSERT_TRUE(log.arrived.Wait(30000)) << "no notice of the unmute";
            lock.lock();
        }
        EXPECT_FALSE(log.notices[1].second);
    }
    EXPECT_TRUE(WaitForNoNoticeThread());

    // A device playing on it hears that it was removed.
    WatchedDevice device(system);
    std::string error;
    const WAVEFORMATEX* format = nullptr;
    uint32_t latency = 0;
    ASSERT_TRUE(device.OpenEndpoint(&kCallAudioSessionGuid, "ExtraSink", eRender, error)) << error;
    ASSERT_TRUE(device.PrepareRender(3000, format, latency, error)) << error;
    EXPECT_EQ(format->nSamplesPerSec, 44100u);
    // So does a stream not yet set up, asked from this thread while the
    // server's thread marks it (nothing here waits for that thread).
    std::unique_ptr<IAudioEndpointStream> idle =
        system.Activate(eRender, "extra", kCallAudioSessionGuid, nullptr, error);
    ASSERT_NE(idle, nullptr) << error;
    WAVEFORMATEX mix{};
    EXPECT_TRUE(idle->GetMixFormat(mix));
    ASSERT_TRUE(audiotest::Run(server.Pactl("unload-module " + module)));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (idle->GetMixFormat(mix) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint64_t period = 0, minimum = 0;
    EXPECT_FALSE(idle->GetMixFormat(mix));
    EXPECT_FALSE(idle->GetDevicePeriod(period, minimum));
    {
        std::unique_lock<std::mutex> lock(device.mutex);
        while (device.reasons.empty()) {
            lock.unlock();
            ASSERT_TRUE(device.changed.Wait(30000)) << "no notice of the removal";
            lock.lock();
        }
        EXPECT_EQ(device.reasons[0], DisconnectReasonDeviceRemoval);
    }
    EXPECT_FALSE(Lists(system, eRender, "ExtraSink"));
    log.watcher = nullptr;
    EXPECT_FALSE(watcher.Open(&kCallAudioSessionGuid, "ExtraSink", &log, &VolumeLog::OnVolume));
}

// The gain control steps the microphone's volume between two captures on
// the capture thread: while the server has not answered the change, the
// sound already delivered is still taken, and a later reading sees the
// change.
TEST(PulseAudio, CaptureGoesOnWhileAVolumeChangeIsUnanswered) {
    pulsetest::PulseServer server;
    if (!server.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
    CPulseAudioSystem system(server.Server());
    WAVEFORMATEX format{};
    std::string error;
    std::unique_ptr<IAudioEndpointStream> microphone = QuietMicrophone(server, system, format, error);
    ASSERT_NE(microphone, nullptr) << error;
    ASSERT_TRUE(microphone->Start());
    // A few packets' worth has reached this side.
    const uint32_t wanted = format.nSamplesPerSec / 10;
    uint32_t readable = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (microphone->GetNextPacketSize(readable) && readable < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(readable, wanted);

    struct Resumed {
        const pulsetest::PulseServer& server;
        ~Resumed() { server.Resume(); }
    } resumed{server};
    server.Pause();
    platform::Event done{platform::Event::Reset::Manual};
    bool changed = false, captured = false;
    uint32_t frames = 0;
    std::thread capture([&] {
        changed = microphone->SetVolume(0.25f, &kCallAudioSessionGuid);
        std::vector<uint8_t> bytes;
        uint32_t flags = 0;
        uint64_t position = 0, time = 0;
        captured = microphone->Capture(bytes, frames, flags, position, time);
        done.Set();
    });
    const bool went = done.Wait(30000);
    server.Resume();
    capture.join();
    ASSERT_TRUE(went) << "the capture waited for the server's answer";
    EXPECT_TRUE(changed);
    EXPECT_TRUE(captured);
    EXPECT_GE(frames, readable);  // all that had come, in one packet
    float level = 0;
    ASSERT_TRUE(microphone->GetVolume(level));
    EXPECT_NEAR(level, 0.25f, 0.01f);
}

// The capture thread waits for the frames that complete its next packet:
// a stopped stream never has them, a running one wakes the wait once the
// server has handed them over, and a playback stream is not waited on.
TEST(PulseAudio, TheCaptureWaitEndsWhenTheFramesAskedForHaveCome) {
    pulsetest::PulseServer server;
    if (!server.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
    CPulseAudioSystem system(server.Server());
    WAVEFORMATEX format{};
    std::string error;
    std::unique_ptr<IAudioEndpointStream> microphone = QuietMicrophone(server, system, format, error);
    ASSERT_NE(microphone, nullptr) << error;
    std::vector<AudioEndpoint> sinks;
    ASSERT_TRUE(system.EnumerateEndpoints(eRender, sinks));
    ASSERT_FALSE(sinks.empty());
    using Wait = IAudioEndpointStream::ECaptureWait;
    const uint32_t wanted = format.nSamplesPerSec / 10;                 // five hand-overs of the source
    EXPECT_EQ(microphone->WaitForCapture(wanted, 50), Wait::TimedOut);  // not started: nothing comes
    ASSERT_TRUE(microphone->Start());
    ASSERT_EQ(microphone->WaitForCapture(wanted, 30000), Wait::Ready);
    uint32_t readable = 0;
    ASSERT_TRUE(microphone->GetNextPacketSize(readable));
    EXPECT_GE(readable, wanted);
    EXPECT_EQ(microphone->WaitForCapture(readable, 30000), Wait::Ready);  // there already

    std::unique_ptr<IAudioEndpointStream> speaker =
        system.Activate(eRender, sinks.front().id, kCallAudioSessionGuid, nullptr, error);
    ASSERT_NE(speaker, nullptr) << error;
    ASSERT_TRUE(speaker->GetMixFormat(format));
    ASSERT_TRUE(speaker->Initialize(30000000, 100000, format));
    EXPECT_EQ(speaker->WaitForCapture(1, 30000), Wait::Unavailable);
}

TEST(PulseAudio, NoServerMeansNoDevices) {
    pulsetest::PulseServer server;  // only for its empty temporary folder
    CPulseAudioSystem system("unix:" + server.Folder().Path("nothing-here"));
    EXPECT_FALSE(system.Connect());
    std::vector<AudioEndpoint> endpoints;
    EXPECT_FALSE(system.EnumerateEndpoints(eRender, endpoints));
    CWmAudio_Play play(system);
    EXPECT_FALSE(play.Init(nullptr, nullptr, kCallAudioSessionGuid, 2880, 320, 8000, 3000, 50, "Null Output"));
}

}  // namespace

}  // namespace pulse_test
