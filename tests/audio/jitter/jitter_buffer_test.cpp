// The jitter buffer on fake time: ordering, loss, late and repeated packets,
// wrap-around, overload and clock drift; its statistics; what it accepts from
// the network.
#include <functional>
#include <string>
#include <thread>

#include "JitterTestSupport.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"

namespace {

using namespace jittertest;
using VoiceEngine::CJitterBuffer;

bool AllZero(const std::vector<int16_t>& s, size_t from = 0) {
    return std::all_of(s.begin() + long(from), s.end(), [](int16_t v) { return v == 0; });
}

struct EdgeCase {
    std::string name;
    std::function<void(JitterSim&)> run;
    std::function<void(JitterSim&, const JitterSim::Stats&)> check;
};

// Regular arrivals, every 20 ms, carrying the given sequence numbers.
void Arrive(JitterSim& sim, const std::vector<uint16_t>& sequences, uint64_t startMs = 1000) {
    for (size_t i = 0; i < sequences.size(); ++i) sim.Add(startMs + 20 * i, sequences[i], uint32_t(i));
}

std::vector<uint16_t> Numbers(uint16_t first, int count) {
    std::vector<uint16_t> out;
    for (int i = 0; i < count; ++i) out.push_back(uint16_t(first + i));
    return out;
}

const EdgeCase kEdgeCases[] = {
    {"priming: the first packet gives minimum delay + 40 ms of silence, 20 ms of it held back",
     [](JitterSim& sim) {
         sim.Add(1000, 100, 0);
         sim.RunUntil(1000);
     },
     [](JitterSim& sim, const JitterSim::Stats& s) {
         EXPECT_EQ(sim.playout.written, uint64_t(sim.jb.GetRate().BytesFromMs(75 + 40 - 20)));
         EXPECT_TRUE(AllZero(sim.playout.out));
         EXPECT_FALSE(sim.jb.IsSynchronised());
         EXPECT_EQ(s.handled, 1u);
         // The second packet plays the first, stretched and merged onto the silence.
         const size_t before = sim.playout.out.size();
         sim.Add(1020, 101, 1);
         sim.RunUntil(1020);
         EXPECT_TRUE(sim.jb.IsSynchronised());
         EXPECT_EQ(sim.jb.GetExpected(), 102);
         EXPECT_FALSE(AllZero(sim.playout.out, before));
         EXPECT_GE(sim.playout.out.size() - before, size_t(160 * 1.3) + 160 - 112);
     }},
    {"late packet: one below the expected number is counted late and never played",
     [](JitterSim& sim) {
         auto seq = Numbers(100, 20);
         std::swap(seq[10], seq[11]);
         Arrive(sim, seq);
         sim.RunUntil(1000 + 20 * 19);
     },
     [](JitterSim& sim, const JitterSim::Stats& s) {
         EXPECT_EQ(s.late, 1u);
         EXPECT_EQ(s.lost, 1u);
         EXPECT_EQ(s.handled, 20u);
         EXPECT_TRUE(sim.jb.IsSynchronised());
         EXPECT_EQ(sim.jb.GetExpected(), 120);
     }},
    {"gap of 8: eight missing frames are concealed and the stream goes on",
     [](JitterSim& sim) {
         auto seq = Numbers(100, 10);
         for (uint16_t x : Numbers(118, 10)) seq.push_back(x);
         Arrive(sim, seq);
         sim.RunUntil(1000 + 20 * 10);
         EXPECT_EQ(sim.GetStats().lost, 8u);
         EXPECT_EQ(sim.jb.GetExpected(), 119);
         sim.RunUntil(1000 + 20 * 19);
     },
     [](JitterSim& sim, const JitterSim::Stats& s) {
         EXPECT_EQ(s.lost, 8u);
         EXPECT_EQ(s.late, 0u);
         EXPECT_TRUE(sim.jb.IsSynchronised());
         EXPECT_EQ(sim.jb.GetExpected(), 128);
         EXPECT_LE(MaxStep(sim.playout.out), 2800);
     }},
    {"time-out: frames concealed when the wait runs out are not counted lost, nor late",
     [](JitterSim& sim) {
         // The sender pauses after 110 and goes on with the number the
         // playout expects by then: no gap opens.
         Arrive(sim, Numbers(100, 10));
         sim.RunUntil(1000 + 20 * 9 + 400);
         const uint16_t expected = sim.jb.GetExpected();
         EXPECT_GT(expected, 110);
         EXPECT_TRUE(sim.jb.IsSynchronised());
         Arrive(sim, Numbers(expected, 10), 1000 + 20 * 9 + 400);
         sim.RunUntil(1000 + 20 * 9 + 400 + 20 * 9);
     },
     [](JitterSim& sim, const JitterSim::Stats& s) {
         EXPECT_EQ(s.lost, 0u);
         EXPECT_EQ(s.late, 0u);
         EXPECT_EQ(s.handled, 20u);
         EXPECT_TRUE(sim.jb.IsSynchronised());
     }},
    {"gap of 9: the packet is dropped and the next one synchronises afresh",
     [](JitterSim& sim) {
         auto seq = Numbers(100, 10);
         for (uint16_t x : Numbers(119, 10)) seq.push_back(x);
         Arrive(sim, seq);
         sim.RunUntil(1000 + 20 * 10);
         EXPECT_FALSE(sim.jb.IsSynchronised());
         sim.RunUntil(1000 + 20 * 11);
         EXPECT_TRUE(sim.jb.IsSynchronised());
         EXPECT_EQ(sim.jb.GetExpected(), 121);
         sim.RunUntil(1000 + 20 * 19);
     },
     [](JitterSim& sim, const JitterSim::Stats& s) {
         // No gap is counted across a fresh synchronisation.
         EXPECT_EQ(s.lost, 0u);
         EXPECT_EQ(s.handled, 20u);
         EXPECT_TRUE(sim.jb.IsSynchronised());
     }},
    {"sequence wrap 65535 -> 0 is consecutive",
     [](JitterSim& sim) {
         Arrive(sim, Numbers(65530, 20));
         sim.RunUntil(1000 + 20 * 19);
     },
     [](JitterSim& sim, const JitterSim::Stats& s) {
         EXPECT_EQ(s.lost, 0u);
         EXPECT_EQ(s.late, 0u);
         EXPECT_EQ(s.handled, 20u);
         EXPECT_TRUE(sim.jb.IsSynchronised());
         EXPECT_EQ(sim.jb.GetExpected(), 14);
     }},
    {"duplicates: every repeat after the first packet is counted late and not played",
     [](JitterSim& sim) {
         for (int i = 0; i < 20; ++i) {
             sim.Add(1000 + 20 * uint64_t(i), uint16_t(300 + i), uint32_t(i));
             sim.Add(1000 + 20 * uint64_t(i) + 3, uint16_t(300 + i), uint32_t(i));
         }
         sim.RunUntil(1000 + 20 * 19 + 3);
     },
     [](JitterSim& sim, const JitterSim::Stats& s) {
         // The repeat of the very first packet is what synchronises the thread.
         EXPECT_EQ(s.late, 19u);
         EXPECT_EQ(s.lost, 0u);
         EXPECT_EQ(s.handled, 40u);
         EXPECT_EQ(sim.jb.GetExpected(), 320);
     }},
    {"more than a second queued: new packets are ignored with a wait of 1,000,000 ms",
     [](JitterSim& sim) {
         sim.playout.stalled = true;
         Arrive(sim, Numbers(0, 150));
         sim.RunUntil(1000 + 20 * 149);
     },
     [](JitterSim& sim, const JitterSim::Stats&) {
         const auto& rate = sim.jb.GetRate();
         EXPECT_GT(rate.MsFromBytes(sim.playout.GetBufferedBytes()), 1000);
         EXPECT_LT(rate.MsFromBytes(sim.playout.GetBufferedBytes()), 1000 + 80);
         EXPECT_EQ(sim.jb.BeginWait(), 1000000u);
         const uint64_t written = sim.playout.written;
         Arrive(sim, Numbers(150, 20), 1000 + 20 * 150);
         sim.RunUntil(1000 + 20 * 170);
         EXPECT_EQ(sim.playout.written, written);
     }},
};

TEST(JitterBufferEdgeCases, Table) {
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        JitterSim sim;
        c.run(sim);
        c.check(sim, sim.GetStats());
    }
}

