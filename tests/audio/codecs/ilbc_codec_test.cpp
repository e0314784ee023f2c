#include "audio/codecs/IlbcCodec.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AudioTestSupport.h"

using namespace VoiceEngine;
using audiotest::TempFolder;

namespace {

int16_t ToSample(float v) {
    const float r = std::nearbyint(v);
    return int16_t(std::fmax(-32768.0f, std::fmin(32767.0f, r)));
}

// Encodes whole frames of `in`; the frames one after the other.
std::vector<uint8_t> EncodeAll(int mode, const std::vector<int16_t>& in) {
    CIlbcEncoder enc;
    EXPECT_TRUE(enc.Init(mode));
    const size_t n = size_t(enc.BlockSamples());
    std::vector<uint8_t> frames;
    std::vector<float> block(n);
    uint8_t frame[CIlbcEncoder::kMaxFrameBytes];
    for (size_t at = 0; at + n <= in.size(); at += n) {
        for (size_t i = 0; i < n; ++i) block[i] = in[at + i];
        enc.Encode(block.data(), frame);
        frames.insert(frames.end(), frame, frame + enc.FrameBytes());
    }
    return frames;
}

std::vector<int16_t> DecodeAll(int mode, bool enhancer, const std::vector<uint8_t>& frames) {
    CIlbcDecoder dec;
    EXPECT_TRUE(dec.Init(mode, enhancer));
    std::vector<int16_t> out;
    float block[CIlbcDecoder::kMaxBlockSamples];
    const size_t bytes = size_t(dec.FrameBytes());
    for (size_t at = 0; at + bytes <= frames.size(); at += bytes) {
        EXPECT_TRUE(dec.Decode(frames.data() + at, bytes, block));
        for (int i = 0; i < dec.BlockSamples(); ++i) out.push_back(ToSample(block[i]));
    }
    return out;
}

// espeak-ng's sentence at 8000 Hz and its frames in each mode, made once for
// all the tests of this file (encoding is the slow part); empty without the tools.
struct SpeechFixture {
    std::vector<int16_t> speech;
    std::vector<uint8_t> frames20, frames30;
    const std::vector<uint8_t>& Frames(int mode) const { return mode == 20 ? frames20 : frames30; }
};

const SpeechFixture& Speech() {
    static const SpeechFixture fixture = [] {
        SpeechFixture f;
        if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox")) return f;
        TempFolder folder;
        f.speech = audiotest::Speech(folder, 8000);
        f.speech.resize(std::min<size_t>(f.speech.size(), 12000));  // 1.5 s is enough, and quicker
        f.frames20 = EncodeAll(20, f.speech);
        f.frames30 = EncodeAll(30, f.speech);
        return f;
    }();
    return fixture;
}

// SNR of `test` against `ref` from sample `from` on.
double SnrFrom(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t from) {
    const std::vector<int16_t> a(ref.begin() + std::ptrdiff_t(from), ref.end());
    const std::vector<int16_t> b(test.begin() + std::ptrdiff_t(std::min(from, test.size())), test.end());
    return audiotest::SnrDb(a, b);
}

double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The input as a lossless iLBC would give it back: the codec high-passes its
// input and its output with these two sections (below 90 Hz), which shifts
// the phase of the low voice band by some 25 degrees.
std::vector<int16_t> HighPassedTwice(const std::vector<int16_t>& in) {
    const double sections[2][5] = {{0.92727436, -1.8544941, 0.92727436, -1.9059465, 0.9114024},
                                   {0.93980581, -1.8795834, 0.93980581, -1.9330735, 0.93589199}};
    std::vector<double> x(in.begin(), in.end());
    for (const auto& c : sections) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = c[0] * v + c[1] * x1 + c[2] * x2 - c[3] * y1 - c[4] * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = ToSample(float(x[i]));
    return out;
}

// A sum of sines, `n` samples: amplitude and step in radians per sample.
std::vector<int16_t> Sines(size_t n, std::initializer_list<std::pair<double, double>> parts) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        double v = 0;
        for (const auto& [amplitude, step] : parts) v += amplitude * std::sin(step * double(i));
        s[i] = int16_t(v);
    }
    return s;
}

