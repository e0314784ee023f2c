#pragma once
// Helpers of the engine tests: tones, the Goertzel measure of one frequency,
// a lock like the application's and a trace sink that keeps the lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/codecs/AudioTrace.h"
#include "audio/jitter/JitterBuffer.h"
#include "platform/sync/Sync.h"

namespace enginetest {

inline std::vector<int16_t> Tone(int rate, size_t samples, double frequency, double amplitude, size_t start = 0) {
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * double(start + i) / rate)));
    return out;
}

// The amplitude of the component at `frequency` (Goertzel over the block).
inline double ToneAmplitude(const int16_t* s, size_t n, int rate, double frequency) {
    if (n == 0) return 0;
    const double w = 2 * M_PI * frequency / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(n);
}
inline double ToneAmplitude(const std::vector<int16_t>& s, int rate, double frequency) {
    return ToneAmplitude(s.data(), s.size(), rate, frequency);
}

inline double Rms(const int16_t* s, size_t n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += double(s[i]) * s[i];
    return n ? std::sqrt(e / double(n)) : 0.0;
}

// The pipeline's lock as the application hands it: the framework's
// recursive mutex, tried without waiting by the engine's threads.
class AppLock : public VoiceEngine::CJitterBuffer::ILock {
public:
    bool TryLock() override NO_THREAD_SAFETY_ANALYSIS { return mutex.TryLock(); }
    void Unlock() override NO_THREAD_SAFETY_ANALYSIS { mutex.Unlock(); }
    platform::RecursiveMutex mutex;
};

class TraceLines final : public VoiceEngine::Trace::ITrace {
public:
    TraceLines() { VoiceEngine::SetTraceSink(this); }
    ~TraceLines() override { VoiceEngine::ClearTraceSink(); }
    void Indent() override {}
    void Unindent() override {}
    void Write(const char* text) override { Trace(text); }
    int Trace(const char* text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.emplace_back(text);
        return 0;
    }
    bool Contains(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& line : m_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace enginetest