// A device that runs 0.05 % fast or slow against the sender: the queued audio
// stays near the target for a minute without starving or growing.
TEST(JitterBufferEdgeCases, ClockDrift) {
    for (double drift : {0.0005, -0.0005}) {
        SCOPED_TRACE(drift);
        JitterSim sim(8000, drift);
        sim.AddStream(3000, 7, [](uint32_t) { return true; });
        uint32_t lastCompressions = 0;
        for (int minute = 0; minute < 6; ++minute) {
            sim.RunUntil(1000 + 10000 * uint64_t(minute + 1) - 1);
            const int queuedMs = sim.jb.GetRate().MsFromBytes(sim.playout.GetBufferedBytes());
            EXPECT_GE(queuedMs, 60);
            EXPECT_LE(queuedMs, 75 + 20 + 40);
            lastCompressions = sim.GetStats().compressions;
        }
        EXPECT_EQ(sim.playout.starvedBytes, 0u);
        const auto s = sim.GetStats();
        EXPECT_EQ(s.lost, 0u);
        if (drift < 0) {
            EXPECT_GE(lastCompressions, 2u);  // the slow device needs audio taken out
        }
        // 60 s at the device's rate, within what the stretching moved.
        const double expectedMs = 60000.0;
        EXPECT_NEAR(double(sim.playout.written) / 16.0, expectedMs, 200.0);
        const auto peaks = PeakFrequencies(sim.playout.out, 2000, 8000, 10, 1000);
        ASSERT_GT(peaks.size(), 400u);
        for (double f : peaks) EXPECT_NEAR(f, 440.0, 8.0);
    }
}

