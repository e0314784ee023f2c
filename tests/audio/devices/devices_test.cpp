// The endpoint devices on wave-file endpoints and fake time: binding a wave
// device name to an endpoint, capture packets and their times, playout,
// session volume notices and the wave-out device table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/devices/AudioStageMeter.h"
#include "audio/devices/FileAudioSystem.h"
#include "audio/devices/WaveOutMixer.h"
#include "audio/devices/WmAudioDevice.h"
#include "audio/devices/WmAudioPlay.h"
#include "audio/devices/WmAudioRecord.h"
#include "platform/sync/Sync.h"
#include "tests/audio/codecs/AudioTestSupport.h"
#include "tests/audio/jitter/FakeMultimediaTimer.h"

using namespace VoiceEngine;

namespace {

WAVEFORMATEX Pcm(bool stereo, uint32_t rate) {
    WAVEFORMATEX format;
    MakePcmWaveFormat(stereo, rate, 16, format);
    return format;
}

std::vector<uint8_t> SineBytes(uint32_t rate, int channels, double seconds, double frequency) {
    std::vector<uint8_t> out;
    const size_t n = size_t(seconds * rate);
    for (size_t i = 0; i < n; ++i) {
        const int16_t v = int16_t(std::lround(8000 * std::sin(2 * M_PI * frequency * double(i) / rate)));
        for (int c = 0; c < channels; ++c) {
            out.push_back(uint8_t(v & 0xFF));
            out.push_back(uint8_t((v >> 8) & 0xFF));
        }
    }
    return out;
}

class TestDevice : public CWmAudioDevice {
public:
    explicit TestDevice(IAudioEndpointSystem& system) : CWmAudioDevice(system) {}
    ~TestDevice() override { Close(); }
    void OnSessionVolumeChanged(float, int) override {}
    void OnSessionDisconnected(int32_t reason) override { reasons.push_back(reason); }
    std::vector<int32_t> reasons;
};

// Which endpoint a wave device name binds to.
TEST(EndpointBinding, WaveNamesFindTheirEndpoint) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    const std::string longName = "Speakers (High Definition Audio Device with a long name)";
    ASSERT_TRUE(system.AddCaptureSamples("in0", "Microphone (USB Audio)", Pcm(false, 16000), {}));
    ASSERT_TRUE(system.AddCaptureSamples("in1", "  Line In  ", Pcm(false, 16000), {}));
    audiotest::TempFolder folder;
    ASSERT_TRUE(system.AddRenderFile("out0", longName, folder.Path("a.wav"), Pcm(true, 48000)));
    ASSERT_TRUE(system.AddRenderFile("out1", "Headset", folder.Path("b.wav"), Pcm(true, 48000)));

    std::string wave;
    ASSERT_TRUE(GetWaveDeviceName(system, eRender, 0, wave));
    EXPECT_EQ(wave, longName.substr(0, 31));
    EXPECT_EQ(GetWaveDeviceCount(system, eCapture), 2u);
    EXPECT_FALSE(GetWaveDeviceName(system, eRender, 2, wave));

