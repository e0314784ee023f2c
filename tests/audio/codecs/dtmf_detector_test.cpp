/*
 * Runs the DTMF detector over tones made by sox, over computed tones, and over silence, speech and
 * noise that must give no digit. Detect feeds a whole signal to a fresh detector in frames of a
 * chosen length and collects the digits it reports. The sox tests try levels, noise and frame
 * lengths. The frame-by-frame tests make each frame as long as the analysis window, so the rules
 * for when a digit is reported show without overlap.
 */
#include "audio/codecs/DtmfDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "AudioTestSupport.h"
#include "audio/codecs/WaveFile.h"

using namespace VoiceEngine;

namespace {

// The low and the high frequency of each digit in Hz. Digits in one row of the keypad share the
// low tone, digits in one column the high one.
const std::map<char, std::pair<int, int>> kDigitTones = {
    {'1', {697, 1209}}, {'2', {697, 1336}}, {'3', {697, 1477}}, {'A', {697, 1633}},
    {'4', {770, 1209}}, {'5', {770, 1336}}, {'6', {770, 1477}}, {'B', {770, 1633}},
    {'7', {852, 1209}}, {'8', {852, 1336}}, {'9', {852, 1477}}, {'C', {852, 1633}},
    {'*', {941, 1209}}, {'0', {941, 1336}}, {'#', {941, 1477}}, {'D', {941, 1633}}};

// Runs the detector over the samples in frames; gives the digits reported.
std::string Detect(const std::vector<int16_t>& samples, uint32_t rate, uint32_t frame) {
    CDtmfDetector d;
    EXPECT_TRUE(d.Init(frame, rate));
    std::string digits;
    // An incomplete frame at the end is not processed. A digit is reported only after its tone, so
    // one that sounds to the very end of the samples is not in the result.
    for (size_t at = 0; at + frame <= samples.size(); at += frame) {
        char c = 0;
        // `c` is used only when Process returns true.
        if (d.Process(samples.data() + at, c)) digits += c;
    }
    return digits;
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    // The bytes are copied, as a byte buffer may not simply be read through an int16_t pointer. An
    // odd last byte is dropped.
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
}

// One signal for SoxDigits and the digits the detector should report; an empty `expected` means
// none.
struct SoxCase {
    const char* what;
    const char* digits;
    double tone;  // seconds
    double gap;   // seconds
    double low;   // amplitudes, of full scale
    double high;
    double noise;  // white noise amplitude, 0 for none
    const char* expected;
};

// A digit sequence made by sox: each digit a low and a high sine mixed at
// their own levels, a pause after it, white noise over all when asked.
std::vector<int16_t> SoxDigits(const audiotest::TempFolder& folder, const SoxCase& c, int rate) {
    std::string list;
    int n = 0;
    char fmt[64];
    std::snprintf(fmt, sizeof fmt, " -r %d -b 16 -c 1 ", rate);
    // The files are numbered, as a digit may occur twice in one sequence, as in "77".
    for (const char* d = c.digits; *d; ++d, ++n) {
        const auto [lo, hi] = kDigitTones.at(*d);
        char name[32];
        std::snprintf(name, sizeof name, "d%d.wav", n);
        const std::string file = folder.Path(name);
        char cmd[512];
        // Each sine gets a channel of its own, and remix adds the two at their own volumes into
        // one channel. pad then appends the pause.
        std::snprintf(cmd, sizeof cmd,
                      "sox -r %d -c 2 -n -b 16 -c 1 '%s' synth %.3f sine %d sine %d remix 1v%.3f,2v%.3f pad 0 %.3f",
                      rate, file.c_str(), c.tone, lo, hi, c.low, c.high, c.gap);
        // Failures give an empty vector, which the caller treats as a failed test.
        if (!audiotest::Run(cmd)) return {};
        list.append(" '").append(file).append("'");
    }
    std::string seq = folder.Path("seq.wav");
    std::string concat = "sox";
    concat.append(list).append(" '").append(seq).append("'");
    if (!audiotest::Run(concat)) return {};
    if (c.noise > 0) {
        const std::string noise = folder.Path("noise.wav"), mixed = folder.Path("mixed.wav");
        // The noise is as long as the sequence: four digits of 0.08 s with gaps of 0.06 s make
        // 0.56 s.
        const double seconds = (c.tone + c.gap) * double(n);
        char cmd[512];
        // -R makes sox produce the same noise on every run, so that a result can be repeated.
        std::snprintf(cmd, sizeof cmd, "sox -R -n%s'%s' synth %.3f whitenoise vol %.3f", fmt, noise.c_str(), seconds,
                      c.noise);
        if (!audiotest::Run(cmd)) return {};
        // When mixing, sox lowers each input to avoid clipping. The explicit -v 1 keeps tones and
        // noise at the levels of the case.
        std::snprintf(cmd, sizeof cmd, "sox -m -v 1 '%s' -v 1 '%s' '%s'", seq.c_str(), noise.c_str(), mixed.c_str());
        if (!audiotest::Run(cmd)) return {};
        seq = mixed;
    }
    WAVEFORMATEX f;
    std::vector<uint8_t> bytes;
    if (!ReadWaveFile(seq, f, bytes) || f.nSamplesPerSec != uint32_t(rate) || f.wBitsPerSample != 16) return {};
    return Samples(bytes);
}

}  // namespace

