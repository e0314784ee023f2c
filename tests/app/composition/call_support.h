#pragma once
// What the composition's call tests share: the calls' owner window on a
// thread of its own, and the wave-file devices' format and tone.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "audio/devices/FileAudioSystem.h"
#include "calls/Call.h"
#include "platform/sync/Sync.h"

namespace composition_test {

// The calls' owner: takes their notifications on a thread of its own.
class COwner final : public platform::win::CWindow {
public:
    bool Start() {
        m_thread = std::thread([this] {
            m_threadId = platform::win::GetCurrentThreadId();
            Create();
            m_ready.Set();
            platform::win::MSG msg;
            while (platform::win::GetMessage(&msg, nullptr, 0, 0) > 0) platform::win::DispatchMessage(&msg);
            DestroyWindow();
        });
        m_ready.Wait();
        return GetSafeHwnd() != nullptr;
    }
    ~COwner() override {
        if (!m_thread.joinable()) return;
        platform::win::PostThreadMessage(m_threadId, platform::win::WM_QUIT, 0, 0);
        m_thread.join();
    }
    platform::win::LRESULT WindowProc(platform::win::UINT message, platform::win::WPARAM wParam,
                                      platform::win::LPARAM lParam) override {
        if (message != WM_CALL_NOTIFY) return CWindow::WindowProc(message, wParam, lParam);
        platform::win::TakeMessagePayload<std::string>(lParam);
        platform::win::TakeMessagePayload<CCall>(lParam);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes.insert(static_cast<int32_t>(wParam));
        return 0;
    }
    bool Heard(int32_t code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes.count(code) != 0;
    }

private:
    std::thread m_thread;
    platform::win::DWORD m_threadId = 0;
    platform::Event m_ready{platform::Event::Reset::Manual, false};
    std::mutex m_mutex;
    std::set<int32_t> m_codes;
};

// The devices' format: 48 kHz stereo, as sound cards give it.
inline VoiceEngine::WAVEFORMATEX DeviceFormat() {
    VoiceEngine::WAVEFORMATEX format;
    VoiceEngine::MakePcmWaveFormat(true, 48000, 16, format);
    return format;
}

// A sine tone in the devices' format.
inline std::vector<uint8_t> Tone(double hz, double seconds) {
    std::vector<uint8_t> bytes;
    const int count = static_cast<int>(48000 * seconds);
    for (int n = 0; n < count; ++n) {
        const auto sample = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * n / 48000));
        for (int channel = 0; channel < 2; ++channel) {
            bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
            bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return bytes;
}

// The frequency of the loud part of the first channel of 16-bit samples,
// from its zero crossings (0 when less than 50 ms were loud). The echo
// control learns within a few frames that the echoed tone is the
// microphone's own signal and takes it out of what is sent: only the first
// round trip comes back loud.
inline double LoudFrequency(const std::vector<uint8_t>& bytes, const VoiceEngine::WAVEFORMATEX& format) {
    std::vector<int16_t> channel;
    const size_t frame = format.nBlockAlign;
    for (size_t i = 0; frame >= 2 && i + frame <= bytes.size(); i += frame)
        channel.push_back(static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8)));
    size_t first = channel.size(), last = 0;
    for (size_t i = 0; i < channel.size(); ++i)
        if (std::abs(channel[i]) > 1000) {
            first = std::min(first, i);
            last = i;
        }
    if (first >= last || last - first < format.nSamplesPerSec / 20) return 0;
    int crossings = 0;
    for (size_t i = first + 1; i <= last; ++i)
        if ((channel[i - 1] < 0) != (channel[i] < 0)) ++crossings;
    return crossings / 2.0 * format.nSamplesPerSec / static_cast<double>(last - first);
}

}  // namespace composition_test
