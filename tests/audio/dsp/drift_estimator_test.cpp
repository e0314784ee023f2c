// Drift refinement: its edge cases, and a simulated clock ratio of 1.0005
// between speaker and microphone tracked in a closed loop with the echo
// canceller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/dsp/DriftEstimator.h"
#include "audio/dsp/EchoCanceler.h"
#include "tests/audio/dsp/DspTestSupport.h"

using namespace VoiceEngine;

TEST(DriftEstimator, ZeroEchoKeepsRatioAndSignFollowsCorrelation) {
    CDriftEstimator drift;
    double ratio = 1.0;
    drift.Process(nullptr, nullptr, ratio);  // not initialised: nothing
    ASSERT_TRUE(drift.Init(160));
    std::vector<float> e(160, 0.1f), y(160, 0.0f);
    drift.Process(e.data(), y.data(), ratio);
    EXPECT_EQ(ratio, 1.0);
    struct Case {
        float error;
        float slope;
        int sign;
    };
    for (const Case& c : {Case{0.1f, 0.001f, 1}, Case{-0.1f, 0.001f, -1}, Case{0.1f, -0.001f, -1}}) {
        drift.Reset();
        ratio = 1.0;
        std::fill(e.begin(), e.end(), c.error);
        for (int f = 0; f < 3; ++f) {
            for (size_t i = 0; i < y.size(); ++i) y[i] = c.slope * float(f * 160 + int(i));
            drift.Process(e.data(), y.data(), ratio);
        }
        EXPECT_EQ(ratio > 1.0 ? 1 : -1, c.sign) << c.error << " " << c.slope;
    }
}

namespace {

// Linear interpolation of x at a fractional position.
float At(const std::vector<float>& x, double pos) {
    const size_t i = size_t(pos);
    if (i + 1 >= x.size()) return 0.0f;
    const float t = float(pos - double(i));
    return x[i] * (1 - t) + x[i + 1] * t;
}

}  // namespace

TEST(DriftEstimator, TracksClockRatioInClosedLoop) {
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox")) GTEST_SKIP() << "espeak-ng/sox missing";
    audiotest::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const int rate = 8000;
    const int frame = 160;
    const double trueRatio = 1.0005;
    // The clip played over and over: the estimate integrates slowly, over
    // the seconds of a call.
    const std::vector<float> clip = dsptest::SpeechFloat(dir, rate, 0.0, -26.0);
    ASSERT_GT(clip.size(), size_t(2 * rate));
    std::vector<float> far;
    while (far.size() < size_t(20 * rate)) far.insert(far.end(), clip.begin(), clip.end());
    // The echo in the speaker's time: a short room.
    std::vector<float> echo(far.size(), 0.0f);
    const float taps[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.2f, -0.1f, 0.05f};
    for (size_t i = 0; i < far.size(); ++i)
        for (size_t j = 0; j < std::size(taps) && j <= i; ++j) echo[i] += taps[j] * far[i - j];

    // The clocks' measurement leaves the ratio off by up to 2e-4 either way;
    // the estimator refines it from the echo.
    for (const double start : {trueRatio - 2e-4, trueRatio + 2e-4}) {
        CEchoCanceler ec;
        ASSERT_TRUE(ec.Init(rate, frame));
        ec.SetPostFilter(false);
        double ratio = start, refPos = 0.0, micPos = 0.0;
        std::vector<float> ref(static_cast<size_t>(frame)), mic(ref.size()), out(ref.size());
        std::vector<double> track;
        while (micPos + 2 * frame * trueRatio < double(far.size()) && refPos + 2 * frame * ratio < double(far.size())) {
            for (int i = 0; i < frame; ++i) {
                ref[size_t(i)] = At(far, refPos);
                mic[size_t(i)] = At(echo, micPos);
                refPos += ratio;
                micPos += trueRatio;
            }
            ec.Process(ref.data(), mic.data(), out.data(), ratio);
            track.push_back(ratio);
        }
        ASSERT_GT(track.size(), 500u);
        std::printf("  from %.6f:", start);
        for (size_t s = 1; s * 50 <= track.size(); s *= 2) std::printf(" %zu s %.6f,", s, track[s * 50 - 1]);
        std::printf(" end %.6f (true %.6f)\n", track.back(), trueRatio);
        // Over the last two seconds the estimate stays near the true ratio.
        for (size_t f = track.size() - 100; f < track.size(); ++f) ASSERT_NEAR(track[f], trueRatio, 3e-5) << f;
    }
}
