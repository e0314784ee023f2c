// Frames per second through the jitter buffer: WriteFrame into the queue,
// the playout step that takes them out, orders, stretches and conceals, with
// 5 % of the frames lost and 5 % swapped with their successor; the step
// times out only when the wait the buffer asked for has run out, as its
// thread does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/jitter/JitterBuffer.h"
#include "tests/audio/jitter/FakeMultimediaTimer.h"

namespace {

using BenchTimer = jittertest::FakeTimer;

// A device that plays 16-bit mono at the stream's rate on the bench's time.
class BenchPlayout : public VoiceEngine::CJitterBufferPlayout {
public:
    BenchPlayout(BenchTimer& timer, int rate) : m_timer(timer), m_rate(rate) {}
    int32_t GetBufferedBytes() override {
        const int64_t played = int64_t(m_timer.now - m_start) * m_rate * 2 / 1000;
        const int64_t queued = m_written - played;
        if (queued < 0) {
            m_start = m_timer.now;
            m_written = 0;
            return 0;
        }
        return int32_t(queued);
    }
    void WriteFrame(const int16_t*, int32_t bytes) override {
        if (m_written == 0) m_start = m_timer.now;
        m_written += bytes;
    }

private:
    BenchTimer& m_timer;
    int m_rate;
    int64_t m_written = 0;
    uint64_t m_start = 0;
};

void BM_JitterPutGet(benchmark::State& state) {
    const int rate = int(state.range(0));
    const int samples = rate / 50;
    BenchTimer timer;
    BenchPlayout playout(timer, rate);
    VoiceEngine::CJitterBuffer jb(timer, false);
    if (!jb.Init(nullptr, &playout, 0, rate, 16, samples * 2, 65, 0)) {
        state.SkipWithError("Init failed");
        return;
    }
    std::vector<int16_t> frame(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) frame[size_t(i)] = int16_t(8000 * std::sin(2 * M_PI * 440.0 * i / rate));
    uint32_t seed = 99;
    uint16_t sequence = 0;
    VoiceEngine::CJitterPacket record;
    int64_t frames = 0, dropped = 0, swapped = 0;
    // The playout step as its thread takes it: every queued packet, and a
    // time-out only once the wait the buffer asked for has run out.
    uint64_t deadline = UINT64_MAX;
    auto beginWait = [&] {
        const uint32_t wait = jb.BeginWait();
        deadline = wait == platform::kInfinite ? UINT64_MAX : timer.now + wait;
    };
    beginWait();
    for (auto _ : state) {
        const uint64_t next = timer.now + 20;
        while (deadline <= next) {
            timer.now = deadline;
            if (jb.GetQueue().Get(record, 0) == 0)
                jb.HandleResult(0, record);
            else
                jb.HandleResult(1, record);
            beginWait();
        }
        timer.now = next;
        seed = seed * 1103515245u + 12345u;
        const unsigned draw = (seed >> 16) % 100;
        if (draw >= 5) {
            // 5 % swapped with the next frame, 5 % lost.
            const uint16_t s = draw < 10 ? uint16_t(sequence + 1) : sequence;
            jb.WriteFrame(frame.data(), samples * 2, s, 33);
            if (draw < 10) jb.WriteFrame(frame.data(), samples * 2, sequence, 33);
        }
        dropped += draw < 5 ? 1 : 0;
        swapped += draw >= 5 && draw < 10 ? 1 : 0;
        sequence = uint16_t(sequence + (draw < 10 && draw >= 5 ? 2 : 1));
        while (jb.GetQueue().Get(record, 0) == 0) {
            jb.HandleResult(0, record);
            beginWait();
        }
        ++frames;
    }
    uint32_t late = 0, lost = 0, u = 0;
    uint64_t bytes = 0;
    int32_t quality = 0;
    jb.GetStatistics(u, u, late, u, u, u, u, bytes, lost, u, u, quality);
    // What the buffer counts: frames skipped at a sequence gap ("lost"; a
    // frame concealed when its wait ran out is not among them) and packets
    // older than the expected one ("late"). Beside them what was sent.
    state.counters["lost"] = lost;
    state.counters["late"] = late;
    state.counters["dropped"] = double(dropped);
    state.counters["swapped"] = double(swapped);
    state.SetItemsProcessed(frames);
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    jb.Stop();
}
BENCHMARK(BM_JitterPutGet)->Arg(8000)->Arg(16000)->Arg(22050);

}  // namespace
