#pragma once
// Helpers of the sound tests: a fake audio system that lists devices by
// name, the tests' own PulseAudio server made the default audio system, and
// a window that counts the messages it receives with a bounded wait.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/devices/AudioEndpoints.h"
#include "audio/devices/PulseAudioSystem.h"
#include "platform/win/Window.h"
#include "tests/audio/devices/PulseServer.h"

namespace soundstest {

// A capture stream in mono 22050 Hz that hands out the frames the test
// gives it; `emptyPolls` counts the reader's looks that found nothing, so a
// test knows when what it gave has been taken whole.
class FakeCaptureStream final : public VoiceEngine::IAudioEndpointStream {
public:
    struct Shared {
        std::mutex mutex;
        uint32_t pending = 0;
        uint32_t emptyPolls = 0;
        void Give(uint32_t frames) {
            std::lock_guard lock(mutex);
            pending += frames;
            emptyPolls = 0;
        }
        bool Taken() {
            std::lock_guard lock(mutex);
            return pending == 0 && emptyPolls >= 2;
        }
    };
    explicit FakeCaptureStream(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
    bool GetMixFormat(VoiceEngine::WAVEFORMATEX& format) override {
        VoiceEngine::MakePcmWaveFormat(false, 22050, 16, format);
        return true;
    }
    bool GetDevicePeriod(uint64_t&, uint64_t&) override { return true; }
    bool Initialize(uint64_t, uint64_t, const VoiceEngine::WAVEFORMATEX&) override { return true; }
    bool GetBufferSize(uint32_t& frames) override {
        frames = 4410;
        return true;
    }
    bool GetStreamLatency(uint64_t&) override { return true; }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool Reset() override { return true; }
    bool GetCurrentPadding(uint32_t& frames) override {
        frames = 0;
        return true;
    }
    bool Render(const uint8_t*, uint32_t, bool) override { return false; }
    ECaptureWait WaitForCapture(uint32_t, uint32_t) override {
        return ECaptureWait::Unavailable;
    }  // waits out its pass
    bool GetNextPacketSize(uint32_t& frames) override {
        std::lock_guard lock(m_shared->mutex);
        frames = std::min<uint32_t>(m_shared->pending, 1000);
        if (frames == 0) ++m_shared->emptyPolls;
        return true;
    }
    bool Capture(std::vector<uint8_t>& bytes, uint32_t& frames, uint32_t& flags, uint64_t&, uint64_t&) override {
        std::lock_guard lock(m_shared->mutex);
        frames = std::min<uint32_t>(m_shared->pending, 1000);
        m_shared->pending -= frames;
        bytes.insert(bytes.end(), size_t(frames) * 2, 0x11);
        flags = 0;
        return true;
    }
    bool GetClockFrequency(uint64_t&) override { return false; }
    bool GetClockPosition(uint64_t&, uint64_t&) override { return false; }
    bool SetVolume(float, const VoiceEngine::AudioSessionGuid*) override { return false; }
    bool GetVolume(float&) override { return false; }
    bool SetMute(bool, const VoiceEngine::AudioSessionGuid*) override { return false; }
    bool GetMute(bool&) override { return false; }

private:
    std::shared_ptr<Shared> m_shared;
};

// A playout stream in stereo 44100 Hz that takes everything at once. With
// `hang` set, Reset does not come back until the test lets it go, as a
// device that no longer answers.
class FakeRenderStream final : public VoiceEngine::IAudioEndpointStream {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool hang = false;
        bool hanging = false;
        bool gone = false;  // the device has gone away: the stream answers nothing
        int activations = 0;
        int live = 0;  // streams not destroyed yet
        void Release() {
            std::lock_guard lock(mutex);
            hang = false;
            changed.notify_all();
        }
        void Go(bool away) {
            std::lock_guard lock(mutex);
            gone = away;
        }
        int Activations() {
            std::lock_guard lock(mutex);
            return activations;
        }
        bool Hanging() {
            std::lock_guard lock(mutex);
            return hanging;
        }
        // Until `count` streams live, at most `ms`.
        bool WaitLive(int count, unsigned ms) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return live == count; });
        }
    };
    explicit FakeRenderStream(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->live;
        m_shared->changed.notify_all();
    }
    ~FakeRenderStream() override {
        std::lock_guard lock(m_shared->mutex);
        --m_shared->live;
        m_shared->changed.notify_all();
    }
    bool GetMixFormat(VoiceEngine::WAVEFORMATEX& format) override {
        VoiceEngine::MakePcmWaveFormat(true, 44100, 16, format);
        return true;
    }
    bool GetDevicePeriod(uint64_t&, uint64_t&) override { return true; }
    bool Initialize(uint64_t, uint64_t, const VoiceEngine::WAVEFORMATEX&) override { return true; }
    bool GetBufferSize(uint32_t& frames) override {
        frames = 4410;
        return true;
    }
    bool GetStreamLatency(uint64_t&) override { return true; }
    bool Start() override { return true; }
    bool Stop() override { return true; }
    bool Reset() override {
        std::unique_lock lock(m_shared->mutex);
        m_shared->hanging = m_shared->hang;
        m_shared->changed.wait(lock, [this] { return !m_shared->hang; });
        m_shared->hanging = false;
        return true;
    }
    bool GetCurrentPadding(uint32_t& frames) override {
        frames = 0;
        std::lock_guard lock(m_shared->mutex);
        return !m_shared->gone;
    }
    bool Render(const uint8_t*, uint32_t, bool) override {
        std::lock_guard lock(m_shared->mutex);
        return !m_shared->gone;
    }
    ECaptureWait WaitForCapture(uint32_t, uint32_t) override { return ECaptureWait::Unavailable; }
    bool GetNextPacketSize(uint32_t& frames) override {
        frames = 0;
        return true;
    }
    bool Capture(std::vector<uint8_t>&, uint32_t&, uint32_t&, uint64_t&, uint64_t&) override { return false; }
    bool GetClockFrequency(uint64_t&) override { return false; }
    bool GetClockPosition(uint64_t&, uint64_t&) override { return false; }
    bool SetVolume(float, const VoiceEngine::AudioSessionGuid*) override { return false; }
    bool GetVolume(float&) override { return false; }
    bool SetMute(bool, const VoiceEngine::AudioSessionGuid*) override { return false; }
    bool GetMute(bool&) override { return false; }

