// Cost per 10 ms frame (16000 Hz) of the echo canceller, the noise
// suppressor and the voice activity detector, each beside the WebRTC audio
// processing module doing the same job on the same signals. The echo
// benchmarks also report the echo return loss enhancement they reach.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "audio/dsp/EchoCanceler.h"
#include "audio/dsp/FrequencyDomainProcessor.h"
#include "audio/dsp/FrequencyDomainVad.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 160;  // 10 ms
constexpr int kSeconds = 4;

// Speech-like far-end signal (noise shaped by a syllable envelope), its echo
// through a small room, and a noisy near-end microphone signal.
struct Signals {
    std::vector<float> far, echo, noisy;
    Signals() {
        std::mt19937 gen(1);
        std::normal_distribution<float> dist(0.0f, 1.0f);
        const size_t n = size_t(kSeconds * kRate);
        far.resize(n);
        float lp = 0;
        for (size_t i = 0; i < n; ++i) {
            const double t = double(i) / kRate;
            const double env = std::max(0.0, std::sin(2 * M_PI * 3.0 * t)) * (std::fmod(t, 1.0) < 0.8 ? 1.0 : 0.0);
            lp = 0.7f * lp + 0.3f * dist(gen);
            far[i] = float(0.08 * env * lp);
        }
        std::vector<float> h(512, 0.0f);
        h[24] = 0.4f;
        for (size_t j = 25; j < h.size(); ++j) h[j] = float(0.05 * dist(gen) * std::exp(-double(j) / 800.0));
        echo.assign(n, 0.0f);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < h.size() && j <= i; ++j) echo[i] += h[j] * far[i - j];
        noisy.resize(n);
        for (size_t i = 0; i < n; ++i) noisy[i] = far[i] + 0.005f * dist(gen);
    }
};

const Signals& TheSignals() {
    static const Signals s;
    return s;
}

void ToFrame(webrtc::AudioFrame& frame, const float* x) {
    frame.sample_rate_hz_ = kRate;
    frame.num_channels_ = 1;
    frame.samples_per_channel_ = kFrame;
    for (int i = 0; i < kFrame; ++i)
        frame.data_[i] = int16_t(std::lround(std::clamp(x[i] * 32768.0f, -32768.0f, 32767.0f)));
}

// Frames after the first pass count for the ERLE.
struct Erle {
    double in = 0, out = 0;
    void Add(const float* mic, const float* out16Scaled, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            in += double(mic[i]) * mic[i];
            out += double(out16Scaled[i]) * out16Scaled[i];
        }
    }
    double Db() const { return out > 0 ? 10 * std::log10(in / out) : 0.0; }
};

void BM_EchoCanceller_Ours(benchmark::State& state) {
    const Signals& s = TheSignals();
    VoiceEngine::CEchoCanceler ec;
    ec.Init(kRate, kFrame);
    std::vector<float> out(kFrame);
    size_t pos = 0, frames = 0;
    const size_t total = s.far.size() / kFrame;
    Erle erle;
    double ratio = 1.0;
    for (auto _ : state) {
        ec.Process(&s.far[pos], &s.echo[pos], out.data(), ratio);
        if (frames >= total) erle.Add(&s.echo[pos], out.data(), kFrame);
        pos = (pos + kFrame) % (total * kFrame);
        ++frames;
    }
    state.counters["ERLE_dB"] = erle.Db();
}
BENCHMARK(BM_EchoCanceller_Ours)->MinTime(2.0);

void BM_EchoCanceller_WebRtc(benchmark::State& state) {
    const Signals& s = TheSignals();
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->echo_cancellation()->enable_drift_compensation(false);
    apm->echo_cancellation()->Enable(true);
    webrtc::AudioFrame far, mic;
    std::vector<float> out(kFrame);
    size_t pos = 0, frames = 0;
    const size_t total = s.far.size() / kFrame;
    Erle erle;
    for (auto _ : state) {
        ToFrame(far, &s.far[pos]);
        ToFrame(mic, &s.echo[pos]);
        apm->ProcessReverseStream(&far);
        apm->set_stream_delay_ms(0);
        apm->ProcessStream(&mic);
        if (frames >= total) {
            for (int i = 0; i < kFrame; ++i) out[size_t(i)] = mic.data_[i] / 32768.0f;
            erle.Add(&s.echo[pos], out.data(), kFrame);
        }
        pos = (pos + kFrame) % (total * kFrame);
        ++frames;
    }
    state.counters["ERLE_dB"] = erle.Db();
}
BENCHMARK(BM_EchoCanceller_WebRtc)->MinTime(2.0);

void BM_NoiseSuppressor_Ours(benchmark::State& state) {
    const Signals& s = TheSignals();
    VoiceEngine::CSpectralProcessor ns;
    ns.Init(kFrame, kRate);
    std::vector<float> x(kFrame);
    size_t pos = 0;
    const size_t total = s.noisy.size() / kFrame;
    for (auto _ : state) {
        std::copy(&s.noisy[pos], &s.noisy[pos] + kFrame, x.begin());
        ns.Process(x.data());
        benchmark::DoNotOptimize(x.data());
        pos = (pos + kFrame) % (total * kFrame);
    }
}
BENCHMARK(BM_NoiseSuppressor_Ours);

void BM_NoiseSuppressor_WebRtc(benchmark::State& state) {
    const Signals& s = TheSignals();
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->noise_suppression()->set_level(webrtc::NoiseSuppression::kHigh);
    apm->noise_suppression()->Enable(true);
    webrtc::AudioFrame frame;
    size_t pos = 0;
    const size_t total = s.noisy.size() / kFrame;
    for (auto _ : state) {
        ToFrame(frame, &s.noisy[pos]);
        apm->ProcessStream(&frame);
        benchmark::DoNotOptimize(frame.data_);
        pos = (pos + kFrame) % (total * kFrame);
    }
}
BENCHMARK(BM_NoiseSuppressor_WebRtc);

void BM_Vad_Ours(benchmark::State& state) {
    const Signals& s = TheSignals();
    VoiceEngine::CSpectralVad vad;
    vad.Init(kRate, kFrame);
    size_t pos = 0;
    const size_t total = s.noisy.size() / kFrame;
    float power, peak, noise;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vad.Process(&s.noisy[pos], power, peak, noise));
        pos = (pos + kFrame) % (total * kFrame);
    }
}
BENCHMARK(BM_Vad_Ours);

void BM_Vad_WebRtc(benchmark::State& state) {
    const Signals& s = TheSignals();
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->voice_detection()->Enable(true);
    webrtc::AudioFrame frame;
    size_t pos = 0;
    const size_t total = s.noisy.size() / kFrame;
    for (auto _ : state) {
        ToFrame(frame, &s.noisy[pos]);
        apm->ProcessStream(&frame);
        benchmark::DoNotOptimize(apm->voice_detection()->stream_has_voice());
        pos = (pos + kFrame) % (total * kFrame);
    }
}
BENCHMARK(BM_Vad_WebRtc);

}  // namespace
