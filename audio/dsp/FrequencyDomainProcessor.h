#pragma once
// Stationary-noise suppression in the short-time spectrum: half-frame hops
// with 50 % overlap, a speech-presence-weighted noise power estimate held
// above a 0.8-second periodogram minimum, a posteriori and a priori SNR
// estimates and a gain looked up by both in whole decibels.
#include <array>
#include <cstdint>
#include <vector>

#include "audio/codecs/SignalProcessing.h"

namespace VoiceEngine {

class CSpectralProcessor {
public:
    static constexpr int kTableSide = 91;  // -40 .. +50 dB in 1 dB steps

    CSpectralProcessor() = default;
    CSpectralProcessor(const CSpectralProcessor&) = delete;
    CSpectralProcessor& operator=(const CSpectralProcessor&) = delete;

    // frameLength up to 1024 samples (larger frames use the next power of two).
    bool Init(int frameLength, int sampleRate);
    void Reset();
    void Uninit();
    // frameLength samples in -1..1, replaced by the processed frame (delayed
    // by half a frame once the noise start-up has passed).
    void Process(float* frame);
    // The same on 16-bit samples, in place.
    void ProcessPcm(int16_t* frame);

    // Gain for a posteriori and a priori SNRs in dB (rounded, limited).
    float TableGain(float gammaDb, float xiDb) const;
    // Round to the nearest integer, halves away from zero; -40..50.
    static int TableIndexDb(float db);
    // The same for 10 log10(ratio), found from the ratio's bits and the
    // half-decibel boundaries instead of a logarithm; zero, negative and NaN
    // ratios give -40.
    static int RatioIndexDb(float ratio);
    bool IsStartedUp() const { return m_hopCounter >= kAveraging; }
    const std::vector<float>& NoiseEstimate() const { return m_lambda; }

private:
    void Hop(const float* analysis, int hop, float* frame);
    void StartUpHop(const float* analysis);
    void Estimate(bool& firstFlag, std::vector<float>& gamma, std::vector<float>& xi) const;
    void UpdateNoise();
    void UpdateMinimum();
    void Synthesise(int hop, float* frame);

    static constexpr int kAveraging = 6;
    static constexpr float kEps = 2.220446e-16f;
    static constexpr float kDecisionWeight = 0.98f;
    // The noise estimate never falls below this power: a bin without noise
    // (band-limited input, a run of silence) must not divide by zero.
    static constexpr float kLambdaFloor = 1e-20f;

    bool m_firstA = true;
    bool m_firstB = true;
    int m_n = 0, m_m = 0, m_h = 0, m_k = 0, m_d = 0, m_sampleRate = 0;
    int m_hopCounter = 0;
    int m_historyIndex = 0;

    std::vector<float> m_window;
    CRealFft m_fft;
    std::vector<float> m_sRe, m_sIm;  // K bins
    std::vector<float> m_history;     // K rows of D
    std::vector<float> m_historyMin;  // the minimum of each row
    std::vector<float> m_lambda;
    std::array<std::vector<float>, kAveraging> m_powers;
    std::vector<float> m_yRe, m_yIm;  // K bins
    std::vector<float> m_power;
    std::vector<float> m_gammaA, m_xiA, m_gammaB, m_xiB, m_gain;
    std::vector<float> m_input, m_previousInput, m_previousOutput, m_accumulator;
    std::vector<float> m_analysis, m_block;
    std::vector<float> m_table;
    std::vector<float> m_pcm;
};

}  // namespace VoiceEngine