private:
    std::shared_ptr<Shared> m_shared;
};

// Devices by name only; capture devices open as a FakeCaptureStream fed
// through `captured`, playout devices as a FakeRenderStream through `played`.
class FakeAudioSystem final : public VoiceEngine::IAudioEndpointSystem {
public:
    std::vector<std::string> capture, render;
    bool answers = true;
    std::shared_ptr<FakeCaptureStream::Shared> captured = std::make_shared<FakeCaptureStream::Shared>();
    std::shared_ptr<FakeRenderStream::Shared> played = std::make_shared<FakeRenderStream::Shared>();

    bool EnumerateEndpoints(VoiceEngine::EAudioDataFlow flow,
                            std::vector<VoiceEngine::AudioEndpoint>& endpoints) override {
        endpoints.clear();
        if (!answers) return false;
        const auto& names = flow == VoiceEngine::eCapture ? capture : render;
        for (size_t i = 0; i < names.size(); ++i) endpoints.push_back({"fake" + std::to_string(i), names[i]});
        return true;
    }
    std::unique_ptr<VoiceEngine::IAudioEndpointStream> Activate(VoiceEngine::EAudioDataFlow flow, const std::string&,
                                                                const VoiceEngine::AudioSessionGuid&,
                                                                VoiceEngine::IAudioSessionEvents*,
                                                                std::string&) override {
        if (flow == VoiceEngine::eCapture) return std::make_unique<FakeCaptureStream>(captured);
        {
            std::lock_guard lock(played->mutex);
            ++played->activations;
        }
        return std::make_unique<FakeRenderStream>(played);
    }
    uint64_t Now100ns() override { return 0; }
};

// Makes `system` the default audio system for the scope.
class ScopedAudioSystem {
public:
    explicit ScopedAudioSystem(VoiceEngine::IAudioEndpointSystem& system) {
        VoiceEngine::SetDefaultAudioSystem(&system);
    }
    ~ScopedAudioSystem() { VoiceEngine::SetDefaultAudioSystem(nullptr); }
    ScopedAudioSystem(const ScopedAudioSystem&) = delete;
    ScopedAudioSystem& operator=(const ScopedAudioSystem&) = delete;
};

// A private PulseAudio server with the null sink "null" ("Null Output"),
// connected and made the default audio system. Ready() is false (and the
// test skips) where no server can be started.
class PulseSinks {
public:
    PulseSinks() {
        if (!m_server.Ready()) return;
        m_system = std::make_unique<VoiceEngine::CPulseAudioSystem>(m_server.Server());
        if (!m_system->Connect()) return;
        m_scope = std::make_unique<ScopedAudioSystem>(*m_system);
        m_ready = true;
    }
    bool Ready() const { return m_ready; }
    // Loads another null sink with that description; true when pactl did.
    bool AddNullSink(const std::string& name, const std::string& description) {
        return !audiotest::Capture(m_server.Pactl("load-module module-null-sink sink_name=" + name +
                                                  " sink_properties=device.description=" + description))
                    .empty();
    }
    const pulsetest::PulseServer& Server() const { return m_server; }

private:
    pulsetest::PulseServer m_server;
    std::unique_ptr<VoiceEngine::CPulseAudioSystem> m_system;
    std::unique_ptr<ScopedAudioSystem> m_scope;
    bool m_ready = false;
};