TEST(JitterBufferStatistics, CountsAsDefined) {
    JitterSim sim;
    sim.payloadBytes = 38;
    // 200 packets, every tenth missing, the 50th and 51st swapped; intervals 10 and 30 ms.
    std::vector<uint16_t> seq = Numbers(1000, 200);
    std::swap(seq[50], seq[51]);
    for (size_t i = 0; i < seq.size(); ++i)
        if (i % 10 != 5) sim.Add(1000 + 20 * i + (i % 2 ? 10 : 0), seq[i], uint32_t(i));
    sim.RunUntil(1000 + 20 * 199 + 10);
    const auto s = sim.GetStats();
    EXPECT_EQ(s.handled, 180u);
    EXPECT_EQ(s.bytes, 180u * (38u + 34u));
    EXPECT_EQ(s.lost, 21u);  // twenty gaps, and the one that the swapped pair opened

    EXPECT_EQ(s.late, 1u);
    // Seconds since the first packet: 3.99 -> 3; bytes / (3 * 128).
    EXPECT_EQ(s.bitRate, uint32_t(s.bytes / (3 * 128)));
    // Arrivals 10 and 30 ms apart: the estimate is above the frame.
    EXPECT_GT(s.jitter, 0u);
    EXPECT_EQ(s.jitterPositive, s.jitter);
    EXPECT_EQ(s.jitter, sim.jb.GetDelayEstimateMs() - 20);
    EXPECT_GE(s.decisions, s.expansions + s.compressions);
    EXPECT_LE(s.quality, 1);  // a tenth of the frames lost
    EXPECT_GE(s.quality, 0);

    // The second positive jitter output keeps the caller's value when the jitter is 0.
    JitterSim calm;
    Arrive(calm, Numbers(0, 150));
    calm.RunUntil(1000 + 20 * 149);
    auto c = calm.GetStats();
    EXPECT_EQ(c.jitter, 0u);
    uint32_t a = 0, kept = 77, u = 0;
    uint64_t b = 0;
    int32_t q = 0;
    calm.jb.GetStatistics(a, kept, u, u, u, u, u, b, u, u, u, q);
    EXPECT_EQ(kept, 77u);
    EXPECT_EQ(q, 4);
    EXPECT_EQ(c.silences, 0u);
    // Silence for more than 2.5 s makes the level unknown.
    calm.RunUntil(calm.timer.now + 2600);
    EXPECT_EQ(calm.GetStats().quality, -1);

    // Reset clears the counters and primes again.
    calm.jb.Reset();
    c = calm.GetStats();
    EXPECT_EQ(c.handled, 0u);
    EXPECT_EQ(c.bytes, 0u);
    EXPECT_EQ(c.late, 0u);
}

