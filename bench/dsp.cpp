// Cost per 10 ms frame (16000 Hz) of the echo canceller, the noise
// suppressor and the voice activity detector, each beside the WebRTC audio
// processing module doing the same job on the same signals. The echo
// benchmarks run one room each (argument 0 to 3, the short car to the hall
// whose echo outlasts our filter), with microphone noise and a second of
// double talk, and report the echo removed (ERLE) and the near talker kept.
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

// Speech-like signal: noise shaped by a syllable envelope, pauses every
// `period` seconds.
std::vector<float> SpeechLike(unsigned seed, double syllables, double period, double level) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> x(size_t(kSeconds * kRate));
    float lp = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        const double env =
            std::max(0.0, std::sin(2 * M_PI * syllables * t)) * (std::fmod(t, period) < 0.8 * period ? 1.0 : 0.0);
        lp = 0.7f * lp + 0.3f * dist(gen);
        x[i] = float(level * env * lp);
    }
    return x;
}

// Rooms: a direct path after `delay` samples, then diffuse reflections
// decaying by 60 dB in rt60 seconds, cut at `length` seconds.
struct Room {
    const char* name;
    int delay;
    double rt60, length, gainDb;
};
constexpr Room kRooms[] = {
    {"car", 8, 0.05, 0.03, -6},
    {"small room", 32, 0.15, 0.06, -3},
    {"office", 48, 0.3, 0.15, -10},
    {"hall", 64, 0.6, 0.3, -12},
};

std::vector<float> Response(const Room& room) {
    std::mt19937 gen(23);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> h(size_t(room.length * kRate) + size_t(room.delay), 0.0f);
    h[size_t(room.delay)] = 1.0f;
    for (size_t i = size_t(room.delay) + 1; i < h.size(); ++i)
        h[i] = float(0.3 * dist(gen) * std::exp(-6.9 * double(i - size_t(room.delay)) / kRate / room.rt60));
    double e = 0;
    for (float v : h) e += double(v) * v;
    const double scale = std::pow(10.0, room.gainDb / 20.0) / std::sqrt(e);
    for (float& v : h) v = float(v * scale);
    return h;
}

// The far end through a room, microphone noise about 55 dB below full scale
// and a near talker over the far end from 2.5 to 3.5 s (double talk).
struct Signals {
    std::vector<float> far, near, mic, noisy;
    std::vector<bool> nearActive;  // per frame
    explicit Signals(const Room& room) {
        far = SpeechLike(1, 3.0, 1.0, 0.08);
        near = SpeechLike(2, 4.0, 0.7, 0.05);
        const size_t n = far.size();
        for (size_t i = 0; i < n; ++i)
            if (i < size_t(2.5 * kRate) || i >= size_t(3.5 * kRate)) near[i] = 0;
        const std::vector<float> h = Response(room);
        std::mt19937 gen(3);
        std::normal_distribution<float> dist(0.0f, 1.0f);
        mic.assign(n, 0.0f);
        for (size_t i = 0; i < n; ++i) {
            double echo = 0;
            for (size_t j = 0; j < h.size() && j <= i; ++j) echo += h[j] * far[i - j];
            mic[i] = float(echo) + near[i] + 0.0018f * dist(gen);
        }
        noisy.resize(n);
        for (size_t i = 0; i < n; ++i) noisy[i] = far[i] + 0.005f * dist(gen);
        for (size_t f = 0; f + kFrame <= n; f += kFrame) {
            double p = 0;
            for (size_t i = f; i < f + kFrame; ++i) p += double(near[i]) * near[i];
            nearActive.push_back(p > 1e-6 * kFrame);
        }
    }
};

const Signals& TheSignals(size_t room = 0) {
    static const std::vector<Signals> all = [] {
        std::vector<Signals> v;
        for (const Room& r : kRooms) v.emplace_back(r);
        return v;
    }();
    return all[room];
}