// sox-made digits at both rates, in 20 ms frames and (the frames longer than
// the window at 8000 Hz) 30 ms frames.
TEST(DtmfDetector, DetectsSoxDigitsWithTwistAndNoise) {
    if (!audiotest::HasCommand("sox")) GTEST_SKIP() << "sox missing";
    audiotest::TempFolder folder;
    // The level between the groups is 20 * log10(high / low): 0.28 over 0.15 is 5.4 dB and still
    // accepted. A low group that is stronger by just 1 dB, 0.3 over 0.267, already gives no digit.
    // Noise is measured against the high tone: 0.4 over 0.025 is 24 dB.
    const SoxCase cases[] = {
        {"all sixteen", "123A456B789C*0#D", 0.08, 0.06, 0.32, 0.4, 0, "123A456B789C*0#D"},
        {"high group 3 dB stronger", "159D", 0.08, 0.06, 0.2, 0.28, 0, "159D"},
        {"high group 5.5 dB stronger", "260#", 0.08, 0.06, 0.15, 0.28, 0, "260#"},
        {"low group 1 dB stronger", "159D", 0.08, 0.06, 0.3, 0.267, 0, ""},
        {"low group stronger", "159D", 0.08, 0.06, 0.4, 0.32, 0, ""},
        {"high group 7 dB stronger", "159D", 0.08, 0.06, 0.1, 0.4, 0, ""},
        {"noise 24 dB below", "2580", 0.08, 0.06, 0.32, 0.4, 0.025, "2580"},
        {"noise 12 dB below", "2580", 0.08, 0.06, 0.32, 0.4, 0.1, "2580"},
        {"long tones, short gaps", "77", 0.2, 0.04, 0.32, 0.4, 0, "77"},
        {"too quiet", "123", 0.08, 0.06, 0.01, 0.0125, 0, ""},
        {"shorter than a frame", "123", 0.012, 0.1, 0.32, 0.4, 0, ""},
    };
    for (const SoxCase& c : cases) {
        for (int rate : {8000, 16000}) {
            const std::vector<int16_t> s = SoxDigits(folder, c, rate);
            ASSERT_FALSE(s.empty()) << c.what;
            // At 8000 Hz a 20 ms frame has 160 samples, fewer than the window of 205, while a 30
            // ms frame has 240. The digits must be the same either way.
            EXPECT_EQ(Detect(s, uint32_t(rate), uint32_t(rate / 50)), c.expected) << c.what << " at " << rate << " Hz";
            EXPECT_EQ(Detect(s, uint32_t(rate), uint32_t(rate * 3 / 100)), c.expected)
                << c.what << " at " << rate << " Hz, 30 ms frames";
        }
    }
}

