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
    for (auto* v : {&m_errorPower, &m_mu, &m_speakerPower, &m_filterPower, &m_p}) v->assign(size_t(m_k), 0.0f);
    for (auto* v : {&m_x, &m_y, &m_e, &m_w}) v->assign(size_t(m_l), 0.0f);
    m_taps.assign(size_t(m_l / 2), 0.0f);
    for (auto* v : {&m_X, &m_W, &m_E, &m_scratch}) v->Assign(size_t(m_k));
    Reset();
    m_initialised = true;
    return true;
}

void CStatFdaf::Uninit() {
    m_fft.Release();
    for (auto* v : {&m_errorPower, &m_mu, &m_speakerPower, &m_filterPower, &m_p, &m_x, &m_y, &m_e, &m_w, &m_taps})
        v->clear();
    for (auto* v : {&m_X, &m_W, &m_E, &m_scratch}) v->Clear();
    m_initialised = false;
}

void CStatFdaf::Reset() {
    std::fill(m_p.begin(), m_p.end(), kInitialMisalignment);
    m_W.Assign(size_t(m_k));
    std::fill(m_filterPower.begin(), m_filterPower.end(), 0.0f);
    m_excitationCount = 0;
}

namespace {

// The loops over the bins take their arrays as restrict pointers: they never
// overlap, and the compiler may then run the loops in vector registers.

// y = x w
void Multiply(size_t k, const float* __restrict xr, const float* __restrict xi, const float* __restrict wr,
              const float* __restrict wi, float* __restrict yr, float* __restrict yi) {
    for (size_t i = 0; i < k; ++i) {
        yr[i] = xr[i] * wr[i] - xi[i] * wi[i];
        yi[i] = xr[i] * wi[i] + xi[i] * wr[i];
    }
}

void Subtract(size_t n, const float* __restrict d, const float* __restrict y, float* __restrict echo,
              float* __restrict e) {
    for (size_t i = 0; i < n; ++i) {
        echo[i] = y[i];
        e[i] = d[i] - y[i];
    }
}

void Power(size_t k, const float* __restrict re, const float* __restrict im, float* __restrict power) {
    for (size_t i = 0; i < k; ++i) power[i] = re[i] * re[i] + im[i] * im[i];
}

// The misalignment decays with the previous frame's step size; the step
// size follows the misalignment over the error power.
void FollowMisalignment(size_t k, float c, float regularisation, float maxStep, const float* __restrict errorPower,
                        const float* __restrict speakerPower, const float* __restrict filterPower, float* __restrict p,
                        float* __restrict mu) {
    for (size_t i = 0; i < k; ++i) {
        const float pi = (1 - mu[i]) * p[i] + c * filterPower[i];
        const float step = pi * speakerPower[i] / (errorPower[i] + regularisation);
        p[i] = pi;
        mu[i] = step < maxStep ? step : maxStep;
    }
}

// f = (1 - mu) e
void Weight(size_t k, const float* __restrict mu, const float* __restrict er, const float* __restrict ei,
            float* __restrict fr, float* __restrict fi) {
    for (size_t i = 0; i < k; ++i) {
        fr[i] = (1 - mu[i]) * er[i];
        fi[i] = (1 - mu[i]) * ei[i];
    }
}

// W += mu conj(X) E / |X|^2 where |X|^2 exceeds the threshold; returns the
// number of those bins.
int Update(size_t k, float threshold, const float* __restrict xr, const float* __restrict xi,
           const float* __restrict er, const float* __restrict ei, const float* __restrict speakerPower,
           const float* __restrict mu, float* __restrict wr, float* __restrict wi) {
    int adapted = 0;
    for (size_t i = 0; i < k; ++i) {
        // Computed in every bin, kept in the excited ones only.
        const float ratio = mu[i] / speakerPower[i];
        const bool excited = speakerPower[i] > threshold;
        const float g = excited ? ratio : 0.0f;
        wr[i] += g * (xr[i] * er[i] + xi[i] * ei[i]);
        wi[i] += g * (xr[i] * ei[i] - xi[i] * er[i]);
        adapted += excited ? 1 : 0;
    }
    return adapted;
}

}  // namespace

