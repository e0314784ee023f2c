// Microphone gain control: raising, the overload cuts, the boost switch, the
// settling phase and the device history.
#include <gtest/gtest.h>

#include "audio/dsp/MixerAgc.h"

using namespace VoiceEngine;

TEST(MixerAgc, StepTable) {
    struct Case {
        const char* name;
        bool boostAvailable;
        float level;
        int volume;
        bool boost;
        int wantVolume;
        bool wantBoost;
        bool changed;
        CMixerAgc::EPhase phase;
    };
    const Case cases[] = {
        {"-30 dB raises 4 steps", false, -30, 10000, false, 10200, false, true, CMixerAgc::Raising},
        {"-12 dB raises nothing", false, -12, 10000, false, 10000, false, true, CMixerAgc::Raising},
        {"-10 dB is no raise", false, -10, 10000, false, 10000, false, false, CMixerAgc::Raising},
        {"-45 dB is no raise", false, -45, 10000, false, 10000, false, false, CMixerAgc::Raising},
        {"-3 dB cuts twice", false, -3, 10000, false, 9150, false, true, CMixerAgc::Settling},
        {"top with boost", true, -15, 64990, false, 45000, true, true, CMixerAgc::Raising},
        {"top without boost", false, -15, 64990, false, 65000, false, true, CMixerAgc::Raising},
        {"floor with boost on", true, -1, 300, true, 44500, false, true, CMixerAgc::Settling},
        {"floor without boost", false, -1, 300, false, 100, false, true, CMixerAgc::Settling},
    };
    for (const Case& c : cases) {
        CMixerAgc agc;
        ASSERT_TRUE(agc.Init(nullptr, c.boostAvailable, "spk-mic[8000]", -4.0f));
        int volume = c.volume;
        bool boost = c.boost;
        EXPECT_EQ(agc.Step(c.level, 0, volume, boost), c.changed) << c.name;
        EXPECT_EQ(volume, c.wantVolume) << c.name;
        EXPECT_EQ(boost, c.wantBoost) << c.name;
        EXPECT_EQ(agc.GetPhase(), c.phase) << c.name;
    }
}

TEST(MixerAgc, SettlesThenOnlyCuts) {
    CMixerAgc agc;
    ASSERT_TRUE(agc.Init(nullptr, true, "k", -6.0f));
    int volume = 20000;
    bool boost = true;
    agc.Step(-2, 0, volume, boost);
    EXPECT_EQ(volume, 19150);
    for (int f = 0; f < 150; ++f) EXPECT_FALSE(agc.Step(-30, 0, volume, boost));
    EXPECT_EQ(agc.GetPhase(), CMixerAgc::Settling);
    EXPECT_FALSE(agc.Step(-30, 0, volume, boost));
    EXPECT_EQ(agc.GetPhase(), CMixerAgc::Fixed);
    EXPECT_FALSE(agc.Step(-30, 0, volume, boost)) << "no raise any more";
    EXPECT_EQ(volume, 19150);
    // Fixed: only the overload cut; at the floor with the boost on it goes off.
    volume = 300;
    EXPECT_TRUE(agc.Step(-1, 0, volume, boost));
    EXPECT_EQ(volume, 45000);
    EXPECT_FALSE(boost);
}

TEST(MixerAgc, HistoryIsLoadedLimitedAndSaved) {
    CDeviceHistoryTable table;
    SDeviceHistoryRecord r;
    r.ratio = 1.0003;
    r.frameCount = 4000;
    r.microphoneVolume = 70000;
    r.boost = 1;
    ASSERT_TRUE(table.Add("a", r));
    r.microphoneVolume = 20;
    r.boost = 0;
    ASSERT_TRUE(table.Add("b", r));
    int volume;
    bool boost;
    CMixerAgc agc;
    agc.Init(&table, true, "a", -4.0f);
    agc.GetState(volume, boost);
    EXPECT_EQ(volume, 65000);
    EXPECT_TRUE(boost);
    agc.Init(&table, true, "b", -4.0f);
    agc.GetState(volume, boost);
    EXPECT_EQ(volume, 100);
    EXPECT_FALSE(boost);
    agc.Init(&table, true, "new", -4.0f);
    agc.GetState(volume, boost);
    EXPECT_EQ(volume, 45000);
    EXPECT_FALSE(boost);
    volume = 64990;
    agc.Step(-20, 0, volume, boost);  // boost on, 45000
    agc.Uninit();
    SDeviceHistoryRecord saved;
    ASSERT_TRUE(table.Lookup("new", saved));
    EXPECT_EQ(saved.microphoneVolume, 45000);
    EXPECT_EQ(saved.boost, 1);
    EXPECT_EQ(saved.ratio, 0.0);
    // Saving over an existing record keeps its ratio and count.
    agc.Init(&table, true, "a", -4.0f);
    agc.Uninit();
    ASSERT_TRUE(table.Lookup("a", saved));
    EXPECT_EQ(saved.ratio, 1.0003);
    EXPECT_EQ(saved.frameCount, 4000u);
    EXPECT_EQ(saved.microphoneVolume, 65000);
}
