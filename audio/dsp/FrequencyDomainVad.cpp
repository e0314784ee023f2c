#include "audio/dsp/FrequencyDomainVad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace VoiceEngine {

bool CSpectralVad::Init(int sampleRate, int frameLength) {
    Uninit();
    m_errorText.clear();
    if (sampleRate <= 0 || frameLength <= 0 || frameLength > 8192) {
        m_errorText = "CSpectralVad::Init - Can not allocate memory for Fft buffer";
        return false;
    }
    m_sampleRate = sampleRate;
    m_frameLength = frameLength;
    const int order = int(std::ceil(std::log10(double(frameLength)) / std::log10(2.0)));
    m_fftSize = 1 << order;
    m_binsPerBand = m_fftSize / 12 - 1;
    m_analysedBins = kBands * m_binsPerBand;
    m_flux = 0;
    m_windowCount = 0;
    m_noiseFloor = 1e-9f;
    m_noiseLevel = 1e-8f;
    m_windowMinimum = 1e6f;
    m_windowMaximum = 0;
    m_hangoverCounter = 0;
    m_activeFrames = 0;
    m_active = false;
    m_noiseValid = false;
    m_re.assign(size_t(m_fftSize / 2 + 1), 0.0f);
    m_im.assign(size_t(m_fftSize / 2 + 1), 0.0f);
    m_magnitudes.assign(size_t(std::max(m_analysedBins, 0)), 0.0f);
    m_currentBands.assign(kBands, 0.0f);
    m_previousBands.assign(kBands, 0.0f);
    if (m_binsPerBand <= 0 || !m_fft.Init(order, frameLength, kFftNoDivision, kFftDivInverseByN)) {
        m_errorText = "CSpectralVad::Init - Can not allocate memory for spectral energyperband";
        Uninit();
        return false;
    }
    m_left.assign(size_t(frameLength), 0);
    m_right.assign(size_t(frameLength), 0);
    // A new start begins a new recording file.
    const bool on = m_recording;
    SetRecording(false, m_recordingName);
    SetRecording(on, m_recordingName);
    m_initialised = true;
    return true;
}

void CSpectralVad::Uninit() {
    m_re.clear();
    m_im.clear();
    m_magnitudes.clear();
    m_currentBands.clear();
    m_previousBands.clear();
    m_fft.Release();
    m_initialised = false;
}

void CSpectralVad::SetRecording(bool on, const std::string& fileName) {
    if (on == m_recorder.IsOpen() && fileName == m_recordingName) {
        m_recording = on;
        return;
    }
    m_recorder.Close();
    m_recording = on;
    m_recordingName = fileName;
    if (on && m_sampleRate > 0) {
        WAVEFORMATEX format;
        MakePcmWaveFormat(true, uint32_t(m_sampleRate), 16, format);
        m_recorder.Create(format, fileName);
    }
}

float CSpectralVad::PowerLevel(const float* x) const {
    double e = 0;
    for (int i = 0; i < m_frameLength; ++i) e += double(x[i]) * x[i];
    return float(10.0 * std::log10(e / m_frameLength));
}

float CSpectralVad::PeakLevel(const float* x) const {
    float peak = 0;
    for (int i = 0; i < m_frameLength; ++i) peak = std::max(peak, std::fabs(x[i]));
    return 20.0f * std::log10(peak + 1e-10f);
}

void CSpectralVad::RestartWindow() {
    m_windowMaximum = 0;
    m_windowMinimum = 1e6f;
    m_windowCount = 0;
}

void CSpectralVad::TakeWindow() {
    m_noiseLevel = m_windowMaximum;
    m_noiseFloor = m_windowMinimum;
    m_noiseValid = true;
}

void CSpectralVad::Record(const float* x, bool shownActive) {
    if (!m_recorder.IsOpen()) return;
    for (int i = 0; i < m_frameLength; ++i) {
        m_left[size_t(i)] = int16_t(std::clamp(x[i] * 32768.0f, -32768.0f, 32767.0f));
        m_right[size_t(i)] = shownActive ? 10000 : 0;
    }
    m_recorder.Write(m_left.data(), m_right.data(), uint32_t(m_frameLength * 2));
}

bool CSpectralVad::Process(const float* x, float& power, float& peak, float& noise) {
    if (!m_initialised) return true;
    m_previousBands = m_currentBands;

    m_fft.ForwardSplit(x, m_re.data(), m_im.data());
    for (size_t k = 0; k < size_t(m_analysedBins); ++k)
        m_magnitudes[k] = std::sqrt(m_re[k] * m_re[k] + m_im[k] * m_im[k]);
    m_flux = 0;
    for (int b = 0; b < kBands; ++b) {
        float sum = 0;
        for (int k = b * m_binsPerBand; k < (b + 1) * m_binsPerBand; ++k) sum += m_magnitudes[size_t(k)];
        m_currentBands[size_t(b)] = sum / float(m_binsPerBand);
        m_flux += std::fabs(m_currentBands[size_t(b)] - m_previousBands[size_t(b)]);
    }

    double sumSquares = 0;
    float maxValue = x[0], minValue = x[0];
    for (int i = 0; i < m_frameLength; ++i) {
        sumSquares += double(x[i]) * x[i];
        maxValue = std::max(maxValue, x[i]);
        minValue = std::min(minValue, x[i]);
    }
    const float e = float(sumSquares / m_frameLength);
    power = e < 1e-10f ? -100.0f : 10.0f * std::log10(e);
    peak = 20.0f * std::log10(std::max(maxValue, -minValue) + 1e-10f);

    // Noise tracking: a speech run holds the window, up to its longest run.
    bool held = false;
    if (m_active) {
        ++m_activeFrames;
        held = m_activeFrames <= kLongestActiveRun;
    } else {
        m_activeFrames = 0;
    }
    if (held) {
        RestartWindow();
    } else if (m_flux > kFluxThreshold) {
        if (m_windowCount > kWindowLength) TakeWindow();
        RestartWindow();
    } else {
        if (m_windowCount > kWindowLength) {
            TakeWindow();
            RestartWindow();
        }
        m_windowMaximum = std::max(m_windowMaximum, e);
        m_windowMinimum = std::min(m_windowMinimum, e);
        ++m_windowCount;
    }

    if (m_noiseValid) {
        const float s = e - m_noiseLevel;
        const float r = m_noiseLevel - m_noiseFloor;
        if (m_active) {
            if (r < s || m_flux > kHoldFlux)
                m_hangoverCounter = kHangover;
            else if (m_hangoverCounter > 0)
                --m_hangoverCounter;
            else
                m_active = false;
        } else if ((r < s || m_flux > kOnsetFlux) && e > 5e-6f) {
            m_active = true;
            m_hangoverCounter = kHangover;
        }
    }
    noise = m_noiseLevel < 1e-30f ? -300.0f : 10.0f * std::log10(m_noiseLevel);

    if (!m_noiseValid) {
        Record(x, true);
        return true;
    }
    Record(x, m_active);
    return m_active;
}

}  // namespace VoiceEngine
