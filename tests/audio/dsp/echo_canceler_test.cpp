// Echo cancellation: the adaptive filter's edge cases, ERLE on espeak-ng
// speech through simulated rooms with the near end silent, and double talk.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "audio/dsp/EchoCanceler.h"
#include "tests/audio/dsp/DspTestSupport.h"

using namespace VoiceEngine;

namespace {

struct Room {
    const char* name;
    int delay;       // samples before the direct sound
    double rt60;     // seconds
    double length;   // seconds of impulse response
    double gainDb;   // echo path gain
    double minErle;  // dB, after convergence
};

// A room: a direct path, then exponentially decaying diffuse reflections.
std::vector<float> RoomResponse(const Room& room, int rate, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> h(size_t(room.length * rate) + size_t(room.delay), 0.0f);
    h[size_t(room.delay)] = 1.0f;
    for (size_t i = size_t(room.delay) + 1; i < h.size(); ++i) {
        const double t = double(i - size_t(room.delay)) / rate;
        h[i] = float(0.3 * dist(gen) * std::exp(-6.9 * t / room.rt60));
    }
    double e = 0;
    for (float v : h) e += double(v) * v;
    const double scale = std::pow(10.0, room.gainDb / 20.0) / std::sqrt(e);
    for (float& v : h) v = float(v * scale);
    return h;
}

// Runs the canceller over whole signals frame by frame.
std::vector<float> Cancel(CEchoCanceler& ec, const std::vector<float>& far, const std::vector<float>& mic, size_t frame,
                          std::vector<ETalkState>* states = nullptr) {
    std::vector<float> out(mic.size(), 0.0f);
    double ratio = 1.0;
    for (size_t f = 0; f + frame <= mic.size(); f += frame) {
        const EchoFrameResult r = ec.Process(&far[f], &mic[f], &out[f], ratio);
        if (states) states->push_back(r.talkState);
    }
    return out;
}

}  // namespace

TEST(StatFdaf, SilentSpeakerDoesNotAdaptAndStepStaysBelowLimit) {
    CStatFdaf fdaf;
    ASSERT_TRUE(fdaf.Init(8000, 160, 1024));
    std::vector<float> x(160, 0.0f), d(160, 0.01f), out(160), y(160);
    EXPECT_FALSE(fdaf.Process(x.data(), d.data(), out.data(), true, y.data()));
    EXPECT_EQ(fdaf.GetExcitationCount(), 0);
    std::mt19937 gen(4);
    std::normal_distribution<float> dist(0.0f, 0.1f);
    for (int f = 0; f < 50; ++f) {
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = dist(gen);
            d[i] = 0.5f * x[i];
        }
        EXPECT_TRUE(fdaf.Process(x.data(), d.data(), out.data(), true, y.data()));
        for (float mu : fdaf.StepSizes()) ASSERT_LE(mu, 0.95f);
    }
    EXPECT_EQ(fdaf.GetExcitationCount(), 50);
    // The filter found the 0.5 gain at tap 0.
    std::vector<float> taps(512);
    ASSERT_EQ(fdaf.GetImpulseResponse(taps.data(), 1000), 512);
    EXPECT_NEAR(taps[0], 0.5f, 0.05f);
    EXPECT_FALSE(fdaf.Process(x.data(), d.data(), out.data(), false, y.data())) << "frozen";
}

