#pragma once
// One-block overlap-save adaptive filter in the frequency domain whose step
// size per bin follows a statistical estimate of the filter's misalignment
// over the error power: large while the residual is echo, small when the
// error carries near-end speech.
#include <vector>

#include "audio/codecs/SignalProcessing.h"

namespace VoiceEngine {

class CStatFdaf {
public:
    CStatFdaf() = default;
    CStatFdaf(const CStatFdaf&) = delete;
    CStatFdaf& operator=(const CStatFdaf&) = delete;

    // fftLength L: a power of two above the frame length; L / 2 taps.
    bool Init(int sampleRate, int frameLength, int fftLength);
    void Uninit();
    void Reset();
    // x: speaker frame, d: microphone frame, output: error frame after the
    // step-size weighting, echoEstimate: the filter's echo (all N samples).
    // Returns whether the filter was updated.
    bool Process(const float* x, const float* d, float* output, bool adapt, float* echoEstimate);
    // Moves the filter taps by s samples (later for s > 0); a move of half
    // the length or more resets the filter instead and returns false.
    bool Shift(int s);
    int GetImpulseResponse(float* destination, int maxCount) const;

    int GetFftLength() const { return m_l; }
    int GetExcitationCount() const { return m_excitationCount; }
    const std::vector<float>& StepSizes() const { return m_mu; }
    const std::vector<float>& Misalignment() const { return m_p; }

private:
    // A spectrum of bins 0..L/2 (the upper half is their mirror and never
    // stored), real and imaginary parts apart.
    struct Spectrum {
        std::vector<float> re, im;
        void Assign(size_t bins) {
            re.assign(bins, 0.0f);
            im.assign(bins, 0.0f);
        }
        void Clear() {
            re.clear();
            im.clear();
        }
    };
    void Forward(const std::vector<float>& time, Spectrum& spectrum);
    void Inverse(const Spectrum& spectrum, std::vector<float>& time);
    void Estimate(const float* d, float* echoEstimate);
    void Filter(float* output);
    int AdaptBins();
    void Constrain();

    static constexpr float kInitialSmoothing = 0.22f;
    static constexpr float kLaterSmoothing = 0.01f;
    static constexpr int kWeightSwitchCount = 175;
    static constexpr float kExcitationThreshold = 0.01f;
    static constexpr float kRegularisation = 0.01f;
    static constexpr float kInitialMisalignment = 0.1f;
    static constexpr float kMaxStep = 0.95f;
    static constexpr int kExcitedBins = 20;

    bool m_initialised = false;
    int m_sampleRate = 0, m_n = 0, m_l = 0, m_k = 0;
    int m_excitationCount = 0;
    std::vector<float> m_errorPower, m_mu, m_speakerPower, m_filterPower, m_p;
    std::vector<float> m_x, m_y, m_e, m_w, m_taps;
    Spectrum m_X, m_W, m_E, m_scratch;
    CRealFft m_fft;
};

}  // namespace VoiceEngine
