// Speaker buffers: what was played is found again by play position, the
// participant queue fills silence on underrun and refuses overflow, the
// waveOut position is predicted between readings with its rate estimated,
// and the byte queue keeps its order while it grows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "JitterTestSupport.h"
#include "audio/jitter/SpeakerBuffers.h"

namespace {

using namespace VoiceEngine;

class AddMix : public IConferencePlayoutMix {
public:
    void MixIntoPlayout(int16_t* frame, int32_t bytes, uint64_t) override {
        for (int i = 0; i < bytes / 2; ++i) frame[i] = int16_t(frame[i] + 100);
    }
};

struct Device {
    int32_t accept = -1;  // -1: everything
    bool underrun = false;
    uint64_t written = 0;
    static void Write(void* user, const int16_t*, int32_t bytes, int32_t& accepted, bool& underrun) {
        auto* d = static_cast<Device*>(user);
        accepted = d->accept < 0 ? bytes : d->accept;
        underrun = d->underrun;
        d->written += uint64_t(accepted);
    }
};

std::vector<int16_t> Frame(int samples, int value) { return std::vector<int16_t>(size_t(samples), int16_t(value)); }

TEST(SpeakerBufBase, FindsPlayedFramesByPositionAcrossTheRing) {
    AddMix mix;
    Device device;
    CSpeakerBufBase buf;
    ASSERT_TRUE(buf.Init(&mix, &device, &Device::Write, 16000, 1000, 20, 20));
    const int F = 640;
    for (int k = 0; k < 200; ++k) {  // four seconds: the ring of one second wraps four times
        auto f = Frame(F / 2, k);
        buf.WriteFrame(f.data(), F);
        // The frame one frame before the play position, also half-way into a frame.
        for (uint32_t back : {0u, 1u, 3u, 10u, 40u}) {
            if (k < int(back) + 1) continue;
            const uint32_t played = uint32_t(k + 1 - back) * F;
            bool notYet = true, underrun = true;
            const int16_t* p = buf.GetLastSpeakerFrame(played, notYet, underrun);
            ASSERT_NE(p, nullptr);
            EXPECT_FALSE(notYet);
            EXPECT_FALSE(underrun);
            EXPECT_EQ(p[0], k - int(back));
            EXPECT_EQ(p[F / 2 - 1], k - int(back));
            const int16_t* m = buf.GetLastSpeakerFrameMix(played);
            EXPECT_EQ(m[0], k - int(back) + 100);
            if (back >= 1) {
                const int16_t* half = buf.GetLastSpeakerFrame(played + F / 2, notYet, underrun);
                EXPECT_EQ(half[0], k - int(back));
                EXPECT_EQ(half[F / 2 - 1], k - int(back) + 1);
            }
        }
    }
    EXPECT_EQ(buf.GetTotalWritten(), 200u * F);
    bool notYet = false, underrun = true;
    // Beyond what was written.
    buf.GetLastSpeakerFrame(201u * F + 2 * F, notYet, underrun);
    EXPECT_TRUE(notYet);
    // Long gone: the zero frame.
    const int16_t* old = buf.GetLastSpeakerFrame(5u * F, notYet, underrun);
    EXPECT_EQ(old[0], 0);
    EXPECT_EQ(old[F / 2 - 1], 0);

    // The device's underrun flag is reported once.
    device.underrun = true;
    auto f = Frame(F / 2, 7);
    buf.WriteFrame(f.data(), F);
    buf.GetLastSpeakerFrame(201u * F, notYet, underrun);
    EXPECT_TRUE(underrun);
    device.underrun = false;
    buf.GetLastSpeakerFrame(201u * F, notYet, underrun);
    EXPECT_FALSE(underrun);

    // A device that takes part keeps only that part; one that claims more
    // than it was given keeps no more than exists.
    device.accept = 320;
    buf.WriteFrame(f.data(), F);
    EXPECT_EQ(buf.GetTotalWritten(), 201u * F + 320u);
    device.accept = 4 * F;
    buf.WriteFrame(f.data(), F);
    EXPECT_EQ(buf.GetTotalWritten(), 202u * F + 320u);
    device.accept = 0;
    buf.WriteFrame(f.data(), F);
    EXPECT_EQ(buf.GetTotalWritten(), 202u * F + 320u);
}

TEST(SpeakerConference, QueuesReadsAndFillsUnderruns) {
    CSpeaker_conference conf;
    ASSERT_TRUE(conf.Init(18 * 320, 640, 16000, 3000));
    const uint8_t* p = nullptr;
    EXPECT_FALSE(conf.ReadForMix(p, 640, 0));  // nothing written yet

    // An empty participant gives silence and counts an underrun of 640 octets.
    auto one = Frame(320, 5);
    conf.WriteFrame(one.data(), 640);
    ASSERT_TRUE(conf.ReadForMix(p, 640, 0));
    EXPECT_EQ(reinterpret_cast<const int16_t*>(p)[0], 5);
    ASSERT_TRUE(conf.ReadForMix(p, 640, 640));
    EXPECT_EQ(reinterpret_cast<const int16_t*>(p)[0], 0);
    EXPECT_EQ(conf.GetBuffer().GetUnderrunBytes(), 640u);

    // 3000 ms fill it; the next frame is refused until one is read.
    for (int k = 0; k < 150; ++k) {
        auto f = Frame(320, 1000 + k);
        conf.WriteFrame(f.data(), 640);
    }
    EXPECT_EQ(conf.GetBufferedBytes(), 150 * 640);
    auto extra = Frame(320, 9);
    conf.WriteFrame(extra.data(), 640);
    EXPECT_EQ(conf.GetBufferedBytes(), 150 * 640);
    // Reads come out in order, also where they cross the end of the ring.
    for (int k = 0; k < 150; ++k) {
        ASSERT_TRUE(conf.ReadForMix(p, 640, uint32_t(1280 + 640 * k)));
        const auto* s = reinterpret_cast<const int16_t*>(p);
        ASSERT_EQ(s[0], 1000 + k);
        ASSERT_EQ(s[319], 1000 + k);
        auto f = Frame(320, 2000 + k);
        conf.WriteFrame(f.data(), 640);
    }
    for (int k = 0; k < 150; ++k) {
        ASSERT_TRUE(conf.ReadForMix(p, 640, 0));
        const auto* s = reinterpret_cast<const int16_t*>(p);
        ASSERT_EQ(s[0], 2000 + k);
        ASSERT_EQ(s[319], 2000 + k);
    }
    // The frame read for a device position is found again by that position.
    auto f = Frame(320, 77);
    conf.WriteFrame(f.data(), 640);
    const uint32_t devicePos = 640 * 400;
    ASSERT_TRUE(conf.ReadForMix(p, 640, devicePos));
    const int16_t* again = conf.GetFrameAt(devicePos + 640 * 4);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again[0], 77);
}

