#include "audio/codecs/DtmfDetector.h"

#include <cmath>
#include <cstring>
#include <new>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {
namespace {

constexpr float kToneHz[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
constexpr float kMinRowPower = 20.0f;

// The power |X(f)|^2 of the DFT of `x` at the normalised frequency f.
float GoertzelPower(const float* x, size_t n, float f) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * double(f));
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double s = double(x[i]) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return float(s1 * s1 + s2 * s2 - coefficient * s1 * s2);
}

// The index of the largest of four powers (the first of equal ones), and
// whether every other one is at most a tenth of it.
int Strongest(const float* p, bool& clear) {
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (p[i] > p[best]) best = i;
    clear = true;
    for (int i = 0; i < 4; ++i)
        if (i != best && p[i] > p[best] / 10.0f) clear = false;
    return best;
}

}  // namespace

CDtmfDetector::CDtmfDetector() {
    std::memcpy(m_digits, "123A456B789C*0#D", 16);
    for (int i = 0; i < 8; ++i) m_frequencies[i] = kToneHz[i];
}

bool CDtmfDetector::Init(uint32_t frameSamples, uint32_t sampleRate) {
    Release();
    m_window = 0;
    m_frameLength = frameSamples;
    if (sampleRate == 8000 || sampleRate == 16000) {
        m_window = sampleRate == 8000 ? 205 : 410;
        for (int i = 0; i < 8; ++i) m_frequencies[i] = kToneHz[i] / float(sampleRate);
        try {
            m_frame.assign(frameSamples, 0.0f);
            m_history.assign(m_window, 0.0f);
        } catch (const std::bad_alloc&) {
            AudioTrace("CDtmfDetector::Init - Not enough memory");
            Release();
            return false;
        }
    }
    m_repeat = 0;
    m_state = 0;
    m_initialised = true;
    return true;
}

void CDtmfDetector::Release() {
    m_history.clear();
    m_history.shrink_to_fit();
    m_frame.clear();
    m_frame.shrink_to_fit();
    m_initialised = false;
}

bool CDtmfDetector::Process(const int16_t* frame, char& digit) {
    if (!m_initialised || m_window == 0 || frame == nullptr || m_frameLength == 0) return false;
    for (size_t i = 0; i < m_frameLength; ++i) m_frame[i] = float(frame[i]) / 32768.0f;
    // A frame longer than the window (30 ms at 8000 Hz: 240 samples against
    // 205) is analysed in equal pieces that each fit the window.
    const size_t pieces = (m_frameLength + m_window - 1) / m_window;
    bool reported = false;
    size_t at = 0;
    for (size_t p = 0; p < pieces; ++p) {
        const size_t count = (m_frameLength - at) / (pieces - p);
        char found = 0;
        if (CDetectDtmf(m_frame.data() + at, count, found)) {
            digit = found;
            reported = true;
        }
        at += count;
    }
    return reported;
}

bool CDtmfDetector::CDetectDtmf(const float* samples, size_t count, char& digit) {
    // Slide the window and append the new samples.
    std::memmove(m_history.data(), m_history.data() + count, (m_window - count) * sizeof(float));
    std::memcpy(m_history.data() + (m_window - count), samples, count * sizeof(float));
    for (int i = 0; i < 8; ++i) m_power[i] = GoertzelPower(m_history.data(), m_window, m_frequencies[i]);

    bool rowClear = false, columnClear = false, tone = false;
    const int row = Strongest(m_power, rowClear);
    const float pr = m_power[row];
    int column = 0;
    if (pr >= kMinRowPower && rowClear) {
        column = Strongest(m_power + 4, columnClear);
        const float pc = m_power[4 + column];
        // The high-group tone must be the stronger one, by less than 4 times.
        tone = columnClear && pc > 0.0f && pr / pc > 0.25f && pr / pc < 1.0f;
    }

    if (m_state == 0) {
        if (tone) {
            m_row = row;
            m_column = column;
            m_repeat = 0;
            m_state = 1;
        }
        return false;
    }
    if (tone) {
        if (row == m_row && column == m_column) {
            ++m_repeat;
        } else {
            m_row = row;
            m_column = column;
            m_repeat = 0;
        }
        return false;
    }
    bool reported = false;
    if (m_repeat >= 1) {
        digit = m_digits[m_row * 4 + m_column];
        AudioTrace("CDetectDtmf - report digit %c received", digit);
        m_repeat = 0;
        reported = true;
    }
    m_state = 0;
    return reported;
}

}  // namespace VoiceEngine
