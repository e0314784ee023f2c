// The processor time one second of a running call costs (capture, echo
// control, encode, decode, jitter buffer, mix, play) per codec, on the
// wave-file devices and fake time: the counter "cpu_per_call_second" is the
// share of one core a call takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/codecs/CodecManager.h"
#include "tests/audio/engine/PipelineDriver.h"

using namespace VoiceEngine;

namespace {

std::vector<uint8_t> Tone(uint32_t rate, double seconds) {
    std::vector<uint8_t> bytes;
    const size_t n = size_t(rate * seconds);
    for (size_t i = 0; i < n; ++i) {
        const auto v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 1000.0 * double(i) / rate)));
        for (int channel = 0; channel < 2; ++channel) {
            bytes.push_back(uint8_t(v & 0xFF));
            bytes.push_back(uint8_t((v >> 8) & 0xFF));
        }
    }
    return bytes;
}

void BM_RunningCall(benchmark::State& state) {
    const auto codec = int32_t(state.range(0));
    if (!CCodecManager::IsAvailable(codec)) {
        state.SkipWithError("codec not built in");
        return;
    }
    enginetest::PipelineDriver driver;
    WAVEFORMATEX format;
    MakePcmWaveFormat(true, 48000, 16, format);
    driver.system.AddCaptureSamples("mic", "Microphone", format, Tone(48000, 120));
    driver.system.AddRenderFile("spk", "Speakers", "/dev/null", format);
    if (!driver.Init() || !driver.engine.Start(codec, &driver)) {
        state.SkipWithError("the engine did not start");
        return;
    }
    driver.engine.EnableEchoProcessing(true);
    driver.Run(1000);  // past the start
    for (auto _ : state) driver.Run(1000);
    state.counters["cpu_per_call_second"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    driver.engine.Stop();
}

}  // namespace

BENCHMARK(BM_RunningCall)
    ->ArgName("codec")
    ->Arg(kCodecG711ALaw)
    ->Arg(kCodecG726_32)
    ->Arg(kCodecSpeexNarrow)
    ->Arg(kCodecSpeexWide)
    ->Arg(kCodecPcm16000)
    ->Arg(kCodecImaAdpcm)
    ->Arg(kCodecG729A)
    ->Arg(kCodecSilk16000)
    ->Unit(benchmark::kMillisecond);