class RunningDevice : public CWavePosPrediction::IDevice {
public:
    RunningDevice(jittertest::FakeTimer& timer, double bytesPerMs, uint32_t start)
        : m_timer(timer), m_bytesPerMs(bytesPerMs), m_start(timer.now), m_startPos(start) {}
    bool GetPosition(uint32_t& bytes) override {
        bytes = uint32_t(m_startPos + uint64_t(double(m_timer.now - m_start) * m_bytesPerMs)) & ~1u;
        return true;
    }

private:
    jittertest::FakeTimer& m_timer;
    double m_bytesPerMs;
    uint64_t m_start;
    uint64_t m_startPos;
};

TEST(WavePosPrediction, PredictsBetweenReadingsAndEstimatesTheRate) {
    struct Row {
        double drift;
        uint32_t startPos;
    } rows[] = {{0.0, 0}, {0.0005, 0}, {-0.0005, 0xFFFF0000u}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.drift);
        jittertest::FakeTimer timer;
        CWavePosPrediction pred(timer);
        pred.Reset(16000);
        const double bytesPerMs = 32.0 * (1 + r.drift);
        RunningDevice device(timer, bytesPerMs, r.startPos);
        double ratio = 0;
        EXPECT_EQ(pred.Predict(1u << 30), 0u);  // no reference yet
        uint64_t expectedBytes = r.startPos;
        for (int i = 0; i < 700; ++i) {
            timer.now += 20;
            pred.TakeAPosition(&device);
            if (i == 100) {
                EXPECT_FALSE(pred.GetRateRatio(ratio));
            }
            // Half-way to the next reading, within a millisecond of playing.
            const uint64_t t = (timer.now + 10) * 10000;
            expectedBytes = r.startPos + uint64_t((timer.now + 10 - 1000) * bytesPerMs);
            const uint32_t predicted = pred.Predict(UINT64_MAX, t);
            if (i > 2 && r.startPos == 0) {
                EXPECT_NEAR(double(predicted), double(expectedBytes / 2), 2.0);
            }
        }
        // Beyond 2^32 bytes the prediction goes on growing.
        if (r.startPos != 0) {
            EXPECT_GT(uint64_t(pred.Predict(UINT64_MAX, (timer.now + 10) * 10000)) * 2, 0xFFFFFFFFull);
        }
        ASSERT_TRUE(pred.GetRateRatio(ratio));
        EXPECT_NEAR(ratio, 1.0 + r.drift, 0.0003);
        // A limit caps the prediction.
        EXPECT_EQ(pred.Predict(1000, (timer.now + 10) * 10000), 500u);
    }
}