double Rms(const float* x, int n) {
    double e = 0;
    for (int i = 0; i < n; ++i) e += double(x[i]) * x[i];
    return std::sqrt(e / n);
}

}  // namespace

// Our frames, decoded by FFmpeg's own iLBC decoder, give speech close to the
// input, and our decoder's output of the same frames is close to FFmpeg's.
// FFmpeg's decoder runs in fixed point, so the two differ by a little noise.
TEST(IlbcCodec, FfmpegDecodesOurFramesAsWeDo) {
    for (const char* tool : {"espeak-ng", "sox", "ffmpeg"})
        if (!audiotest::HasCommand(tool)) GTEST_SKIP() << tool << " missing";
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<int16_t>& speech = Speech().speech;
    ASSERT_GT(speech.size(), 8000u);
    const std::string toneFile = folder.Path("tone.raw");
    ASSERT_TRUE(audiotest::Run("sox -n -r 8000 -e signed -b 16 -c 1 '" + toneFile + "' synth 0.5 sine 440 vol 0.4"));
    const std::vector<int16_t> tone = audiotest::ReadRaw16(toneFile);
    ASSERT_EQ(tone.size(), 4000u);

    struct Case {
        const char* name;
        const std::vector<int16_t>* input;
        int mode;
        double inputSnrDb;   // least SNR of the decoded signal against the high-passed input
        double inputCorr;    // least correlation with it
    };
    const Case cases[] = {
        {"speech 20 ms", &speech, 20, 10.0, 0.95},
        {"speech 30 ms", &speech, 30, 10.0, 0.95},
        {"tone 20 ms", &tone, 20, 20.0, 0.99},
        {"tone 30 ms", &tone, 30, 20.0, 0.99},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> frames = c.input == &speech ? Speech().Frames(c.mode) : EncodeAll(c.mode, *c.input);
        const size_t frameBytes = c.mode == 20 ? 38 : 50;
        ASSERT_EQ(frames.size() % frameBytes, 0u) << c.name;
        const std::vector<int16_t> ours = DecodeAll(c.mode, false, frames);

        // The storage format: a header line, then the frames.
        const std::string header = "#!iLBC" + std::to_string(c.mode) + "\n";
        std::vector<uint8_t> file(header.begin(), header.end());
        file.insert(file.end(), frames.begin(), frames.end());
        const std::string lbc = folder.Path("ours.lbc"), raw = folder.Path("ffmpeg.raw");
        ASSERT_TRUE(audiotest::WriteBytes(lbc, file.data(), file.size()));
        ASSERT_TRUE(audiotest::Run("ffmpeg -v error -y -f ilbc -i '" + lbc + "' -f s16le -ac 1 -ar 8000 '" + raw + "'"))
            << c.name;
        const std::vector<int16_t> theirs = audiotest::ReadRaw16(raw);
        ASSERT_EQ(theirs.size(), ours.size()) << c.name;

        // FFmpeg's first frames in the 20 ms mode start from another state.
        const size_t settle = size_t(3 * c.mode * 8);
        const double agree = SnrFrom(theirs, ours, settle);
        std::vector<int16_t> in = HighPassedTwice(*c.input);
        in.resize(ours.size());
        const double snr = SnrFrom(in, theirs, settle);
        const double corr = Correlation(std::vector<int16_t>(in.begin() + std::ptrdiff_t(settle), in.end()),
                                        std::vector<int16_t>(theirs.begin() + std::ptrdiff_t(settle), theirs.end()));
        std::printf("%-13s ours vs FFmpeg %5.1f dB; FFmpeg vs input %5.2f dB, correlation %.3f\n", c.name, agree, snr,
                    corr);
        EXPECT_GE(agree, 30.0) << c.name;
        EXPECT_GE(snr, c.inputSnrDb) << c.name;
        EXPECT_GE(corr, c.inputCorr) << c.name;
    }
}

