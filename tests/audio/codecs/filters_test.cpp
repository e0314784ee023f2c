#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

#include "AudioTestSupport.h"
#include "audio/codecs/AudioPassFilter.h"
#include "audio/codecs/Resamplers.h"
#include "audio/codecs/SignalProcessing.h"

using namespace VoiceEngine;

namespace {

std::vector<int16_t> Tone(double freq, int rate, size_t n, double amplitude = 20000) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * freq * double(i) / rate)));
    return s;
}

double Rms(const int16_t* s, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(n));
}

// Amplitude of one frequency in a block (a single DFT bin, any length).
double ToneLevel(const int16_t* s, size_t n, double freq, int rate) {
    std::complex<double> acc = 0;
    for (size_t i = 0; i < n; ++i) acc += double(s[i]) * std::polar(1.0, -2 * M_PI * freq * double(i) / rate);
    return 2 * std::abs(acc) / double(n);
}

// The gain in dB of a filter for a tone, measured on the second half of a
// tone run through it.
double MeasureDb(CAudioPassFilter& filter, double freq, int rate) {
    const size_t n = size_t(std::max(rate / 4, 8000));
    std::vector<int16_t> s = Tone(freq, rate, n);
    filter.Process(s.data(), s.size());
    const double in = 20000 / std::sqrt(2.0);
    return 20 * std::log10(std::max(Rms(s.data() + n / 2, n / 2), 1e-3) / in);
}

}  // namespace

// Every filter of the table at its pass and stop frequencies.
TEST(AudioPassFilter, EveryFilterMeetsItsMask) {
    for (int index = 0; index < CAudioPassFilter::kFilterCount; ++index) {
        int source = 0, rate = 0;
        ASSERT_TRUE(CAudioPassFilter::GetPair(index, source, rate));
        const double half = rate / 2.0;
        struct Point {
            double at;
            double minDb;
            double maxDb;
        };
        const Point points[] = {
            {0.25, -1.2, 0.6}, {0.8, -1.2, 0.6}, {0.95, -3.0, 0.6}, {1.0, -200, -3.0},
            {1.02, -200, -40}, {1.1, -200, -40}, {1.5, -200, -40},
        };
        for (const Point& p : points) {
            const double f = p.at * half;
            if (f >= source / 2.0) continue;
            CAudioPassFilter filter;
            ASSERT_TRUE(filter.Init(source, rate));
            const double db = MeasureDb(filter, f, source);
            EXPECT_GE(db, p.minDb) << source << " -> " << rate << " at " << f << " Hz";
            EXPECT_LE(db, p.maxDb) << source << " -> " << rate << " at " << f << " Hz";
        }
    }
    CAudioPassFilter filter;
    EXPECT_FALSE(filter.Init(16000, 16000));
    EXPECT_FALSE(filter.Init(44100, 48000));
    int s, r;
    EXPECT_FALSE(CAudioPassFilter::GetPair(34, s, r));
}

TEST(AudioPassFilter, SilenceSkipsTheFilterAndKeepsItsState) {
    CAudioPassFilter a, b;
    ASSERT_TRUE(a.Init(48000, 8000));
    ASSERT_TRUE(b.Init(48000, 8000));
    std::vector<int16_t> loud1 = Tone(1000, 48000, 480), loud2 = Tone(700, 48000, 480);
    std::vector<int16_t> loud1b = loud1, loud2b = loud2;
    std::vector<int16_t> quiet(480, 0);
    quiet[7] = 1;
    quiet[9] = -1;
    a.Process(loud1.data(), loud1.size());
    a.Process(quiet.data(), quiet.size());
    EXPECT_EQ(quiet[7], 1);  // unchanged
    a.Process(loud2.data(), loud2.size());
    b.Process(loud1b.data(), loud1b.size());
    b.Process(loud2b.data(), loud2b.size());
    EXPECT_EQ(loud2, loud2b);
}