void CStatFdaf::Forward(const std::vector<float>& time, Spectrum& spectrum) {
    m_fft.ForwardSplit(time.data(), spectrum.re.data(), spectrum.im.data());
}

void CStatFdaf::Inverse(const Spectrum& spectrum, std::vector<float>& time) {
    m_fft.InverseSplit(spectrum.re.data(), spectrum.im.data(), time.data());
}

// The echo estimate Y = X W and the error spectrum E of the microphone
// frame minus that estimate.
void CStatFdaf::Estimate(const float* d, float* echoEstimate) {
    const size_t l = size_t(m_l), n = size_t(m_n), k = size_t(m_k);
    Multiply(k, m_X.re.data(), m_X.im.data(), m_W.re.data(), m_W.im.data(), m_scratch.re.data(), m_scratch.im.data());
    Inverse(m_scratch, m_y);
    Subtract(n, d, m_y.data() + (l - n), echoEstimate, m_e.data() + (l - n));
    Forward(m_e, m_E);
}

// Powers, misalignment, step sizes and the error weighted by (1 - mu).
void CStatFdaf::Filter(float* output) {
    const size_t n = size_t(m_n), k = size_t(m_k);
    const float c = m_excitationCount < kWeightSwitchCount ? kInitialSmoothing : kLaterSmoothing;
    Power(k, m_E.re.data(), m_E.im.data(), m_errorPower.data());
    Power(k, m_X.re.data(), m_X.im.data(), m_speakerPower.data());
    FollowMisalignment(k, c, kRegularisation, kMaxStep, m_errorPower.data(), m_speakerPower.data(),
                       m_filterPower.data(), m_p.data(), m_mu.data());
    Weight(k, m_mu.data(), m_E.re.data(), m_E.im.data(), m_scratch.re.data(), m_scratch.im.data());
    Inverse(m_scratch, m_e);
    std::copy(m_e.end() - std::ptrdiff_t(n), m_e.end(), output);
}

int CStatFdaf::AdaptBins() {
    return Update(size_t(m_k), kExcitationThreshold, m_X.re.data(), m_X.im.data(), m_E.re.data(), m_E.im.data(),
                  m_speakerPower.data(), m_mu.data(), m_W.re.data(), m_W.im.data());
}

// Keeps the first L / 2 taps of the filter and zeroes the rest.
void CStatFdaf::Constrain() {
    const size_t l = size_t(m_l);
    Inverse(m_W, m_w);
    std::fill(m_w.begin() + std::ptrdiff_t(l / 2), m_w.end(), 0.0f);
    std::copy(m_w.begin(), m_w.begin() + std::ptrdiff_t(l / 2), m_taps.begin());
    Forward(m_w, m_W);
    Power(size_t(m_k), m_W.re.data(), m_W.im.data(), m_filterPower.data());
}

bool CStatFdaf::Process(const float* x, const float* d, float* output, bool adapt, float* echoEstimate) {
    if (!m_initialised) return false;
    const size_t n = size_t(m_n);
    std::copy(m_x.begin() + std::ptrdiff_t(n), m_x.end(), m_x.begin());
    std::copy(x, x + n, m_x.end() - std::ptrdiff_t(n));
    Forward(m_x, m_X);
    Estimate(d, echoEstimate);
    Filter(output);
    if (!adapt) return false;
    const int adapted = AdaptBins();
    if (adapted > kExcitedBins) ++m_excitationCount;
    if (adapted == 0) return false;
    Constrain();
    return true;
}

bool CStatFdaf::Shift(int s) {
    if (!m_initialised) return false;
    const int half = m_l / 2;
    if (s >= half || -s >= half) {
        Reset();
        return false;
    }
    Inverse(m_W, m_w);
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
    Forward(m_w, m_W);
    return true;
}

int CStatFdaf::GetImpulseResponse(float* destination, int maxCount) const {
    const int count = std::min(maxCount, m_l / 2);
    std::copy(m_taps.begin(), m_taps.begin() + std::max(count, 0), destination);
    return std::max(count, 0);
}

}  // namespace VoiceEngine
