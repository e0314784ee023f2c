#pragma once
// Acoustic echo cancellation for the microphone: the frequency-domain
// adaptive filter, the talk state from a microphone and a speaker voice
// detector, the drift refinement of the resampling ratio and the noise
// suppressor as post-filter.
#include "audio/dsp/DriftEstimator.h"
#include "audio/dsp/FrequencyDomainProcessor.h"
#include "audio/dsp/FrequencyDomainVad.h"
#include "audio/dsp/StatFdaf.h"

namespace VoiceEngine {

enum ETalkState : int {
    TalkSilence = 1,
    TalkNearOnly = 2,
    TalkFarOnly = 3,
    TalkDouble = 4,
};

struct EchoFrameResult {
    ETalkState talkState = TalkSilence;
    double doubleTalk = 0.0;
    float micPeak = 0, micPower = 0, speakerPeak = 0, speakerPower = 0;
};

class CEchoCanceler {
public:
    CEchoCanceler() = default;
    ~CEchoCanceler() { Uninit(); }
    CEchoCanceler(const CEchoCanceler&) = delete;
    CEchoCanceler& operator=(const CEchoCanceler&) = delete;

    bool Init(int sampleRate, int frameLength);
    void Uninit();
    void Reset();
    void ResetDrift() { m_drift.Reset(); }
    // Frames of N samples in -1..1; ratio is refined by the drift estimator.
    EchoFrameResult Process(const float* speaker, const float* microphone, float* output, double& ratio);

    void SetAdaptationFrozen(bool frozen) { m_frozen = frozen; }
    bool IsAdaptationFrozen() const { return m_frozen; }
    void SetPostFilter(bool on) { m_postFilter = on; }
    bool IsPostFilterOn() const { return m_postFilter; }
    bool Shift(int s) { return m_filter.Shift(s); }
    int GetImpulseResponse(float* destination, int maxCount) const {
        return m_filter.GetImpulseResponse(destination, maxCount);
    }
    const CStatFdaf& Filter() const { return m_filter; }

    // The FFT length for a sample rate: about 64 ms of taps.
    static int FftLengthFor(int sampleRate);

private:
    ETalkState ClassifyTalk(const float* speaker, const float* microphone);
    void Adapt(const float* speaker, const float* microphone, float* output, double& ratio);

    bool m_initialised = false;
    bool m_frozen = false;
    bool m_postFilter = true;
    ETalkState m_talkState = TalkSilence;
    CStatFdaf m_filter;
    CSpectralVad m_micVad;
    CSpectralVad m_speakerVad;
    CDriftEstimator m_drift;
    int m_n = 0;
    CSpectralProcessor m_post;
    float m_micPower = 0, m_micPeak = 0, m_micNoise = 0;
    float m_speakerPower = 0, m_speakerPeak = 0, m_speakerNoise = 0;
    std::vector<float> m_echoEstimate;
};

}  // namespace VoiceEngine
