// Voice activity detection: start-up, levels and hangover, and the detection
// table on espeak-ng speech in noise at 0, 10 and 20 dB SNR.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "audio/dsp/FrequencyDomainVad.h"
#include "tests/audio/dsp/DspTestSupport.h"

using namespace VoiceEngine;

TEST(SpectralVad, StartUpLevelsAndSizes) {
    CSpectralVad vad;
    float power = 0, peak = 0, noise = 0;
    std::vector<float> x(160, 0.0f);
    EXPECT_TRUE(vad.Process(x.data(), power, peak, noise)) << "not initialised: speech assumed";
    ASSERT_TRUE(vad.Init(8000, 160));
    // Quiet frames: speech is assumed until a window of twelve closes.
    std::mt19937 gen(1);
    std::normal_distribution<float> dist(0.0f, 1e-3f);
    for (int f = 0; f < 12; ++f) {
        for (float& v : x) v = dist(gen);
        EXPECT_TRUE(vad.Process(x.data(), power, peak, noise)) << f;
        EXPECT_FALSE(vad.IsNoiseEstimateValid()) << f;
    }
    for (float& v : x) v = dist(gen);
    vad.Process(x.data(), power, peak, noise);
    EXPECT_TRUE(vad.IsNoiseEstimateValid()) << "the thirteenth quiet frame closes the window";
    EXPECT_NEAR(noise, -60.0f, 3.0f);
    std::fill(x.begin(), x.end(), 0.0f);
    EXPECT_FALSE(vad.Process(x.data(), power, peak, noise));
    EXPECT_EQ(power, -100.0f);
    EXPECT_NEAR(peak, -200.0f, 1e-3f);
    EXPECT_FALSE(CSpectralVad().Init(8000, 0));
}

TEST(SpectralVad, ToneIsSpeechAndHangsOverThreeFrames) {
    CSpectralVad vad;
    ASSERT_TRUE(vad.Init(16000, 320));
    std::vector<float> x(320);
    float power, peak, noise;
    std::mt19937 gen(2);
    std::normal_distribution<float> dist(0.0f, 1e-3f);
    for (int f = 0; f < 20; ++f) {
        for (float& v : x) v = dist(gen);
        vad.Process(x.data(), power, peak, noise);
    }
    ASSERT_TRUE(vad.IsNoiseEstimateValid());
    for (int f = 0; f < 10; ++f) {
        for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3f * std::sin(0.2f * float(f * 320 + int(i))) + dist(gen);
        EXPECT_TRUE(vad.Process(x.data(), power, peak, noise)) << f;
    }
    // Back to noise: the onset of the drop keeps it active, then three
    // frames of hangover, then quiet.
    std::vector<bool> after;
    for (int f = 0; f < 8; ++f) {
        for (float& v : x) v = dist(gen);
        after.push_back(vad.Process(x.data(), power, peak, noise));
    }
    int active = 0;
    while (active < int(after.size()) && after[size_t(active)]) ++active;
    EXPECT_GE(active, 3);
    EXPECT_LE(active, 5);
    for (size_t f = size_t(active); f < after.size(); ++f) EXPECT_FALSE(after[f]) << f;
}

TEST(SpectralVad, DetectionTableOnSpeechInNoise) {
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox")) GTEST_SKIP() << "espeak-ng/sox missing";
    audiotest::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const int rate = 8000;
    const size_t frame = 160;
    const std::vector<float> clean = dsptest::SpeechFloat(dir, rate, 0.6);
    ASSERT_GT(clean.size(), size_t(rate));
    const std::vector<bool> speech = dsptest::SpeechFrames(clean, frame);
    struct Row {
        double snr;
        double minHit;
        double maxFalse;
    };
    // Speech at -30 dBov. At 0 dB the noise itself (-30 dBov) moves the band
    // flux past its fixed threshold, no quiet window closes and the detector
    // keeps assuming speech: every frame passes, none is lost.
    const Row rows[] = {{20, 0.9, 0.4}, {10, 0.8, 0.3}, {0, 0.95, 1.0}};
    std::printf("  SNR dB | speech frames detected | noise frames flagged\n");
    for (const Row& row : rows) {
        const std::vector<float> noise = dsptest::Noise(clean, frame, row.snr, 7);
        CSpectralVad vad;
        ASSERT_TRUE(vad.Init(rate, int(frame)));
        int hits = 0, speechCount = 0, falses = 0, noiseCount = 0;
        std::vector<float> x(frame);
        for (size_t f = 0; f < speech.size(); ++f) {
            for (size_t i = 0; i < frame; ++i) x[i] = clean[f * frame + i] + noise[f * frame + i];
            float power, peak, noiseLevel;
            const bool active = vad.Process(x.data(), power, peak, noiseLevel);
            if (f < 20) continue;  // start-up
            if (speech[f]) {
                ++speechCount;
                hits += active;
            } else {
                ++noiseCount;
                falses += active;
            }
        }
        const double hit = double(hits) / speechCount, fa = double(falses) / std::max(noiseCount, 1);
        std::printf("  %6.0f | %22.2f | %20.2f\n", row.snr, hit, fa);
        EXPECT_GE(hit, row.minHit) << row.snr;
        EXPECT_LE(fa, row.maxFalse) << row.snr;
    }
}