// A frame that cannot be decoded is concealed from the frames before: the
// result is exactly what concealment of a lost frame gives, never silence
// in the middle of speech and never the frame's bytes.
TEST(IlbcCodec, BadFramesAreConcealed) {
    const std::vector<int16_t> voiced = Sines(8 * 240, {{7000, 0.15}, {3000, 0.41}});

    struct Case {
        const char* name;
        int mode;
        int corruptByte;    // -1: none
        uint8_t clearMask;  // bits cleared in that byte
        uint8_t setMask;    // bits set in that byte
        int length;         // the length handed to the decoder
        bool enhancer;
    };
    const Case cases[] = {
        {"20 ms, short frame", 20, -1, 0, 0, 37, true},
        {"20 ms, long frame", 20, -1, 0, 0, 50, false},
        {"20 ms, empty-frame bit", 20, 37, 0, 0x01, 38, true},
        {"20 ms, start block 0", 20, 2, 0x0C, 0, 38, false},
        {"30 ms, empty-frame bit", 30, 49, 0, 0x01, 50, true},
        {"30 ms, start block 0", 30, 5, 0xE0, 0, 50, false},
        {"30 ms, start block 7", 30, 5, 0, 0xE0, 50, true},
    };
    const std::vector<uint8_t> frames20 = EncodeAll(20, voiced), frames30 = EncodeAll(30, voiced);
    for (const Case& c : cases) {
        const std::vector<uint8_t>& frames = c.mode == 20 ? frames20 : frames30;
        const int bytes = c.mode == 20 ? 38 : 50;
        const int n = c.mode == 20 ? 160 : 240;
        CIlbcDecoder dec, ref;
        ASSERT_TRUE(dec.Init(c.mode, c.enhancer));
        ASSERT_TRUE(ref.Init(c.mode, c.enhancer));
        float out[240], expected[240];
        for (int k = 0; k < 5; ++k) {
            ASSERT_TRUE(dec.Decode(frames.data() + k * bytes, size_t(bytes), out)) << c.name;
            ASSERT_TRUE(ref.Decode(frames.data() + k * bytes, size_t(bytes), expected)) << c.name;
        }
        uint8_t bad[64] = {};
        std::memcpy(bad, frames.data() + 5 * bytes, size_t(bytes));
        if (c.corruptByte >= 0) bad[c.corruptByte] = uint8_t((bad[c.corruptByte] & ~c.clearMask) | c.setMask);
        EXPECT_FALSE(dec.Decode(bad, size_t(c.length), out)) << c.name;
        ref.Conceal(expected);
        for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], expected[i]) << c.name << " sample " << i;
        EXPECT_GT(Rms(out, n), 100.0) << c.name;
        // The next good frame decodes again.
        EXPECT_TRUE(dec.Decode(frames.data() + 6 * bytes, size_t(bytes), out)) << c.name;
    }
}

// A long loss fades out to silence instead of repeating the last pitch
// period at full level; a good frame afterwards decodes normally.
TEST(IlbcCodec, LongLossFadesToSilence) {
    const std::vector<int16_t> voiced = Sines(10 * 160, {{8000, 0.12}});
    const std::vector<uint8_t> frames = EncodeAll(20, voiced);
    CIlbcDecoder dec;
    ASSERT_TRUE(dec.Init(20, true));
    float out[160];
    for (int k = 0; k < 6; ++k) ASSERT_TRUE(dec.Decode(frames.data() + k * 38, 38, out));
    const double level = Rms(out, 160);
    ASSERT_GT(level, 1000.0);
    std::vector<double> levels;
    for (int k = 0; k < 12; ++k) {
        dec.Conceal(out);
        levels.push_back(Rms(out, 160));
    }
    EXPECT_GT(levels[0], level * 0.3);    // the first lost frame carries on
    EXPECT_LT(levels[7], levels[0]);      // quieter after 160 ms
    EXPECT_LT(levels[11], 1.0);           // silent after 240 ms
    EXPECT_TRUE(dec.Decode(frames.data() + 6 * 38, 38, out));
}