    struct Case {
        std::string name;
        EAudioDataFlow flow;
        const char* endpoint;  // friendly name bound, or null
        const char* error;
    };
    const Case cases[] = {
        {"Microphone (USB Audio)", eCapture, "Microphone (USB Audio)", nullptr},
        {longName.substr(0, 31), eRender, longName.c_str(), nullptr},  // 31 characters of a longer name
        {"  Line In  ", eCapture, "  Line In  ", nullptr},
        {"Headset", eRender, "Headset", nullptr},
        {"Headphones", eRender, nullptr, "No matching device present"},
        {"Headset", eCapture, nullptr, "No matching device present"},  // the wave list knows it, capture does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDevice device(system);
        std::string error;
        const bool opened = device.OpenEndpoint(&kCallAudioSessionGuid, c.name, c.flow, error);
        EXPECT_EQ(opened, c.endpoint != nullptr);
        EXPECT_EQ(device.IsOpened(), opened);
        if (c.endpoint != nullptr) {
            std::string friendly;
            ASSERT_TRUE(device.GetEndpointName(friendly));
            EXPECT_EQ(friendly, c.endpoint);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
    TestDevice device(system);
    std::string error;
    EXPECT_FALSE(device.OpenEndpoint(nullptr, "Headset", eRender, error));
    EXPECT_EQ(error, "You may not specify NULL as a service Guid value");
    std::string friendly;
    ASSERT_TRUE(device.GetEndpointName(friendly));
    EXPECT_EQ(friendly, "<Device not available>");
    EXPECT_FALSE(device.GetEndpointName(friendly, 10));  // does not fit
}

TEST(Capture, PacketsOfTwentyMillisecondsWithTheirTimes) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    ASSERT_TRUE(system.AddCaptureSamples("in0", "Mic", Pcm(true, 48000), SineBytes(48000, 2, 20, 440)));
    TestDevice device(system);
    std::string error;
    ASSERT_TRUE(device.OpenEndpoint(&kCallAudioSessionGuid, "Mic", eCapture, error)) << error;
    const WAVEFORMATEX* format = nullptr;
    ASSERT_TRUE(device.PrepareCapture(20, 3000, format, error)) << error;
    ASSERT_TRUE(device.StartCapture());
    const uint64_t start = timer.now * 10000;
    const uint8_t* packet = nullptr;
    uint32_t bytes = 0;
    uint64_t stamp = 0;
    double rate = 0, nominal = 0;
    EXPECT_FALSE(device.GetMeasuredCaptureRate(rate, nominal));  // nothing stamped yet
    std::vector<uint64_t> stamps, ends;
    for (int ms = 0; ms < 13000; ms += 10) {
        timer.now += 10;
        // The endpoint gives 10 ms packets: every second read completes one.
        while (device.ReadCapturePacket(packet, bytes, stamp)) {
            EXPECT_EQ(bytes, 960u * 4);
            stamps.push_back(stamp);
            ends.push_back(device.GetCapturePacketEndTime());
        }
        if (ms == 9000) {
            ASSERT_TRUE(device.GetMeasuredCaptureRate(rate, nominal));
            EXPECT_EQ(rate, 0.0);  // less than 10 s behind the reference
            EXPECT_EQ(nominal, 48000.0);
        }
    }
    ASSERT_GE(stamps.size(), 640u);
    // The first packet is stamped from the device packet that completed it.
    EXPECT_EQ(stamps[0], start + 200000);
    for (size_t i = 1; i < stamps.size(); ++i) ASSERT_EQ(stamps[i] - stamps[i - 1], 200000u) << i;
    // Each packet's last frame was taken as the read that completed it ended.
    for (size_t i = 0; i < ends.size(); ++i) ASSERT_EQ(ends[i], start + 200000 * (i + 1)) << i;
    ASSERT_TRUE(device.GetMeasuredCaptureRate(rate, nominal));
    EXPECT_NEAR(rate, 48000.0, 48000.0 * 0.005);
}

TEST(Capture, MicrophoneDeliversMonoFramesMutedOrReplacedBySound) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    ASSERT_TRUE(system.AddCaptureSamples("in0", "Mic", Pcm(true, 44100), SineBytes(44100, 2, 5, 700)));
    struct Sink {
        std::vector<std::vector<int16_t>> frames;
        std::vector<bool> modified;
        static void OnFrame(void* context, int16_t* samples, uint32_t bytes, uint32_t, uint32_t, bool modified) {
            auto* self = static_cast<Sink*>(context);
            self->frames.emplace_back(samples, samples + bytes / 2);
            self->modified.push_back(modified);
        }
        static void OnSound(uintptr_t, int32_t, uintptr_t) {}
    } sink;
    CWmAudio_Record record(system, false);
    ASSERT_TRUE(
        record.Init(nullptr, kCallAudioSessionGuid, 320, 8000, "Mic", false, &sink, &Sink::OnFrame, &Sink::OnSound));
    ASSERT_TRUE(record.Start());
    EXPECT_TRUE(record.IsRunning());
    auto run = [&](int ms) {
        for (int t = 0; t < ms; t += 5) {
            timer.now += 5;
            while (record.RunCapturePass()) {
            }
        }
    };
    run(400);
    ASSERT_GE(sink.frames.size(), 19u);
    for (const auto& f : sink.frames) ASSERT_EQ(f.size(), 160u);
    EXPECT_FALSE(sink.modified.back());
    double energy = 0;
    for (int16_t v : sink.frames.back()) energy += double(v) * v;
    EXPECT_GT(std::sqrt(energy / 160), 3000.0);

