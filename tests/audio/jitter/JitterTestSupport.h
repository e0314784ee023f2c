/*
 * Drives a jitter buffer from the test's own thread, on a clock that moves only when the
 * simulation moves it. Add and AddStream queue the arrivals; RunUntil then takes whichever comes
 * first, the next arrival or the end of the buffer's wait, sets the clock to it and hands the
 * result to the buffer. The buffer writes into a playout device that drains by the same clock and
 * keeps all samples. The arrivals have to be in time order, because only the front one is looked
 * at. The helpers at the end measure clicks and pitch in the kept samples.
 */
#pragma once
// Fake time, a fake playout device and a driver that runs a jitter buffer's
// playout steps on that time, one arrival or time-out after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/SignalProcessing.h"
#include "audio/jitter/JitterBuffer.h"
#include "tests/audio/jitter/FakeMultimediaTimer.h"

namespace jittertest {

// A device that plays `rate` (times 1 + drift) bytes per second from its first
// write on; what it was given is kept. An empty device plays silence and
// counts the milliseconds it starved.
class FakePlayout : public VoiceEngine::CJitterBufferPlayout {
public:
    // Bytes per millisecond for 16-bit mono: 16 at 8000 Hz, or 16.008 with a drift of 0.0005.
    FakePlayout(FakeTimer& timer, int sampleRate, double drift = 0.0)
        : m_timer(timer), m_bytesPerMs(sampleRate * 2.0 * (1.0 + drift) / 1000.0) {}
    int32_t GetBufferedBytes() override {
        // Plays up to the present first; otherwise the level would be that of the previous call.
        // The result can't be negative, as m_played never passes written.
        Advance();
        return int32_t(int64_t(written) - int64_t(m_played));
    }
    void WriteFrame(const int16_t* samples, int32_t bytes) override {
        Advance();
        // The device's time starts with the first write, so the wait for the first packet is not
        // counted as starving.
        if (!m_running) {
            m_running = true;
            m_last = m_timer.now;
        }
        out.insert(out.end(), samples, samples + bytes / 2);
        written += uint64_t(bytes);
    }
    void Advance() {
        if (!m_running || stalled) {
            // Time spent stalled is skipped, not saved up: once released, the device goes on at
            // its normal pace.
            m_last = m_timer.now;
            return;
        }
        m_credit += double(m_timer.now - m_last) * m_bytesPerMs;
        m_last = m_timer.now;
        const double room = double(written) - double(m_played);
        // The device wanted more than it had. With 100 bytes queued and 10 ms gone at 16 bytes per
        // ms, the credit is 160: the 100 are played and 60 are counted as starved. A shortage
        // below one sample (2 bytes) is not counted.
        if (m_credit > room) {
            if (m_played > 0 && m_credit - room >= 2) starvedBytes += uint64_t(m_credit - room);
            m_played = written;
            m_credit = 0;
        } else {
            // Only whole samples are played and the rest is carried over. At 22050 Hz one
            // millisecond is worth 44.1 bytes: 44 are played and 0.1 stays in the credit, so no
            // rounding error builds up.
            const uint64_t whole = uint64_t(m_credit) & ~uint64_t(1);
            m_played += whole;
            m_credit -= double(whole);
        }
    }
    std::vector<int16_t> out;
    uint64_t written = 0;
    uint64_t starvedBytes = 0;
    bool stalled = false;

private:
    FakeTimer& m_timer;
    double m_bytesPerMs;
    bool m_running = false;
    uint64_t m_last = 0;
    uint64_t m_played = 0;
    double m_credit = 0;
};

// Sequence number and signal frame are separate, so a test can swap, repeat or wrap the numbers
// and still choose the audio each packet carries.
struct Arrival {
    uint64_t timeMs;
    uint16_t sequence;
    uint32_t frameIndex;  // which frame of the signal it carries
};

// A sine of `frequency` cut into frames.
inline std::vector<int16_t> SineFrame(int sampleRate, int frameSamples, uint32_t index, double frequency = 440.0,
                                      double amplitude = 8000.0) {
    std::vector<int16_t> frame(static_cast<size_t>(frameSamples));
    for (int i = 0; i < frameSamples; ++i) {
        // The time is counted from the start of the signal, not of the frame, so successive
        // indexes join without a step. Sample 0 of frame 1 at 8000 Hz lies at 160 / 8000 = 0.02 s.
        const double t = double(uint64_t(index) * uint64_t(frameSamples) + uint64_t(i)) / sampleRate;
        frame[size_t(i)] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * frequency * t)));
    }
    return frame;
}