TEST(IlbcCodec, OnlyTheTwoModes) {
    CIlbcDecoder dec;
    CIlbcEncoder enc;
    float out[240] = {};
    EXPECT_FALSE(dec.Decode(nullptr, 38, out));  // not initialised
    for (int mode : {0, 10, 25, 40}) {
        EXPECT_FALSE(dec.Init(mode, true)) << mode;
        EXPECT_FALSE(enc.Init(mode)) << mode;
    }
    ASSERT_TRUE(dec.Init(30, true));
    EXPECT_EQ(dec.BlockSamples(), 240);
    EXPECT_EQ(dec.FrameBytes(), 50);
    ASSERT_TRUE(enc.Init(20));
    EXPECT_EQ(enc.BlockSamples(), 160);
    EXPECT_EQ(enc.FrameBytes(), 38);
    EXPECT_FALSE(dec.Decode(nullptr, 50, out));  // no frame: concealed
}

// LSF indices whose vectors overlap so far that the usual two mending passes
// leave them out of order (here 0, 41 and 48): the decoder still keeps its
// synthesis filter stable, where it would otherwise grow without bound.
TEST(IlbcCodec, DisorderedLsfsStayStable) {
    const std::vector<int16_t> voiced = Sines(20 * 160, {{6000, 0.2}});
    const std::vector<uint8_t> frames = EncodeAll(20, voiced);
    CIlbcDecoder dec;
    ASSERT_TRUE(dec.Init(20, true));
    float out[160];
    double peak = 0;
    for (int k = 0; k < 20; ++k) {
        uint8_t frame[38];
        std::memcpy(frame, frames.data() + k * 38, 38);
        // The first 20 bits are the three LSF indices (6, 7 and 7 bits).
        const uint32_t lsf = (0u << 14) | (41u << 7) | 48u;
        frame[0] = uint8_t(lsf >> 12);
        frame[1] = uint8_t(lsf >> 4);
        frame[2] = uint8_t((frame[2] & 0x0F) | ((lsf & 0x0F) << 4));
        EXPECT_TRUE(dec.Decode(frame, 38, out));
        for (float v : out) {
            ASSERT_TRUE(std::isfinite(v)) << "frame " << k;
            peak = std::max(peak, double(std::fabs(v)));
        }
    }
    EXPECT_LT(peak, 200000.0);
}

// The enhancer delays the output by one sub-block (20 ms) or two (30 ms) and
// changes the excitation by a small share of its energy only: taken back by
// that delay, its speech is close to the plain decoder's and as close to the
// input.
TEST(IlbcCodec, EnhancerDelaysAndChangesLittle) {
    for (const char* tool : {"espeak-ng", "sox"})
        if (!audiotest::HasCommand(tool)) GTEST_SKIP() << tool << " missing";
    const std::vector<int16_t>& speech = Speech().speech;
    ASSERT_GT(speech.size(), 8000u);
    for (int mode : {20, 30}) {
        const std::vector<uint8_t>& frames = Speech().Frames(mode);
        const std::vector<int16_t> plain = DecodeAll(mode, false, frames);
        const std::vector<int16_t> enhanced = DecodeAll(mode, true, frames);
        const size_t delay = mode == 20 ? 40 : 80;
        size_t found = 0;
        const double agree = audiotest::BestSnrDb(plain, enhanced, 100, &found);
        std::vector<int16_t> in = HighPassedTwice(speech);
        in.resize(plain.size());
        const double plainSnr = audiotest::SnrDb(in, plain);
        const double enhancedSnr = audiotest::SnrDb(in, enhanced, delay);
        std::printf("%d ms: enhanced vs plain %.1f dB at delay %zu; input SNR plain %.2f dB, enhanced %.2f dB\n", mode,
                    agree, found, plainSnr, enhancedSnr);
        EXPECT_EQ(found, delay) << mode;
        EXPECT_GE(agree, 12.0) << mode;
        EXPECT_GE(enhancedSnr, plainSnr - 2.0) << mode;
    }
}

