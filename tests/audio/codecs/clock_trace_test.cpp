#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/AudioTrace.h"

using namespace VoiceEngine;

namespace {

class FakeTimer final : public IMultimediaTimer {
public:
    bool capsOk = true;
    uint32_t now = 0;
    int begun = 0, ended = 0;
    bool GetDevCaps(uint32_t& minPeriod, uint32_t& maxPeriod) override {
        minPeriod = 1;
        maxPeriod = 100;
        return capsOk;
    }
    uint32_t BeginPeriod(uint32_t period) override {
        EXPECT_EQ(period, 1u);
        ++begun;
        return 0;
    }
    void EndPeriod(uint32_t period) override {
        EXPECT_EQ(period, 1u);
        ++ended;
    }
    uint32_t TimeGetTime() override { return now; }
};

class RecordingSink final : public Trace::ITrace {
public:
    std::vector<std::string> lines;
    int depth = 0;
    void Indent() override { ++depth; }
    void Unindent() override { --depth; }
    void Write(const char* text) override { lines.push_back(std::string("W:") + text); }
    int Trace(const char* text) override {
        lines.push_back(std::string("T:") + text);
        return 42;
    }
};

}  // namespace

TEST(HighResolutionClock, ContinuesAcrossTheWrap) {
    FakeTimer timer;
    timer.now = 0xFFFFFF00u;
    {
        CHighResolutionClock clock(timer);
        EXPECT_EQ(timer.begun, 1);
        EXPECT_EQ(clock.GetTime(), 0xFFFFFF00ull);
        timer.now = 0x00000100u;
        EXPECT_EQ(clock.GetTime(), 0x100000100ull);
        timer.now = 0x00000200u;
        EXPECT_EQ(clock.GetTime(), 0x100000200ull);  // the wrap is added once
        timer.now = 0x90000000u;
        EXPECT_EQ(clock.GetTime(), 0x190000000ull);
        EXPECT_EQ(clock.GetTimeUs(), 0x190000000ull * 1000);
        EXPECT_EQ(clock.GetTime100ns(), 0x190000000ull * 10000);
        EXPECT_EQ(clock.GetTimeNs(), 0x190000000ull * 1000000);
    }
    EXPECT_EQ(timer.ended, 1);

    FakeTimer noCaps;
    noCaps.capsOk = false;
    noCaps.now = 5;
    {
        CHighResolutionClock clock(noCaps);
        EXPECT_EQ(clock.GetTime(), 5u);
    }
    EXPECT_EQ(noCaps.begun, 0);
    EXPECT_EQ(noCaps.ended, 0);

    CHighResolutionClock real;
    const uint64_t a = real.GetTime();
    EXPECT_GE(real.GetTime(), a);
}

TEST(Stopwatch, LapsAndElapsed) {
    FakeTimer timer;
    timer.now = 1000;
    CStopwatch watch(timer);
    timer.now = 3500;
    EXPECT_EQ(watch.ElapsedSeconds(), 2u);
    EXPECT_EQ(watch.ElapsedSeconds64(), 2u);
    EXPECT_EQ(watch.ElapsedMs(), 2500u);
    EXPECT_EQ(watch.ElapsedUs(), 2500000u);
    CStopwatch copy(watch);  // same start, own clock
    EXPECT_EQ(copy.ElapsedMs(), 2500u);
    EXPECT_EQ(watch.LapMs(), 2500u);  // restarts
    timer.now = 3600;
    EXPECT_EQ(watch.LapUs(), 100000u);
    timer.now = 3700;
    EXPECT_EQ(watch.LapUs64(), 100000u);
    timer.now = 3900;
    EXPECT_EQ(watch.LapMs64(), 200u);
    EXPECT_EQ(watch.ElapsedMs(), 0u);
    timer.now = 4000;
    EXPECT_EQ(watch.Restart(), 4000u);
    EXPECT_EQ(copy.ElapsedMs(), 3000u);
}

TEST(AudioTrace, SinkReceivesFormattedLines) {
    ClearTraceSink();
    EXPECT_EQ(AudioTrace("CTest::Run - %d", 1), 0);  // no sink: nothing
    AudioTraceIndent();
    RecordingSink sink;
    SetTraceSink(&sink);
    EXPECT_EQ(AudioTrace("CVoipTransport::Start - %s", "Vocoder init failed"), 42);
    AudioWrite("plain %d", 7);
    {
        CAudioTraceSection section;
        EXPECT_EQ(sink.depth, 1);
    }
    EXPECT_EQ(sink.depth, 0);
    const std::string longText(3000, 'x');
    AudioTrace("%s", longText.c_str());
    ClearTraceSink();
    AudioTrace("after");
    ASSERT_EQ(sink.lines.size(), 3u);
    EXPECT_EQ(sink.lines[0], "T:CVoipTransport::Start - Vocoder init failed");
    EXPECT_EQ(sink.lines[1], "W:plain 7");
    EXPECT_EQ(sink.lines[2], "T:" + longText);
}
