#include "audio/dsp/SpeakerBufferResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/codecs/AudioTrace.h"
#include "audio/codecs/WaveFile.h"

namespace VoiceEngine {

bool CSpeakerBufferResampler::Init(int sampleRate, int frameLength) {
    Uninit();
    if (sampleRate <= 0 || frameLength <= 0) return false;
    m_n = frameLength;
    m_rate = sampleRate;
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, uint32_t(sampleRate), 16, format);
    if (!m_resampler.Init(format, sampleRate)) {
        AudioTrace("CSpeakerBufferResampler::Init - Not enough memory");
        return false;
    }
    m_capacity = 3 * m_n / 2;
    m_fill = 0;
    m_buffer.assign(size_t(m_capacity), 0);
    m_initialised = true;
    return true;
}

void CSpeakerBufferResampler::Uninit() {
    if (!m_initialised) return;
    m_resampler.Release();
    m_buffer.clear();
    m_initialised = false;
}

bool CSpeakerBufferResampler::Resample(double ratio, const int16_t* source, const int16_t*& frame, int& consumed) {
    frame = nullptr;
    consumed = 0;
    if (!m_initialised || source == nullptr || !(ratio > 0)) return false;
    int need;
    if (m_fill == 0) {
        need = m_n;
    } else if (m_fill >= m_n) {
        need = 2 * m_n - m_fill;
    } else {
        AudioTrace("Should never come here...");
        need = m_n - m_fill;
    }
    const int count = int(std::ceil(need * ratio)) + 1;
    consumed = count;
    const uint8_t* bytes = nullptr;
    size_t outBytes = 0;
    if (!m_resampler.Process(m_rate / ratio, source, size_t(count), bytes, outBytes)) outBytes = 0;
    int out = int(outBytes / 2);
    if (m_fill >= m_n) {
        std::move(m_buffer.begin() + m_n, m_buffer.begin() + m_fill, m_buffer.begin());
        m_fill -= m_n;
    }
    if (m_fill + out > m_capacity) {
        AudioTrace("CSpeakerBufferResampler::Resample - Serious calculation error");
        out = m_capacity - m_fill;
    }
    if (out > 0) std::memcpy(m_buffer.data() + m_fill, bytes, size_t(out) * sizeof(int16_t));
    m_fill += out;
    if (m_fill < m_n)
        AudioTrace("CSpeakerBufferResampler::Resample - SpeakerBufSize too small = %d required = %d", m_fill, m_n);
    frame = m_buffer.data();
    return true;
}

}  // namespace VoiceEngine
