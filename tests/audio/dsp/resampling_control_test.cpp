// Resampling control: the state machine as a transition table, the start
// from a stored history, the running miss count and the ratio history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/dsp/ResamplingControl.h"

// This file's names, apart from those of the files compiled in its batch.
namespace resampling_control_test {

using namespace VoiceEngine;

namespace {

constexpr int kN = 160;
constexpr int kPosition = 100000;

class FakeControl : public CResamplingControl {
public:
    int checkDiff = 0;        // playout minus reference at the check frames
    bool clocksKnown = true;  // whether the clock rates can be measured
    double speakerRate = 8004.0, microphoneRate = 8000.0;
    int moves = 0, movesWithDriftReset = 0, resets = 0, lastShift = 0;
    std::vector<std::pair<double, int>> stored;

protected:
    int GetSpeakerPlayoutPosition(int64_t) override { return kPosition + checkDiff; }
    bool GetMicrophoneClockRate(double& rate) override {
        rate = microphoneRate;
        return clocksKnown;
    }
    bool GetSpeakerClockRate(double& rate) override {
        rate = speakerRate;
        return clocksKnown;
    }
    void OnReferenceMoved(int shift, bool resetDrift) override {
        ++moves;
        movesWithDriftReset += resetDrift;
        lastShift = shift;
    }
    void OnResamplingReset() override { ++resets; }
    void StoreHistory(double ratio, int frameCount) override { stored.emplace_back(ratio, frameCount); }
};

// Steps in range up to the frame before `checkFrame`, then one check with
// `diff`; returns the position the control hands back.
int RunToCheck(FakeControl& c, uint32_t checkFrame, int diff, double estimate = 1.0001) {
    c.checkDiff = 0;
    while (c.GetFrameCount() + 1 < checkFrame) c.Step(kPosition, estimate, 0);
    c.checkDiff = diff;
    return c.Step(kPosition, estimate, 0);
}

}  // namespace

TEST(ResamplingControl, StartFromStoredHistory) {
    struct Case {
        double ratio;
        uint32_t count;
        ERatioState state;
        double startRatio;
        uint32_t startCount;
    };
    const Case cases[] = {
        {0.0, 9000, Start_NoHistory, 1.0, 0},         {1.0, 2500, Start_Normal, 1.0, 2500},
        {1.0, 5000, Probing_Normal, 1.0, 5000},       {1.0, 7000, Running_Normal, 1.0, 7000},
        {1.02, 2000, Start_Resampling, 1.02, 2000},   {1.02, 5000, Probing_Resampling, 1.02, 5000},
        {1.02, 7000, Running_Resampling, 1.02, 7000}, {1.2, 7000, Running_Normal, 1.0, 7000},
        {0.9, 100, Start_Normal, 1.0, 100},
    };
    for (const Case& c : cases) {
        FakeControl f;
        f.Start(kN, c.ratio, c.count);
        EXPECT_EQ(f.GetState(), c.state) << c.ratio << " " << c.count;
        EXPECT_EQ(f.GetRatio(), c.startRatio) << c.ratio << " " << c.count;
        EXPECT_EQ(f.GetFrameCount(), c.startCount) << c.ratio << " " << c.count;
        EXPECT_TRUE(f.IsActive());
        f.Stop();
        ASSERT_EQ(f.stored.size(), 1u);
        EXPECT_EQ(f.stored[0].second, int(c.startCount));
        EXPECT_STREQ(RatioStateName(c.state), RatioStateName(int(c.state)));
    }
    EXPECT_STREQ(RatioStateName(6), "Running_Resampling");
    EXPECT_STREQ(RatioStateName(7), "unknown state");
}

// Every row of the control's transition table: the state it starts in (by a
// stored history), the check frame, the difference found there, whether the
// clocks can be measured, and what follows.
TEST(ResamplingControl, TransitionTable) {
    struct Row {
        const char* name;
        double storedRatio;
        uint32_t storedCount;
        uint32_t checkFrame;
        int diff;  // in samples; the tolerance is kN
        bool clocks;
        ERatioState next;
        int moves, driftResets, resamplingResets;
        bool movedToPlayout;
        uint32_t countAfter;
    };
    const int out = 3 * kN / 2, far = 3 * kN;
    const Row rows[] = {
        {"NoHistory out early", 0, 0, 250, out, true, Start_NoHistory, 1, 0, 0, true, 250},
        {"NoHistory out late, measured", 0, 0, 1750, out, true, Start_Resampling, 0, 0, 1, true, 1750},
        {"NoHistory out late, no clocks", 0, 0, 1750, out, false, Start_Normal, 1, 0, 0, true, 1750},
        {"NoHistory in range early", 0, 0, 1500, 0, true, Start_NoHistory, 0, 0, 0, false, 1500},
        {"NoHistory in range late", 0, 0, 1750, kN, true, Start_Normal, 0, 0, 0, false, 1750},
        {"Normal out early", 1.0, 2000, 2250, -out, true, Start_Normal, 1, 0, 0, true, 2250},
        {"Normal out late, measured", 1.0, 3000, 3250, out, true, Probing_Resampling, 0, 0, 1, true, 3250},
        {"Normal out late, no clocks", 1.0, 3000, 3250, out, false, Probing_Normal, 1, 0, 0, true, 3250},
        {"Normal in range early", 1.0, 2000, 2250, 0, true, Start_Normal, 0, 0, 0, false, 2250},
        {"Normal in range late", 1.0, 3000, 3250, 0, true, Probing_Normal, 0, 0, 0, false, 3250},
        {"Resampling out early", 1.01, 2000, 2250, out, true, Start_Resampling, 1, 0, 0, true, 2250},
        {"Resampling out late, measured", 1.01, 3000, 3250, out, true, Probing_Resampling, 0, 0, 1, true, 3250},
        {"Resampling out late, no clocks", 1.01, 3000, 3250, out, false, Probing_Resampling, 1, 0, 0, true, 3250},
        {"Resampling in range early", 1.01, 2000, 2250, 0, true, Start_Resampling, 0, 0, 0, false, 2250},
        {"Resampling in range late", 1.01, 3000, 3250, 0, true, Probing_Resampling, 0, 0, 0, false, 3250},
        {"Probing normal out early", 1.0, 5000, 5250, out, true, Probing_Resampling, 1, 1, 0, true, 3000},
        {"Probing normal out late, measured", 1.0, 6000, 6250, out, true, Probing_Resampling, 0, 0, 1, true, 3000},
        {"Probing normal out late, no clocks", 1.0, 6000, 6250, out, false, Running_Normal, 1, 0, 0, true, 6250},
        {"Probing normal in range early", 1.0, 5000, 5250, 0, true, Probing_Normal, 0, 0, 0, false, 5250},
        {"Probing normal in range late", 1.0, 6000, 6250, 0, true, Running_Normal, 0, 0, 0, false, 6250},
        {"Probing resampling Freq-move", 1.01, 5000, 5250, out, true, Probing_Resampling, 1, 1, 0, true, 3000},
        {"Probing resampling Freq-reset", 1.01, 5000, 5250, far, true, Probing_Resampling, 0, 0, 1, true, 3000},
        {"Probing resampling in range early", 1.01, 5000, 5250, 0, true, Probing_Resampling, 0, 0, 0, false, 5250},
        {"Probing resampling in range late", 1.01, 6000, 6250, 0, true, Running_Resampling, 0, 0, 0, false, 6250},
        {"Running normal out", 1.0, 7000, 7250, out, true, Running_Normal, 1, 0, 0, true, 7250},
        {"Running normal in range", 1.0, 7000, 7250, kN, true, Running_Normal, 0, 0, 0, false, 7250},
        {"Running resampling out of 2T", 1.01, 7000, 7250, -far, true, Running_Resampling, 1, 0, 0, true, 7250},
        {"Running resampling within 2T", 1.01, 7000, 7250, out, true, Running_Resampling, 0, 0, 0, false, 7250},
    };
    for (const Row& r : rows) {
        FakeControl f;
        f.clocksKnown = r.clocks;
        f.Start(kN, r.storedRatio, r.storedCount);
        const int result = RunToCheck(f, r.checkFrame, r.diff);
        EXPECT_EQ(f.GetState(), r.next) << r.name << ": " << RatioStateName(f.GetState());
        EXPECT_EQ(f.moves, r.moves) << r.name;
        EXPECT_EQ(f.movesWithDriftReset, r.driftResets) << r.name;
        EXPECT_EQ(f.resets, r.resamplingResets) << r.name;
        EXPECT_EQ(result, r.movedToPlayout ? kPosition + r.diff : kPosition) << r.name;
        EXPECT_EQ(f.GetFrameCount(), r.countAfter) << r.name;
        if (r.moves) {
            EXPECT_EQ(f.lastShift, r.diff) << r.name;
        }
    }
}

TEST(ResamplingControl, MeasuredRatioAndProbingCorrection) {
    FakeControl f;
    f.Start(kN, 0, 0);
    RunToCheck(f, 1750, 2 * kN);
    EXPECT_DOUBLE_EQ(f.GetRatio(), 8004.0 / 8000.0);
    EXPECT_EQ(f.History().Count(), 0);
    // Probing: a difference found after 1750 frames of probing corrects the
    // ratio by (diff >> 1) / (frames N 2); after 250 frames the same
    // difference is limited to 0.00025.
    FakeControl p;
    p.Start(kN, 1.01, 3500);
    RunToCheck(p, 5250, -241, 1.01);
    EXPECT_NEAR(p.GetRatio(), 1.01 + (-241 >> 1) / (1750.0 * kN * 2), 1e-12);
    FakeControl q;
    q.Start(kN, 1.01, 5000);
    RunToCheck(q, 5250, 241, 1.01);
    EXPECT_NEAR(q.GetRatio(), 1.01025, 1e-12);
    EXPECT_EQ(f.Step(0, 1.0, 0), 0) << "position 0 is not counted";
}

TEST(ResamplingControl, SeventhConsecutiveMissRestarts) {
    for (double ratio : {1.0, 1.01}) {
        FakeControl f;
        f.Start(kN, ratio, 7000);
        EXPECT_EQ(f.GetMissCount(), -3);
        const int diff = 5 * kN;
        uint32_t frame = 7250;
        for (int miss = 1; miss <= 6; ++miss, frame += 250) {
            RunToCheck(f, frame, diff, ratio);
            ASSERT_NE(f.GetState(), Start_NoHistory) << miss;
        }
        RunToCheck(f, frame, diff, ratio);
        EXPECT_EQ(f.GetState(), Start_NoHistory);
        EXPECT_EQ(f.GetRatio(), 1.0);
        EXPECT_EQ(f.GetFrameCount(), 0u);
    }
    // In range lowers the count again, not below -3.
    FakeControl g;
    g.Start(kN, 1.0, 7000);
    RunToCheck(g, 7250, 5 * kN);
    EXPECT_EQ(g.GetMissCount(), -2);
    RunToCheck(g, 7500, 0);
    RunToCheck(g, 7750, 0);
    EXPECT_EQ(g.GetMissCount(), -3);
}

TEST(ResamplingControl, RatioHistory) {
    CRatioHistory h;
    for (int i = 0; i < 199; ++i) h.Push(1.0);
    EXPECT_TRUE(h.NeedsResampling()) << "199 entries";
    h.Push(1.0);
    EXPECT_FALSE(h.NeedsResampling()) << "200 entries of 1.0";
    h.Push(1.0002);
    EXPECT_TRUE(h.NeedsResampling()) << "mean above 1.000001";
    h.Clear();
    for (int i = 0; i < 300; ++i) h.Push(i % 2 ? 1.0001 : 0.9999);
    EXPECT_EQ(h.Count(), 200);
    EXPECT_TRUE(h.NeedsResampling()) << "spread 1e-4";
    // A resampling state with a steady 1.0 estimate falls back to normal.
    FakeControl f;
    f.Start(kN, 1.01, 6000);
    RunToCheck(f, 6250, 0, 1.0);
    EXPECT_EQ(f.GetState(), Running_Normal);
    EXPECT_EQ(f.GetRatio(), 1.0);
}

}  // namespace resampling_control_test