// Bytes per millisecond follow the real rate: 44.1 at 22050 Hz, where a
// power-of-two table would have said 32 and mistaken 20 ms frames for others.
TEST(JitterBufferRates, BytesPerMillisecondFromTheRealRate) {
    struct Row {
        int rate;
        int frameSamples;
    } rows[] = {{8000, 160}, {16000, 320}, {22050, 441}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rate);
        JitterSim sim(r.rate);
        EXPECT_EQ(sim.jb.GetFrameMode(), 0);
        EXPECT_EQ(sim.jb.GetRate().BytesFromMs(20), r.frameSamples * 2);
        sim.Add(1000, 1, 0);
        sim.RunUntil(1000);
        const int total = int(int64_t(115) * r.rate * 2 / 1000);
        EXPECT_EQ(sim.playout.written, uint64_t((total - r.frameSamples * 2) / 2 * 2));
    }
}

TEST(JitterBufferInput, RefusesWhatARecordCannotHold) {
    JitterSim sim;
    std::vector<int16_t> big(2000, 1);
    EXPECT_FALSE(sim.jb.WriteFrame(big.data(), 1922, 1, 10));
    EXPECT_FALSE(sim.jb.WriteFrame(big.data(), -2, 1, 10));
    EXPECT_FALSE(sim.jb.WriteFrame(nullptr, 320, 1, 10));
    EXPECT_EQ(sim.jb.GetQueue().GetCount(), 0);
    // Within a record but above the maximum frame: cut to it.
    EXPECT_TRUE(sim.jb.WriteFrame(big.data(), 1920, 1, -5));
    VoiceEngine::CJitterPacket record;
    ASSERT_EQ(sim.jb.GetQueue().Get(record, 0), 0);
    EXPECT_EQ(record.payloadBytes, 0);
    sim.jb.HandleResult(0, record);
    EXPECT_EQ(sim.jb.GetFrameBytes(), 320);
    // A frame of another size than the learnt one is dropped.
    auto frame = SineFrame(8000, 80, 0);
    ASSERT_TRUE(sim.jb.WriteFrame(frame.data(), 160, 2, 10));
    ASSERT_EQ(sim.jb.GetQueue().Get(record, 0), 0);
    sim.jb.HandleResult(0, record);
    EXPECT_FALSE(sim.jb.IsSynchronised());
    EXPECT_EQ(sim.jb.GetFrameBytes(), 320);
}

TEST(JitterBufferInput, QueueKeepsAtMostFiftyOneRecords) {
    JitterSim sim;
    auto frame = SineFrame(8000, 160, 0);
    int accepted = 0;
    for (int i = 0; i < 80; ++i) accepted += sim.jb.WriteFrame(frame.data(), 320, uint16_t(i), 10) ? 1 : 0;
    EXPECT_EQ(accepted, 51);
    EXPECT_EQ(sim.jb.GetQueue().GetCount(), 51);
}

// The real playout thread: it primes the device with the first packet and
// stops on request while packets still come.
class SignalledPlayout : public VoiceEngine::CJitterBufferPlayout {
public:
    int32_t GetBufferedBytes() override { return 0; }
    void WriteFrame(const int16_t*, int32_t bytes) override {
        written += bytes;
        event.Set();
    }
    std::atomic<int64_t> written{0};
    platform::Event event{platform::Event::Reset::Manual};
};

// The owner's lock as the buffer sees it: taken and given back in separate
// calls, outside clang's lock analysis.
class MutexLock : public CJitterBuffer::ILock {
public:
    bool TryLock() override NO_THREAD_SAFETY_ANALYSIS { return mutex.TryLock(); }
    void Unlock() override NO_THREAD_SAFETY_ANALYSIS { mutex.Unlock(); }
    void Hold() NO_THREAD_SAFETY_ANALYSIS { mutex.Lock(); }
    void Release() NO_THREAD_SAFETY_ANALYSIS { mutex.Unlock(); }
    platform::RecursiveMutex mutex;
};

