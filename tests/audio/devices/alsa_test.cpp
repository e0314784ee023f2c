// The wave-in microphone and the wave-out speaker on ALSA devices that need
// no sound card (the file plugin over the null device: a raw file is the
// microphone, the speaker writes one), and the microphone line control on
// a mixer of our own making (ALSA offers no card mixer without a card).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "audio/codecs/AudioTrace.h"
#include "audio/devices/FileAudioSystem.h"
#include "audio/devices/NamedEvent.h"
#include "audio/devices/WaveInMixer.h"
#include "audio/devices/WaveMicrophone.h"
#include "audio/devices/WaveOutMixer.h"
#include "audio/devices/WaveSpeaker.h"
#include "audio/devices/WmAudioRecord.h"
#include "tests/audio/devices/AlsaTestConfig.h"
#include "tests/audio/devices/PulseServer.h"
#include "tests/audio/jitter/FakeMultimediaTimer.h"
#include "tests/support/Home.h"

using namespace VoiceEngine;

namespace {

// Keeps what the devices trace, for the texts the tests look for.
class TraceSink final : public VoiceEngine::Trace::ITrace {
public:
    // Registers itself as the trace sink for as long as the object lives, so only what is traced
    // between construction and destruction is kept. A test therefore has to make it before the
    // step whose text it looks for, such as the Open that switches the AGC off.
    TraceSink() { SetTraceSink(this); }
    ~TraceSink() override { ClearTraceSink(); }
    void Indent() override {}
    void Unindent() override {}
    void Write(const char* text) override { Trace(text); }
    // The lock lets a text arrive on one thread while Contains runs on another. The newline keeps
    // the end of one text from joining the start of the next, which could otherwise produce a
    // match that nobody traced.
    int Trace(const char* text) override {
        platform::MutexLock lock(m_mutex);
        m_text += text;
        m_text += '\n';
        return 0;
    }
    // Searches everything gathered since construction for a substring. Nothing is cleared in
    // between, so a match proves that the text came at some point, not that the latest call
    // produced it.
    bool Contains(const std::string& text) {
        platform::MutexLock lock(m_mutex);
        return m_text.find(text) != std::string::npos;
    }

private:
    platform::Mutex m_mutex;
    std::string m_text GUARDED_BY(m_mutex);
};

// The captured samples hold the quarter-scale 1 kHz tone.
void ExpectTone(const audiotest::TempFolder& folder, const std::vector<int16_t>& samples, int rate) {
    const std::string file = folder.Path("check.raw");
    // An ASSERT here leaves this helper only: the calling test goes on with its remaining checks,
    // though it is already marked as failed.
    ASSERT_TRUE(audiotest::WriteRaw16(file, samples));
    double frequency = 0, rms = 0;
    ASSERT_TRUE(alsatest::RawStat(file, rate, frequency, rms));
    EXPECT_NEAR(frequency, 1000.0, 50.0);
    // A sine of amplitude 0.25 has an RMS of 0.25 / √2, about 0.177 of full scale. The 15 %
    // tolerance accepts roughly 0.150 to 0.203, so silence, clipping or a wrong gain fails here
    // even when the frequency is right.
    EXPECT_NEAR(rms, 0.25 / std::sqrt(2.0), 0.25 / std::sqrt(2.0) * 0.15);
}

// ---------------------------------------------------------------- the mixer

using Line = IWaveMixerDevice::Line;
using Control = IWaveMixerDevice::Control;
using LineType = IWaveMixerDevice::LineType;
using ControlType = IWaveMixerDevice::ControlType;

// A card mixer in memory: a recording destination (line 100) with its
// source lines and every control's values.
class FakeMixer : public IWaveMixerDevice {
public:
    // Lives in the test and not in FakeMixer, because the fake is handed over in a unique_ptr. The
    // test can thus read the controls after the mixer has closed, or change them behind its back
    // while it is open. It has to outlive the mixer that uses it.
    struct State {
        Line destination{100, LineType::RecordingDestination, 0, 0, "Recording"};
        std::vector<Line> sources;
        std::map<uint32_t, std::vector<Control>> controls;  // by line id
        std::map<uint32_t, std::vector<Item>> items;        // by selector id
        std::map<uint32_t, std::vector<uint32_t>> values;   // by control id
    };
    explicit FakeMixer(State& state) : m_state(state) {}