// What the monitor of the null sink heard, as mono samples at 44100 Hz.
class MonitorRecording {
public:
    explicit MonitorRecording(const soundstest::PulseSinks& pulse) : m_pulse(pulse) {
        m_file = pulse.Server().Folder().Path("monitor.wav");
        m_pid = pulsetest::Spawn({"parecord", "--device=null.monitor", "--file-format=wav", "--rate=44100",
                                  "--channels=1", "--latency-msec=20", m_file},
                                 {"PULSE_SERVER=" + pulse.Server().Server()});
    }
    ~MonitorRecording() { pulsetest::Stop(m_pid, SIGINT); }
    // The recorder is connected once the server lists its stream.
    bool WaitUntilRecording() {
        for (int attempt = 0; attempt < 400 && m_pid > 0; ++attempt) {
            if (!audiotest::Capture(m_pulse.Server().Pactl("list short source-outputs")).empty()) return true;
            ::usleep(25000);
        }
        return false;
    }
    // Waits until the recording holds `seconds` more than it does now, so
    // what was played last has reached the file.
    bool WaitForMore(double seconds) {
        const size_t wanted = audiotest::ReadBytes(m_file).size() + size_t(seconds * 88200);
        for (int attempt = 0; attempt < 800; ++attempt) {
            if (audiotest::ReadBytes(m_file).size() >= wanted) return true;
            ::usleep(25000);
        }
        return false;
    }
    std::vector<int16_t> Finish() {
        WaitForMore(0.5);
        pulsetest::Stop(m_pid, SIGINT);
        m_pid = -1;
        const std::string raw = m_file + ".raw";
        if (!audiotest::Run("sox " + m_file + " -t raw -e signed -b 16 -c 1 -r 44100 " + raw)) return {};
        return audiotest::ReadRaw16(raw);
    }

private:
    const soundstest::PulseSinks& m_pulse;
    std::string m_file;
    pid_t m_pid = -1;
};

// The sounding part of a recording: its length in samples and its frequency
// by zero crossings.
struct Heard {
    size_t loud = 0;
    double frequency = 0;
};
inline Heard Measure(const std::vector<int16_t>& samples) {
    Heard heard;
    size_t first = samples.size(), last = 0, crossings = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < 2000) continue;
        ++heard.loud;
        first = std::min(first, i);
        last = i;
    }
    for (size_t i = first + 1; i <= last && i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    if (last > first) heard.frequency = crossings / 2.0 / (double(last - first) / 44100.0);
    return heard;
}

// The share of the signal's power at `hz` (Goertzel), 0 to 1.
inline double PowerShareAt(const std::vector<int16_t>& samples, double hz, double rate = 44100) {
    const double k = 2 * std::cos(2 * 3.14159265358979 * hz / rate);
    double s1 = 0, s2 = 0, total = 0;
    for (const int16_t x : samples) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(x) * x;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return total > 0 ? 2 * power / (double(samples.size()) * total) : 0;
}

// A window on the test's thread that counts one message number; waits end
// at a watchdog timer so a message that never comes fails the test.
class MessageCounter : public platform::win::CWindow {
public:
    explicit MessageCounter(platform::win::UINT message) : m_message(message) { Create(); }
    ~MessageCounter() override { DestroyWindow(); }

    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message == m_message) {
            ++count;
            lastWParam = wParam;
            lastLParam = lParam;
        }
        if (message == platform::win::WM_TIMER && wParam == kWatchdog) m_expired = true;
        return 0;
    }
    // Handles messages until `wanted` have come or `timeoutMs` passed; true
    // when they came.
    bool WaitFor(int wanted, unsigned timeoutMs) {
        m_expired = false;
        SetTimer(kWatchdog, timeoutMs);
        platform::win::MSG msg;
        while (count < wanted && !m_expired && platform::win::GetMessage(&msg, nullptr, 0, 0) > 0)
            platform::win::DispatchMessage(&msg);
        KillTimer(kWatchdog);
        return count >= wanted;
    }
    // Handles what is queued now, without waiting.
    void Drain() {
        platform::win::MSG msg;
        while (platform::win::PeekMessage(&msg, nullptr, 0, 0, platform::win::PM_REMOVE))
            platform::win::DispatchMessage(&msg);
    }

    int count = 0;
    platform::win::WPARAM lastWParam = 0;
    platform::win::LPARAM lastLParam = 0;

private:
    static constexpr platform::win::UINT_PTR kWatchdog = 77;
    platform::win::UINT m_message;
    bool m_expired = false;
};

}  // namespace soundstest
