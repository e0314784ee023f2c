// Loss concealment: the joins and stretches of the packet WSOLA, and a sine
// played through the jitter buffer with frames lost at random and in bursts
// stays free of clicks and keeps its frequency.
#include <cstring>
#include <string>

#include "JitterTestSupport.h"
#include "audio/codecs/WaveFile.h"

namespace {

using namespace jittertest;
using VoiceEngine::CJitterBuffer;
using VoiceEngine::CPacketWsola;

class CapturePlayout : public VoiceEngine::CJitterBufferPlayout {
public:
    // Nothing is ever drained, so the level is all that was written since out was last cleared.
    int32_t GetBufferedBytes() override { return int32_t(out.size() * 2); }
    void WriteFrame(const int16_t* samples, int32_t bytes) override {
        out.insert(out.end(), samples, samples + bytes / 2);
        ++writes;
    }
    std::vector<int16_t> out;
    int writes = 0;
};

TEST(PacketWsola, MergeRefusesBadSplitsWithTheirTexts) {
    CPacketWsola w;
    ASSERT_TRUE(w.Init(8000, 160, 8));
    std::vector<int16_t> buf(400, 100);
    int length = 0;
    // The length is passed by reference. The calls go through the refusals one by one, and the
    // last check shows that a refused merge leaves the length alone.
    EXPECT_FALSE(w.Merge(buf.data(), length, 0, 0, 0, false));
    EXPECT_EQ(w.GetErrorText(), "Length of inputbuffer is zero");
    length = 200;
    EXPECT_FALSE(w.Merge(buf.data(), length, 250, 100, 200, false));
    EXPECT_EQ(w.GetErrorText(), "Splitposition (250) beyond end of packet (200)");
    // The smallest split is a fifth of the 160-sample packet, so 31 is the largest value that is
    // still refused.
    EXPECT_FALSE(w.Merge(buf.data(), length, 31, 100, 200, false));
    EXPECT_EQ(w.GetErrorText(), "Splitposition (31) smaller than PacketSize/5 (32)");
    EXPECT_EQ(length, 200);
}

TEST(PacketWsola, StretchStaysWithinItsBounds) {
    CPacketWsola w;
    ASSERT_TRUE(w.Init(8000, 160, 8));
    const auto prev = SineFrame(8000, 160, 0, 300.0);
    const auto frame = SineFrame(8000, 160, 1, 300.0);
    std::vector<int16_t> out(2048);
    struct Row {
        // Bounds on the output length in samples for a frame of 160: the first two rows shorten
        // it, the next two lengthen it, and the last leaves no choice of length.
        int lower, upper;
    } rows[] = {{48, 120}, {48, 140}, {200, 480}, {300, 480}, {160, 160}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.lower) + ".." + std::to_string(r.upper));
        int n = 0;
        ASSERT_TRUE(w.Stretch(frame.data(), 160, prev.data(), 160, out.data(), n, r.lower, r.upper));
        EXPECT_EQ(w.GetErrorText(), "Ok");
        EXPECT_LE(n, r.upper);
        if (r.upper < 160) {
            EXPECT_GE(n, r.lower);
            EXPECT_LT(n, 160);
        } else {
            EXPECT_GE(n, r.lower);
        }
        // A 300 Hz sine of amplitude 8000 moves by at most about 1885 per sample at 8000 Hz, so
        // 2000 leaves little room for a bad join.
        EXPECT_LE(MaxStep(std::vector<int16_t>(out.begin(), out.begin() + n)), 2000);
    }
    // Starts at 5 so that the 0 below must come from the refused call.
    int n = 5;
    EXPECT_FALSE(w.Stretch(frame.data(), 0, nullptr, 0, out.data(), n, 1, 2));
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(w.Stretch(frame.data(), 160, prev.data(), 161, out.data(), n, 1, 2));
    EXPECT_EQ(w.GetErrorText(), "Input buffer previous packet too large, actual 161, maximal 160");
    // One sample more than the limit of 2 * 160 * 8 = 2560.
    std::vector<int16_t> huge(2 * 160 * 8 + 1);
    EXPECT_FALSE(w.Stretch(huge.data(), int(huge.size()), nullptr, 0, out.data(), n, 1, 2));
    EXPECT_EQ(w.GetErrorText(), "Input buffer too large, actual 2561, maximal 2560");
}

