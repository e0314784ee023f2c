// Noise suppression: the gain table and its rounding, start-up, band-limited
// input without a noise estimate, and noise reduction with speech kept at
// 0, 10 and 20 dB SNR.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "audio/dsp/FrequencyDomainProcessor.h"
#include "tests/audio/dsp/DspTestSupport.h"

using namespace VoiceEngine;

TEST(SpectralProcessor, GainTableAnchorsAndRounding) {
    CSpectralProcessor ns;
    ASSERT_TRUE(ns.Init(160, 8000));
    struct Case {
        float gammaDb, xiDb, gain;
    };
    const Case cases[] = {{50, 50, 0.999991f},    {-40, -40, 0.612169f}, {-60, -90, 0.612169f},
                          {0, 0, 0.390656f},      {10, 0, 0.776812f},    {-40, 50, 38.873f},
                          {30, -40, 0.00029959f}, {5, 10, 0.652462f},    {-INFINITY, 60, 38.873f}};
    for (const Case& c : cases)
        EXPECT_NEAR(ns.TableGain(c.gammaDb, c.xiDb), c.gain, c.gain * 1e-5f) << c.gammaDb << " " << c.xiDb;
    // Small ratios follow sqrt(3/8) sqrt(xi / gamma).
    EXPECT_NEAR(ns.TableGain(-35, -30), 0.612372f * std::pow(10.0f, 5.0f / 20.0f), 0.05f);
    EXPECT_EQ(CSpectralProcessor::TableIndexDb(-0.4f), 0);
    EXPECT_EQ(CSpectralProcessor::TableIndexDb(-0.5f), -1);
    EXPECT_EQ(CSpectralProcessor::TableIndexDb(0.5f), 1);
    EXPECT_EQ(CSpectralProcessor::TableIndexDb(NAN), -40);
}

// The gain lookup rounds power ratios to whole decibels without a
// logarithm; it must agree with rounding 10 log10 of the ratio everywhere
// but within a hair of a half-decibel boundary.
TEST(SpectralProcessor, RatioRoundingAgreesWithTheLogarithm) {
    int compared = 0;
    for (double db = -60.0; db <= 70.0; db += 0.0137) {
        const float ratio = float(std::pow(10.0, db / 10.0));
        const double exact = 10.0 * std::log10(double(ratio));
        if (std::fabs(exact - std::floor(exact) - 0.5) < 1e-4) continue;
        ASSERT_EQ(CSpectralProcessor::RatioIndexDb(ratio), CSpectralProcessor::TableIndexDb(float(exact))) << db;
        ++compared;
    }
    EXPECT_GT(compared, 9000);
    for (float edge : {0.0f, -1.0f, NAN, 1e-30f, std::numeric_limits<float>::denorm_min()})
        EXPECT_EQ(CSpectralProcessor::RatioIndexDb(edge), -40) << edge;
    EXPECT_EQ(CSpectralProcessor::RatioIndexDb(INFINITY), 50);
    EXPECT_EQ(CSpectralProcessor::RatioIndexDb(1.0f), 0);
    EXPECT_EQ(CSpectralProcessor::RatioIndexDb(1.2f), 1);  // 0.79 dB
}

TEST(SpectralProcessor, StartUpPassesThroughAndSkipsSilentFrames) {
    CSpectralProcessor ns;
    ASSERT_TRUE(ns.Init(160, 8000));
    std::vector<float> zero(160, 0.0f), x(160);
    for (int f = 0; f < 5; ++f) {
        std::vector<float> y = zero;
        ns.Process(y.data());
        EXPECT_EQ(y, zero);
    }
    EXPECT_FALSE(ns.IsStartedUp());
    std::mt19937 gen(3);
    std::normal_distribution<float> dist(0.0f, 0.01f);
    for (int f = 0; f < 3; ++f) {
        for (float& v : x) v = dist(gen);
        std::vector<float> y = x;
        ns.Process(y.data());
        EXPECT_EQ(y, x) << "start-up passes frame " << f;
    }
    EXPECT_TRUE(ns.IsStartedUp());
}

