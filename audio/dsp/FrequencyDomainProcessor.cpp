#include "audio/dsp/FrequencyDomainProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace VoiceEngine {

namespace {

// Gain anchors over the a posteriori SNR (rows) and the a priori SNR
// (columns) in dB; the table between them is interpolated in log gain.
constexpr std::array<int, 9> kGammaDb = {-40, -20, -10, 0, 5, 10, 20, 30, 50};
constexpr std::array<int, 8> kXiDb = {-40, -20, -10, 0, 10, 20, 30, 50};
constexpr float kAnchors[9][8] = {
    {0.612169f, 5.93544f, 15.5687f, 27.5428f, 34.6744f, 37.5006f, 38.4624f, 38.873f},
    {0.0612171f, 0.593716f, 1.55928f, 2.76361f, 3.4827f, 3.76798f, 3.8651f, 3.90656f},
    {0.0193591f, 0.188247f, 0.500096f, 0.901293f, 1.14619f, 1.24421f, 1.27768f, 1.29198f},
    {0.00612372f, 0.061153f, 0.183393f, 0.390656f, 0.536584f, 0.597102f, 0.617916f, 0.626827f},
    {0.0034461f, 0.0368157f, 0.154878f, 0.455283f, 0.652462f, 0.724069f, 0.747345f, 0.757106f},
    {0.00194232f, 0.0267278f, 0.357196f, 0.776812f, 0.895055f, 0.93166f, 0.943127f, 0.947887f},
    {0.000633366f, 0.500923f, 0.839682f, 0.946227f, 0.979891f, 0.990534f, 0.9939f, 0.995301f},
    {0.00029959f, 0.844547f, 0.950537f, 0.984051f, 0.994648f, 0.998f, 0.999059f, 0.999501f},
    {0.845075f, 0.984503f, 0.995096f, 0.998446f, 0.999506f, 0.999841f, 0.999947f, 0.999991f},
};

template <size_t Size>
void Bracket(const std::array<int, Size>& axis, int v, size_t& i, float& t) {
    i = 0;
    while (i + 2 < Size && v > axis[i + 1]) ++i;
    t = float(v - axis[i]) / float(axis[i + 1] - axis[i]);
}

void FillGainTable(std::vector<float>& table) {
    const int side = CSpectralProcessor::kTableSide;
    table.assign(size_t(side * side), 0.0f);
    for (int r = 0; r < side; ++r) {
        size_t i;
        float tr;
        Bracket(kGammaDb, r - 40, i, tr);
        for (int c = 0; c < side; ++c) {
            size_t j;
            float tc;
            Bracket(kXiDb, c - 40, j, tc);
            const float l00 = std::log(kAnchors[i][j]), l01 = std::log(kAnchors[i][j + 1]);
            const float l10 = std::log(kAnchors[i + 1][j]), l11 = std::log(kAnchors[i + 1][j + 1]);
            const float l = (1 - tr) * ((1 - tc) * l00 + tc * l01) + tr * ((1 - tc) * l10 + tc * l11);
            table[size_t(r * side + c)] = std::exp(l);
        }
    }
}

// e^-u for 0 <= u <= 1: e^-1/2 times the Taylor series of e^-(u - 1/2) to
// the ninth power, exact in single precision and free of library calls, so
// that the noise update runs in vector registers.
inline float ExpMinusUnit(float u) {
    const float t = 0.5f - u;
    // Horner's scheme written out: a loop over the coefficients would keep
    // the bin loop around it out of vector registers.
    float sum = 1.0f / 362880.0f;
    sum = sum * t + 1.0f / 40320.0f;
    sum = sum * t + 1.0f / 5040.0f;
    sum = sum * t + 1.0f / 720.0f;
    sum = sum * t + 1.0f / 120.0f;
    sum = sum * t + 1.0f / 24.0f;
    sum = sum * t + 1.0f / 6.0f;
    sum = sum * t + 1.0f / 2.0f;
    sum = sum * t + 1.0f;
    sum = sum * t + 1.0f;
    return 0.60653066f * sum;
}

// Regularised lower incomplete gamma function of order 2, 1 - (1 + u) e^-u,
// for 0 <= u <= 1 given e^-u: its series u^2 e^-u (1/2! + u/3! + u^2/4! + ...)
// to twelve terms is exact in single precision where the closed form would
// cancel.
inline float IncompleteGamma2Unit(float u, float expMinusU) {
    float sum = 1.0f / 6227020800.0f;
    sum = sum * u + 1.0f / 479001600.0f;
    sum = sum * u + 1.0f / 39916800.0f;
    sum = sum * u + 1.0f / 3628800.0f;
    sum = sum * u + 1.0f / 362880.0f;
    sum = sum * u + 1.0f / 40320.0f;
    sum = sum * u + 1.0f / 5040.0f;
    sum = sum * u + 1.0f / 720.0f;
    sum = sum * u + 1.0f / 120.0f;
    sum = sum * u + 1.0f / 24.0f;
    sum = sum * u + 1.0f / 6.0f;
    sum = sum * u + 1.0f / 2.0f;
    return u * u * expMinusU * sum;
}

// The noise update of one hop (see UpdateNoise).
void UpdateNoiseBins(size_t k, float eps, float floor, const float* __restrict power, const float* __restrict xi,
                     float* __restrict lambdas) {
    for (size_t i = 0; i < k; ++i) {
        const float p = power[i];
        const float lambda = lambdas[i];
        const float g = p / lambda;
        const float x1 = g - 1 > eps ? g - 1 : eps;
        // Cn P = x1 / ((1 + x1) g) P + P / (1 + x1)^2, with P / g = lambda:
        // finite also where the bin holds no power at all.
        const float cnP = x1 * lambda / (1 + x1) + p / ((1 + x1) * (1 + x1));
        // With s = lambda (1 + xi): u = lambda / s lies in (0, 1] as xi is
        // positive, and Wt = lambda / (q s + lambda e^-u) needs no lambda.
        const float onePlusXi = 1 + xi[i];
        const float u = 1 / onePlusXi;
        const float e = ExpMinusUnit(u);
        const float q = IncompleteGamma2Unit(u, e);
        const float wt = 1 / (q * onePlusXi + e);
        const float updated = 0.8f * lambda + 0.2f * wt * cnP;
        lambdas[i] = updated > floor ? updated : floor;
    }
}

// Rounding of 10 log10(ratio) to whole decibels from the ratio's bits: the
// exponent and the top four mantissa bits of a positive float cut the ratios
// into buckets narrower than a decibel, so that at most one half-decibel
// boundary falls inside a bucket.
struct DecibelRounding {
    static constexpr int kBuckets = 1 << 12;
    static constexpr int kShift = 19;
    std::array<float, CSpectralProcessor::kTableSide> lower{};  // the least ratio of each index
    std::array<uint8_t, kBuckets> start{};                      // the index of each bucket's least ratio

