#include "audio/codecs/AudioPassFilter.h"

#include <algorithm>
#include <cstdlib>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {
namespace {

struct PassFilterRow {
    int sourceRate;
    int filterRate;
    float taps[CAudioPassFilter::kSections][6];
};

const PassFilterRow kPassFilters[CAudioPassFilter::kFilterCount] = {
#include "audio/codecs/PassFilterTable.inc"
};

}  // namespace

const float* CAudioPassFilter::FindTaps(int sourceRate, int filterRate) {
    for (const PassFilterRow& row : kPassFilters)
        if (row.sourceRate == sourceRate && row.filterRate == filterRate) return &row.taps[0][0];
    return nullptr;
}

bool CAudioPassFilter::GetPair(int index, int& sourceRate, int& filterRate) {
    if (index < 0 || index >= kFilterCount) return false;
    sourceRate = kPassFilters[index].sourceRate;
    filterRate = kPassFilters[index].filterRate;
    return true;
}

bool CAudioPassFilter::Init(int sourceRate, int filterRate) {
    Release();
    const float* taps = FindTaps(sourceRate, filterRate);
    if (taps == nullptr || !m_filter.Init(taps, kSections)) {
        AudioTrace("CAudioPassFilter - No filter for SourceFreq=%d FilterFreq=%d", sourceRate, filterRate);
        return false;
    }
    m_ready = true;
    return true;
}

void CAudioPassFilter::Release() {
    m_filter.Release();
    m_ready = false;
}

void CAudioPassFilter::Process(int16_t* samples, size_t count) { Process(samples, count, 1.0f); }

void CAudioPassFilter::Process(int16_t* samples, size_t count, float gain) {
    if (!m_ready || count == 0) return;
    int peak = 0;
    for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    if (peak <= 1) return;  // silence: skip the filter and keep its state
    m_filter.Process(samples, count, gain);
}

// ---------------------------------------------------------------------------

bool CIntegerResampler::Init(int fromRate, int toRate) {
    Release();
    if (fromRate <= 0 || toRate <= 0) return false;
    m_up = fromRate < toRate;
    const int larger = std::max(fromRate, toRate), smaller = std::min(fromRate, toRate);
    m_factor = larger / smaller;
    if (!m_filter.Init(larger, smaller)) return false;
    m_phase = 0;
    m_ready = true;
    return true;
}

void CIntegerResampler::Release() {
    m_filter.Release();
    m_ready = false;
    m_phase = 0;
}

bool CIntegerResampler::Process(int16_t* samples, size_t n, int16_t* out, size_t outRoom, size_t& outCount) {
    outCount = 0;
    if (!m_ready) return false;
    const size_t f = size_t(m_factor);
    if (m_up) {
        if (n * f > outRoom) return false;
        std::fill(out, out + n * f, int16_t(0));
        for (size_t i = 0; i < n; ++i) out[i * f] = samples[i];
        m_filter.Process(out, n * f, float(m_factor));
        outCount = n * f;
        return true;
    }
    const size_t count = m_phase < n ? (n - m_phase + f - 1) / f : 0;
    if (count > outRoom) return false;
    m_filter.Process(samples, n);
    size_t i = m_phase;
    for (; i < n; i += f) out[outCount++] = samples[i];
    m_phase = i - n;
    return true;
}

// ---------------------------------------------------------------------------

void CDcBlocker::Init() {
    m_acc = 0;
    m_coefficient = 3;
    m_previous = 0;
    m_output = 0;
}

void CDcBlocker::Apply(int16_t* samples, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int64_t x = int64_t(samples[i]) * 32768;
        m_acc = m_acc - m_previous + x;
        m_previous = x;
        m_acc -= m_coefficient * m_output;
        m_output = m_acc >> 15;  // arithmetic shift
        samples[i] = int16_t(std::clamp<int64_t>(m_output, -31000, 31000));
    }
}

}  // namespace VoiceEngine