// After a lost frame the decoder (enhancer on) resumes without a jump: no
// sample beyond the level of the clean decoding, and within two frames it
// follows the clean decoding again.
TEST(IlbcCodec, ResumeAfterLossIsSmooth) {
    for (int mode : {20, 30}) {
        const int n = mode == 20 ? 160 : 240, bytes = mode == 20 ? 38 : 50;
        const std::vector<int16_t> voiced = Sines(size_t(12 * n), {{5000, 0.13}, {2500, 0.39}});
        const std::vector<uint8_t> frames = EncodeAll(mode, voiced);
        CIlbcDecoder clean, lossy;
        ASSERT_TRUE(clean.Init(mode, true));
        ASSERT_TRUE(lossy.Init(mode, true));
        float a[240], b[240];
        double cleanPeak = 0, lossyPeak = 0, diff = 0, energy = 0;
        for (int k = 0; k < 12; ++k) {
            const uint8_t* frame = frames.data() + k * bytes;
            clean.Decode(frame, size_t(bytes), a);
            if (k == 6)
                lossy.Conceal(b);
            else
                lossy.Decode(frame, size_t(bytes), b);
            for (int i = 0; i < n; ++i) {
                cleanPeak = std::max(cleanPeak, double(std::fabs(a[i])));
                lossyPeak = std::max(lossyPeak, double(std::fabs(b[i])));
                if (k >= 9) {
                    diff += (a[i] - b[i]) * (a[i] - b[i]);
                    energy += double(a[i]) * a[i];
                }
            }
        }
        EXPECT_LE(lossyPeak, 1.2 * cleanPeak) << mode;
        EXPECT_GE(10 * std::log10(energy / std::max(diff, 1e-9)), 15.0) << mode;
    }
}