    DecibelRounding() {
        lower[0] = 0;
        for (int i = 1; i < CSpectralProcessor::kTableSide; ++i)
            lower[size_t(i)] = float(std::pow(10.0, (i - 40 - 0.5) / 10.0));
        // Positive floats grow with their bits.
        int index = 0;
        for (int key = 0; key < kBuckets; ++key) {
            const float least = std::bit_cast<float>(uint32_t(key) << kShift);
            while (index + 1 < CSpectralProcessor::kTableSide && !(least < lower[size_t(index + 1)])) ++index;
            start[size_t(key)] = uint8_t(index);
        }
    }

    // The table index (0..90) of a ratio.
    int Index(float ratio) const {
        if (!(ratio > 0)) return 0;
        int index = start[size_t(std::bit_cast<uint32_t>(ratio) >> kShift)];
        if (index + 1 < CSpectralProcessor::kTableSide && ratio >= lower[size_t(index + 1)]) ++index;
        return index;
    }
};

const DecibelRounding& Rounding() {
    static const DecibelRounding rounding;
    return rounding;
}

}  // namespace

bool CSpectralProcessor::Init(int frameLength, int sampleRate) {
    if (frameLength < 2 || sampleRate <= 0) return false;
    m_n = frameLength;
    m_sampleRate = sampleRate;
    int order = 8;
    while ((1 << order) < m_n) ++order;
    m_m = 1 << order;
    m_h = m_n / 2;
    m_k = m_m / 2 + 1;
    m_d = std::max(1, int(std::floor(0.8 * sampleRate / m_h)));
    if (!m_fft.Init(order, m_n, kFftNoDivision, kFftDivInverseByN)) return false;
    m_window.resize(size_t(m_n));
    for (int n = 0; n < m_n; ++n)
        m_window[size_t(n)] = float(std::sqrt(0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / (m_n - 1))));
    m_lambda.assign(size_t(m_k), kLambdaFloor);
    for (auto& p : m_powers) p.assign(size_t(m_k), 0.0f);
    for (auto* v : {&m_yRe, &m_yIm, &m_power, &m_gammaA, &m_xiA, &m_gammaB, &m_xiB, &m_gain})
        v->assign(size_t(m_k), 0.0f);
    for (auto* v : {&m_input, &m_analysis, &m_block, &m_pcm}) v->assign(size_t(m_n), 0.0f);
    FillGainTable(m_table);
    Rounding();
    Reset();
    return true;
}

