#include "audio/dsp/DriftEstimator.h"

#include <algorithm>

namespace VoiceEngine {

void CDriftEstimator::SetConstants() {
    m_q = 0.001f;
    m_kappa = 8e-7f;
    m_target = 0.001f;
}

bool CDriftEstimator::Init(int frameLength) {
    if (frameLength <= 0) return false;
    m_n = frameLength;
    m_echo.assign(size_t(m_n + 2), 0.0f);
    m_error.assign(size_t(m_n + 1), 0.0f);
    m_derivative.assign(size_t(m_n), 0.0f);
    m_product.assign(size_t(m_n), 0.0f);
    m_variance.assign(size_t(m_n + 1), kInitialVariance);
    SetConstants();
    m_sd = m_se = m_gain = 0;
    m_initialised = true;
    return true;
}

void CDriftEstimator::Reset() {
    if (!m_initialised) return;
    std::fill(m_echo.begin(), m_echo.end(), 0.0f);
    std::fill(m_error.begin(), m_error.end(), 0.0f);
    std::fill(m_derivative.begin(), m_derivative.end(), 0.0f);
    std::fill(m_product.begin(), m_product.end(), 0.0f);
    std::fill(m_variance.begin(), m_variance.end(), kInitialVariance);
    SetConstants();
    m_sd = m_se = 0;
}

void CDriftEstimator::Uninit() {
    m_echo.clear();
    m_error.clear();
    m_derivative.clear();
    m_product.clear();
    m_variance.clear();
    m_initialised = false;
}

void CDriftEstimator::Process(const float* error, const float* echoEstimate, double& ratio) {
    if (!m_initialised) return;
    const size_t n = size_t(m_n);
    m_echo[0] = m_echo[n];
    m_echo[1] = m_echo[n + 1];
    std::copy(echoEstimate, echoEstimate + n, m_echo.begin() + 2);
    m_error[0] = m_error[n];
    std::copy(error, error + n, m_error.begin() + 1);
    for (size_t i = 0; i < n; ++i) {
        const float dy = m_echo[i + 2] - m_echo[i];
        m_product[i] = m_error[i] * dy;
        m_derivative[i] = std::max(dy * dy, 1e-6f);
    }
    m_variance[0] = m_variance[n];
    constexpr double kNew = double(0.01f), kOld = double(0.99f);
    for (size_t i = 0; i < n; ++i) {
        m_se = kNew * double(m_error[i]) * m_error[i] + kOld * m_se;
        m_sd = kNew * m_derivative[i] + kOld * m_sd;
        const double v = m_variance[i];
        m_gain = v / (v * m_sd + m_se);
        const double f = m_gain * m_sd * m_q;
        m_variance[i + 1] = float((1 - f) * v + f * m_target);
        ratio += m_kappa * m_gain * m_product[i];
    }
}

}  // namespace VoiceEngine