namespace {

// Frames made up field by field (the bit layout of RFC 3951, written out
// here on its own): sane LSFs, every other field drawn at random over its
// whole range, so that every part of every codebook is used.
struct Field {
    int value;
    std::array<int, 3> bits;  // bits in each of the three passes, most significant first
};

std::vector<uint8_t> RandomFrames(int mode, int count, uint32_t seed) {
    using B = std::array<int, 3>;
    const bool m20 = mode == 20;
    const std::vector<B> lsfBits = m20 ? std::vector<B>{{6, 0, 0}, {7, 0, 0}, {7, 0, 0}}
                                       : std::vector<B>{{6, 0, 0}, {7, 0, 0}, {7, 0, 0}, {6, 0, 0}, {7, 0, 0}, {7, 0, 0}};
    const B extraIndex[3] = {m20 ? B{6, 0, 1} : B{4, 2, 1}, {0, 0, 7}, {0, 0, 7}};
    const B extraGain[3] = {m20 ? B{2, 0, 3} : B{1, 1, 3}, {1, 1, 2}, {0, 0, 3}};
    std::vector<std::array<B, 3>> cbIndex, cbGain;
    if (m20) {
        cbIndex = {{B{7, 0, 1}, B{0, 0, 7}, B{0, 0, 7}}, {B{0, 0, 8}, B{0, 0, 8}, B{0, 0, 8}}};
        cbGain = {{B{1, 2, 2}, B{1, 1, 2}, B{0, 0, 3}}, {B{1, 1, 3}, B{0, 2, 2}, B{0, 0, 3}}};
    } else {
        cbIndex = {{B{6, 1, 1}, B{0, 0, 7}, B{0, 0, 7}}};
        for (int b = 0; b < 3; ++b) cbIndex.push_back({B{0, 7, 1}, B{0, 0, 8}, B{0, 0, 8}});
        cbGain = {{B{1, 2, 2}, B{1, 2, 1}, B{0, 0, 3}},
                  {B{0, 2, 3}, B{0, 2, 2}, B{0, 0, 3}},
                  {B{0, 1, 4}, B{0, 1, 3}, B{0, 0, 3}},
                  {B{0, 1, 4}, B{0, 1, 3}, B{0, 0, 3}}};
    }
    const int stateShort = m20 ? 57 : 58, subBlocks = m20 ? 4 : 6, bytes = m20 ? 38 : 50;
    const int extraVectors = 2 * (85 - (80 - stateShort) + 1);
    const int lsfSets[4][3] = {{40, 72, 62}, {10, 62, 93}, {62, 94, 53}, {20, 101, 37}};
    std::mt19937 rng(seed);
    auto draw = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto full = [&](const B& b) { return draw(0, (1 << (b[0] + b[1] + b[2])) - 1); };

    std::vector<uint8_t> frames;
    for (int k = 0; k < count; ++k) {
        std::vector<Field> f;
        for (size_t s = 0; s < lsfBits.size() / 3; ++s) {
            const int* set = lsfSets[draw(0, 3)];
            for (int j = 0; j < 3; ++j) f.push_back({set[j], lsfBits[s * 3 + size_t(j)]});
        }
        f.push_back({draw(1, subBlocks - 1), {m20 ? 2 : 3, 0, 0}});  // start sub-block
        f.push_back({draw(0, 1), {1, 0, 0}});                        // short state first
        f.push_back({draw(20, 40), {6, 0, 0}});                      // state amplitude
        for (int i = 0; i < stateShort; ++i) f.push_back({draw(0, 7), {0, 1, 2}});
        for (int s = 0; s < 3; ++s) f.push_back({draw(0, extraVectors - 1), extraIndex[s]});
        for (int s = 0; s < 3; ++s) f.push_back({full(extraGain[s]), extraGain[s]});
        for (const auto& block : cbIndex)
            for (const B& b : block) f.push_back({full(b), b});
        for (const auto& block : cbGain)
            for (const B& b : block) f.push_back({full(b), b});

        std::vector<int> bits;
        for (int pass = 0; pass < 3; ++pass) {
            for (const Field& field : f) {
                const int n = field.bits[size_t(pass)];
                int below = 0;
                for (int p = pass + 1; p < 3; ++p) below += field.bits[size_t(p)];
                for (int i = n - 1; i >= 0; --i) bits.push_back((field.value >> (below + i)) & 1);
            }
        }
        bits.push_back(0);
        EXPECT_EQ(bits.size(), size_t(bytes * 8));
        for (int i = 0; i < bytes; ++i) {
            uint8_t byte = 0;
            for (int j = 0; j < 8; ++j) byte = uint8_t((byte << 1) | bits[size_t(i * 8 + j)]);
            frames.push_back(byte);
        }
    }
    return frames;
}

}  // namespace

// Made-up frames that use every part of the codebooks, both start-state
// orders and every start sub-block decode as FFmpeg decodes them.
TEST(IlbcCodec, RandomFramesDecodeAsFfmpegDoes) {
    if (!audiotest::HasCommand("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    TempFolder folder;
    ASSERT_TRUE(folder.Ok());
    for (int mode : {20, 30}) {
        const std::vector<uint8_t> frames = RandomFrames(mode, 60, 7);
        const std::vector<int16_t> ours = DecodeAll(mode, false, frames);
        const std::string header = "#!iLBC" + std::to_string(mode) + "\n";
        std::vector<uint8_t> file(header.begin(), header.end());
        file.insert(file.end(), frames.begin(), frames.end());
        const std::string lbc = folder.Path("random.lbc"), raw = folder.Path("random.raw");
        ASSERT_TRUE(audiotest::WriteBytes(lbc, file.data(), file.size()));
        ASSERT_TRUE(audiotest::Run("ffmpeg -v error -y -f ilbc -i '" + lbc + "' -f s16le -ac 1 -ar 8000 '" + raw + "'"));
        const std::vector<int16_t> theirs = audiotest::ReadRaw16(raw);
        ASSERT_EQ(theirs.size(), ours.size());
        // FFmpeg's first frames start from another state; its fixed point
        // adds more noise at these low levels than on speech.
        const double agree = SnrFrom(theirs, ours, size_t(3 * mode * 8));
        std::printf("%d ms random frames: ours vs FFmpeg %.1f dB\n", mode, agree);
        EXPECT_GE(agree, 20.0) << mode;
    }
}