TEST(DtmfDetector, SilenceNoiseAndSpeechGiveNoDigit) {
    // Stands before the skip because it needs no outside program.
    EXPECT_EQ(Detect(std::vector<int16_t>(16000, 0), 8000, 160), "");
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox"))
        GTEST_SKIP() << "espeak-ng or sox missing";
    audiotest::TempFolder folder;
    for (int rate : {8000, 16000}) {
        const std::vector<int16_t> speech = audiotest::Speech(folder, rate);
        // More than a second of speech, so that "no digit" is not just the result of an empty
        // signal.
        ASSERT_GT(speech.size(), size_t(rate));
        EXPECT_EQ(Detect(speech, uint32_t(rate), uint32_t(rate / 50)), "") << rate;
        EXPECT_EQ(Detect(speech, uint32_t(rate), uint32_t(rate * 3 / 100)), "") << rate;
    }
    const std::string noise = folder.Path("noise.wav");
    ASSERT_TRUE(audiotest::Run("sox -R -n -r 8000 -b 16 -c 1 '" + noise + "' synth 2 whitenoise vol 0.5"));
    WAVEFORMATEX f;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWaveFile(noise, f, bytes));
    EXPECT_EQ(Detect(Samples(bytes), 8000, 160), "");
}

namespace {

// Frames as long as the window (205 samples at 8000 Hz), so that each
// analysis sees one frame alone: each a digit or silence (' ').
constexpr uint32_t kWindow = 205;

std::vector<int16_t> Frames(const std::string& pattern) {
    std::vector<int16_t> s;
    for (size_t f = 0; f < pattern.size(); ++f) {
        for (uint32_t i = 0; i < kWindow; ++i) {
            double v = 0;
            if (pattern[f] != ' ') {
                const auto [lo, hi] = kDigitTones.at(pattern[f]);
                // Time runs on over the whole pattern, so equal digits in neighbouring frames form
                // one continuous tone without a jump in phase.
                const double t = double(f * kWindow + i) / 8000;
                v = 0.32 * std::sin(2 * M_PI * lo * t) + 0.4 * std::sin(2 * M_PI * hi * t);
            }
            // The two amplitudes add up to 0.72 at most, about 23600 of 32767, so the cast cannot
            // overflow.
            s.push_back(int16_t(std::lround(v * 32767)));
        }
    }
    return s;
}

}  // namespace

TEST(DtmfDetector, FrameByFrameRules) {
    struct Row {
        const char* what;
        const char* frames;
        const char* expected;
    };
    // A digit is reported at the first frame without a tone, if the two frames before it held the
    // same digit. In " 1155  " the change from 1 to 5 reports nothing and the pause reports 5. In
    // " 1115  " the 5 has had only one frame when the pause comes, and the 1 is already forgotten.
    const Row rows[] = {
        {"one frame is never a digit", "  5   ", ""},
        {"two frames are", "  55  ", "5"},
        {"reported at the first frame after the tone", "  555", ""},
        {"a change without a pause reports the last digit", " 1155  ", "5"},
        {"a last digit of one frame is lost", " 1115  ", ""},
        {"one non-tone frame separates two digits", " 11 55  ", "15"},
    };
    for (const Row& r : rows) EXPECT_EQ(Detect(Frames(r.frames), 8000, kWindow), r.expected) << r.what;

    // The digit comes out exactly at the frame after the tone.
    CDtmfDetector d;
    ASSERT_TRUE(d.Init(kWindow, 8000));
    const std::vector<int16_t> s = Frames(" 99  ");
    char c = 0;
    // Frames 0 to 2 are the silence and both frames of the 9; none of them may report yet.
    for (uint32_t f = 0; f < 3; ++f) EXPECT_FALSE(d.Process(s.data() + kWindow * f, c)) << f;
    EXPECT_TRUE(d.Process(s.data() + 3 * kWindow, c));
    EXPECT_EQ(c, '9');
}

TEST(DtmfDetector, RatesAndLifecycle) {
    CDtmfDetector d;
    char c = 0;
    // Large enough for the longest frame used here, 441 samples.
    int16_t frame[480] = {};
    EXPECT_FALSE(d.Process(frame, c));  // before Init
    ASSERT_TRUE(d.Init(160, 8000));
    // The window grows with the rate, 205 samples at 8000 Hz and 410 at 16000 Hz, so it lasts
    // about 25.6 ms at both.
    EXPECT_EQ(d.GetWindowLength(), 205u);
    // The detector is set up again without Release, and the new rate must take effect.
    ASSERT_TRUE(d.Init(320, 16000));
    EXPECT_EQ(d.GetWindowLength(), 410u);
    // 22050 Hz: initialised, but detects nothing.
    ASSERT_TRUE(d.Init(441, 22050));
    EXPECT_FALSE(d.Process(frame, c));
    d.Release();
    EXPECT_FALSE(d.Process(frame, c));
}