class JitterSim {
public:
    explicit JitterSim(int sampleRate = 8000, double drift = 0.0, int frameMs = 20)
        : rate(sampleRate),
          frameSamples(sampleRate * frameMs / 1000),
          playout(timer, sampleRate, drift),
          jb(timer, false) {
        // EXPECT, because gtest's fatal assertions can't be used in a constructor. The frame size
        // is in bytes: 441 samples at 22050 Hz give 882.
        EXPECT_TRUE(jb.Init(nullptr, &playout, 0, rate, 16, frameSamples * 2, 65, 0));
    }
    ~JitterSim() { jb.Stop(); }

    void Add(uint64_t timeMs, uint16_t sequence, uint32_t frameIndex) {
        arrivals.push_back({timeMs, sequence, frameIndex});
    }
    // Regular arrivals every frame from `first` on; `keep` decides per index.
    template <class Keep>
    void AddStream(uint32_t count, uint16_t firstSequence, Keep keep, uint64_t startMs = 1000) {
        // keep is asked once per index, in rising order, so it may carry state such as a random
        // seed. A refused index still uses up its sequence number and its time slot, which is what
        // makes it a loss.
        for (uint32_t i = 0; i < count; ++i)
            if (keep(i))
                Add(startMs + uint64_t(i) * uint64_t(frameSamples) * 1000 / uint64_t(rate), uint16_t(firstSequence + i),
                    i);
    }
    void SortArrivals() {
        // Stable, so packets with equal times arrive in the order they were added.
        std::stable_sort(arrivals.begin(), arrivals.end(),
                         [](const Arrival& a, const Arrival& b) { return a.timeMs < b.timeMs; });
    }

    // Runs the playout steps until `endMs`; gives the number of steps.
    int RunUntil(uint64_t endMs) {
        int steps = 0;
        VoiceEngine::CJitterPacket record;
        for (;;) {
            // A wait begun in an earlier run goes on where it was.
            if (!m_waiting) {
                const uint32_t wait = jb.BeginWait();
                // An unlimited wait becomes the largest time, so only an arrival or endMs can end
                // it.
                m_deadline = wait == platform::kInfinite ? UINT64_MAX : timer.now + wait;
                m_waiting = true;
            }
            const uint64_t deadline = m_deadline;
            // An arrival at the very moment of the deadline wins over the time-out, and one at
            // endMs itself still belongs to this run.
            if (!arrivals.empty() && arrivals.front().timeMs <= deadline && arrivals.front().timeMs <= endMs) {
                const Arrival a = arrivals.front();
                arrivals.pop_front();
                // An arrival dated before the present is delivered now; the clock never steps back
                // here.
                timer.now = std::max(timer.now, a.timeMs);
                const auto frame = SineFrame(rate, frameSamples, a.frameIndex);
                // A refused packet wakes nobody: the wait and its deadline stay as they were, and
                // no step is counted.
                if (!jb.WriteFrame(frame.data(), frameSamples * 2, a.sequence, payloadBytes)) continue;
                m_waiting = false;
                EXPECT_EQ(jb.GetQueue().Get(record, 0), 0);
                jb.HandleResult(0, record);
            } else if (deadline <= endMs) {
                timer.now = deadline;
                m_waiting = false;
                EXPECT_EQ(jb.GetQueue().Get(record, 0), 1);
                jb.HandleResult(1, record);
            } else {
                // endMs must not lie before the present, since the clock is set to it
                // unconditionally. The Advance after it brings the device's counters up to this
                // time.
                timer.now = endMs;
                playout.Advance();
                return steps;
            }
            ++steps;
        }
    }
    int RunAll(uint64_t tailMs = 200) {
        const uint64_t end = arrivals.empty() ? timer.now + tailMs : arrivals.back().timeMs + tailMs;
        return RunUntil(end);
    }