TEST(ByteFifo, GrowingWhileWrappedKeepsTheOrder) {
    CByteFifo fifo;
    std::vector<uint8_t> in(3000);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7);
    fifo.Append(in.data(), 3000);  // capacity 4096
    const uint8_t* out = nullptr;
    ASSERT_EQ(fifo.Read(out, 2500), 2500u);
    fifo.Append(in.data(), 3000);  // wraps around the end
    fifo.Append(in.data(), 3000);  // grows while wrapped
    EXPECT_EQ(fifo.Count(), 500u + 6000u);
    std::vector<uint8_t> all;
    size_t n;
    while ((n = fifo.Read(out, 1000)) > 0) all.insert(all.end(), out, out + n);
    ASSERT_EQ(all.size(), 6500u);
    for (size_t i = 0; i < 500; ++i) ASSERT_EQ(all[i], in[2500 + i]);
    for (size_t i = 0; i < 6000; ++i) ASSERT_EQ(all[500 + i], in[i % 3000]);
    EXPECT_EQ(fifo.Read(out, 10), 0u);
}

}  // namespace

namespace {

// Beyond 2^32 bytes written, a 32-bit play position means the byte nearest to
// the total; one frame is taken off.
TEST(SpeakerIndex, PlacesA32BitPositionNearTheTotal) {
    const uint64_t G = 0x100000000ull;
    struct Row {
        uint64_t total;
        uint32_t play;
        uint64_t expected;
    } rows[] = {
        {100000, 64000, 64000 - 640},
        {3 * G + 1000, 500, 3 * G + 500 - 640},            // just past a wrap
        {3 * G + 1000, 0xFFFFFF00u, 3 * G - 0x100 - 640},  // just before it
        {3 * G - 1000, 0xFFFFF000u, 3 * G - 0x1000 - 640},
        {3 * G - 1000, 200, 3 * G + 200 - 640},  // the device ran a little ahead
        {500, 1001, 1000 - 640},                 // the lowest bit is cleared
        {500, 300, 300},                         // not more than a frame: kept
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.total);
        EXPECT_EQ(CSpeakerIndex::PositionOf(r.total, r.play, 640), r.expected);
    }
}

}  // namespace