TEST(JitterBufferThread, PlaysUnderTheLockAndStops) {
    SignalledPlayout playout;
    MutexLock lock;
    CJitterBuffer jb;
    ASSERT_TRUE(jb.Init(&lock, &playout, 0, 8000, 16, 320, 65, 0));
    auto frame = SineFrame(8000, 160, 0);
    lock.Hold();  // the owner holds the lock: nothing is played meanwhile
    ASSERT_TRUE(jb.WriteFrame(frame.data(), 320, 1, 10));
    EXPECT_EQ(playout.written, 0);
    lock.Release();
    ASSERT_TRUE(playout.event.Wait(20000));
    EXPECT_GT(playout.written, 0);
    // The statistics are read on the caller's thread while the playout runs.
    uint32_t u = 0, handled = 0;
    uint64_t b = 0;
    int32_t q = 0;
    for (uint16_t i = 2; i < 10; ++i) {
        jb.WriteFrame(frame.data(), 320, i, 10);
        jb.GetStatistics(u, u, u, u, u, u, handled, b, u, u, u, q);
    }
    jb.Stop();
    jb.GetStatistics(u, u, u, u, u, u, handled, b, u, u, u, q);
    EXPECT_GE(handled, 1u);
}

// The owner stops the buffer while it holds the lock and packets wait in the
// queue: the thread gives up its tries and ends.
TEST(JitterBufferThread, StopsWhileTheOwnerHoldsTheLock) {
    SignalledPlayout playout;
    MutexLock lock;
    CJitterBuffer jb;
    ASSERT_TRUE(jb.Init(&lock, &playout, 0, 8000, 16, 320, 65, 0));
    auto frame = SineFrame(8000, 160, 0);
    lock.Hold();
    for (uint16_t i = 0; i < 20; ++i) ASSERT_TRUE(jb.WriteFrame(frame.data(), 320, i, 10));
    jb.Stop();
    lock.Release();
    EXPECT_EQ(playout.written, 0);
    EXPECT_EQ(jb.GetQueue().GetCount(), 0);
}

}  // namespace

namespace {

using VoiceEngine::CJitterDelayEstimate;
using VoiceEngine::CPacketQueue;

// Arrival intervals in µs and the estimate after each: normal quantile,
// rapid adaption on a jump, settling on a burst, and the two ways back.
TEST(JitterDelayEstimate, ModesFollowTheArrivals) {
    struct Step {
        uint32_t x;
        int mode;
        uint32_t estimateMs;  // 0: not checked
    };
    const std::vector<std::vector<Step>> runs = {
        {{20000, 0, 20}, {100000, 1, 100}, {90000, 1, 100}, {15000, 0, 20}},
        {{20000, 0, 20}, {100000, 1, 100}, {1000, 2, 100}, {15000, 2, 100}, {25000, 0, 25}},
        {{20000, 0, 20}, {70000, 0, 0}, {150000, 1, 150}},
    };
    for (const auto& run : runs) {
        CJitterDelayEstimate d;
        ASSERT_TRUE(d.Init());
        EXPECT_EQ(d.GetMs(), 20u);
        for (const Step& s : run) {
            d.Add(s.x);
            EXPECT_EQ(d.GetMode(), s.mode) << s.x;
            if (s.estimateMs) {
                EXPECT_EQ(d.GetMs(), s.estimateMs) << s.x;
            }
        }
        d.Reset();
        EXPECT_EQ(d.GetMode(), 0);
        EXPECT_EQ(d.GetMs(), 20u);
        d.Free();
        d.Add(50000);  // no window: nothing added, the default stays
        EXPECT_EQ(d.GetMs(), 20u);
    }
}

TEST(PacketQueue, ResultsOfGetAndPut) {
    CPacketQueue q;
    VoiceEngine::CJitterPacket r{};
    EXPECT_EQ(q.Put(r), CPacketQueue::kNotInitialised);
    EXPECT_EQ(q.Get(r, 0), CPacketQueue::kNotInitialised);
    ASSERT_TRUE(q.Init(2, false));
    EXPECT_EQ(q.Get(r, 0), CPacketQueue::kTimeout);
    EXPECT_EQ(q.Get(r, 1), CPacketQueue::kTimeout);
    // More than the pool: the rest waits in the overflow list, in order.
    for (uint16_t i = 0; i < 5; ++i) {
        r.sequenceNumber = i;
        EXPECT_EQ(q.Put(r), CPacketQueue::kOk);
    }
    EXPECT_EQ(q.GetCount(), 5);
    EXPECT_EQ(q.GetLargestOverflow(), 3);
    for (uint16_t i = 0; i < 5; ++i) {
        ASSERT_EQ(q.Get(r, 0), CPacketQueue::kOk);
        EXPECT_EQ(r.sequenceNumber, i);
    }
    // A reader waiting without limit is woken by a writer and by Abort.
    std::thread writer([&] {
        VoiceEngine::CJitterPacket w{};
        w.sequenceNumber = 77;
        q.Put(w);
    });
    ASSERT_EQ(q.Get(r, platform::kInfinite), CPacketQueue::kOk);
    EXPECT_EQ(r.sequenceNumber, 77);
    writer.join();
    std::thread aborter([&] { q.Abort(); });
    EXPECT_EQ(q.Get(r, platform::kInfinite), CPacketQueue::kAborted);
    aborter.join();
    EXPECT_EQ(q.Put(r), CPacketQueue::kAborted);
    ASSERT_TRUE(q.Init(2, false));  // clears the abort
    EXPECT_EQ(q.Put(r), CPacketQueue::kOk);
    q.Clear();
    EXPECT_EQ(q.GetCount(), 0);
}

}  // namespace

