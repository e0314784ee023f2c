#pragma once
// Voice activity detection per frame: a noise floor tracked over windows of
// quiet frames and the spectral flux of six frequency bands decide, with a
// short hangover after speech ends.
#include <string>
#include <vector>

#include "audio/codecs/SignalProcessing.h"
#include "audio/codecs/WaveFile.h"

namespace VoiceEngine {

class CSpectralVad {
public:
    CSpectralVad() = default;
    CSpectralVad(const CSpectralVad&) = delete;
    CSpectralVad& operator=(const CSpectralVad&) = delete;

    bool Init(int sampleRate, int frameLength);
    void Uninit();
    const std::string& GetErrorText() const { return m_errorText; }

    // x: frameLength samples in -1..1. Returns whether speech is active; the
    // levels are in dB (power -100 for a silent frame, noise -300 when none).
    bool Process(const float* x, float& power, float& peak, float& noise);

    void SetRecording(bool on, const std::string& fileName);

    float PowerLevel(const float* x) const;
    float PeakLevel(const float* x) const;

    bool IsNoiseEstimateValid() const { return m_noiseValid; }

private:
    void RestartWindow();
    void TakeWindow();
    void Record(const float* x, bool shownActive);

    static constexpr int kBands = 6;
    static constexpr float kFluxThreshold = 0.2f;
    static constexpr int kWindowLength = 11;
    static constexpr float kOnsetFlux = 1.0f;
    static constexpr float kHoldFlux = 0.4f;
    static constexpr int kHangover = 3;
    static constexpr int kLongestActiveRun = 500;

    bool m_initialised = false;
    int m_frameLength = 0;
    int m_fftSize = 0;
    int m_analysedBins = 0;
    int m_sampleRate = 0;
    std::string m_errorText;
    int m_binsPerBand = 0;

    std::vector<float> m_magnitudes;
    std::vector<float> m_re, m_im;  // bins 0..M/2
    std::vector<float> m_previousBands;
    std::vector<float> m_currentBands;
    float m_flux = 0;
    CRealFft m_fft;

    int m_windowCount = 0;
    float m_noiseFloor = 1e-9f;
    float m_noiseLevel = 1e-8f;
    float m_windowMinimum = 1e6f;
    float m_windowMaximum = 0;
    int m_hangoverCounter = 0;
    int m_activeFrames = 0;
    bool m_active = false;
    bool m_noiseValid = false;

    bool m_recording = false;
    std::string m_recordingName;
    CWaveFileWriter m_recorder;
    std::vector<int16_t> m_left, m_right;
};

}  // namespace VoiceEngine