// Band-limited input: bins above the band carry no power at all (here the
// start-up sees a signal whose power underflows), and the estimate there is
// zero. The output must stay finite.
TEST(SpectralProcessor, BinsWithoutNoiseStayFinite) {
    for (int n : {160, 320}) {
        CSpectralProcessor ns;
        ASSERT_TRUE(ns.Init(n, n * 50));
        std::vector<float> x(static_cast<size_t>(n));
        for (int f = 0; f < 200; ++f) {
            for (int i = 0; i < n; ++i) {
                const float t = float(f * n + i);
                // Start-up on an almost silent signal, then a 300 Hz-ish tone
                // with silent gaps.
                x[size_t(i)] = f < 3 ? 1e-30f : (f % 20 < 10 ? 0.2f * std::sin(0.2f * t) : 0.0f);
            }
            ns.Process(x.data());
            for (float v : x) ASSERT_TRUE(std::isfinite(v)) << "frame " << f;
        }
        for (float l : ns.NoiseEstimate()) EXPECT_TRUE(std::isfinite(l) && l > 0);
    }
}

TEST(SpectralProcessor, ReducesNoiseAndKeepsSpeech) {
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox")) GTEST_SKIP() << "espeak-ng/sox missing";
    audiotest::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const int rate = 8000;
    const size_t frame = 160;
    const std::vector<float> clean = dsptest::SpeechFloat(dir, rate, 0.8);
    ASSERT_GT(clean.size(), size_t(rate));
    const std::vector<bool> speech = dsptest::SpeechFrames(clean, frame);
    std::printf("  SNR dB | segSNR in | segSNR out | noise-only frames reduced by dB\n");
    for (auto [snr, gain] : {std::pair{20.0, 0.3}, {10.0, 1.5}, {0.0, 3.0}}) {
        const std::vector<float> noise = dsptest::Noise(clean, frame, snr, 11, 0.5f);
        std::vector<float> in(clean.size()), out(clean.size());
        for (size_t i = 0; i < in.size(); ++i) in[i] = clean[i] + noise[i];
        CSpectralProcessor ns;
        ASSERT_TRUE(ns.Init(int(frame), rate));
        out = in;
        for (size_t f = 0; f + frame <= out.size(); f += frame) ns.Process(&out[f]);
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
        // Measured after the start-up, with the half-frame delay.
        const size_t delay = frame / 2, skip = 10 * frame;
        const std::vector<float> cleanTail(clean.begin() + std::ptrdiff_t(skip), clean.end());
        const std::vector<float> inTail(in.begin() + std::ptrdiff_t(skip), in.end());
        const std::vector<float> outTail(out.begin() + std::ptrdiff_t(skip), out.end());
        const double segIn = dsptest::SegmentalSnr(cleanTail, inTail, frame);
        const double segOut = dsptest::SegmentalSnr(cleanTail, outTail, frame, delay);
        double pin = 0, pout = 0;
        for (size_t f = 10; f + 1 < speech.size(); ++f)
            if (!speech[f] && !speech[f + 1] && (f == 0 || !speech[f - 1])) {
                pin += dsptest::Power(&in[f * frame], frame);
                pout += dsptest::Power(&out[f * frame + delay], frame);
            }
        const double reduction = 10 * std::log10(pin / pout);
        std::printf("  %6.0f | %9.1f | %10.1f | %6.1f\n", snr, segIn, segOut, reduction);
        EXPECT_GT(segOut, segIn + gain) << snr;
        EXPECT_GT(reduction, 6.0) << snr;
    }
}

TEST(SpectralProcessor, PcmMatchesFloatProcessing) {
    CSpectralProcessor a, b;
    ASSERT_TRUE(a.Init(320, 16000));
    ASSERT_TRUE(b.Init(320, 16000));
    std::mt19937 gen(12);
    std::normal_distribution<float> dist(0.0f, 600.0f);
    std::vector<int16_t> pcm(320);
    std::vector<float> x(320);
    for (int f = 0; f < 40; ++f) {
        for (size_t i = 0; i < pcm.size(); ++i) {
            pcm[i] = int16_t(
                std::clamp(dist(gen) + (f % 8 < 4 ? 8000.0f * std::sin(0.05f * float(i + 320 * size_t(f))) : 0.0f),
                           -32768.0f, 32767.0f));
            x[i] = pcm[i] / 32768.0f;
        }
        a.Process(x.data());
        b.ProcessPcm(pcm.data());
        for (size_t i = 0; i < pcm.size(); ++i)
            ASSERT_NEAR(pcm[i], std::nearbyint(x[i] * 32768.0f), 1.0f) << f << " " << i;
    }
}
