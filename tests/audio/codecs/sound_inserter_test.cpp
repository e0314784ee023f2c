/*
 * Drives the sound inserter without audio hardware: a test hands it PCM through Add, then
 * RunFrames acts as the capture side and passes it 20 ms frames, which SoundInsertion overwrites
 * in place while a sound lasts. Events come back through the callback given to Init and are
 * compared with the expected order. Init has to come before Add. Except in the last test, all
 * calls come from one thread, so an event can be tied to the call just before it.
 */
#include "audio/codecs/SoundInserter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "audio/codecs/AudioTrace.h"

using namespace VoiceEngine;

namespace {

struct Event {
    int32_t code;
    uintptr_t sound;
    // Lets EXPECT_EQ compare whole event lists, so order, count and sound number are checked at
    // once.
    bool operator==(const Event& o) const { return code == o.code && sound == o.sound; }
};

// The user value is the address of the test's event vector, which must stay alive while calls can
// still raise events. There is no lock, so this callback suits only tests that use one thread.
void Record(uintptr_t user, int32_t event, uintptr_t sound) {
    reinterpret_cast<std::vector<Event>*>(user)->push_back({event, sound});
}

// Values run from 1 to 30000 and then start again at 1, so they fit in 16 bits and are never zero.
// Up to 30000 samples no value repeats, so a lost, doubled or swapped frame shows in a comparison.
std::vector<int16_t> Ramp(size_t n) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = int16_t(i % 30000 + 1);
    return s;
}

// Runs `frames` captured frames of 160 samples (full of 7s) through the
// inserter; gives how many were replaced and the replaced samples.
size_t RunFrames(CSoundInserter& inserter, size_t frames, std::vector<int16_t>* played = nullptr,
                 size_t frameSamples = 160) {
    size_t replaced = 0;
    std::vector<int16_t> frame(frameSamples);
    for (size_t f = 0; f < frames; ++f) {
        // Refilled each round because the inserter writes into this same buffer; otherwise the
        // next frame would start with samples of the sound.
        std::fill(frame.begin(), frame.end(), int16_t(7));
        // The inserter takes a size in bytes: 160 samples are 320 bytes. A false result means the
        // frame was not replaced, and it is left out of `played`.
        if (inserter.SoundInsertion(reinterpret_cast<uint8_t*>(frame.data()), frame.size() * 2)) {
            ++replaced;
            if (played) played->insert(played->end(), frame.begin(), frame.end());
        }
    }
    return replaced;
}

// Keeps only the text given to Trace, so a test can count how often a message was logged.
class CountingSink final : public Trace::ITrace {
public:
    std::vector<std::string> lines;
    void Indent() override {}
    void Unindent() override {}
    void Write(const char*) override {}
    int Trace(const char* text) override {
        lines.emplace_back(text);
        return 0;
    }
};

}  // namespace

TEST(SoundInserter, OneSecondReplacesOneSecondThenEvents) {
    std::vector<Event> events;
    CSoundInserter inserter;
    inserter.Init(8000, reinterpret_cast<uintptr_t>(&events), Record);
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 8000, 16, format);
    const std::vector<int16_t> sound = Ramp(8000);
    ASSERT_TRUE(inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), sound.size() * 2, format, false, 77));
    std::vector<int16_t> played;
    // 8000 samples fill 50 frames of 160. The ten further frames carry the run past the end of the
    // sound and must not be replaced.
    EXPECT_EQ(RunFrames(inserter, 60, &played), 50u);  // 25 parts of 40 ms, two frames each
    EXPECT_EQ(played, sound);
    EXPECT_EQ(events, (std::vector<Event>{{vePlayStarted, 77}, {vePlayFinished, 77}, {vePlayComplete, 77}}));
    EXPECT_FALSE(inserter.IsPlaying());
}

// A sound as sox writes it (44.1 kHz stereo) is converted to the engine rate.
TEST(SoundInserter, ConvertsASoxSoundToTheEngineRate) {
    if (!audiotest::HasCommand("sox")) GTEST_SKIP() << "sox missing";
    audiotest::TempFolder folder;
    const std::string wav = folder.Path("ring.wav");
    ASSERT_TRUE(audiotest::Run("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth 1 sine 425 vol 0.5"));
    WAVEFORMATEX format;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWaveFile(wav, format, bytes));
    std::vector<Event> events;
    CSoundInserter inserter;
    inserter.Init(16000, reinterpret_cast<uintptr_t>(&events), Record);
    ASSERT_TRUE(inserter.Add(bytes.data(), bytes.size(), format, false, 1));
    std::vector<int16_t> played;
    // At 16000 Hz a 20 ms frame has 320 samples, so one second is again 50 frames, although the
    // input had 44100 stereo samples.
    EXPECT_EQ(RunFrames(inserter, 60, &played, 320), 50u);
    // 425 Hz at 16000 Hz: about 16000 / 425 samples per period.
    size_t crossings = 0;
    // Counts sign changes over the middle half second, away from the start and end of the sound. A
    // sine crosses zero twice per period, so 425 Hz gives about 425 crossings here; a wrong rate
    // or mixed-up channels would move the count.
    for (size_t i = 4000; i + 1 < 12000; ++i) crossings += (played[i] < 0) != (played[i + 1] < 0);
    EXPECT_NEAR(double(crossings), 2 * 425 * 0.5, 4);
    EXPECT_EQ(events.front().code, vePlayStarted);
    EXPECT_EQ(events.back().code, vePlayComplete);
}