    // The two counts are worked out on each call from the lists, so a test may add or remove
    // sources and controls of the destination without keeping the numbers in step. Source lines
    // differ: their counts are returned just as the test wrote them.
    int GetDestination(Line& line) override {
        line = m_state.destination;
        line.connections = uint32_t(m_state.sources.size());
        line.controls = uint32_t(m_state.controls[line.id].size());
        return 0;
    }
    int GetSource(uint32_t index, Line& line) override {
        // Lookups in this fake that find nothing return 8, and refused writes return 11. Keep the
        // two apart and unchanged: tests look for "Error 8" and "Error 11" in the traced text.
        if (index >= m_state.sources.size()) return 8;
        line = m_state.sources[index];
        return 0;
    }
    // Searches the source lines only; the id of the destination gives 8.
    int GetLineById(uint32_t id, Line& line) override {
        for (const Line& l : m_state.sources)
            if (l.id == id) {
                line = l;
                return 0;
            }
        return 8;
    }
    int GetLineByType(LineType type, Line& line) override {
        // The destination goes through GetDestination so that its counts are filled in here too.
        // Among the sources the first one of the type wins: with "Mic 1" and "Mic 2" on a card,
        // asking for a microphone gives "Mic 1".
        if (m_state.destination.type == type) return GetDestination(line);
        for (const Line& l : m_state.sources)
            if (l.type == type) {
                line = l;
                return 0;
            }
        return 8;
    }
    int GetControls(uint32_t lineId, std::vector<Control>& controls) override {
        controls = m_state.controls[lineId];
        return 0;
    }
    // A control without items is an error and not an empty success, unlike GetControls, which
    // returns 0 with an empty list for a line it does not know.
    int GetItems(uint32_t controlId, std::vector<Item>& items) override {
        items = m_state.items[controlId];
        return items.empty() ? 8 : 0;
    }
    int GetValues(uint32_t controlId, std::vector<uint32_t>& values) override {
        auto found = m_state.values.find(controlId);
        if (found == m_state.values.end()) return 8;
        values = found->second;
        return 0;
    }
    int SetValues(uint32_t controlId, const std::vector<uint32_t>& values) override {
        auto found = m_state.values.find(controlId);
        // A write has to bring exactly as many values as the control holds; otherwise it is
        // refused whole and the old values stay. A selector set up with three values thus refuses
        // two, which is how a test makes a write fail while reads still work.
        if (found == m_state.values.end() || found->second.size() != values.size()) return 11;
        found->second = values;
        return 0;
    }

private:
    State& m_state;
};

// The id of the selector control, used as the key for its items and its values alike. It has to
// stay clear of the volume ids, which start at 20.
constexpr uint32_t kSelector = 1;

// A card with a recording selector over the given inputs: each input is a
// source line (id 10 + n) with a volume control (20 + n) at 1000 × (n + 1).
FakeMixer::State SelectorCard(const std::vector<std::pair<std::string, LineType>>& inputs, uint32_t selected) {
    FakeMixer::State card;
    card.controls[100].push_back({kSelector, ControlType::Mux, "Capture Source", uint32_t(inputs.size())});
    std::vector<uint32_t> selection(inputs.size(), 0);
    // One value per input, 1 for the chosen one and 0 for the rest. `selected` is used as an index
    // without a check, so it has to be below the number of inputs.
    selection[selected] = 1;
    card.values[kSelector] = selection;
    for (uint32_t n = 0; n < inputs.size(); ++n) {
        card.sources.push_back({10 + n, inputs[n].second, 0, 1, inputs[n].first});
        // Items are added in the same order as the selection values, so position n means the same
        // input in both; the second field ties the item to its source line.
        card.items[kSelector].push_back({inputs[n].first, 10 + n});
        card.controls[10 + n].push_back({20 + n, ControlType::Volume, inputs[n].first, 0});
        card.values[20 + n] = {1000 * (n + 1)};
    }
    return card;
}

struct SelectorCase {
    // Becomes part of the test's name, so it has to be unique within the suite and made of
    // letters, digits and underscores only, as GoogleTest demands of parameter names.
    const char* name;
    std::vector<std::pair<std::string, LineType>> inputs;
    uint32_t selected;
    uint32_t recording;  // the input selected while the microphone is open
    bool level;          // a microphone-typed line gives the level control
};

class SelectorCards : public ::testing::TestWithParam<SelectorCase> {};

TEST_P(SelectorCards, RecordFromTheMicrophoneAndPutTheSelectionAndLevelBack) {
    const SelectorCase& c = GetParam();
    FakeMixer::State card = SelectorCard(c.inputs, c.selected);
    const std::vector<uint32_t> before = card.values[kSelector];
    CWaveInMixer mixer;
    // The mixer gets its own FakeMixer, but that one refers to `card`, so each write the mixer
    // makes can be read in `card` at once.
    ASSERT_TRUE(mixer.Open(std::make_unique<FakeMixer>(card)));
    EXPECT_FALSE(mixer.IsNoSelectorMode());
    mixer.EnforceMicrophone();
    // For "LineInSelected" the selector goes from {1, 0} to {0, 1}; for
    // "SecondOfTwoMicrophonesStays" it has to remain {0, 1, 0}, which fails if the first
    // microphone is simply taken.
    std::vector<uint32_t> expected(c.inputs.size(), 0);
    expected[c.recording] = 1;
    EXPECT_EQ(card.values[kSelector], expected);
    // The level is the microphone's volume; a change reaches its control and
    // is undone at the close.
    if (c.level) {
        // With the microphone as the second input this is 1000 × 2 = 2000. The value 777 set next
        // matches none of the volumes on the card, so finding it in the control proves that the
        // write went to the right line.
        EXPECT_EQ(mixer.GetLevel(), 1000 * (c.recording + 1));
        mixer.SetLevel(777);
        EXPECT_EQ(card.values[20 + c.recording][0], 777u);
    }
    mixer.Close();
    EXPECT_EQ(card.values[kSelector], before);
    // Also holds where no level was set, since nothing may have touched the volume then. In the
    // other cases it shows 777 replaced by the value found at the opening.
    EXPECT_EQ(card.values[20 + c.recording][0], 1000 * (c.recording + 1));
}

// The three cases cover the ways an input is picked: a line typed as microphone replaces another
// selection, a microphone already selected is kept, and a name alone is enough to be selected.
// That last one has no microphone-typed line, so its level is not checked.
INSTANTIATE_TEST_SUITE_P(
    Mixer, SelectorCards,
    ::testing::Values(
        SelectorCase{"LineInSelected", {{"Line", LineType::Other}, {"Mic", LineType::Microphone}}, 0, 1, true},
        SelectorCase{"SecondOfTwoMicrophonesStays",
                     {{"Mic 1", LineType::Microphone}, {"Mic 2", LineType::Microphone}, {"CD", LineType::Other}},
                     1,
                     1,
                     true},
        SelectorCase{"ItemNamedMicrophone", {{"CD", LineType::Other}, {"Microphone", LineType::Other}}, 0, 1, false}),
    [](const ::testing::TestParamInfo<SelectorCase>& info) { return std::string(info.param.name); });

TEST(WaveInMixer, AgcIsSwitchedOffAndTheBoostOffered) {
    FakeMixer::State card = SelectorCard({{"Line", LineType::Other}, {"Mic", LineType::Microphone}}, 0);
    card.controls[11].push_back({40, ControlType::Switch, "Mic AGC", 0});
    card.controls[11].push_back({41, ControlType::Switch, "Mic Boost (+20dB)", 0});
    // The AGC starts on and the boost off, so the 0 read from control 40 after Open can only come
    // from a write.
    card.values[40] = {1};
    card.values[41] = {0};
    TraceSink trace;
    CWaveInMixer mixer;
    ASSERT_TRUE(mixer.Open(std::make_unique<FakeMixer>(card)));
    EXPECT_EQ(card.values[40][0], 0u);
    EXPECT_TRUE(trace.Contains("Mic - Found AGC feature, disable success!"));
    ASSERT_TRUE(mixer.HasBoost());
    EXPECT_FALSE(mixer.IsBoostOn());
    EXPECT_TRUE(mixer.SetBoost(true));
    EXPECT_TRUE(mixer.IsBoostOn());
    EXPECT_EQ(card.values[41][0], 1u);
    mixer.Close();
    // Close also forgets the boost control, so a closed mixer offers none even though the card
    // still has the switch.
    EXPECT_FALSE(mixer.HasBoost());
}

TEST(WaveInMixer, ACardWithoutSelectorUnmutesTheMicrophoneLineAndRestoresItsMute) {
    FakeMixer::State card;
    card.sources.push_back({10, LineType::Microphone, 0, 2, "Mic"});
    card.controls[10] = {{20, ControlType::Volume, "Mic", 0}, {21, ControlType::Mute, "Mic Mute", 0}};
    card.values[20] = {30000};
    card.values[21] = {1};
    CWaveInMixer mixer;
    ASSERT_TRUE(mixer.Open(std::make_unique<FakeMixer>(card)));
    EXPECT_TRUE(mixer.IsNoSelectorMode());
    // The unmuting is done by Open itself, before EnforceMicrophone is called.
    EXPECT_EQ(card.values[21][0], 0u);
    mixer.EnforceMicrophone();
    mixer.SetLevel(100);
    EXPECT_EQ(card.values[20][0], 100u);
    mixer.Close();
    EXPECT_EQ(card.values[21][0], 1u);
    EXPECT_EQ(card.values[20][0], 30000u);
}

TEST(WaveInMixer, AFailedEnforcementKeepsTheSelectionAndAMissingMixerLeavesItClosed) {
    FakeMixer::State card = SelectorCard({{"Line", LineType::Other}, {"Mic", LineType::Microphone}}, 0);
    card.values[kSelector] = {1, 0, 0};  // a selector that refuses two values
    TraceSink trace;
    CWaveInMixer mixer;
    ASSERT_TRUE(mixer.Open(std::make_unique<FakeMixer>(card)));
    mixer.EnforceMicrophone();
    EXPECT_EQ(card.values[kSelector], (std::vector<uint32_t>{1, 0, 0}));
    // The 11 is FakeMixer's refusal of a list whose length differs from the three values the
    // selector holds. The failure is only logged: the mixer stays open and the selection is as
    // before.
    EXPECT_TRUE(trace.Contains("CWaveInMixer::EnforceMicrophone - Error 11"));
    mixer.Close();

    CWaveInMixer none;
    // Without a device the wave-in mixer refuses to open, whereas the wave-out mixer opens as an
    // inactive one. Its getters still have to answer when closed, here with 0 and false.
    EXPECT_FALSE(none.Open(nullptr));
    EXPECT_EQ(none.GetLevel(), 0u);
    EXPECT_FALSE(none.HasBoost());
}

// ------------------------------------------------------- the wave-out mixer

// A playback card: the speakers (line 1: volume 11, mute 12), a wave line
// (2: 21, 22) and the microphone's monitoring line (3: 31, 32).
struct PlaybackCard {
    // The cases fill this struct by position, so the order of the fields counts: {30000, 5, 20000,
    // 1, 1, 0} is master, wave and microphone volume, then the three mutes in the same order.
    // Fields left out keep their defaults, such as the name "Wave".
    uint32_t master = 30000, wave = 30000, mic = 30000;
    uint32_t masterMuted = 0, waveMuted = 0, micMuted = 0;
    const char* waveName = "Wave";
    LineType waveType = LineType::WaveOut;
};

FakeMixer::State MakePlaybackCard(const PlaybackCard& c) {
    FakeMixer::State card;
    card.destination = {1, LineType::SpeakersDestination, 0, 2, "Speakers"};
    card.sources = {{2, c.waveType, 0, 2, c.waveName}, {3, LineType::Microphone, 0, 2, "Mic"}};
    for (uint32_t line = 1; line <= 3; ++line)
        card.controls[line] = {{line * 10 + 1, ControlType::Volume, "Volume", 0},
                               {line * 10 + 2, ControlType::Mute, "Mute", 0}};
    card.values = {{11, {c.master}},    {12, {c.masterMuted}}, {21, {c.wave}},
                   {22, {c.waveMuted}}, {31, {c.mic}},         {32, {c.micMuted}}};
    return card;
}

struct WaveOutCase {
    const char* name;
    PlaybackCard card;
    // While open, then after the close: master, wave, mic volume; master, wave, mic mute.
    std::vector<uint32_t> open, closed;
};

class WaveOutMixerCards : public ::testing::TestWithParam<WaveOutCase> {};

TEST_P(WaveOutMixerCards, LetTheSoundThroughWhileOpenAndPutTheMutesBack) {
    const WaveOutCase& c = GetParam();
    FakeMixer::State card = MakePlaybackCard(c.card);
    // Reads the card afresh at each call, since it holds a reference. The six values have to come
    // in the order in which the cases list `open` and `closed`.
    const auto now = [&] {
        return std::vector<uint32_t>{card.values[11][0], card.values[21][0], card.values[31][0],
                                     card.values[12][0], card.values[22][0], card.values[32][0]};
    };
    CWaveOutMixer mixer;
    // Opening alone makes all the changes; no further call is needed, unlike the wave-in mixer
    // with its EnforceMicrophone.
    ASSERT_TRUE(mixer.Open(std::make_unique<FakeMixer>(card)));
    EXPECT_FALSE(mixer.IsInactive());
    EXPECT_EQ(now(), c.open);
    mixer.Close();
    EXPECT_EQ(now(), c.closed);
}

// In all the cases the microphone's monitoring line is at 0 and muted while open, and both of its
// values come back at the close. A wave line that is not recognised keeps its volume of 5 and its
// mute throughout, while the master is still unmuted.
INSTANTIATE_TEST_SUITE_P(
    Mixer, WaveOutMixerCards,
    ::testing::Values(
        // Everything muted and the wave line at 5: unmuted and at full wave
        // volume while open; the mutes and the microphone come back, the
        // wave volume stays up.
        WaveOutCase{
            "MutedAndDown", {30000, 5, 20000, 1, 1, 0}, {30000, 65535, 0, 0, 0, 1}, {30000, 65535, 20000, 1, 1, 0}},
        // The master turned down to nothing is raised and stays raised.
        WaveOutCase{"MasterAtZero", {0, 40000, 0, 0, 0, 1}, {40000, 40000, 0, 0, 0, 1}, {40000, 40000, 0, 0, 0, 1}},
        // A wave-out line not named "wave..." is no wave line: only the master and microphone change.
        WaveOutCase{
            "NoWaveLine", {30000, 5, 20000, 1, 1, 0, "PCM Out"}, {30000, 5, 0, 0, 1, 1}, {30000, 5, 20000, 1, 1, 0}},
        WaveOutCase{"OtherLineNamedWave",
                    {30000, 5, 20000, 1, 1, 0, "Wave", LineType::Other},
                    {30000, 5, 0, 0, 1, 1},
                    {30000, 5, 20000, 1, 1, 0}}),
    [](const ::testing::TestParamInfo<WaveOutCase>& info) { return std::string(info.param.name); });

TEST(WaveOutMixer, ControlsReadAndSetAndMonitoringOnlyOnAChange) {
    FakeMixer::State card = MakePlaybackCard({});
    CWaveOutMixer mixer;
    ASSERT_TRUE(mixer.Open(std::make_unique<FakeMixer>(card)));
    mixer.SetMainVolume(1234);
    EXPECT_EQ(mixer.GetMainVolume(), 1234u);
    // 0x10000 + 77 is 65613; without cutting it down, the control would get a value beyond the
    // 16-bit range the volumes use.
    mixer.SetMasterLevel(0x10000 + 77);  // the low 16 bits
    EXPECT_EQ(card.values[11][0], 77u);
    mixer.SetWaveMute(true);
    EXPECT_TRUE(mixer.IsWaveMuted());
    card.values[22] = {2};  // muted only on exactly 1
    EXPECT_FALSE(mixer.IsWaveMuted());
    // Opening left the monitoring off, so this is a real change: it sets a volume of 65000 and
    // clears the mute.
    EXPECT_TRUE(mixer.SetMicMonitoring(true));
    EXPECT_EQ(card.values[31][0], 65000u);
    EXPECT_EQ(card.values[32][0], 0u);
    // The 10 is a marker put there behind the mixer's back. A second, needless write would replace
    // it with 65000.
    card.values[31] = {10};
    EXPECT_TRUE(mixer.SetMicMonitoring(true));  // no change: nothing set
    EXPECT_EQ(card.values[31][0], 10u);
    EXPECT_TRUE(mixer.SetMicMonitoring(false));
    EXPECT_EQ(card.values[32][0], 1u);
    EXPECT_FALSE(mixer.IsMicMonitoring());
    // A control that fails is logged and reads as 0.
    TraceSink trace;
    // Removes the values of the master volume control, so the fake answers reads with 8 and writes
    // with 11. That this control's id is also 11 is a coincidence: the "Error 11" below is the
    // fake's return value.
    card.values.erase(11);
    EXPECT_EQ(mixer.GetMainVolume(), 0u);
    EXPECT_TRUE(trace.Contains("CVoiceEngine::CWaveOutMixer::GetMainVolume - Error 8 getting volume"));
    mixer.SetMainVolume(5);
    EXPECT_TRUE(trace.Contains("CVoiceEngine::CWaveOutMixer::SetMainVolume - Error 11 setting volume"));
    mixer.Close();
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_EQ(mixer.GetWaveVolume(), 0u);  // closed: nothing read
}

TEST(WaveOutMixer, ACardWithoutSpeakersOrTheirControlsDoesNotOpen) {
    FakeMixer::State card = MakePlaybackCard({});
    // The type is what makes a destination the speakers; the name "Speakers" is still there and
    // does not help.
    card.destination.type = LineType::Other;
    CWaveOutMixer mixer;
    EXPECT_FALSE(mixer.Open(std::make_unique<FakeMixer>(card)));
    card = MakePlaybackCard({});
    // The list holds the volume first and the mute second, so the last entry is the mute. The
    // volume alone is not enough to open.
    card.controls[1].pop_back();  // no mute on the speakers
    EXPECT_FALSE(mixer.Open(std::make_unique<FakeMixer>(card)));
    EXPECT_FALSE(mixer.IsOpen());
    // No mixer at all: an inactive one, open at once, changing nothing.
    EXPECT_TRUE(mixer.Open(nullptr));
    EXPECT_TRUE(mixer.IsInactive());
    // Setting and reading are allowed on an inactive mixer: the write goes nowhere, so the volume
    // read back is 0 and not 5.
    mixer.SetMainVolume(5);
    EXPECT_EQ(mixer.GetMainVolume(), 0u);
}

// ---------------------------------------------------------------- the devices

bool MakeTone(const std::string& raw, int rate, double seconds) {
    // Writes headerless 16-bit mono samples, so the rate is stored nowhere: whoever reads the file
    // has to assume the same one, or the pitch shifts. A tone made at 48000 but read at 8000 would
    // come out at about 167 Hz instead of 1000. The volume of 0.25 is what ExpectTone counts on.
    return audiotest::Run("sox -n -r " + std::to_string(rate) + " -c 1 -b 16 -e signed -t raw " + raw + " synth " +
                          std::to_string(seconds) + " sine 1000 vol 0.25");
}

struct Captured {
    // Samples of all buffers run on in one list, while the other three lists get one entry per
    // buffer, so index i means the same buffer in each of them.
    std::vector<int16_t> samples;
    std::vector<uint64_t> times;
    std::vector<uint32_t> sizes;
    std::vector<bool> modified;
    // The size comes in bytes, so 320 bytes add 160 samples. The time arrives as two 32-bit halves
    // and is joined before use, in units of 100 ns. Nothing is locked here: the lists may be read
    // only when no capture thread can be delivering.
    static void OnFrame(void* context, int16_t* s, uint32_t bytes, uint32_t low, uint32_t high, bool modified) {
        auto* self = static_cast<Captured*>(context);
        self->samples.insert(self->samples.end(), s, s + bytes / 2);
        self->times.push_back((uint64_t(high) << 32) | low);
        self->sizes.push_back(bytes);
        self->modified.push_back(modified);
    }
};

class AlsaMicrophone : public ::testing::Test {
protected:
    // A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies can rely
    // on the tone file and a valid device number. Three seconds of tone cover the longest run, a
    // little over 100 buffers of 20 ms.
    void SetUp() override {
        if (!audiotest::HasCommand("sox")) GTEST_SKIP() << "sox is not installed";
        ASSERT_TRUE(MakeTone(devices.micFile, 48000, 3.0));
        device = alsatest::AlsaDevices::Find(true, "talmo_mic");
        ASSERT_GE(device, 0);
    }
    // Asks for 320 bytes at 8000 Hz, which is 160 samples or 20 ms. The microphone is given
    // pointers to `captured` and `settings`, both of which belong to the fixture and outlive a
    // microphone local to the test.
    bool Init(CMicrophone& mic, int32_t which) {
        return mic.Init(&captured, &Captured::OnFrame, nullptr, nullptr, 320, 8000, 50, which, false, &settings);
    }
    void Run(CMicrophone& mic, int frames) {
        // Stands in for the capture thread: the fake clock goes on by one buffer's length, then
        // passes are made on the test's own thread until one returns false. The time stamps depend
        // on timer.now alone, so a busy machine cannot disturb them.
        for (int i = 0; i < frames; ++i) {
            timer.now += 20;
            while (mic.RunCapturePass()) {
            }
        }
    }
    alsatest::AlsaDevices devices;
    jittertest::FakeTimer timer;
    CDeviceSettings settings;
    Captured captured;
    int32_t device = -1;
};

TEST_F(AlsaMicrophone, RecordsTheToneAtTheEngineRateOnARegularTimeline) {
    CMicrophone mic(timer, false);
    ASSERT_TRUE(Init(mic, device));
    // The key joins the device name and the rate the device was opened at, 48000, not the engine's
    // 8000.
    EXPECT_EQ(mic.GetSettingsKey(), "talmo_mic_48000");
    ASSERT_TRUE(mic.StartSampling());
    Run(mic, 100);
    ASSERT_GE(captured.sizes.size(), 99u);
    for (uint32_t size : captured.sizes) ASSERT_EQ(size, 320u);
    // The 1 kHz tone at a quarter of full scale, brought down to 8 kHz.
    const std::vector<int16_t> settled(captured.samples.begin() + 8000, captured.samples.begin() + 16000);
    ExpectTone(devices.folder, settled, 8000);
    // A step of 20 ms (200 000 × 100 ns) between the buffers.
    for (size_t i = 1; i < captured.times.size(); ++i)
        EXPECT_NEAR(double(captured.times[i] - captured.times[i - 1]), 200000.0, 1000.0) << i;
    EXPECT_FALSE(captured.modified[50]);

    // An outlier (a buffer 10 steps late) is logged and leaves the step.
    TraceSink trace;
    const float step = mic.GetStep();
    timer.now += 200;
    while (mic.RunCapturePass()) {
    }
    EXPECT_TRUE(trace.Contains("Outlier detected"));
    // The 500 units allowed are 0.05 ms. Had the gap of ten steps been averaged in, even a weight
    // of one percent would have moved the step by far more.
    EXPECT_NEAR(mic.GetStep(), step, 500.0f);

    // Muted buffers are zeros, flagged as modified.
    mic.SetMute(true);
    // Marks where the muted part begins. The ASSERT_GT below makes sure that buffers really
    // arrived, since the loop over the samples would pass on an empty range.
    const size_t from = captured.samples.size();
    Run(mic, 3);
    ASSERT_GT(captured.samples.size(), from);
    for (size_t i = from; i < captured.samples.size(); ++i) ASSERT_EQ(captured.samples[i], 0);
    EXPECT_TRUE(captured.modified.back());

    // The learned timing is kept for the device and rate.
    mic.Stop();
    // The table is looked at after Stop because the stop is what writes the record. A filter state
    // other than 0 shows that the timing was learned and not just the starting step saved.
    const auto& table = settings.GetMicTable();
    ASSERT_EQ(table.count("talmo_mic_48000"), 1u);
    EXPECT_NEAR(table.at("talmo_mic_48000").step, 200000.0f, 1000.0f);
    EXPECT_NE(table.at("talmo_mic_48000").filterState1, 0.0f);
}

TEST_F(AlsaMicrophone, ATimelineTenMillisecondsBehindIsReanchoredAtTheSixthBuffer) {
    CMicrophone mic(timer, false);
    ASSERT_TRUE(Init(mic, device));
    ASSERT_TRUE(mic.StartSampling());
    Run(mic, 10);
    // The index of the buffer that is about to come late. At least one buffer has to exist before
    // it, as the loop below reads times[i - 1].
    const size_t late = captured.times.size();
    // One buffer comes 30 ms after the one before; the timeline goes on by
    // its step, 10 ms behind the buffers' own times, and catches up when
    // the drift has summed to 60 ms.
    timer.now += 30;
    while (mic.RunCapturePass()) {
    }
    Run(mic, 8);
    ASSERT_GE(captured.times.size(), late + 8);
    for (size_t i = late; i < late + 8; ++i) {
        const double step = double(captured.times[i] - captured.times[i - 1]);
        // Each buffer from `late` on adds 10 ms to the sum, so the 60 ms are reached at the sixth,
        // index late + 5. Its step is the normal 20 ms plus the 10 ms made up, 300 000 units; the
        // buffers after it are back at 200 000.
        if (i == late + 5)
            EXPECT_NEAR(step, 300000.0, 1000.0) << "re-anchored at the sixth buffer";
        else
            EXPECT_NEAR(step, 200000.0, 1000.0) << i - late;
    }
}

TEST(AlsaMicrophoneThread, StopWhileTheOwnerHoldsTheLockDeliversNothing) {
    alsatest::AlsaDevices devices;
    struct Lock : CMicrophone::ILock {
        // The lock is taken in one method and released in another, a pattern that Clang's thread
        // safety analysis cannot follow, so it is switched off for these two methods.
        bool TryLock() override NO_THREAD_SAFETY_ANALYSIS { return mutex.TryLock(); }
        void Unlock() override NO_THREAD_SAFETY_ANALYSIS { mutex.Unlock(); }
        platform::RecursiveMutex mutex;
    } lock;
    Captured captured;
    CMicrophone mic;
    // Held by the test's thread to the end of the test, Stop included. A capture thread cannot get
    // the lock meanwhile, so Stop has to come back without waiting for a delivery; the test would
    // hang otherwise.
    platform::RecursiveLock held(lock.mutex);
    ASSERT_TRUE(mic.Init(&captured, &Captured::OnFrame, nullptr, &lock, 320, 8000, 50,
                         alsatest::AlsaDevices::Find(true, "talmo_mic"), false, nullptr));
    ASSERT_TRUE(mic.StartSampling());
    // The null device records at once: buffers wait for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mic.Stop();
    EXPECT_TRUE(captured.sizes.empty());
}

TEST_F(AlsaMicrophone, AStoredStepOutsideItsRangeStartsAtTwentyMilliseconds) {
    CMicTiming stored;
    // 120 000 units are 12 ms, too far from the 20 ms a buffer lasts, so Init falls back to 200
    // 000. The 210 000 tried later are 21 ms and are accepted.
    stored.step = 120000.0f;
    stored.filterState1 = 1.0f;
    stored.filterState2 = 2.0f;
    settings.SetMicTiming("talmo_mic_48000", stored);
    CMicrophone mic(timer, false);
    ASSERT_TRUE(Init(mic, device));
    EXPECT_EQ(mic.GetStep(), 200000.0f);
    // Inside the range the stored step is taken as it is (the stop stores
    // the timing it ends with: the record is set after it).
    mic.Stop();
    stored.step = 210000.0f;
    settings.SetMicTiming("talmo_mic_48000", stored);
    ASSERT_TRUE(Init(mic, device));
    EXPECT_EQ(mic.GetStep(), 210000.0f);
}

TEST_F(AlsaMicrophone, AnEssCardRecordsAtTheEngineRate) {
    const int32_t ess = alsatest::AlsaDevices::Find(true, "ESS 1969 Test");
    ASSERT_GE(ess, 0);
    // The card plays its file at 8 kHz here: 320 bytes are 20 ms.
    ASSERT_TRUE(MakeTone(devices.micFile, 8000, 1.0));
    TraceSink trace;
    CMicrophone mic(timer, false);
    ASSERT_TRUE(Init(mic, ess));
    EXPECT_TRUE(trace.Contains("special handling activated"));
    // The 8000 in the key shows that the device itself was opened at the engine's rate, where the
    // other device is opened at 48000.
    EXPECT_EQ(mic.GetSettingsKey(), "ESS 1969 Test_8000");
    ASSERT_TRUE(mic.StartSampling());
    Run(mic, 20);
    ASSERT_GE(captured.sizes.size(), 19u);
    EXPECT_EQ(captured.sizes[0], 320u);
    // Leaves out the first 1600 samples, which are 10 buffers or 200 ms. With at least 19 buffers
    // there are 1440 samples or more left to measure.
    const std::vector<int16_t> settled(captured.samples.begin() + 1600, captured.samples.end());
    ExpectTone(devices.folder, settled, 8000);
}

TEST_F(AlsaMicrophone, AnUnknownDeviceFailsToOpen) {
    TraceSink trace;
    CMicrophone mic(timer, false);
    EXPECT_FALSE(Init(mic, 999));
    EXPECT_FALSE(mic.IsInitialized());
    EXPECT_TRUE(trace.Contains("CVoipTransport::CMicrophone::Init - Could not open device"));
}

TEST(AlsaMicrophoneThread, TheCaptureThreadDeliversWithTheOwnerLockHeld) {
    alsatest::AlsaDevices devices;
    if (!audiotest::HasCommand("sox")) GTEST_SKIP() << "sox is not installed";
    ASSERT_TRUE(MakeTone(devices.micFile, 48000, 1.0));
    struct Sink {
        struct Lock : CMicrophone::ILock {
            bool TryLock() override NO_THREAD_SAFETY_ANALYSIS { return mutex.TryLock(); }
            void Unlock() override NO_THREAD_SAFETY_ANALYSIS { mutex.Unlock(); }
            platform::RecursiveMutex mutex;
        } lock;
        std::atomic<int> frames{0};
        std::atomic<bool> heldEveryTime{true};
        platform::Event enough{platform::Event::Reset::Manual};
        // Runs on the capture thread with the owner's lock expected to be held. It tries that lock
        // from a helper thread, which can succeed only if nobody holds it; join makes sure the
        // answer is in before it is read.
        static void OnFrame(void* context, int16_t*, uint32_t, uint32_t, uint32_t, bool) {
            auto* self = static_cast<Sink*>(context);
            // The lock is recursive: only another thread would fail to take it.
            std::atomic<bool> taken{false};
            std::thread([&] {
                if (self->lock.mutex.TryLock()) {
                    taken = true;
                    self->lock.mutex.Unlock();
                }
            }).join();
            // The flag only goes from true to false, so one delivery without the lock is enough to
            // fail the test, whatever the later ones do.
            if (taken) self->heldEveryTime = false;
            if (++self->frames == 10) self->enough.Set();
        }
    } sink;
    CMicrophone mic;
    ASSERT_TRUE(mic.Init(&sink, &Sink::OnFrame, nullptr, &sink.lock, 320, 8000, 50,
                         alsatest::AlsaDevices::Find(true, "talmo_mic"), false, nullptr));
    ASSERT_TRUE(mic.StartSampling());
    // The wait is bounded at 20 seconds so that a capture that delivers too little fails the test
    // instead of hanging it. The result is read after Stop, and `sink` is declared before `mic` so
    // that it outlives it.
    EXPECT_TRUE(sink.enough.Wait(20000));
    mic.Stop();
    EXPECT_TRUE(sink.heldEveryTime);
}

TEST(AlsaMicrophoneMixer, TheCardMixerUnmutesTheMicrophoneAndPutsMuteAndLevelBack) {
    // PulseAudio's ALSA mixer: one "Capture" volume and switch, no selector.
    pulsetest::PulseServer server;
    if (!server.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
    alsatest::AlsaDevices devices(server.Server());
    if (!devices.SpeakerOpens()) GTEST_SKIP() << "ALSA's PulseAudio plugin is not installed";
    // Starts muted and at 50 %, so that both the unmuting at Init and the return of the old state
    // at Stop can be seen from outside.
    ASSERT_TRUE(audiotest::Run(server.Pactl("set-source-mute @DEFAULT_SOURCE@ 1")));
    ASSERT_TRUE(audiotest::Run(server.Pactl("set-source-volume @DEFAULT_SOURCE@ 50%")));
    // Both lambdas ask the server anew through pactl at each call, so they show what the server
    // holds and not what the mixer believes.
    const auto mute = [&] { return audiotest::Capture(server.Pactl("get-source-mute @DEFAULT_SOURCE@")); };
    const auto volume = [&] { return audiotest::Capture(server.Pactl("get-source-volume @DEFAULT_SOURCE@")); };
    ASSERT_NE(mute().find("yes"), std::string::npos);

    jittertest::FakeTimer timer;
    Captured captured;
    CMicrophone mic(timer, false);
    ASSERT_TRUE(mic.Init(&captured, &Captured::OnFrame, nullptr, nullptr, 320, 8000, 50,
                         alsatest::AlsaDevices::Find(true, "talmo_mic"), true, nullptr));
    ASSERT_TRUE(mic.GetMixer().IsOpen());
    EXPECT_TRUE(mic.GetMixer().IsNoSelectorMode());
    EXPECT_NE(mute().find("no"), std::string::npos) << mute();
    // Half of 65536 is 32768. The 700 units allowed are slightly more than one percent of the
    // range, which is 655.
    EXPECT_NEAR(double(mic.GetMixer().GetLevel()), 32768.0, 700.0);
    mic.GetMixer().SetLevel(52428);  // 80 %
    EXPECT_NE(volume().find("80%"), std::string::npos) << volume();
    mic.Stop();
    EXPECT_NE(mute().find("yes"), std::string::npos) << mute();
    EXPECT_NE(volume().find("50%"), std::string::npos) << volume();
}

TEST(AlsaSpeakerMixer, TheCardMixerIsSetReadBackMutedAndPutBackByTheLastUser) {
    // PulseAudio's ALSA mixer: the "Master" volume and switch are the speakers.
    pulsetest::PulseServer server;
    if (!server.Ready()) GTEST_SKIP() << "no PulseAudio server could be started here";
    alsatest::AlsaDevices devices(server.Server());
    if (!devices.SpeakerOpens()) GTEST_SKIP() << "ALSA's PulseAudio plugin is not installed";
    const auto pactl = [&](const std::string& command) { return audiotest::Capture(server.Pactl(command)); };
    ASSERT_TRUE(audiotest::Run(server.Pactl("set-sink-mute @DEFAULT_SINK@ 1")));
    ASSERT_TRUE(audiotest::Run(server.Pactl("set-sink-volume @DEFAULT_SINK@ 0%")));

    // The devices were configured just above, so the wave-out table has to be read again before a
    // device number is looked up and used with the mixer functions.
    RefreshAlsaWaveOutDeviceTable();
    const int32_t device = alsatest::AlsaDevices::Find(false, "talmo_spk");
    ASSERT_GE(device, 0);
    AcquireWaveOutMixer(device);
    ASSERT_EQ(GetWaveOutMixerUsers(device), 1);
    // Opened: unmuted, and the master raised from nothing.
    EXPECT_NE(pactl("get-sink-mute @DEFAULT_SINK@").find("no"), std::string::npos);
    // A master at nothing is raised to 40000, as in the "MasterAtZero" case: 40000 / 65536 is 61
    // %.
    EXPECT_NE(pactl("get-sink-volume @DEFAULT_SINK@").find("61%"), std::string::npos)
        << pactl("get-sink-volume @DEFAULT_SINK@");
    // Runs the function on the shared mixer of this device and tells whether there was one. The
    // ASSERT matters: without a mixer, none of the checks inside would have run.
    ASSERT_TRUE(UseWaveOutMixer(device, [&](CWaveOutMixer& mixer) {
        EXPECT_FALSE(mixer.IsInactive());
        EXPECT_FALSE(mixer.HasWaveLine());
        mixer.SetMainVolume(52428);  // 80 %
        EXPECT_NEAR(double(mixer.GetMainVolume()), 52428.0, 700.0);
        EXPECT_NE(pactl("get-sink-volume @DEFAULT_SINK@").find("80%"), std::string::npos);
        // Another program's change is seen.
        EXPECT_TRUE(audiotest::Run(server.Pactl("set-sink-volume @DEFAULT_SINK@ 30%")));
        // The plugin learns of it from the server's events: wait until it has.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // 30 % of 65536 is 19660. The cast to int lets the difference go below zero; unsigned
        // arithmetic would wrap to a huge number. The loop ends on success or at the deadline, and
        // the EXPECT_NEAR after it decides which of the two it was.
        while (std::abs(int(mixer.GetMainVolume()) - 19660) > 700 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_NEAR(double(mixer.GetMainVolume()), 19660.0, 700.0);
        mixer.SetMainMute(true);
        EXPECT_TRUE(mixer.IsMainMuted());
        EXPECT_NE(pactl("get-sink-mute @DEFAULT_SINK@").find("yes"), std::string::npos);
        mixer.SetMainMute(false);
        EXPECT_FALSE(mixer.IsMainMuted());
    }));
    // A second user shares the open mixer; only the last one puts the mute back.
    AcquireWaveOutMixer(device);
    EXPECT_EQ(GetWaveOutMixerUsers(device), 2);
    ReleaseWaveOutMixer(device);
    EXPECT_NE(pactl("get-sink-mute @DEFAULT_SINK@").find("no"), std::string::npos);
    ReleaseWaveOutMixer(device);
    EXPECT_EQ(GetWaveOutMixerUsers(device), 0);
    // With the last user gone there is no mixer to run the function on, so the call returns false.
    EXPECT_FALSE(UseWaveOutMixer(device, [](CWaveOutMixer&) {}));
    EXPECT_NE(pactl("get-sink-mute @DEFAULT_SINK@").find("yes"), std::string::npos);
    // Only the mute returns to its state before the opening. The volume stays at the 30 % set last
    // and does not go back to 0 %.
    EXPECT_NE(pactl("get-sink-volume @DEFAULT_SINK@").find("30%"), std::string::npos) << "the volume stays";
}

TEST(AlsaSpeakerMixer, ADeviceWithoutACardMixerIsLeftAsItIs) {
    // The file plugin over the null device has no card mixer: no user is counted.
    alsatest::AlsaDevices devices;
    RefreshAlsaWaveOutDeviceTable();
    const int32_t device = alsatest::AlsaDevices::Find(false, "talmo_spk");
    ASSERT_GE(device, 0);
    AcquireWaveOutMixer(device);
    // Acquiring is allowed on such a device but counts nobody, and the release that goes with it
    // must not take the count below 0.
    EXPECT_EQ(GetWaveOutMixerUsers(device), 0);
    ReleaseWaveOutMixer(device);
    EXPECT_EQ(GetWaveOutMixerUsers(device), 0);
}

TEST(AlsaSpeaker, WritesInDeviceBuffersAndReportsUnderruns) {
    alsatest::AlsaDevices devices;
    jittertest::FakeTimer timer;
    const int32_t device = alsatest::AlsaDevices::Find(false, "talmo_spk");
    ASSERT_GE(device, 0);
    CWaveOut out(timer, false);
    ASSERT_TRUE(out.Open(nullptr, device, 8000, 20, 3000));
    // 3000 ms in buffers of 20 ms make 150. The factor below is the device's 48000 Hz over the
    // engine's 8000 Hz.
    EXPECT_EQ(out.GetBufferCount(), 150u);
    EXPECT_EQ(out.GetFactor(), 6u);
    EXPECT_EQ(out.GetLatency(), 60u);
    // 2.5 engine buffers: two full ones and a half.
    std::vector<int16_t> pcm(400, 1000);
    uint32_t consumed = 0;
    bool underrun = true;
    // 800 bytes are 400 samples at 8000 Hz. The last half buffer is taken as well, so `consumed`
    // has to report the full 800 and not just 640.
    out.Write(reinterpret_cast<const uint8_t*>(pcm.data()), 800, consumed, underrun);
    EXPECT_EQ(consumed, 800u);
    EXPECT_FALSE(underrun);  // nothing had been written before
    // The null device plays at once: the next write finds it drained.
    timer.now += 100;
    out.Write(reinterpret_cast<const uint8_t*>(pcm.data()), 320, consumed, underrun);
    EXPECT_TRUE(underrun);
    uint64_t position = 0;
    timer.now += 1;
    ASSERT_TRUE(out.GetDevicePlayPos_Samples(position));
    // The position counts samples at the device's rate: the first write gives 400 × 6 = 2400 and
    // the second 160 × 6 = 960, together 3360.
    EXPECT_EQ(position, (2 * 960u + 480u) + 960u);
    out.Close();
    // Two bytes per sample make 6720 in the file. The half buffer adds 960 bytes and no more: it
    // is not padded to a full one.
    EXPECT_EQ(audiotest::ReadBytes(devices.speakerFile).size(), (2 * 1920u + 960u) + 1920u);
}

TEST(AlsaSpeaker, PlaysTheToneAndSilenceWhileMuted) {
    if (!audiotest::HasCommand("sox")) GTEST_SKIP() << "sox is not installed";
    alsatest::AlsaDevices devices;
    jittertest::FakeTimer timer;
    const int32_t device = alsatest::AlsaDevices::Find(false, "talmo_spk");
    CSpeaker_waveout speaker(timer, false);
    TraceSink trace;
    ASSERT_TRUE(speaker.Init(nullptr, nullptr, 9 * 320, 320, 8000, 3000, 50, device, "talmo_spk"));
    EXPECT_TRUE(trace.Contains("Init [talmo_spk] ok"));
    ASSERT_TRUE(MakeTone(devices.folder.Path("tone.raw"), 8000, 1.0));
    const std::vector<int16_t> tone = audiotest::ReadRaw16(devices.folder.Path("tone.raw"));
    // WriteFrame is given 160 samples at a time, so the length has to be a multiple of that: 8000
    // / 160 is exactly 50 frames, and the last one does not read past the end.
    ASSERT_EQ(tone.size(), 8000u);
    for (size_t i = 0; i < tone.size(); i += 160) {
        timer.now += 20;
        speaker.WriteFrame(tone.data() + i, 320);
    }
    speaker.SetSpeakerMute(true);
    for (size_t i = 0; i < tone.size(); i += 160) {
        timer.now += 20;
        speaker.WriteFrame(tone.data() + i, 320);
    }
    EXPECT_TRUE(speaker.IsSpeakerMuted());
    speaker.Stop();
    const std::vector<int16_t> played = audiotest::ReadRaw16(devices.speakerFile);
    // Both passes write 8000 samples, and each becomes six at 48 kHz: 2 × 48000 = 96000. Muted
    // frames therefore still reach the device as zeros; dropping them would halve the file.
    ASSERT_EQ(played.size(), 96000u);
    // The second half is silence; the first the tone at 48 kHz.
    for (size_t i = 48000; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
    const std::vector<int16_t> first(played.begin(), played.begin() + 48000);
    ASSERT_TRUE(audiotest::WriteRaw16(devices.folder.Path("first.raw"), first));
    double frequency = 0, rms = 0;
    ASSERT_TRUE(alsatest::RawStat(devices.folder.Path("first.raw"), 48000, frequency, rms));
    EXPECT_NEAR(frequency, 1000.0, 50.0);
    EXPECT_NEAR(rms, 0.25 / std::sqrt(2.0), 0.25 / std::sqrt(2.0) * 0.2);
}

TEST(AlsaWaveIn, CloseRefusesQueuedBuffersUntilAResetHandsThemBack) {
    alsatest::AlsaDevices devices;
    struct Messages {
        std::vector<std::pair<EWaveMessage, uint32_t>> list;
        static void On(void* instance, EWaveMessage message, uint32_t index) {
            static_cast<Messages*>(instance)->list.emplace_back(message, index);
        }
    } messages;
    CAlsaWaveIn in;
    ASSERT_EQ(in.Open(alsatest::AlsaDevices::Find(true, "talmo_mic"), 48000, &Messages::On, &messages, false),
              EWaveResult::Ok);
    // Two buffers of 1920 bytes lie side by side in one block. The device is handed pointers into
    // it, so the block must neither be resized nor freed while a buffer is queued.
    std::vector<uint8_t> memory(2 * 1920);
    EXPECT_EQ(in.AddBuffer(0, memory.data(), 1920), EWaveResult::Ok);
    EXPECT_EQ(in.AddBuffer(1, memory.data() + 1920, 1920), EWaveResult::Ok);
    EXPECT_EQ(in.Close(), EWaveResult::StillPlaying);
    EXPECT_EQ(in.Reset(), EWaveResult::Ok);
    // Reset hands back both buffers, in the order they were queued; the index tells the receiver
    // which one it is. Once none is queued, Close goes through and sends its own message last.
    ASSERT_EQ(messages.list.size(), 2u);
    EXPECT_EQ(messages.list[1], std::make_pair(EWaveMessage::Data, 1u));
    EXPECT_EQ(in.Close(), EWaveResult::Ok);
    EXPECT_EQ(messages.list.back().first, EWaveMessage::Close);
    EXPECT_EQ(in.AddBuffer(0, memory.data(), 1920), EWaveResult::InvalidHandle);
    EXPECT_EQ(in.Open(999, 48000, &Messages::On, &messages, false), EWaveResult::BadDevice);
}

TEST(AlsaDevicesList, NamesTheDefaultFirstAndTheConfiguredDevices) {
    alsatest::AlsaDevices devices;
    const std::vector<WaveDeviceInfo> capture = ListWaveDevices(true);
    ASSERT_FALSE(capture.empty());
    EXPECT_EQ(capture[0].pcm, "default");
    // At least 1, since entry 0 is the default device; a device that is not found has a negative
    // number and fails too.
    EXPECT_GE(alsatest::AlsaDevices::Find(true, "talmo_mic"), 1);
    EXPECT_GE(alsatest::AlsaDevices::Find(false, "talmo_spk"), 1);
    WaveDeviceInfo info;
    // Valid numbers run from 0 to size - 1, so the size itself is the first one past the end.
    EXPECT_FALSE(GetWaveDeviceCaps(true, int32_t(capture.size()), info));
    EXPECT_FALSE(GetWaveDeviceCaps(true, -2, info));
}

// ---------------------------------------------------------------- the named event

TEST(MicrophoneEvent, IsSetWhenTheCaptureStopsAndOpenOnlyToThisUser) {
    testsupport::ScopedTalmoHome home("talmo-audio");
    ASSERT_TRUE(home.Made());

    jittertest::FakeTimer timer;
    CFileAudioSystem system(timer);
    WAVEFORMATEX format;
    MakePcmWaveFormat(false, 48000, 16, format);
    ASSERT_TRUE(system.AddCaptureSamples("in0", "Mic", format, std::vector<uint8_t>(96000, 0)));
    // The switch is static and belongs to the class, not to one recording. It is on only around
    // Init and goes off right after, so later recordings in the same process are not affected;
    // this one keeps its event, as the wait after Stop shows.
    CWmAudio_Record::EnableMicrophoneEvent(true);
    CWmAudio_Record record(system, false);
    ASSERT_TRUE(record.Init(nullptr, kCallAudioSessionGuid, 320, 8000, "Mic", false, nullptr, nullptr, nullptr));
    CWmAudio_Record::EnableMicrophoneEvent(false);
    ASSERT_TRUE(record.Start());

    // Another process of the user opens the event by its name and waits.
    CNamedEvent waiter;
    ASSERT_TRUE(waiter.Open("Microphone"));
    // A wait of 0 ms only looks. It has to fail while the recording runs, or the success after
    // Stop would prove nothing.
    EXPECT_FALSE(waiter.Wait(0));
    const std::string path = CNamedEvent::PathOf("Microphone");
    struct stat st {};
    // lstat looks at the entry itself and does not follow a link, so the checks below are about
    // the pipe under that very name. The mask 0777 keeps only the permission bits of the mode.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.substr(0, path.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    record.Stop();
    EXPECT_TRUE(waiter.Wait(5000));
    EXPECT_FALSE(waiter.Wait(0));  // auto-reset: one waiter was released

    // Set twice without a waiter still releases one wait only; names that
    // would leave the folder are refused.
    CNamedEvent event;
    // Creates the event a second time under the same name. The waiter opened earlier is still
    // attached to it: it is the one released by the calls to Set.
    ASSERT_TRUE(event.Create("Microphone"));
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(waiter.Wait(1000));
    EXPECT_FALSE(waiter.Wait(0));
    EXPECT_TRUE(CNamedEvent::PathOf("../Microphone").empty());
    EXPECT_FALSE(event.Create("a/b"));
}

}  // namespace