TEST(Concealment, JoinsHoldsBackAndFadesIntoSilence) {
    CapturePlayout playout;
    CJitterBuffer::CConcealment c;
    ASSERT_TRUE(c.Init(&playout, 0, 48, 72, 8000));
    const auto a = SineFrame(8000, 160, 0);
    const auto b = SineFrame(8000, 160, 1);

    // Appending onto an empty tail plays and holds back without a merge.
    c.AppendAndPartlyPlayout(a.data(), 160, 112, false);
    EXPECT_EQ(playout.out.size(), 112u);
    EXPECT_EQ(c.GetHeldBack(), 48);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 112, playout.out.begin()));

    // Silence fades the held tail out over exactly the overlap.
    c.InsertSilenceFrame(160);
    EXPECT_EQ(c.GetHeldBack(), 0);
    // The 48 held samples are faded within the first 48 of the silence, so the two share their
    // place: 112 + 160 = 272 samples in all.
    EXPECT_EQ(playout.out.size(), 112u + 48u + 160u - 48u);
    // The weight falls linearly from 48/48 at k = 0 to 1/48 at k = 47.
    for (int k = 0; k < 48; ++k) EXPECT_EQ(playout.out[size_t(112 + k)], a[size_t(112 + k)] * (48 - k) / 48);
    EXPECT_TRUE(std::all_of(playout.out.begin() + 160, playout.out.end(), [](int16_t v) { return v == 0; }));

    // A tail of more than three packets is played down by two before the merge.
    c.Clear();
    std::vector<int16_t> long_(700, 0);
    c.AppendAndPartlyPlayout(long_.data(), 700, 100, false);
    EXPECT_EQ(c.GetHeldBack(), 600);
    const size_t before = playout.out.size();
    // The 600 held samples exceed 3 * 160 = 480, so 320 go out first and 280 remain for the merge.
    // With the 100 asked for here, at least 420 samples must appear.
    c.AppendAndPartlyPlayout(b.data(), 160, 100, false);
    EXPECT_GE(playout.out.size() - before, size_t(2 * 160 + 100));

    // A split inside the first fifth of a packet is concatenated.
    c.Clear();
    playout.out.clear();
    c.AppendAndPartlyPlayout(a.data(), 160, 140, false);  // 20 held back, below 160 / 5
    c.AppendAndPlayout(b.data(), 160, false);
    // 140 samples from the first call plus the 20 held and the 160 new ones: a concatenation loses
    // nothing to an overlap.
    EXPECT_EQ(playout.out.size(), 320u);

    // Expand1dot3 gives 1.3 to 1.6 times the frame.
    std::vector<int16_t> out(640);
    int n = 0;
    ASSERT_TRUE(c.Expand1dot3(a.data(), 160, out.data(), n));
    EXPECT_GE(n, 207 - 112);
    EXPECT_LT(n, 256);
}

TEST(Concealment, RecordingMarksAppendModeOnTheRightChannel) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char pattern[] = "/tmp/talmo-jitter-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string file = std::string(pattern) + "/play.wav";
    CapturePlayout playout;
    CJitterBuffer::CConcealment c;
    ASSERT_TRUE(c.Init(&playout, 0, 48, 72, 8000));
    ASSERT_TRUE(c.SetRecording(true, file));
    const auto a = SineFrame(8000, 160, 0);
    c.Playout(a.data(), 160);
    c.SetAppendMode(true);
    c.Playout(a.data(), 160);
    // Recording has to end before the file is read back: the size check below expects both frames
    // in it.
    ASSERT_TRUE(c.SetRecording(false, file));
    VoiceEngine::WAVEFORMATEX format;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(VoiceEngine::ReadWaveFile(file, format, bytes));
    EXPECT_EQ(format.nChannels, 2);
    // Two frames of 160 samples, each sample stored as two 16-bit channels: 320 * 4 = 1280 bytes.
    ASSERT_EQ(bytes.size(), 320u * 4);
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), bytes.size());
    // Left and right alternate: sample k has its audio at 2k and its mark at 2k + 1. The mark is 0
    // in the first frame and 32000 from sample 160 on, where append mode begins.
    EXPECT_EQ(s[0], a[0]);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2 * 160 + 1], 32000);
    EXPECT_EQ(s[2 * 319], a[159]);
    // The file goes first, since rmdir removes only empty directories.
    std::remove(file.c_str());
    ::rmdir(pattern);
}