void CSpectralProcessor::Reset() {
    m_sRe.assign(size_t(m_k), 0.0f);
    m_sIm.assign(size_t(m_k), 0.0f);
    m_history.assign(size_t(m_k * m_d), 0.0f);
    m_historyMin.assign(size_t(m_k), 0.0f);
    m_previousInput.assign(size_t(m_n), 0.0f);
    m_previousOutput.assign(size_t(m_n), 0.0f);
    m_accumulator.assign(size_t(m_n), 0.0f);
    m_hopCounter = 0;
    m_historyIndex = 0;
    m_firstA = m_firstB = true;
}

void CSpectralProcessor::Uninit() {
    m_fft.Release();
    for (auto* v : {&m_window, &m_sRe, &m_sIm, &m_history, &m_historyMin, &m_lambda, &m_yRe, &m_yIm}) v->clear();
    for (auto* v : {&m_power, &m_gammaA, &m_xiA, &m_gammaB, &m_xiB, &m_gain, &m_input, &m_previousInput}) v->clear();
    for (auto* v : {&m_previousOutput, &m_accumulator, &m_analysis, &m_block, &m_table, &m_pcm}) v->clear();
    for (auto& p : m_powers) p.clear();
    m_n = 0;
}

int CSpectralProcessor::TableIndexDb(float db) {
    if (!(db > -40.0f)) return -40;  // also minus infinity and NaN
    if (db >= 50.0f) return 50;
    return int(std::lround(db));
}

int CSpectralProcessor::RatioIndexDb(float ratio) { return Rounding().Index(ratio) - 40; }

float CSpectralProcessor::TableGain(float gammaDb, float xiDb) const {
    const int r = TableIndexDb(gammaDb) + 40, c = TableIndexDb(xiDb) + 40;
    return std::max(m_table[size_t(r * kTableSide + c)], kEps);
}

void CSpectralProcessor::Estimate(bool& firstFlag, std::vector<float>& gamma, std::vector<float>& xi) const {
    const size_t k = size_t(m_k);
    const float* __restrict lambda = m_lambda.data();
    const float* __restrict power = m_power.data();
    const float* __restrict sRe = m_sRe.data();
    const float* __restrict sIm = m_sIm.data();
    float* __restrict g = gamma.data();
    float* __restrict x = xi.data();
    for (size_t i = 0; i < k; ++i) g[i] = power[i] / (lambda[i] + 1e-6f);
    if (firstFlag) {
        for (size_t i = 0; i < k; ++i) x[i] = std::max(g[i] - 1, kEps);
    } else {
        for (size_t i = 0; i < k; ++i) {
            const float v =
                kDecisionWeight * (sRe[i] * sRe[i] + sIm[i] * sIm[i]) / lambda[i] + (1 - kDecisionWeight) * (g[i] - 1);
            x[i] = v > kEps ? v : kEps;
        }
    }
    firstFlag = false;
}

void CSpectralProcessor::StartUpHop(const float* analysis) {
    for (int n = 0; n < m_n; ++n) m_block[size_t(n)] = analysis[n] * m_window[size_t(n)];
    m_fft.ForwardSplit(m_block.data(), m_yRe.data(), m_yIm.data());
    std::vector<float>& p = m_powers[size_t(m_hopCounter)];
    for (size_t k = 0; k < size_t(m_k); ++k) p[k] = m_yRe[k] * m_yRe[k] + m_yIm[k] * m_yIm[k];
    if (m_hopCounter + 1 == kAveraging)
        for (int k = 0; k < m_k; ++k) {
            float sum = 0;
            for (const auto& q : m_powers) sum += q[size_t(k)];
            m_lambda[size_t(k)] = std::max(sum / kAveraging, kLambdaFloor);
        }
    ++m_hopCounter;
}

// Noise update weighted by the probability that the bin holds noise only.
void CSpectralProcessor::UpdateNoise() {
    UpdateNoiseBins(size_t(m_k), kEps, kLambdaFloor, m_power.data(), m_xiA.data(), m_lambda.data());
}