TEST(StatFdaf, ShiftMovesTapsAndResetsBeyondHalf) {
    CStatFdaf fdaf;
    ASSERT_TRUE(fdaf.Init(8000, 160, 1024));
    std::vector<float> x(160), d(160), out(160), y(160), taps(512);
    std::mt19937 gen(5);
    std::normal_distribution<float> dist(0.0f, 0.1f);
    std::vector<float> prev(160, 0.0f);
    for (int f = 0; f < 60; ++f) {
        for (size_t i = 0; i < x.size(); ++i) x[i] = dist(gen);
        // d = x delayed by 10 samples.
        for (size_t i = 0; i < d.size(); ++i) d[i] = i >= 10 ? x[i - 10] : prev[150 + i];
        prev = x;
        fdaf.Process(x.data(), d.data(), out.data(), true, y.data());
    }
    fdaf.GetImpulseResponse(taps.data(), 512);
    ASSERT_NEAR(taps[10], 1.0f, 0.05f);
    EXPECT_TRUE(fdaf.Shift(0));
    for (float p : fdaf.Misalignment()) ASSERT_FLOAT_EQ(p, 0.1f);
    for (float mu : fdaf.StepSizes()) ASSERT_EQ(mu, 0.0f);
    // The echo estimate of the next frame (not adapted) against the true echo.
    auto estimateError = [&] {
        for (size_t i = 0; i < x.size(); ++i) x[i] = dist(gen);
        for (size_t i = 0; i < d.size(); ++i) d[i] = i >= 10 ? x[i - 10] : prev[150 + i];
        prev = x;
        fdaf.Process(x.data(), d.data(), out.data(), false, y.data());
        double e = 0, p = 0;
        for (size_t i = 0; i < d.size(); ++i) {
            e += double(d[i] - y[i]) * (d[i] - y[i]);
            p += double(d[i]) * d[i];
        }
        return 10 * std::log10(e / p);
    };
    EXPECT_LT(estimateError(), -20.0);
    EXPECT_TRUE(fdaf.Shift(5));
    EXPECT_GT(estimateError(), -3.0) << "taps moved to 15";
    EXPECT_TRUE(fdaf.Shift(-5));
    EXPECT_LT(estimateError(), -20.0) << "taps back at 10";
    EXPECT_FALSE(fdaf.Shift(512)) << "half the length resets";
    EXPECT_EQ(fdaf.GetExcitationCount(), 0);
}

TEST(EchoCanceler, ErleInSimulatedRoomsWithNearEndSilent) {
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox")) GTEST_SKIP() << "espeak-ng/sox missing";
    audiotest::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const int rate = 8000;
    const size_t frame = 160;
    const std::vector<float> far = dsptest::SpeechFloat(dir, rate, 0.0, -26.0);
    ASSERT_GT(far.size(), size_t(2 * rate));
    const std::vector<bool> active = dsptest::SpeechFrames(far, frame);
    const Room rooms[] = {
        {"car", 4, 0.05, 0.06, -6, 30},
        {"small room", 16, 0.1, 0.06, -3, 25},
        {"office", 32, 0.3, 0.2, -10, 10},
    };
    std::printf("  room        | ERLE filter dB | ERLE with post-filter dB\n");
    for (const Room& room : rooms) {
        const std::vector<float> mic = dsptest::Convolve(far, RoomResponse(room, rate, 21));
        double erle[2];
        for (int post = 0; post < 2; ++post) {
            CEchoCanceler ec;
            ASSERT_TRUE(ec.Init(rate, int(frame)));
            ec.SetPostFilter(post == 1);
            const std::vector<float> out = Cancel(ec, far, mic, frame);
            const size_t delay = post ? frame / 2 : 0;
            double pin = 0, pout = 0;
            // After convergence: from 1.5 s on, far-end active frames.
            for (size_t f = size_t(1.5 * rate) / frame; f + 1 < active.size(); ++f)
                if (active[f]) {
                    pin += dsptest::Power(&mic[f * frame], frame);
                    pout += dsptest::Power(&out[f * frame + delay], frame);
                }
            for (float v : out) ASSERT_TRUE(std::isfinite(v));
            erle[post] = 10 * std::log10(pin / pout);
        }
        std::printf("  %-11s | %14.1f | %24.1f\n", room.name, erle[0], erle[1]);
        EXPECT_GE(erle[0], room.minErle) << room.name;
        EXPECT_GE(erle[1], erle[0]) << room.name;
    }
}