    struct Stats {
        // The zeros matter: GetStatistics leaves the caller's jitterPositive alone when the jitter
        // is 0.
        uint32_t jitter = 0, jitterPositive = 0, late = 0, expansions = 0, compressions = 0, decisions = 0, handled = 0;
        uint64_t bytes = 0;
        uint32_t lost = 0, bitRate = 0, silences = 0;
        int32_t quality = 0;
    };
    Stats GetStats() {
        Stats s;
        jb.GetStatistics(s.jitter, s.jitterPositive, s.late, s.expansions, s.compressions, s.decisions, s.handled,
                         s.bytes, s.lost, s.bitRate, s.silences, s.quality);
        return s;
    }

    // Declared before playout and jb, which are built with it, so it is constructed first and
    // destroyed last.
    FakeTimer timer;
    int rate;
    int frameSamples;
    // The packet size reported for the statistics; the audio written is always frameSamples * 2
    // bytes.
    int payloadBytes = 33;
    FakePlayout playout;
    VoiceEngine::CJitterBuffer jb;
    std::deque<Arrival> arrivals;

private:
    bool m_waiting = false;
    uint64_t m_deadline = 0;
};

// The largest step between neighbouring samples.
inline int MaxStep(const std::vector<int16_t>& s, size_t from = 0) {
    int worst = 0;
    // Starts at 1 at the earliest, as each sample is compared with the one before. Fewer than two
    // samples give 0.
    for (size_t i = std::max<size_t>(from, 1); i < s.size(); ++i) worst = std::max(worst, std::abs(s[i] - s[i - 1]));
    return worst;
}

// The frequency of the strongest FFT bin of each window of 2^order samples
// that carries sound (RMS above `minRms`).
inline std::vector<double> PeakFrequencies(const std::vector<int16_t>& s, size_t from, int sampleRate, int order,
                                           double minRms) {
    VoiceEngine::CRealFft fft;
    const int size = 1 << order;
    std::vector<double> peaks;
    if (!fft.Init(order, size, VoiceEngine::kFftNoDivision, VoiceEngine::kFftNoDivision)) return peaks;
    std::vector<float> frame(static_cast<size_t>(size)), spectrum(static_cast<size_t>(2 * size));
    // The windows don't overlap, and a rest shorter than a window is left out.
    for (size_t start = from; start + size_t(size) <= s.size(); start += size_t(size)) {
        double energy = 0;
        for (int i = 0; i < size; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / size);  // Hann
            frame[size_t(i)] = float(s[start + size_t(i)] * w);
            energy += double(s[start + size_t(i)]) * s[start + size_t(i)];
        }
        if (std::sqrt(energy / size) < minRms) continue;
        fft.Forward(frame.data(), spectrum.data());
        int best = 1;
        double bestPower = 0;
        for (int k = 1; k < size / 2; ++k) {
            // Bin k has its real part at 2k and its imaginary part at 2k + 1. Bin 0, the constant
            // part, is skipped by the loop.
            const double p = double(spectrum[size_t(2 * k)]) * spectrum[size_t(2 * k)] +
                             double(spectrum[size_t(2 * k + 1)]) * spectrum[size_t(2 * k + 1)];
            if (p > bestPower) {
                bestPower = p;
                best = k;
            }
        }
        // The result is a multiple of the bin width. At 8000 Hz and order 10 that is 7.8125 Hz, so
        // 440 Hz is found as bin 56, or 437.5 Hz; callers need a tolerance to match.
        peaks.push_back(double(best) * sampleRate / size);
    }
    return peaks;
}

}  // namespace jittertest
