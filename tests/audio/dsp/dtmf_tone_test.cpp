// DTMF generation: exact layout of one key, and multimon-ng reading every key
// of a generated sequence back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/dsp/DtmfTone.h"
#include "tests/audio/codecs/AudioTestSupport.h"

using namespace VoiceEngine;

TEST(DtmfTone, KeyFiveAt8kHzIsTwoTonesThenSilence) {
    std::vector<int16_t> s;
    ASSERT_TRUE(GenerateDtmfTone('5', 8000, s));
    ASSERT_EQ(s.size(), 1600u);
    for (int n = 0; n < 800; n += 37) {
        const double want =
            (0.32 * std::sin(2 * M_PI * 770 * n / 8000.0) + 0.4 * std::sin(2 * M_PI * 1336 * n / 8000.0)) * 32768;
        EXPECT_NEAR(s[size_t(n)], want, 1.0) << n;
    }
    for (size_t n = 800; n < 1600; ++n) ASSERT_EQ(s[n], 0) << n;
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LT(peak, int(0.72 * 32768));
    EXPECT_GT(peak, int(0.6 * 32768));
}

TEST(DtmfTone, KeysAndRates) {
    struct Case {
        char key;
        int rate;
        bool ok;
        size_t count;
    };
    const Case cases[] = {{'#', 16000, true, 3200}, {'*', 8000, true, 1600}, {'D', 11025, true, 2204},
                          {'E', 8000, false, 0},    {' ', 8000, false, 0},   {'5', 0, false, 0}};
    for (const Case& c : cases) {
        std::vector<int16_t> s(7, 1);
        EXPECT_EQ(GenerateDtmfTone(c.key, c.rate, s), c.ok) << c.key;
        EXPECT_EQ(s.size(), c.count) << c.key;
    }
    std::vector<int16_t> lower, upper;
    ASSERT_TRUE(GenerateDtmfTone('a', 8000, lower));
    ASSERT_TRUE(GenerateDtmfTone('A', 8000, upper));
    EXPECT_EQ(lower, upper);
}

TEST(DtmfTone, MultimonReadsEveryKeyBack) {
    if (!audiotest::HasCommand("multimon-ng")) GTEST_SKIP() << "multimon-ng missing (scripts/deps.sh)";
    audiotest::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string keys = "123456789*0#ABCD";
    for (int rate : {8000, 16000}) {
        std::vector<int16_t> all;
        for (char k : keys) {
            std::vector<int16_t> s;
            ASSERT_TRUE(GenerateDtmfTone(k, rate, s));
            all.insert(all.end(), s.begin(), s.end());
        }
        const std::string raw = dir.Path("dtmf-" + std::to_string(rate) + ".raw");
        const std::string in = dir.Path("dtmf-" + std::to_string(rate) + "-22k.raw");
        ASSERT_TRUE(audiotest::WriteRaw16(raw, all));
        // multimon-ng reads 22050 Hz raw input.
        ASSERT_TRUE(audiotest::Run("sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c 1 '" + raw +
                                   "' -t raw -r 22050 -e signed -b 16 -c 1 '" + in + "'"));
        const std::string out = audiotest::Capture("multimon-ng -q -a DTMF -t raw '" + in + "'");
        std::string got;
        for (size_t p = out.find("DTMF: "); p != std::string::npos; p = out.find("DTMF: ", p + 1)) got += out[p + 6];
        EXPECT_EQ(got, keys) << "rate " << rate << "\n" << out;
    }
}