TEST(EchoCanceler, DoubleTalkKeepsNearSpeech) {
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox")) GTEST_SKIP() << "espeak-ng/sox missing";
    audiotest::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const int rate = 8000;
    const size_t frame = 160;
    const std::vector<float> far = dsptest::SpeechFloat(dir, rate, 0.0, -26.0);
    ASSERT_GT(far.size(), size_t(2 * rate));
    // Near speech: another voice, starting after the filter had time to converge.
    const std::string wav = dir.Path("near.wav"), raw = dir.Path("near.raw");
    ASSERT_TRUE(audiotest::Run("espeak-ng -v en+f3 -s 190 -w '" + wav + "' 'Hello there, can you hear me now?'"));
    ASSERT_TRUE(audiotest::Run("sox '" + wav + "' -t raw -r 8000 -e signed -b 16 -c 1 '" + raw + "'"));
    const std::vector<int16_t> near16 = audiotest::ReadRaw16(raw);
    std::vector<float> near(far.size(), 0.0f);
    const size_t start = size_t(1.6 * rate);
    for (size_t i = 0; i < near16.size() && start + i < near.size(); ++i) near[start + i] = near16[i] / 32768.0f * 0.3f;

    const Room room{"small room", 16, 0.1, 0.06, -3, 0};
    const std::vector<float> echo = dsptest::Convolve(far, RoomResponse(room, rate, 21));
    std::vector<float> mic(far.size());
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = echo[i] + near[i];

    CEchoCanceler ec;
    ASSERT_TRUE(ec.Init(rate, int(frame)));
    ec.SetPostFilter(false);
    std::vector<ETalkState> states;
    const std::vector<float> out = Cancel(ec, far, mic, frame, &states);

    // Where the near end speaks: the output is closer to the near speech
    // than the microphone is, and keeps its level.
    const std::vector<bool> nearActive = dsptest::SpeechFrames(near, frame);
    double pNear = 0, pOut = 0, errMic = 0, errOut = 0;
    int doubleTalk = 0, nearFrames = 0;
    for (size_t f = 0; f < nearActive.size(); ++f) {
        if (!nearActive[f]) continue;
        ++nearFrames;
        doubleTalk += states[f] == TalkDouble || states[f] == TalkNearOnly;
        for (size_t i = f * frame; i < f * frame + frame; ++i) {
            pNear += double(near[i]) * near[i];
            pOut += double(out[i]) * out[i];
            errMic += double(mic[i] - near[i]) * (mic[i] - near[i]);
            errOut += double(out[i] - near[i]) * (out[i] - near[i]);
        }
    }
    const double keptDb = 10 * std::log10(pOut / pNear);
    const double micSnr = 10 * std::log10(pNear / errMic), outSnr = 10 * std::log10(pNear / errOut);
    std::printf(
        "  near frames %d, detected as near or double talk %d; near speech kept %.1f dB; "
        "SNR of near speech mic %.1f dB, output %.1f dB\n",
        nearFrames, doubleTalk, keptDb, micSnr, outSnr);
    EXPECT_GT(keptDb, -3.0);
    EXPECT_GT(outSnr, micSnr + 3.0);
    EXPECT_GT(doubleTalk, nearFrames / 2);
}

