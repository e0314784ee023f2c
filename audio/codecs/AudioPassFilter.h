#pragma once
// The low-pass filters against aliasing and imaging, and the converters
// between the engine's 16-bit mono streams at integer rate ratios.
#include <cstddef>
#include <cstdint>

#include "audio/codecs/SignalProcessing.h"

namespace VoiceEngine {

// A 9th-order elliptic low-pass at a source rate that passes up to half a
// filter rate: -3 dB between 95 % and 100 % of half the filter rate, 40 dB
// down from 2 % above it, unity gain at 0 Hz.
class CAudioPassFilter {
public:
    static constexpr int kSections = 5;
    static constexpr int kFilterCount = 34;

    bool Init(int sourceRate, int filterRate);
    void Release();
    bool IsReady() const { return m_ready; }
    // Filters in place; a block whose peak is at most 1 stays as it is and
    // leaves the filter's state where it was.
    void Process(int16_t* samples, size_t count);
    void Process(int16_t* samples, size_t count, float gain);

    // The taps of one table row (b0, b1, b2, a0, a1, a2 per section); null
    // when the pair has no filter.
    static const float* FindTaps(int sourceRate, int filterRate);
    // The table's rate pairs, in table order.
    static bool GetPair(int index, int& sourceRate, int& filterRate);

private:
    bool m_ready = false;
    CIirFilter m_filter;
};

// Mono 16-bit by an integer ratio: up (zeros between samples, filter, gain
// by the factor) or down (filter, keep every factor-th sample).
class CIntegerResampler {
public:
    bool Init(int fromRate, int toRate);
    void Release();
    bool IsReady() const { return m_ready; }
    // Up: out needs n * factor samples; down: at most n / factor + 1. The
    // samples are filtered in place when going down. False when `outRoom` is
    // too small (nothing is written then).
    bool Process(int16_t* samples, size_t n, int16_t* out, size_t outRoom, size_t& outCount);
    int GetFactor() const { return m_factor; }
    bool IsUp() const { return m_up; }

private:
    bool m_ready = false;
    bool m_up = false;
    int m_factor = 1;
    CAudioPassFilter m_filter;
    size_t m_phase = 0;
};

// Removes DC from captured and received audio.
class CDcBlocker {
public:
    void Init();
    void Apply(int16_t* samples, size_t n);

private:
    int64_t m_acc = 0;
    int32_t m_coefficient = 3;
    int64_t m_previous = 0;  // the previous input, shifted left by 15
    int64_t m_output = 0;    // the previous output, before limiting
};

}  // namespace VoiceEngine