void ToFrame(webrtc::AudioFrame& frame, const float* x) {
    frame.sample_rate_hz_ = kRate;
    frame.num_channels_ = 1;
    frame.samples_per_channel_ = kFrame;
    for (int i = 0; i < kFrame; ++i)
        frame.data_[i] = int16_t(std::lround(std::clamp(x[i] * 32768.0f, -32768.0f, 32767.0f)));
}

// Echo removed (ERLE: microphone over output power in the frames without the
// near talker) and the near talker kept (output over near power where it
// talks), from the second pass over the signals on.
struct Quality {
    double in = 0, out = 0, near = 0, kept = 0;
    void Add(const Signals& s, size_t frame, const float* output) {
        const size_t at = frame * kFrame;
        const bool talking = s.nearActive[frame] || (frame > 0 && s.nearActive[frame - 1]) ||
                             (frame + 1 < s.nearActive.size() && s.nearActive[frame + 1]);
        for (size_t i = 0; i < kFrame; ++i) {
            const double o = output[i];
            if (s.nearActive[frame]) {
                near += double(s.near[at + i]) * s.near[at + i];
                kept += o * o;
            } else if (!talking) {
                in += double(s.mic[at + i]) * s.mic[at + i];
                out += o * o;
            }
        }
    }
    void Report(benchmark::State& state) const {
        state.counters["ERLE_dB"] = out > 0 ? 10 * std::log10(in / out) : 0.0;
        state.counters["NearKept_dB"] = near > 0 && kept > 0 ? 10 * std::log10(kept / near) : 0.0;
    }
};

// Our output lags the microphone by the post-filter's half frame: the
// frames are compared with that delay, through a history of the last two.
void BM_EchoCanceller_Ours(benchmark::State& state) {
    const Signals& s = TheSignals(size_t(state.range(0)));
    state.SetLabel(kRooms[state.range(0)].name);
    VoiceEngine::CEchoCanceler ec;
    ec.Init(kRate, kFrame);
    std::vector<float> out(2 * kFrame), aligned(kFrame);
    const size_t total = s.far.size() / kFrame, delay = kFrame / 2;
    size_t frame = 0, passes = 0;
    Quality quality;
    double ratio = 1.0;
    for (auto _ : state) {
        std::copy(out.begin() + kFrame, out.end(), out.begin());
        ec.Process(&s.far[frame * kFrame], &s.mic[frame * kFrame], &out[kFrame], ratio);
        if (passes > 0 && frame > 0) {
            std::copy(out.begin() + delay, out.begin() + delay + kFrame, aligned.begin());
            quality.Add(s, frame - 1, aligned.data());
        }
        if (++frame == total) {
            frame = 0;
            ++passes;
        }
    }
    quality.Report(state);
}
BENCHMARK(BM_EchoCanceller_Ours)->DenseRange(0, 3)->MinTime(2.0);

void BM_EchoCanceller_WebRtc(benchmark::State& state) {
    const Signals& s = TheSignals(size_t(state.range(0)));
    state.SetLabel(kRooms[state.range(0)].name);
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create());
    apm->echo_cancellation()->enable_drift_compensation(false);
    apm->echo_cancellation()->Enable(true);
    webrtc::AudioFrame far, mic;
    std::vector<float> out(kFrame);
    const size_t total = s.far.size() / kFrame;
    size_t frame = 0, passes = 0;
    Quality quality;
    for (auto _ : state) {
        ToFrame(far, &s.far[frame * kFrame]);
        ToFrame(mic, &s.mic[frame * kFrame]);
        apm->ProcessReverseStream(&far);
        apm->set_stream_delay_ms(0);
        apm->ProcessStream(&mic);
        if (passes > 0) {
            for (int i = 0; i < kFrame; ++i) out[size_t(i)] = mic.data_[i] / 32768.0f;
            quality.Add(s, frame, out.data());
        }
        if (++frame == total) {
            frame = 0;
            ++passes;
        }
    }
    quality.Report(state);
}
BENCHMARK(BM_EchoCanceller_WebRtc)->DenseRange(0, 3)->MinTime(2.0);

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
