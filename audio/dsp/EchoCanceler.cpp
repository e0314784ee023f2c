#include "audio/dsp/EchoCanceler.h"

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

int CEchoCanceler::FftLengthFor(int sampleRate) {
    if (sampleRate <= 8000) return 1024;
    if (sampleRate <= 16000) return 2048;
    // 64 ms of taps is half the FFT length.
    int l = 1024;
    while (l / 2 < sampleRate * 64 / 1000) l *= 2;
    return l;
}

bool CEchoCanceler::Init(int sampleRate, int frameLength) {
    Uninit();
    m_frozen = false;
    m_postFilter = true;
    m_n = frameLength;
    if (!m_post.Init(frameLength, sampleRate)) return false;
    if (!m_filter.Init(sampleRate, frameLength, FftLengthFor(sampleRate))) {
        m_post.Uninit();
        return false;
    }
    if (!m_micVad.Init(sampleRate, frameLength)) {
        AudioTrace("MicVad problem %s", m_micVad.GetErrorText().c_str());
        m_filter.Uninit();
        m_post.Uninit();
        return false;
    }
    if (!m_speakerVad.Init(sampleRate, frameLength)) {
        AudioTrace("SpkVad problem %s", m_speakerVad.GetErrorText().c_str());
        m_filter.Uninit();
        m_micVad.Uninit();
        m_post.Uninit();
        return false;
    }
    if (!m_drift.Init(frameLength)) {
        m_filter.Uninit();
        m_micVad.Uninit();
        m_speakerVad.Uninit();
        m_post.Uninit();
        return false;
    }
    m_echoEstimate.assign(size_t(frameLength), 0.0f);
    m_talkState = TalkSilence;
    m_initialised = true;
    return true;
}

void CEchoCanceler::Uninit() {
    if (!m_initialised) return;
    m_filter.Uninit();
    m_micVad.Uninit();
    m_speakerVad.Uninit();
    m_drift.Uninit();
    m_post.Uninit();
    m_initialised = false;
}

void CEchoCanceler::Reset() {
    m_filter.Reset();
    m_drift.Reset();
}

ETalkState CEchoCanceler::ClassifyTalk(const float* speaker, const float* microphone) {
    const bool mic = m_micVad.Process(microphone, m_micPower, m_micPeak, m_micNoise);
    const bool far = m_speakerVad.Process(speaker, m_speakerPower, m_speakerPeak, m_speakerNoise);
    if (mic && far) return TalkDouble;
    if (far) return TalkFarOnly;
    if (mic) return TalkNearOnly;
    return TalkSilence;
}

void CEchoCanceler::Adapt(const float* speaker, const float* microphone, float* output, double& ratio) {
    m_filter.Process(speaker, microphone, output, !m_frozen, m_echoEstimate.data());
    m_drift.Process(output, m_echoEstimate.data(), ratio);
}

EchoFrameResult CEchoCanceler::Process(const float* speaker, const float* microphone, float* output, double& ratio) {
    EchoFrameResult r;
    if (!m_initialised) return r;
    m_talkState = ClassifyTalk(speaker, microphone);
    Adapt(speaker, microphone, output, ratio);
    if (m_postFilter) m_post.Process(output);
    r.talkState = m_talkState;
    r.micPeak = m_micPeak;
    r.micPower = m_micPower;
    r.speakerPeak = m_speakerPeak;
    r.speakerPower = m_speakerPower;
    return r;
}

}  // namespace VoiceEngine