    record.SetMute(true);
    const size_t before = sink.frames.size();
    run(100);
    ASSERT_GT(sink.frames.size(), before);
    EXPECT_TRUE(sink.modified.back());
    for (int16_t v : sink.frames.back()) ASSERT_EQ(v, 0);
    // A sound queued while muted is still sent.
    std::vector<int16_t> sound(8000, 5000);
    WAVEFORMATEX soundFormat = Pcm(false, 8000);
    ASSERT_TRUE(
        record.InsertSound(reinterpret_cast<const uint8_t*>(sound.data()), sound.size() * 2, soundFormat, false, 1));
    run(100);
    EXPECT_TRUE(sink.modified.back());
    EXPECT_EQ(sink.frames.back()[80], 5000);
    record.Stop();
    EXPECT_FALSE(record.IsRunning());
}

TEST(Capture, AnElevenKilohertzMicrophoneIsRefused) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    ASSERT_TRUE(system.AddCaptureSamples("in0", "Old Mic", Pcm(false, 11025), {}));
    CWmAudio_Record record(system, false);
    EXPECT_FALSE(record.Init(nullptr, kCallAudioSessionGuid, 320, 8000, "Old Mic", false, nullptr, nullptr, nullptr));
    EXPECT_FALSE(record.IsOpened());
}

TEST(Playout, StartsWithTheSecondWriteAndCountsWhatIsPlayed) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    audiotest::TempFolder folder;
    ASSERT_TRUE(system.AddRenderFile("out0", "Speakers", folder.Path("out.wav"), Pcm(true, 48000)));
    CWmAudio_Play play(system);
    EXPECT_EQ(play.GetLatency(), 65u);
    ASSERT_TRUE(play.Init(nullptr, nullptr, kCallAudioSessionGuid, 2880, 320, 8000, 3000, 50, "Speakers"));
    EXPECT_EQ(play.GetLatency(), 60u);  // never less than 60 ms
    std::vector<int16_t> frame(160, 1000);
    play.WriteFrame(frame.data(), 320);
    timer.now += 20;
    EXPECT_EQ(play.GetLastSpeakerPlayOutPosition(0), 0u);  // not running yet
    play.WriteFrame(frame.data(), 320);
    EXPECT_EQ(play.GetBufferedBytes(), 640);
    timer.now += 20;
    EXPECT_EQ(play.GetBufferedBytes(), 320);
    timer.now += 100;  // ran dry
    EXPECT_EQ(play.GetBufferedBytes(), 0);
    play.SetSpeakerMute(true);
    EXPECT_TRUE(play.IsSpeakerMuted());
    play.WriteFrame(frame.data(), 320);  // still timed while muted
    EXPECT_EQ(play.GetBufferedBytes(), 320);
    play.Stop();
    ASSERT_TRUE(system.CloseRenderFile("out0"));
    WAVEFORMATEX format;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWaveFile(folder.Path("out.wav"), format, bytes));
    EXPECT_EQ(bytes.size(), 3u * 960 * 4);  // three frames at 48 kHz stereo
    // The muted frame went out as silence.
    for (size_t i = 2 * 960 * 4; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// The play position follows the endpoint's clock; the play rate is measured
// over more than 10 s from a reference taken after 2 s, and starts over when
// the endpoint ran dry.
TEST(Playout, PositionAndRateFollowTheEndpointClock) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    audiotest::TempFolder folder;
    ASSERT_TRUE(system.AddRenderFile("out0", "Speakers", folder.Path("out.wav"), Pcm(true, 48000)));
    CWmAudio_Play play(system);
    ASSERT_TRUE(play.Init(nullptr, nullptr, kCallAudioSessionGuid, 2880, 320, 8000, 3000, 50, "Speakers"));
    std::vector<int16_t> frame(160, 100);
    double rate = 0, nominal = 0;
    // Three frames ahead, then one frame per 20 ms.
    for (int i = 0; i < 3; ++i) play.WriteFrame(frame.data(), 320);
    uint32_t lastPosition = 0;
    for (int i = 0; i < 13 * 50; ++i) {
        timer.now += 20;
        play.WriteFrame(frame.data(), 320);
        const uint32_t position = play.GetLastSpeakerPlayOutPosition(0);
        ASSERT_GE(position, lastPosition);
        lastPosition = position;
        if (i == 9 * 50) {
            ASSERT_TRUE(play.GetMeasuredRate(rate, nominal));
            EXPECT_EQ(rate, 0.0);  // not yet 10 s behind the reference
        }
    }
    // 8 kHz engine bytes: 16 per millisecond, one frame of the two written
    // before the stream ran is still queued.
    EXPECT_NEAR(double(lastPosition), double((timer.now - 1000 - 20) * 16), 16.0 * 25);
    ASSERT_TRUE(play.GetMeasuredRate(rate, nominal));
    EXPECT_NEAR(rate, 48000.0, 48.0);
    EXPECT_EQ(nominal, 48000.0);
    // A pause drains the endpoint: the next write starts the measurement over.
    timer.now += 500;
    play.GetLastSpeakerPlayOutPosition(0);
    play.WriteFrame(frame.data(), 320);
    EXPECT_FALSE(play.GetMeasuredRate(rate, nominal));
}