TEST(IntegerResampler, UpAndDownKeepTonesAndRejectImages) {
    // Up 8000 -> 16000: a 1 kHz tone keeps its level, its image at 7 kHz is gone.
    CIntegerResampler up;
    ASSERT_TRUE(up.Init(8000, 16000));
    EXPECT_TRUE(up.IsUp());
    EXPECT_EQ(up.GetFactor(), 2);
    std::vector<int16_t> in = Tone(1000, 8000, 1600), out(3200);
    size_t n = 0;
    ASSERT_TRUE(up.Process(in.data(), in.size(), out.data(), out.size(), n));
    ASSERT_EQ(n, 3200u);
    EXPECT_NEAR(ToneLevel(out.data() + 1600, 1600, 1000, 16000), 20000, 2500);
    EXPECT_LT(ToneLevel(out.data() + 1600, 1600, 7000, 16000), 200);
    size_t none = 0;
    EXPECT_FALSE(up.Process(in.data(), in.size(), out.data(), 100, none));  // no room

    // Down 48000 -> 16000 in blocks that are not multiples of 3: the phase
    // carries over, so exactly one sample in three comes out.
    CIntegerResampler down;
    ASSERT_TRUE(down.Init(48000, 16000));
    std::vector<int16_t> tone = Tone(1000, 48000, 4800);
    std::vector<int16_t> all;
    for (size_t at = 0; at < tone.size(); at += 100) {
        int16_t o[40];
        ASSERT_TRUE(down.Process(tone.data() + at, 100, o, 40, n));
        all.insert(all.end(), o, o + n);
    }
    EXPECT_EQ(all.size(), 1600u);
    EXPECT_NEAR(ToneLevel(all.data() + 800, 800, 1000, 16000), 20000, 2500);
    // A 10 kHz tone at 48000 would alias to 6 kHz: the filter stops it.
    ASSERT_TRUE(down.Init(48000, 16000));
    std::vector<int16_t> high = Tone(10000, 48000, 4800), o(1600);
    ASSERT_TRUE(down.Process(high.data(), high.size(), o.data(), o.size(), n));
    EXPECT_LT(Rms(o.data() + 800, 800), 20000 * 0.01);

    // 22050 -> 16000: factor 1, every sample stays.
    CIntegerResampler same;
    ASSERT_TRUE(same.Init(22050, 16000));
    EXPECT_EQ(same.GetFactor(), 1);
    std::vector<int16_t> t = Tone(1000, 22050, 441), t2(441);
    ASSERT_TRUE(same.Process(t.data(), t.size(), t2.data(), t2.size(), n));
    EXPECT_EQ(n, 441u);
}

TEST(DcBlocker, RemovesDcKeepsStateAndLimits) {
    CDcBlocker whole, split;
    whole.Init();
    split.Init();
    std::vector<int16_t> a(60000, 10000);
    for (size_t i = 0; i < a.size(); ++i) a[i] = int16_t(a[i] + 3000 * std::sin(0.5 * double(i)));
    std::vector<int16_t> b = a;
    whole.Apply(a.data(), a.size());
    split.Apply(b.data(), 3000);
    split.Apply(b.data() + 3000, b.size() - 3000);
    EXPECT_EQ(a, b);
    double mean = 0;
    for (size_t i = 59000; i < 60000; ++i) mean += a[i];
    EXPECT_NEAR(mean / 1000, 0, 400);
    // A full-scale step gives an output beyond the limit: limited to 31000.
    CDcBlocker step;
    step.Init();
    int16_t s[2] = {-32768, 32767};
    step.Apply(s, 2);
    EXPECT_EQ(s[0], -31000);
    EXPECT_EQ(s[1], 31000);
}

namespace {

WAVEFORMATEX Format(uint16_t tag, int channels, int rate, int bits) {
    WAVEFORMATEX f;
    f.wFormatTag = tag;
    f.nChannels = uint16_t(channels);
    f.nSamplesPerSec = uint32_t(rate);
    f.wBitsPerSample = uint16_t(bits);
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    return f;
}

}  // namespace