// A sine through the jitter buffer with frames lost: no sample-to-sample
// step beyond what the sine itself has (plus a little for the cross-fades),
// and the strongest frequency stays the sine's.
struct LossPattern {
    const char* name;
    // The seed is passed by reference, so the random patterns move on with every frame they are
    // asked about; the burst patterns depend on the index alone.
    bool (*keep)(uint32_t index, uint32_t& seed);
};

bool Random5(uint32_t, uint32_t& seed) {
    // A fixed generator loses the same frames on every platform. The upper bits are used because
    // the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % 100 >= 5;
}
bool Random20(uint32_t, uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % 100 >= 20;
}
// Indexes 0 to 2 of every 25 are lost, 60 ms in a row. The next pattern loses the same 12 % in
// gaps of 120 ms.
bool Bursts3(uint32_t i, uint32_t&) { return i % 25 >= 3; }
bool Bursts6(uint32_t i, uint32_t&) { return i % 50 >= 6; }

TEST(ConcealmentContinuity, SineWithLostFrames) {
    const LossPattern patterns[] = {{"5 % random", Random5},
                                    {"20 % random", Random20},
                                    {"bursts of 3 in 25", Bursts3},
                                    {"bursts of 6 in 50", Bursts6}};
    for (int rate : {8000, 16000, 22050}) {
        for (const LossPattern& p : patterns) {
            SCOPED_TRACE(std::string(p.name) + " at " + std::to_string(rate));
            JitterSim sim(rate);
            // Set anew for each run, so a pattern loses the same frames at every rate.
            uint32_t seed = 4711;
            // The first two packets are always kept, because the buffer primes on one and
            // synchronises on the next. They don't advance the seed.
            sim.AddStream(1000, 500, [&](uint32_t i) { return i < 2 || p.keep(i, seed); });
            sim.RunUntil(1000 + 20 * 999);
            const auto s = sim.GetStats();
            // Guards the test itself: without a lost or late frame the checks below would say
            // nothing about concealment.
            EXPECT_GT(s.lost + s.late, 0u);
            // The steepest slope of the sine, 2 * pi * f * amplitude / rate: about 2765 per sample
            // at 8000 Hz, which allows steps up to 3657 below.
            const double sineStep = 8000.0 * 2 * M_PI * 440.0 / rate;
            const auto& out = sim.playout.out;
            EXPECT_LE(MaxStep(out), int(1.3 * sineStep) + 64);
            // The first 100 ms are skipped, as they hold the priming silence. The full sine has an
            // RMS of 8000 / sqrt(2), about 5657, so 5000 leaves out windows that are partly
            // silent.
            const auto peaks = PeakFrequencies(out, size_t(rate / 10), rate, 11, 5000.0);  // windows the sine fills
            // More than half of the windows must carry the sine; otherwise an output of mostly
            // silence could pass on a few good peaks.
            ASSERT_GT(peaks.size(), out.size() / 2048 / 2);
            const double bin = double(rate) / 2048;
            // The nearest bin is up to half a bin away from 440 Hz, and one more bin is allowed
            // for the joins: 1.5 * 3.9 Hz, about 5.9 Hz, at 8000 Hz.
            for (double f : peaks) EXPECT_NEAR(f, 440.0, 1.5 * bin);
            // No click either where the concealment returns to silence.
            EXPECT_EQ(sim.playout.starvedBytes, 0u);
        }
    }
}

}  // namespace