// The quality table: speech through rooms with short to long echo paths,
// microphone noise and a near-end talker over the far end, at 16000 Hz in
// 10 and 20 ms frames, with the post-filter on as in a call. Each row has a
// floor for the echo removed (ERLE over far-end frames without near speech,
// after two seconds) and for the near talker kept in the double talk (level
// and the gain in its SNR from microphone to output); a change that removes
// less echo or eats more of the near talker fails here.
TEST(EchoCanceler, QualityInRoomsWithNoiseAndDoubleTalk) {
    if (!audiotest::HasCommand("espeak-ng") || !audiotest::HasCommand("sox")) GTEST_SKIP() << "espeak-ng/sox missing";
    audiotest::TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const int rate = 16000;
    std::vector<float> far = dsptest::SpeechFloat(dir, rate, 0.0, -26.0);
    ASSERT_GT(far.size(), size_t(2 * rate));
    const size_t once = far.size();
    far.insert(far.end(), far.begin(), far.begin() + std::ptrdiff_t(once));  // twice: time to converge
    const std::string wav = dir.Path("near.wav"), raw = dir.Path("near16.raw");
    ASSERT_TRUE(audiotest::Run("espeak-ng -v en+f3 -s 190 -w '" + wav + "' 'Hello there, can you hear me now?'"));
    ASSERT_TRUE(audiotest::Run("sox '" + wav + "' -t raw -r 16000 -e signed -b 16 -c 1 '" + raw + "'"));
    const std::vector<int16_t> near16 = audiotest::ReadRaw16(raw);
    std::vector<float> near(far.size(), 0.0f);
    const size_t nearStart = once + size_t(0.3 * rate);
    for (size_t i = 0; i < near16.size() && nearStart + i < near.size(); ++i)
        near[nearStart + i] = near16[i] / 32768.0f * 0.3f;
    std::mt19937 gen(31);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> noise(far.size());
    for (float& v : noise) v = 0.0018f * dist(gen);  // about -55 dB

    struct Row {
        Room room;
        size_t frame;
        double minKeptDb, minSnrGainDb;
    };
    const Row rows[] = {
        {{"car", 8, 0.05, 0.03, -6, 28}, 160, -1.5, 14},
        {{"small room", 32, 0.15, 0.06, -3, 25}, 160, -1.5, 15},
        {{"small room", 32, 0.15, 0.06, -3, 28}, 320, -1.5, 18},
        {{"office", 48, 0.3, 0.15, -10, 14}, 160, -1.5, 9.5},
        // The tail reaches beyond the filter's 64 ms.
        {{"hall", 64, 0.6, 0.3, -12, 7}, 160, -1.5, 4},
    };
    std::printf("  room        | frame | ERLE dB | near kept dB | near SNR mic dB | near SNR out dB\n");
    for (const Row& row : rows) {
        const std::vector<float> echo = dsptest::Convolve(far, RoomResponse(row.room, rate, 23));
        std::vector<float> mic(far.size());
        for (size_t i = 0; i < mic.size(); ++i) mic[i] = echo[i] + noise[i] + near[i];
        CEchoCanceler ec;
        ASSERT_TRUE(ec.Init(rate, int(row.frame)));
        const std::vector<float> out = Cancel(ec, far, mic, row.frame);
        for (float v : out) ASSERT_TRUE(std::isfinite(v));

        const size_t frame = row.frame, delay = frame / 2;  // the post-filter's delay
        const std::vector<bool> farActive = dsptest::SpeechFrames(far, frame);
        const std::vector<bool> nearActive = dsptest::SpeechFrames(near, frame);
        double pin = 0, pout = 0, pNear = 0, pKept = 0, errMic = 0, errOut = 0;
        for (size_t f = size_t(2 * rate) / frame; f + 1 < farActive.size(); ++f) {
            const size_t at = f * frame;
            if (nearActive[f]) {
                for (size_t i = at; i < at + frame; ++i) {
                    pNear += double(near[i]) * near[i];
                    pKept += double(out[i + delay]) * out[i + delay];
                    errMic += double(mic[i] - near[i]) * (mic[i] - near[i]);
                    errOut += double(out[i + delay] - near[i]) * (out[i + delay] - near[i]);
                }
            } else if (farActive[f] && (f == 0 || !nearActive[f - 1]) && !nearActive[f + 1]) {
                pin += dsptest::Power(&mic[at], frame);
                pout += dsptest::Power(&out[at + delay], frame);
            }
        }
        const double erle = 10 * std::log10(pin / pout), kept = 10 * std::log10(pKept / pNear);
        const double snrMic = 10 * std::log10(pNear / errMic), snrOut = 10 * std::log10(pNear / errOut);
        std::printf("  %-11s | %5zu | %7.1f | %12.1f | %15.1f | %15.1f\n", row.room.name, frame, erle, kept, snrMic,
                    snrOut);
        EXPECT_GE(erle, row.room.minErle) << row.room.name << " " << frame;
        EXPECT_GE(kept, row.minKeptDb) << row.room.name << " " << frame;
        EXPECT_GE(snrOut - snrMic, row.minSnrGainDb) << row.room.name << " " << frame;
    }
}
