#pragma once
// Refines the speaker/microphone resampling ratio from the echo canceller's
// signals: a reference running fast or slow leaves a residual echo that
// correlates with the time derivative of the echo estimate. The correlation,
// weighted by a scalar Kalman-style gain, is integrated into the ratio.
#include <vector>

namespace VoiceEngine {

class CDriftEstimator {
public:
    bool Init(int frameLength);
    void Reset();
    void Uninit();
    // error and echoEstimate: frameLength samples each.
    void Process(const float* error, const float* echoEstimate, double& ratio);

private:
    void SetConstants();

    static constexpr float kInitialVariance = 0.2f;
    bool m_initialised = false;
    int m_n = 0;
    std::vector<float> m_echo;        // N + 2
    std::vector<float> m_error;       // N + 1
    std::vector<float> m_derivative;  // N
    std::vector<float> m_product;     // N
    std::vector<float> m_variance;    // N + 1
    float m_q = 0.001f;
    float m_kappa = 8e-7f;
    float m_target = 0.001f;
    double m_sd = 0;
    double m_se = 0;
    double m_gain = 0;
};

}  // namespace VoiceEngine