TEST(Playout, ARemovedDeviceIsReported) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    audiotest::TempFolder folder;
    ASSERT_TRUE(system.AddRenderFile("out0", "Speakers", folder.Path("out.wav"), Pcm(true, 48000)));
    TestDevice device(system);
    std::string error;
    ASSERT_TRUE(device.OpenEndpoint(&kCallAudioSessionGuid, "Speakers", eRender, error));
    system.RemoveEndpoint("out0");
    ASSERT_EQ(device.reasons.size(), 1u);
    EXPECT_EQ(device.reasons[0], DisconnectReasonDeviceRemoval);
}

// The owner's lock; each release is signalled, so a test can wait for a
// reopen, which runs under the lock.
class SignallingLock : public CJitterBuffer::ILock {
public:
    bool TryLock() override NO_THREAD_SAFETY_ANALYSIS { return m_mutex.TryLock(); }
    void Unlock() override NO_THREAD_SAFETY_ANALYSIS {
        m_mutex.Unlock();
        released.Set();
    }
    platform::Event released{platform::Event::Reset::Auto};

private:
    platform::RecursiveMutex m_mutex;
};

// A format change of the endpoint reopens the device on its reopen thread:
// the speaker starts again at once on the new format, a microphone that was
// not started is reopened without starting.
TEST(Reopen, AFormatChangeReopensTheDevice) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    audiotest::TempFolder folder;
    const std::string longName = "Speakers (High Definition Audio Device)";
    ASSERT_TRUE(system.AddRenderFile("out0", longName, folder.Path("out.wav"), Pcm(true, 48000)));
    ASSERT_TRUE(system.AddCaptureSamples("in0", "Mic", Pcm(false, 48000), {}));
    SignallingLock lock;
    CWmAudio_Play play(system);
    ASSERT_TRUE(play.Init(&lock, nullptr, kCallAudioSessionGuid, 2880, 320, 8000, 3000, 50, longName.substr(0, 31)));
    EXPECT_EQ(play.GetDeviceRate(), 48000.0);
    system.ChangeFormat("out0", Pcm(true, 44100));
    ASSERT_TRUE(lock.released.Wait(30000));
    EXPECT_TRUE(play.IsStarted());
    EXPECT_EQ(play.GetDeviceRate(), 44100.0);

    CWmAudio_Record record(system, false);
    ASSERT_TRUE(record.Init(&lock, kCallAudioSessionGuid, 320, 8000, "Mic", false, nullptr, nullptr, nullptr));
    system.ChangeFormat("in0", Pcm(true, 44100));
    ASSERT_TRUE(lock.released.Wait(30000));
    EXPECT_TRUE(record.IsInitialized());
    EXPECT_FALSE(record.IsRunning());
}

struct VolumeLog {
    std::vector<std::pair<float, bool>> notices;
    static void OnVolume(void* user, float level, bool muted) {
        static_cast<VolumeLog*>(user)->notices.emplace_back(level, muted);
    }
};

TEST(VolumeWatcher, OwnVolumeChangesAreNotReportedBackButMuteIs) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    audiotest::TempFolder folder;
    ASSERT_TRUE(system.AddRenderFile("out0", "Speakers", folder.Path("out.wav"), Pcm(true, 48000)));
    VolumeLog log;
    CAudioDeviceWatcher watcher(system);
    float level = 0;
    EXPECT_FALSE(watcher.GetVolume(level));  // closed
    ASSERT_TRUE(watcher.Open(&kCallAudioSessionGuid, "Speakers", &log, &VolumeLog::OnVolume));
    ASSERT_TRUE(watcher.SetVolume(0.5f));
    EXPECT_TRUE(log.notices.empty());
    ASSERT_TRUE(watcher.GetVolume(level));
    EXPECT_FLOAT_EQ(level, 0.5f);
    ASSERT_TRUE(watcher.SetMute(true));
    ASSERT_EQ(log.notices.size(), 1u);
    EXPECT_TRUE(log.notices[0].second);
    bool muted = false;
    ASSERT_TRUE(watcher.IsMuted(muted));
    EXPECT_TRUE(muted);
    // Another program's change of the same session reaches the watcher.
    TestDevice other(system);
    std::string error;
    const WAVEFORMATEX* format = nullptr;
    uint32_t latency = 0;
    ASSERT_TRUE(other.OpenEndpoint(&kCallAudioSessionGuid, "Speakers", eRender, error));
    ASSERT_TRUE(other.PrepareRender(1000, format, latency, error));
    // (changes made with the own session as context count as the watcher's own)
    EXPECT_FALSE(watcher.Open(&kCallAudioSessionGuid, "Nothing", &log, &VolumeLog::OnVolume));
    EXPECT_FALSE(watcher.SetVolume(0.1f));  // the failed open closed the first
}