// Periodogram minimum over the last 0.8 s, kept per bin: a row is searched
// again only when the value leaving it was its minimum.
void CSpectralProcessor::UpdateMinimum() {
    for (int k = 0; k < m_k; ++k) {
        float* row = &m_history[size_t(k * m_d)];
        float& pmin = m_historyMin[size_t(k)];
        const float leaving = row[m_historyIndex];
        const float p = m_power[size_t(k)];
        row[m_historyIndex] = p;
        if (p <= pmin) {
            pmin = p;
        } else if (leaving == pmin) {
            pmin = *std::min_element(row, row + m_d);
        }
        m_lambda[size_t(k)] = std::max(m_lambda[size_t(k)], pmin);
    }
    m_historyIndex = (m_historyIndex + 1) % m_d;
}

// Gain per bin from the table, the output spectrum and its overlap-add.
void CSpectralProcessor::Synthesise(int hop, float* frame) {
    const DecibelRounding& rounding = Rounding();
    for (size_t k = 0; k < size_t(m_k); ++k) {
        const int r = rounding.Index(m_gammaB[k]), c = rounding.Index(m_xiB[k]);
        const float gain = std::max(m_table[size_t(r * kTableSide + c)], kEps);
        m_gain[k] = gain;
        m_sRe[k] = gain * m_yRe[k];
        m_sIm[k] = gain * m_yIm[k];
    }
    m_fft.InverseSplit(m_sRe.data(), m_sIm.data(), m_block.data());
    for (int n = 0; n < m_n; ++n) m_block[size_t(n)] *= m_window[size_t(n)];

    std::copy(m_accumulator.begin(), m_accumulator.begin() + m_h, m_previousOutput.begin() + (m_n - m_h));
    std::copy(m_accumulator.begin() + m_h, m_accumulator.end(), m_accumulator.begin());
    std::fill(m_accumulator.begin() + (m_n - m_h), m_accumulator.end(), 0.0f);
    for (int n = 0; n < m_n; ++n) m_accumulator[size_t(n)] += m_block[size_t(n)];

    if (hop == 1) {
        std::copy(m_previousOutput.begin() + m_h, m_previousOutput.end(), frame);
        std::copy(m_accumulator.begin(), m_accumulator.begin() + m_h, frame + (m_n - m_h));
    }
}

void CSpectralProcessor::Hop(const float* analysis, int hop, float* frame) {
    for (int n = 0; n < m_n; ++n) m_block[size_t(n)] = analysis[n] * m_window[size_t(n)];
    m_fft.ForwardSplit(m_block.data(), m_yRe.data(), m_yIm.data());
    for (size_t k = 0; k < size_t(m_k); ++k) m_power[k] = m_yRe[k] * m_yRe[k] + m_yIm[k] * m_yIm[k];
    Estimate(m_firstA, m_gammaA, m_xiA);
    UpdateNoise();
    UpdateMinimum();
    Estimate(m_firstB, m_gammaB, m_xiB);
    Synthesise(hop, frame);
    ++m_hopCounter;
}

void CSpectralProcessor::Process(float* frame) {
    if (m_n == 0) return;
    std::copy(frame, frame + m_n, m_input.begin());
    // Hop 0: the second half of the previous frame and the first half of this one.
    const int rest = m_n - m_h;
    std::copy(m_previousInput.begin() + m_h, m_previousInput.end(), m_analysis.begin());
    std::copy(m_input.begin(), m_input.begin() + (m_n - rest), m_analysis.begin() + rest);

    if (m_hopCounter < kAveraging) {
        if (std::all_of(m_input.begin(), m_input.end(), [](float v) { return v == 0.0f; })) return;
        StartUpHop(m_analysis.data());
        StartUpHop(m_input.data());
        m_previousInput = m_input;
        return;
    }
    Hop(m_analysis.data(), 0, frame);
    m_previousInput = m_input;
    Hop(m_input.data(), 1, frame);
}

void CSpectralProcessor::ProcessPcm(int16_t* frame) {
    if (m_n == 0) return;
    for (int n = 0; n < m_n; ++n) m_pcm[size_t(n)] = float(frame[n]) / 32768.0f;
    Process(m_pcm.data());
    for (int n = 0; n < m_n; ++n)
        frame[n] = int16_t(std::clamp(std::nearbyint(m_pcm[size_t(n)] * 32768.0f), -32768.0f, 32767.0f));
}

}  // namespace VoiceEngine