TEST(MicResample, RatesFormatsAndRefusals) {
    CMicResample mic;
    // 441 samples at 44100 Hz give exactly 80 at 8000 Hz.
    ASSERT_TRUE(mic.Init(Format(WAVE_FORMAT_PCM, 1, 44100, 16), 8000));
    std::vector<int16_t> block = Tone(440, 44100, 441);
    const int16_t* out = nullptr;
    size_t n = 0;
    ASSERT_TRUE(mic.Convert(reinterpret_cast<const uint8_t*>(block.data()), 882, out, n));
    EXPECT_EQ(n, 80u);

    // A block so short that the last position falls behind the last sample.
    ASSERT_TRUE(mic.Init(Format(WAVE_FORMAT_PCM, 1, 22050, 16), 16000));
    int16_t three[3] = {100, 200, 300};
    ASSERT_TRUE(mic.Convert(reinterpret_cast<const uint8_t*>(three), 6, out, n));
    EXPECT_EQ(n, 3u);

    struct Bad {
        WAVEFORMATEX format;
        int target;
    };
    const Bad bad[] = {
        {Format(WAVE_FORMAT_PCM, 1, 12000, 16), 8000},
        {Format(WAVE_FORMAT_PCM, 1, 8000, 12), 8000},
        {Format(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 16), 8000},
        {Format(2 /* ADPCM */, 1, 8000, 4), 8000},
        {Format(WAVE_FORMAT_PCM, 1, 48000, 16), 11025},
        {Format(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 16), 8000},  // no sub-format
    };
    for (const Bad& b : bad) EXPECT_FALSE(mic.Init(b.format, b.target)) << b.format.nSamplesPerSec;
}

// Every capture format sox can write, converted to 8000 and 16000 Hz, keeps
// the tone and stays close to sox's own conversion.
class MicResampleFormats : public testing::TestWithParam<const char*> {};