// The stage meter keeps what it is told while on, and gives the lowest,
// median and highest figure of each stage.
TEST(StageMeter, FiguresPerStageWhileOn) {
    CAudioStageMeter& meter = CAudioStageMeter::Instance();
    meter.Clear();
    meter.Note(EAudioStage::Encode, 10000);  // off: not kept
    CAudioStageMeter::Figures figures;
    EXPECT_FALSE(meter.Read(EAudioStage::Encode, figures));
    meter.Enable(true);
    struct Case {
        EAudioStage stage;
        std::vector<uint64_t> delays;  // 100-ns units
        double low, median, high;      // ms
    };
    const Case cases[] = {
        {EAudioStage::Encode, {30000, 10000, 20000}, 1, 2, 3},
        {EAudioStage::SpeakerServer, {400000, 100000, 200000, 500000}, 10, 30, 50},  // even: between the middle two
        {EAudioStage::MicrophoneServer, {0}, 0, 0, 0},
    };
    for (const Case& c : cases)
        for (uint64_t delay : c.delays) meter.Note(c.stage, delay);
    // A frame out 6 ms after the newest arrival; none before any arrival.
    meter.NoteJitterOut(1000);
    meter.NoteArrival(50000);
    meter.NoteJitterOut(110000);
    meter.Enable(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(CAudioStageMeter::Name(c.stage));
        ASSERT_TRUE(meter.Read(c.stage, figures));
        EXPECT_EQ(figures.count, c.delays.size());
        EXPECT_DOUBLE_EQ(figures.lowMs, c.low);
        EXPECT_DOUBLE_EQ(figures.medianMs, c.median);
        EXPECT_DOUBLE_EQ(figures.highMs, c.high);
    }
    ASSERT_TRUE(meter.Read(EAudioStage::JitterOut, figures));
    EXPECT_EQ(figures.count, 1u);
    EXPECT_DOUBLE_EQ(figures.medianMs, 6);
    EXPECT_FALSE(meter.Read(EAudioStage::SpeakerQueue, figures));
    meter.Clear();
    EXPECT_FALSE(meter.Read(EAudioStage::Encode, figures));
}

TEST(WaveOutTable, CountsFollowDevicesAcrossRenumbering) {
    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    audiotest::TempFolder folder;
    ASSERT_TRUE(system.AddRenderFile("a", "Alpha", folder.Path("a.wav"), Pcm(true, 48000)));
    ASSERT_TRUE(system.AddRenderFile("b", "Beta", folder.Path("b.wav"), Pcm(true, 48000)));
    RefreshWaveOutDeviceTable(system);
    AcquireWaveOutMixer(1);  // Beta
    AcquireWaveOutMixer(1);
    EXPECT_EQ(GetWaveOutMixerUsers(1), 2);
    EXPECT_EQ(GetWaveOutMixerUsers(0), 0);
    // Alpha goes away: Beta becomes device 0 and keeps its users.
    system.RemoveEndpoint("a");
    RefreshWaveOutDeviceTable(system);
    EXPECT_EQ(GetWaveOutMixerUsers(0), 2);
    EXPECT_EQ(GetWaveOutMixerUsers(1), -1);
    ReleaseWaveOutMixer(0);
    ReleaseWaveOutMixer(0);
    ReleaseWaveOutMixer(0);  // never below zero
    EXPECT_EQ(GetWaveOutMixerUsers(0), 0);
    AcquireWaveOutMixer(5);  // no such device: nothing
    EXPECT_EQ(GetWaveOutMixerUsers(5), -1);
}

}  // namespace
