// The iLBC codec in both modes: frames encoded and decoded per second on one
// core, by the codec itself and through the codec manager.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/codecs/CodecManager.h"
#include "audio/codecs/IlbcCodec.h"

using namespace VoiceEngine;

namespace {

// Harmonics of a gliding pitch under a syllable envelope, one second.
std::vector<int16_t> SpeechLike() {
    std::vector<int16_t> s(8000);
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / 8000;
        phase += 2 * M_PI * (120 + 30 * std::sin(2 * M_PI * 0.7 * t)) / 8000;
        double v = 0;
        for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
        s[i] = int16_t(6000 * v * (0.5 + 0.5 * std::sin(2 * M_PI * 3 * t)));
    }
    return s;
}

std::vector<std::vector<uint8_t>> EncodeAll(int mode, const std::vector<int16_t>& signal) {
    CIlbcEncoder enc;
    enc.Init(mode);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<float> block(size_t(enc.BlockSamples()));
    for (size_t at = 0; at + block.size() <= signal.size(); at += block.size()) {
        for (size_t i = 0; i < block.size(); ++i) block[i] = signal[at + i];
        std::vector<uint8_t> frame(size_t(enc.FrameBytes()));
        enc.Encode(block.data(), frame.data());
        frames.push_back(frame);
    }
    return frames;
}

void IlbcEncode(benchmark::State& state) {
    const int mode = int(state.range(0));
    const std::vector<int16_t> signal = SpeechLike();
    CIlbcEncoder enc;
    enc.Init(mode);
    const size_t n = size_t(enc.BlockSamples()), blocks = signal.size() / n;
    std::vector<float> in(signal.begin(), signal.end());
    uint8_t frame[CIlbcEncoder::kMaxFrameBytes];
    size_t f = 0;
    for (auto _ : state) {
        enc.Encode(in.data() + (f++ % blocks) * n, frame);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Arguments: mode, enhancer.
void IlbcDecode(benchmark::State& state) {
    const int mode = int(state.range(0));
    const std::vector<std::vector<uint8_t>> frames = EncodeAll(mode, SpeechLike());
    CIlbcDecoder dec;
    dec.Init(mode, state.range(1) != 0);
    float out[CIlbcDecoder::kMaxBlockSamples];
    size_t f = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[f++ % frames.size()];
        benchmark::DoNotOptimize(dec.Decode(frame.data(), frame.size(), out));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Concealment of lost frames, one after another.
void IlbcConceal(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> frames = EncodeAll(20, SpeechLike());
    CIlbcDecoder dec;
    dec.Init(20, true);
    float out[CIlbcDecoder::kMaxBlockSamples];
    for (const auto& frame : frames) dec.Decode(frame.data(), frame.size(), out);
    for (auto _ : state) {
        dec.Conceal(out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The manager's 20 ms frames, enhancer on, (ids 5 and 18) with the sample conversions.
void ManagerEncode(benchmark::State& state) {
    const std::vector<int16_t> signal = SpeechLike();
    CCodecManager m;
    m.Init(kCodecIlbc, 320);
    uint8_t payload[64];
    size_t f = 0;
    for (auto _ : state) {
        uint32_t length = sizeof payload;
        benchmark::DoNotOptimize(m.Encode(signal.data() + (f++ % 50) * 160, 320, payload, length));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void ManagerDecode(benchmark::State& state) {
    const std::vector<std::vector<uint8_t>> frames = EncodeAll(20, SpeechLike());
    CCodecManager m;
    m.Init(kCodecIlbc, 320);
    int16_t out[240];
    size_t f = 0;
    for (auto _ : state) {
        const std::vector<uint8_t>& frame = frames[f++ % frames.size()];
        uint32_t bytes = 0;
        benchmark::DoNotOptimize(m.Decode(frame.data(), uint32_t(frame.size()), out, sizeof out, bytes));
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(IlbcEncode)->Arg(20)->Arg(30);
BENCHMARK(IlbcDecode)->Args({20, 0})->Args({20, 1})->Args({30, 0})->Args({30, 1});
BENCHMARK(IlbcConceal);
BENCHMARK(ManagerEncode);
BENCHMARK(ManagerDecode);

}  // namespace