namespace {

// A device that always reports the same queued bytes.
class LevelPlayout : public VoiceEngine::CJitterBufferPlayout {
public:
    int32_t GetBufferedBytes() override { return level; }
    void WriteFrame(const int16_t*, int32_t bytes) override { written += bytes; }
    int32_t level = 0;
    int64_t written = 0;
};

// Above the high level by 0.2 F at every frame: every eighth frame is
// compressed. Below the low level by 0.2 F: every frame is expanded. Closer
// to the range than that (the level the measuring tool counts on) frames
// play unchanged.
TEST(JitterBufferStretch, CompressionHeldOffExpansionNot) {
    struct Row {
        const char* name;
        int32_t level;  // bytes; low = 1200 (75 ms), high = 1520 at 8000 Hz
        uint32_t expansions, compressions;
    } rows[] = {
        {"above high by more than 0.2 F", 1520 + 64 + 16, 0, 78 / 8},
        {"above high by 0.2 F", 1520 + 64, 0, 78 / 8},
        {"above high by less than 0.2 F", 1520 + 63, 0, 0},
        {"below low", 1200 - 200, 78, 0},
        {"below low by 0.2 F", 1200 - 64, 78, 0},
        {"below low by less than 0.2 F", 1200 - 63, 0, 0},
        {"between", 1360, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        jittertest::FakeTimer timer;
        LevelPlayout playout;
        CJitterBuffer jb(timer, false);
        ASSERT_TRUE(jb.Init(nullptr, &playout, 0, 8000, 16, 320, 65, 0));
        playout.level = r.level;
        VoiceEngine::CJitterPacket record;
        for (uint16_t i = 0; i < 80; ++i) {
            timer.now += 20;
            const auto frame = SineFrame(8000, 160, i);
            ASSERT_TRUE(jb.WriteFrame(frame.data(), 320, i, 20));
            ASSERT_EQ(jb.GetQueue().Get(record, 0), 0);
            jb.BeginWait();
            jb.HandleResult(0, record);
        }
        uint32_t u = 0, expansions = 0, compressions = 0, decisions = 0;
        uint64_t b = 0;
        int32_t q = 0;
        jb.GetStatistics(u, u, u, expansions, compressions, decisions, u, b, u, u, u, q);
        EXPECT_EQ(expansions, r.expansions);
        EXPECT_EQ(compressions, r.compressions);
        jb.Stop();
    }
}

}  // namespace
