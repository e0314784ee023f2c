#pragma once
// Format and rate converters between devices (or sounds) and the engine's
// 16-bit mono streams at 8000 or 16000 Hz.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/codecs/AudioPassFilter.h"
#include "audio/codecs/WaveFile.h"

namespace VoiceEngine {

// The sample layout of a device or sound format: channels, container bits
// (negative for 32-bit float) and block align.
struct SampleLayout {
    int channels = 0;
    int bits = 0;
    int blockAlign = 0;
    int rate = 0;

    // PCM, IEEE float, or the extensible tag with one of them as sub-format;
    // false for any other format or an inconsistent one.
    static bool FromFormat(const WAVEFORMATEX& format, SampleLayout& layout);
};

// Any capture or sound format to mono 16-bit at 8000 or 16000 Hz.
class CMicResample {
public:
    bool Init(const WAVEFORMATEX& format, int targetRate);
    void Release();
    bool IsReady() const { return m_ready; }
    // Converts byteCount bytes of whole frames; `out` points into the
    // converter's own buffer, valid until the next call.
    bool Convert(const uint8_t* bytes, size_t byteCount, const int16_t*& out, size_t& outCount);

    // Quadratic Lagrange interpolation at the positions k * step of the new
    // samples, continuing from the last two samples of the previous call.
    size_t Lagrange(const int16_t* samples, size_t n, int16_t* out, size_t outRoom, double step);

private:
    bool ToMono(const uint8_t* bytes, size_t frames);

    bool m_ready = false;
    SampleLayout m_layout;
    int m_targetRate = 0;
    CAudioPassFilter m_filter;
    std::vector<int16_t> m_conversion;
    std::vector<int16_t> m_upsample;
    std::vector<int16_t> m_lagrange;  // two history samples, then the block
    std::vector<int16_t> m_result;
};

// Mono 16-bit at 8000 or 16000 Hz to a playout device's format at a
// fractional output rate (the device rate corrected for drift).
class CSpeakerResample {
public:
    bool Init(const WAVEFORMATEX& deviceFormat, int sourceRate);
    void Release();
    bool IsReady() const { return m_ready; }
    bool Process(double outputRate, const int16_t* samples, size_t n, const uint8_t*& out, size_t& outBytes);
    int GetIntermediateRate() const { return m_intermediateRate; }

private:
    bool m_ready = false;
    SampleLayout m_layout;
    int m_sourceRate = 0;
    int m_intermediateRate = 0;
    int m_factor = 1;
    double m_position = 0.0;
    std::vector<int16_t> m_upsample;
    std::vector<int16_t> m_source;  // two history samples at the front
    size_t m_fill = 2;
    std::vector<uint8_t> m_output;
    CAudioPassFilter m_filter;
};

}  // namespace VoiceEngine
