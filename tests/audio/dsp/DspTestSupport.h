#pragma once
// Helpers of the signal-processing tests: espeak-ng speech as floats, seeded
// noise mixed in at a given SNR, speech-frame labels and segmental SNR.
#include <cmath>
#include <random>
#include <vector>

#include "audio/codecs/SignalProcessing.h"
#include "tests/audio/codecs/AudioTestSupport.h"

namespace dsptest {

// Speech at `rate` as floats, preceded by `leadSeconds` of silence and
// scaled so that its loud frames (within 35 dB of the loudest) have the
// mean power `activeDb` dB below full scale.
inline std::vector<float> SpeechFloat(const audiotest::TempFolder& folder, int rate, double leadSeconds,
                                      double activeDb = -30.0);

inline double Power(const float* x, size_t n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += double(x[i]) * x[i];
    return n ? e / double(n) : 0.0;
}

// Frames whose clean power is within 35 dB of the loudest frame.
inline std::vector<bool> SpeechFrames(const std::vector<float>& clean, size_t frame) {
    std::vector<double> p;
    double top = 0;
    for (size_t i = 0; i + frame <= clean.size(); i += frame) {
        p.push_back(Power(&clean[i], frame));
        top = std::max(top, p.back());
    }
    std::vector<bool> speech;
    for (double v : p) speech.push_back(v > top * 3.16e-4);
    return speech;
}

inline std::vector<float> SpeechFloat(const audiotest::TempFolder& folder, int rate, double leadSeconds,
                                      double activeDb) {
    const std::vector<int16_t> s = audiotest::Speech(folder, rate);
    if (s.empty()) return {};
    std::vector<float> out(size_t(leadSeconds * rate), 0.0f);
    for (int16_t v : s) out.push_back(float(v) / 32768.0f);
    const size_t frame = size_t(rate / 50);
    const std::vector<bool> speech = SpeechFrames(out, frame);
    double p = 0;
    int n = 0;
    for (size_t f = 0; f < speech.size(); ++f)
        if (speech[f]) {
            p += Power(&out[f * frame], frame);
            ++n;
        }
    const double scale = std::sqrt(std::pow(10.0, activeDb / 10.0) / (p / std::max(n, 1)));
    for (float& v : out) v = float(v * scale);
    return out;
}

// Gaussian noise, optionally low-pass tinted (one pole `tint`), scaled so that the speech
// frames of `clean` stand `snrDb` above it.
inline std::vector<float> Noise(const std::vector<float>& clean, size_t frame, double snrDb, unsigned seed,
                                float tint = 0.0f) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> n(clean.size());
    float state = 0;
    for (float& v : n) {
        state = tint * state + dist(gen);
        v = state;
    }
    const std::vector<bool> speech = SpeechFrames(clean, frame);
    double ps = 0, pn = 0;
    for (size_t f = 0; f < speech.size(); ++f)
        if (speech[f]) {
            ps += Power(&clean[f * frame], frame);
            pn += Power(&n[f * frame], frame);
        }
    const double scale = std::sqrt(ps / pn / std::pow(10.0, snrDb / 10.0));
    for (float& v : n) v = float(v * scale);
    return n;
}

// Mean over the speech frames of the per-frame SNR (each limited to -10..35
// dB) of `test`, delayed by `delay`, against `clean`.
inline double SegmentalSnr(const std::vector<float>& clean, const std::vector<float>& test, size_t frame,
                           size_t delay = 0) {
    const std::vector<bool> speech = SpeechFrames(clean, frame);
    double sum = 0;
    int count = 0;
    for (size_t f = 0; f < speech.size(); ++f) {
        if (!speech[f] || f * frame + frame + delay > test.size()) continue;
        double s = 0, e = 0;
        for (size_t i = f * frame; i < f * frame + frame; ++i) {
            const double d = double(test[i + delay]) - clean[i];
            s += double(clean[i]) * clean[i];
            e += d * d;
        }
        sum += std::clamp(10.0 * std::log10((s + 1e-12) / (e + 1e-12)), -10.0, 35.0);
        ++count;
    }
    return count ? sum / count : 0.0;
}

// x convolved with h, cut to the length of x (one FFT over the whole).
inline std::vector<float> Convolve(const std::vector<float>& x, const std::vector<float>& h) {
    int order = 1;
    while ((size_t(1) << order) < x.size() + h.size()) ++order;
    const size_t n = size_t(1) << order;
    VoiceEngine::CRealFft fft;
    if (!fft.Init(order, int(n), VoiceEngine::kFftNoDivision, VoiceEngine::kFftDivInverseByN)) return {};
    std::vector<float> a(n, 0.0f), b(n, 0.0f), sa(2 * n), sb(2 * n), y(n);
    std::copy(x.begin(), x.end(), a.begin());
    std::copy(h.begin(), h.end(), b.begin());
    fft.Forward(a.data(), sa.data());
    fft.Forward(b.data(), sb.data());
    for (size_t k = 0; k < n; ++k) {
        const float re = sa[2 * k] * sb[2 * k] - sa[2 * k + 1] * sb[2 * k + 1];
        const float im = sa[2 * k] * sb[2 * k + 1] + sa[2 * k + 1] * sb[2 * k];
        sa[2 * k] = re;
        sa[2 * k + 1] = im;
    }
    fft.Inverse(sa.data(), y.data());
    y.resize(x.size());
    return y;
}

}  // namespace dsptest