TEST(SoundInserter, LoopsUntilStop) {
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 8000, 16, format);
    const std::vector<int16_t> sound = Ramp(640);  // two parts of 40 ms
    // Stop while the first part plays: the queued last part is canceled
    // (event 5), the current part ends silently at the next frame.
    {
        std::vector<Event> events;
        CSoundInserter inserter;
        inserter.Init(8000, reinterpret_cast<uintptr_t>(&events), Record);
        ASSERT_TRUE(inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), 1280, format, true, 9));
        // A round is 640 samples, or four frames. Frame 21 is thus the first half of the first
        // part in round six, which leaves the last part in the queue for Stop to cancel.
        EXPECT_EQ(RunFrames(inserter, 21), 21u);  // five rounds and a bit: still playing
        EXPECT_TRUE(inserter.Stop());
        EXPECT_EQ(events.back(), (Event{vePlayCanceled, 9}));
        // The second half of the current part is not played either.
        EXPECT_EQ(RunFrames(inserter, 5), 0u);
        EXPECT_EQ(events.back(), (Event{vePlayCanceled, 9}));
        size_t started = 0;
        for (const Event& e : events) started += e.code == vePlayStarted;
        // Rounds begin at frames 1, 5, 9, 13, 17 and 21.
        EXPECT_EQ(started, 6u);  // each round starts again
    }
    // Stop while the last part plays: event 1 at the next frame.
    {
        std::vector<Event> events;
        CSoundInserter inserter;
        inserter.Init(8000, reinterpret_cast<uintptr_t>(&events), Record);
        ASSERT_TRUE(inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), 1280, format, true, 9));
        // Frame 3 is the first half of the last part; by now the first part is queued again for
        // the next round.
        EXPECT_EQ(RunFrames(inserter, 3), 3u);
        EXPECT_TRUE(inserter.Stop());  // discards the first part: no event
        EXPECT_EQ(events.back().code, vePlayStarted);
        EXPECT_EQ(RunFrames(inserter, 1), 0u);
        EXPECT_EQ(events.back(), (Event{vePlayComplete, 9}));
        // Nothing is playing or queued any more, so Stop has nothing to end and says so.
        EXPECT_FALSE(inserter.Stop());
    }
}

TEST(SoundInserter, UnsupportedFormatIsSkippedAndLoggedOnce) {
    CountingSink sink;
    SetTraceSink(&sink);
    std::vector<Event> events;
    CSoundInserter inserter;
    inserter.Init(8000, reinterpret_cast<uintptr_t>(&events), Record);
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 12000, 16, format);  // a rate the converter does not take
    const std::vector<int16_t> sound = Ramp(12000);
    // Add accepts the rate; it is only during playing that the sound turns out to be unusable.
    ASSERT_TRUE(inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), sound.size() * 2, format, false, 3));
    EXPECT_EQ(RunFrames(inserter, 40), 0u);
    // The sink is a local object, so it is detached before it goes out of scope.
    ClearTraceSink();
    size_t logged = 0;
    for (const std::string& l : sink.lines) logged += l == "SoundInsertion - Unsupported format";
    EXPECT_EQ(logged, 1u);
    // A skipped sound still reports its end, so a caller that waits for this event gets it.
    EXPECT_EQ(events.back(), (Event{vePlayComplete, 3}));
}

TEST(SoundInserter, NotReadyAndBadFormats) {
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 8000, 16, format);
    const std::vector<int16_t> sound = Ramp(800);
    CSoundInserter inserter;
    EXPECT_FALSE(inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), 1600, format, false, 1));
    std::vector<Event> events;
    inserter.Init(8000, reinterpret_cast<uintptr_t>(&events), Record);
    WAVEFORMATEX noRate = format;
    noRate.nAvgBytesPerSec = 0;
    EXPECT_FALSE(inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), 1600, noRate, false, 1));
    // Queued, then cleared while playing.
    ASSERT_TRUE(inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), 1600, format, false, 1));
    EXPECT_EQ(RunFrames(inserter, 1), 1u);
    // One frame has played, so Clear meets a sound in progress and reports its end at once,
    // without another frame.
    inserter.Clear();
    EXPECT_EQ(events.back(), (Event{vePlayComplete, 1}));
    EXPECT_EQ(RunFrames(inserter, 3), 0u);
    // After Clear the inserter refuses sounds, as it did before Init.
    EXPECT_FALSE(inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), 1600, format, false, 1));
}

// The control thread adds and stops sounds while the capture thread plays
// them: every part is freed exactly once (ASan) and nothing blocks.
TEST(SoundInserter, ControlAndCaptureThreadsTogether) {
    // Stop can raise events on the control thread while frames raise them on the capture thread,
    // so the callback only bumps an atomic counter; pushing to a plain vector would be a data
    // race.
    std::atomic<int> events{0};
    CSoundInserter inserter;
    inserter.Init(8000, reinterpret_cast<uintptr_t>(&events),
                  [](uintptr_t user, int32_t, uintptr_t) { ++*reinterpret_cast<std::atomic<int>*>(user); });
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 16000, 16, format);
    const std::vector<int16_t> sound = Ramp(3200);
    std::atomic<bool> done{false};
    std::thread capture([&] {
        while (!done) RunFrames(inserter, 1);
    });
    for (int i = 0; i < 200; ++i) {
        // Every third sound loops and would not end by itself. Those with an odd number are
        // stopped at once, those with an even number by the Stop of the next round, so stops meet
        // sounds at different stages.
        inserter.Add(reinterpret_cast<const uint8_t*>(sound.data()), sound.size() * 2, format, i % 3 == 0,
                     uintptr_t(i));
        if (i % 2) inserter.Stop();
    }
    done = true;
    // After the join this thread is the only user of the inserter and can take both roles for the
    // last calls.
    capture.join();
    inserter.Stop();
    RunFrames(inserter, 2);
    inserter.Clear();
    // How many events arrive depends on how the threads interleave, so no exact number is
    // expected.
    EXPECT_GT(events.load(), 0);
}
