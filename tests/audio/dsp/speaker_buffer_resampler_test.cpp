// Speaker buffer resampler: one frame per call at the drift ratio, the source
// consumed, the bounded carry-over, and the frequency of a resampled tone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/dsp/SpeakerBufferResampler.h"

using namespace VoiceEngine;

TEST(SpeakerBufferResampler, ConsumesByRatioAndStaysBounded) {
    const int n = 160;
    for (double ratio : {1.0, 1.0005, 0.9995, 1.02, 0.98}) {
        CSpeakerBufferResampler r;
        ASSERT_TRUE(r.Init(8000, n));
        std::vector<int16_t> source(8000 * 12);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / 8000));
        size_t read = 0;
        const int16_t* frame = nullptr;
        int consumed = 0;
        ASSERT_TRUE(r.Resample(ratio, &source[read], frame, consumed));
        EXPECT_EQ(consumed, int(std::ceil(n * ratio)) + 1) << "empty buffer asks for N";
        read += size_t(consumed);
        std::vector<int16_t> out(frame, frame + n);
        const int frames = 500;
        for (int f = 1; f < frames; ++f) {
            ASSERT_TRUE(r.Resample(ratio, &source[read], frame, consumed));
            ASSERT_LE(r.GetFill(), r.GetCapacity());
            ASSERT_GE(r.GetFill(), n) << "a whole frame is available, frame " << f;
            read += size_t(consumed);
            out.insert(out.end(), frame, frame + n);
        }
        // The source is used at the ratio (within the carry-over).
        EXPECT_NEAR(double(read), frames * n * ratio, 2.0 * n) << ratio;
        // A 440 Hz source played at `ratio` comes out at 440 ratio Hz: count
        // the zero crossings of the output.
        int crossings = 0;
        for (size_t i = size_t(4 * n); i + 1 < out.size(); ++i) crossings += (out[i] < 0) != (out[i + 1] < 0);
        const double seconds = double(out.size() - size_t(4 * n)) / 8000.0;
        EXPECT_NEAR(crossings / 2.0 / seconds, 440 * ratio, 0.6) << ratio;
    }
}

TEST(SpeakerBufferResampler, RefusesBeforeInit) {
    CSpeakerBufferResampler r;
    std::vector<int16_t> s(400, 0);
    const int16_t* frame = nullptr;
    int consumed = 7;
    EXPECT_FALSE(r.Resample(1.0, s.data(), frame, consumed));
    EXPECT_EQ(consumed, 0);
    EXPECT_FALSE(r.Init(8000, 0));
}
