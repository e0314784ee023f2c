#include "audio/dsp/StatFdaf.h"

#include <algorithm>

#include "audio/codecs/AudioTrace.h"

namespace VoiceEngine {

bool CStatFdaf::Init(int sampleRate, int frameLength, int fftLength) {
    Uninit();
    int order = 0;
    while ((1 << order) < fftLength) ++order;
    if (frameLength <= 0 || fftLength != (1 << order) || frameLength > fftLength / 2 ||
        !m_fft.Init(order, fftLength, kFftNoDivision, kFftDivInverseByN)) {
        AudioTrace("CStatFdaf::Init - could not allocate memory");
        Uninit();
        return false;
    }
    m_sampleRate = sampleRate;
    m_n = frameLength;
    m_l = fftLength;
    m_k = m_l / 2 + 1;
    for (auto* v : {&m_errorPower, &m_mu, &m_previousMu, &m_speakerPower, &m_filterPower, &m_p})
        v->assign(size_t(m_k), 0.0f);
    for (auto* v : {&m_x, &m_y, &m_e, &m_w}) v->assign(size_t(m_l), 0.0f);
    m_taps.assign(size_t(m_l / 2), 0.0f);
    for (auto* v : {&m_X, &m_W, &m_E, &m_scratch}) v->assign(size_t(m_l), Complex());
    Reset();
    m_initialised = true;
    return true;
}

void CStatFdaf::Uninit() {
    m_fft.Release();
    for (auto* v :
         {&m_errorPower, &m_mu, &m_previousMu, &m_speakerPower, &m_filterPower, &m_p, &m_x, &m_y, &m_e, &m_w, &m_taps})
        v->clear();
    for (auto* v : {&m_X, &m_W, &m_E, &m_scratch}) v->clear();
    m_initialised = false;
}

void CStatFdaf::Reset() {
    std::fill(m_p.begin(), m_p.end(), kInitialMisalignment);
    std::fill(m_W.begin(), m_W.end(), Complex());
    std::fill(m_filterPower.begin(), m_filterPower.end(), 0.0f);
    m_excitationCount = 0;
}

void CStatFdaf::Mirror(std::vector<Complex>& spectrum) const {
    for (int k = m_k; k < m_l; ++k) spectrum[size_t(k)] = std::conj(spectrum[size_t(m_l - k)]);
}

bool CStatFdaf::Process(const float* x, const float* d, float* output, bool adapt, float* echoEstimate) {
    if (!m_initialised) return false;
    const size_t l = size_t(m_l), n = size_t(m_n), k = size_t(m_k);
    std::move(m_x.begin() + std::ptrdiff_t(n), m_x.end(), m_x.begin());
    std::copy(x, x + n, m_x.end() - std::ptrdiff_t(n));
    m_fft.Forward(m_x.data(), F(m_X));

    for (size_t i = 0; i < k; ++i) m_scratch[i] = m_X[i] * m_W[i];
    Mirror(m_scratch);
    m_fft.Inverse(F(m_scratch), m_y.data());
    std::fill(m_y.begin(), m_y.end() - std::ptrdiff_t(n), 0.0f);
    std::copy(m_y.end() - std::ptrdiff_t(n), m_y.end(), echoEstimate);

    for (size_t i = 0; i < n; ++i) m_e[l - n + i] = d[i] - echoEstimate[i];
    m_fft.Forward(m_e.data(), F(m_E));
    for (size_t i = 0; i < k; ++i) {
        m_errorPower[i] = std::norm(m_E[i]);
        m_speakerPower[i] = std::norm(m_X[i]);
    }
    m_previousMu = m_mu;
    const float c = m_excitationCount < kWeightSwitchCount ? kInitialSmoothing : kLaterSmoothing;
    for (size_t i = 0; i < k; ++i) {
        m_p[i] = (1 - m_previousMu[i]) * m_p[i] + c * m_filterPower[i];
        m_mu[i] = std::min(m_p[i] * m_speakerPower[i] / (m_errorPower[i] + kRegularisation), kMaxStep);
    }

    for (size_t i = 0; i < k; ++i) m_scratch[i] = (1 - m_mu[i]) * m_E[i];
    Mirror(m_scratch);
    m_fft.Inverse(F(m_scratch), m_e.data());
    std::copy(m_e.end() - std::ptrdiff_t(n), m_e.end(), output);

    if (!adapt) return false;
    int adapted = 0;
    for (size_t i = 0; i < k; ++i)
        if (m_speakerPower[i] > kExcitationThreshold) {
            m_W[i] += m_mu[i] * std::conj(m_X[i]) * m_E[i] / m_speakerPower[i];
            ++adapted;
        }
    if (adapted > kExcitedBins) ++m_excitationCount;
    if (adapted == 0) return false;

    // Constrain the filter to L / 2 taps.
    Mirror(m_W);
    m_fft.Inverse(F(m_W), m_w.data());
    std::fill(m_w.begin() + std::ptrdiff_t(l / 2), m_w.end(), 0.0f);
    std::copy(m_w.begin(), m_w.begin() + std::ptrdiff_t(l / 2), m_taps.begin());
    m_fft.Forward(m_w.data(), F(m_W));
    for (size_t i = 0; i < k; ++i) m_filterPower[i] = std::norm(m_W[i]);
    return true;
}

bool CStatFdaf::Shift(int s) {
    if (!m_initialised) return false;
    const int half = m_l / 2;
    if (s >= half || -s >= half) {
        Reset();
        return false;
    }
    Mirror(m_W);
    m_fft.Inverse(F(m_W), m_w.data());
    std::fill(m_p.begin(), m_p.end(), kInitialMisalignment);
    std::fill(m_mu.begin(), m_mu.end(), 0.0f);
    if (s >= 1) {
        for (int i = half - s - 1; i >= 0; --i) m_w[size_t(i + s)] = m_w[size_t(i)];
        std::fill(m_w.begin(), m_w.begin() + s, 0.0f);
    } else if (s < 0) {
        const int a = -s;
        for (int i = 0; i < half - a; ++i) m_w[size_t(i)] = m_w[size_t(i + a)];
        std::fill(m_w.begin() + (half - a), m_w.begin() + half, 0.0f);
    }
    m_fft.Forward(m_w.data(), F(m_W));
    return true;
}

int CStatFdaf::GetImpulseResponse(float* destination, int maxCount) const {
    const int count = std::min(maxCount, m_l / 2);
    std::copy(m_taps.begin(), m_taps.begin() + std::max(count, 0), destination);
    return std::max(count, 0);
}

}  // namespace VoiceEngine