TEST_P(MicResampleFormats, MatchesSoxAtEveryRate) {
    if (!audiotest::HasCommand("sox")) GTEST_SKIP() << "sox missing";
    audiotest::TempFolder folder;
    const int rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
    int file = 0;
    const char* format = GetParam();
    {
        for (int rate : rates) {
            const std::string wav = folder.Path("in" + std::to_string(file++) + ".wav");
            ASSERT_TRUE(audiotest::Run("sox -n -r " + std::to_string(rate) + " " + format + " '" + wav +
                                       "' synth 0.24 sine 600 vol 0.5"));
            WAVEFORMATEX f;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(ReadWaveFile(wav, f, bytes));
            for (int target : {8000, 16000}) {
                CMicResample mic;
                ASSERT_TRUE(mic.Init(f, target)) << format << " " << rate;
                // In 40 ms blocks, as the sound insertion hands them over (a
                // whole number of output samples for every rate: the
                // interpolation's phase starts again with each block).
                const size_t block = size_t(f.nBlockAlign) * size_t(rate) / 25;
                std::vector<int16_t> ours;
                size_t consumed = 0;
                for (size_t at = 0; at + block <= bytes.size(); at += block, consumed += block) {
                    const int16_t* out = nullptr;
                    size_t n = 0;
                    ASSERT_TRUE(mic.Convert(bytes.data() + at, block, out, n));
                    ours.insert(ours.end(), out, out + n);
                }
                EXPECT_EQ(ours.size(), consumed / f.nBlockAlign * size_t(target) / size_t(rate))
                    << format << " " << rate << " -> " << target;
                const std::string raw = folder.Path("sox.raw");
                ASSERT_TRUE(audiotest::Run("sox '" + wav + "' -t raw -r " + std::to_string(target) +
                                           " -e signed -b 16 -c 1 '" + raw + "'"));
                std::vector<int16_t> sox = audiotest::ReadRaw16(raw);
                // sox mixes channels by averaging as we do; its resampler is
                // linear phase, ours is not: compare tone levels, not samples.
                const size_t from = ours.size() / 4, len = ours.size() / 2;
                const double level = ToneLevel(ours.data() + from, len, 600, target);
                const double soxLevel = ToneLevel(sox.data() + from, len, 600, target);
                EXPECT_NEAR(level / soxLevel, 1.0, 0.12) << format << " " << rate << " -> " << target;
                // Little else than the tone.
                EXPECT_GT(level / std::sqrt(2.0) / Rms(ours.data() + from, len), 0.97) << format << " " << rate;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CaptureFormats, MicResampleFormats,
                         testing::Values("-b 16 -c 1", "-b 8 -c 1", "-b 24 -c 2", "-b 32 -c 1",
                                         "-e floating-point -b 32 -c 2"));

TEST(SpeakerResample, DeviceFormatsRatesAndDrift) {
    struct Row {
        WAVEFORMATEX format;
        int source;
        int intermediate;
    };
    const Row rows[] = {
        {Format(WAVE_FORMAT_PCM, 1, 8000, 16), 8000, 16000},
        {Format(WAVE_FORMAT_PCM, 2, 44100, 16), 16000, 48000},
        {Format(WAVE_FORMAT_PCM, 2, 48000, 24), 8000, 96000},
        {Format(WAVE_FORMAT_PCM, 2, 48000, 32), 16000, 96000},
        {Format(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32), 16000, 96000},
        {Format(WAVE_FORMAT_PCM, 1, 192000, 16), 8000, 192000},
        {Format(WAVE_FORMAT_PCM, 1, 22050, 16), 16000, 32000},
    };
    for (const Row& r : rows) {
        for (double drift : {1.0, 1.002, 0.998}) {
            CSpeakerResample speaker;
            ASSERT_TRUE(speaker.Init(r.format, r.source));
            EXPECT_EQ(speaker.GetIntermediateRate(), r.intermediate);
            const double outRate = r.format.nSamplesPerSec * drift;
            const std::vector<int16_t> tone = Tone(500, r.source, size_t(r.source));  // one second
            const size_t frame = size_t(r.source / 50);
            std::vector<uint8_t> all;
            for (size_t at = 0; at < tone.size(); at += frame) {
                const uint8_t* out = nullptr;
                size_t bytes = 0;
                ASSERT_TRUE(speaker.Process(outRate, tone.data() + at, frame, out, bytes));
                all.insert(all.end(), out, out + bytes);
            }
            const size_t frames = all.size() / r.format.nBlockAlign;
            EXPECT_NEAR(double(frames), outRate, 8) << r.format.nSamplesPerSec << " drift " << drift;
            // The first channel as 16-bit; every channel carries the same.
            std::vector<int16_t> first(frames);
            const size_t width = r.format.wBitsPerSample / 8;
            for (size_t i = 0; i < frames; ++i) {
                const uint8_t* p = &all[i * r.format.nBlockAlign];
                if (r.format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) {
                    float v;
                    std::memcpy(&v, p, 4);
                    first[i] = int16_t(std::lround(v * 32768));
                } else {
                    first[i] = int16_t(uint16_t(p[width - 2] | (p[width - 1] << 8)));
                }
                for (size_t c = 1; c < r.format.nChannels; ++c) ASSERT_EQ(0, std::memcmp(p, p + c * width, width));
            }
            const size_t from = frames / 4, len = frames / 2;
            EXPECT_NEAR(ToneLevel(first.data() + from, len, 500, int(outRate)), 20000, 2000)
                << r.format.nSamplesPerSec << " drift " << drift;
        }
    }
    CSpeakerResample speaker;
    EXPECT_FALSE(speaker.Init(Format(WAVE_FORMAT_PCM, 1, 12000, 16), 8000));
    ASSERT_TRUE(speaker.Init(Format(WAVE_FORMAT_PCM, 1, 48000, 16), 8000));
    const uint8_t* out = nullptr;
    size_t bytes = 0;
    int16_t s[160] = {};
    EXPECT_FALSE(speaker.Process(0.0, s, 160, out, bytes));
    EXPECT_FALSE(speaker.Process(-48000.0, s, 160, out, bytes));
    EXPECT_FALSE(speaker.Process(std::nan(""), s, 160, out, bytes));
}

TEST(RealFft, MatchesDirectDftWithItsScalings) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1, 1);
    const int order = 6, size = 64, frame = 50;
    std::vector<float> x(frame);
    for (float& v : x) v = d(rng);
    struct Row {
        int forwardFlag;
        int inverseFlag;
        double forwardScale;
        double inverseScale;
    };
    const Row rows[] = {{kFftNoDivision, kFftDivInverseByN, 1, 1.0 / size},
                        {kFftDivForwardByN, kFftNoDivision, 1.0 / size, 1},
                        {kFftDivBySqrtN, kFftDivBySqrtN, 1 / 8.0, 1 / 8.0}};
    for (const Row& r : rows) {
        CRealFft fft;
        ASSERT_TRUE(fft.Init(order, frame, r.forwardFlag, r.inverseFlag));
        std::vector<float> spectrum(2 * size);
        ASSERT_TRUE(fft.Forward(x.data(), spectrum.data()));
        for (int k = 0; k < size; ++k) {
            std::complex<double> ref = 0;
            for (int n = 0; n < frame; ++n) ref += double(x[size_t(n)]) * std::polar(1.0, -2 * M_PI * k * n / size);
            ref *= r.forwardScale;
            ASSERT_NEAR(spectrum[size_t(2 * k)], ref.real(), 1e-4) << k;
            ASSERT_NEAR(spectrum[size_t(2 * k + 1)], ref.imag(), 1e-4) << k;
        }
        std::vector<float> back(frame);
        ASSERT_TRUE(fft.Inverse(spectrum.data(), back.data()));
        const double roundTrip = r.forwardScale * r.inverseScale * size;
        for (int n = 0; n < frame; ++n) ASSERT_NEAR(back[size_t(n)], x[size_t(n)] * roundTrip, 1e-4);
    }
    // 16-bit input is scaled by 1/32768.
    CRealFft fft;
    ASSERT_TRUE(fft.Init(3, 8, kFftNoDivision, kFftNoDivision));
    const int16_t dc[8] = {16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384};
    float spectrum[16];
    ASSERT_TRUE(fft.ForwardFrom16Bit(dc, spectrum));
    EXPECT_FLOAT_EQ(spectrum[0], 4.0f);
    EXPECT_FLOAT_EQ(spectrum[2], 0.0f);
    EXPECT_FALSE(fft.Init(0, 8, 8, 8));
    EXPECT_FALSE(fft.Init(3, 9, 8, 8));
    fft.Release();
    EXPECT_FALSE(fft.Forward(x.data(), spectrum));
}

// The split transforms give the lower bins of the full ones and invert
// them; the imaginary parts of bins 0 and size / 2 do not count.
TEST(RealFft, SplitSpectrumMatchesFullSpectrum) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> d(-1, 1);
    for (const int frame : {64, 40}) {
        const int order = 6, size = 64, bins = size / 2 + 1;
        const size_t length = static_cast<size_t>(frame);
        std::vector<float> x(length);
        for (float& v : x) v = d(rng);
        CRealFft fft;
        ASSERT_TRUE(fft.Init(order, frame, kFftDivBySqrtN, kFftDivInverseByN));
        std::vector<float> full(2 * size), re(bins), im(bins), back(length), backFull(length);
        ASSERT_TRUE(fft.Forward(x.data(), full.data()));
        ASSERT_TRUE(fft.ForwardSplit(x.data(), re.data(), im.data()));
        for (size_t k = 0; k < size_t(bins); ++k) {
            ASSERT_FLOAT_EQ(re[k], full[2 * k]) << k;
            ASSERT_FLOAT_EQ(im[k], full[2 * k + 1]) << k;
        }
        // Arbitrary imaginary parts at the ends do not change the signal.
        im[0] = 5.0f;
        im[size_t(bins - 1)] = -3.0f;
        ASSERT_TRUE(fft.InverseSplit(re.data(), im.data(), back.data()));
        ASSERT_TRUE(fft.Inverse(full.data(), backFull.data()));
        for (size_t n = 0; n < back.size(); ++n) {
            ASSERT_NEAR(back[n], backFull[n], 1e-5) << n;
            ASSERT_NEAR(back[n], x[n] / 8.0f, 1e-5) << n;
        }
    }
    CRealFft released;
    float v[4] = {};
    EXPECT_FALSE(released.ForwardSplit(v, v, v));
    EXPECT_FALSE(released.InverseSplit(v, v, v));
}

TEST(IirFilter, BiquadCascadeFloatAnd16Bit) {
    // y[n] = 0.5 x[n] + 0.5 y[n-1]: the impulse response halves each step.
    const float taps[6] = {0.5f, 0, 0, 1, -0.5f, 0};
    CIirFilter f;
    ASSERT_TRUE(f.Init(taps, 1));
    float x[5] = {1, 0, 0, 0, 0};
    f.Process(x, 5);
    EXPECT_FLOAT_EQ(x[0], 0.5f);
    EXPECT_FLOAT_EQ(x[4], 0.5f / 16);
    // Gain, and the 16-bit path saturates.
    f.Reset();
    int16_t s[3] = {30000, 30000, 30000};
    f.Process(s, 3, 1.5f);
    EXPECT_EQ(s[0], 22500);
    EXPECT_EQ(s[1], 32767);
    const float bad[6] = {1, 0, 0, 0, 0, 0};
    EXPECT_FALSE(f.Init(bad, 1));
    EXPECT_FALSE(f.IsReady());
}
