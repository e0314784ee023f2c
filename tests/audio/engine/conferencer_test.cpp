// The conference mixes, the participant table's life cycle and the event
// thread.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "audio/codecs/CodecManager.h"
#include "audio/engine/CallbackEvents.h"
#include "audio/engine/Conferencer.h"
#include "tests/audio/engine/EngineTestSupport.h"
#include "tests/audio/jitter/FakeMultimediaTimer.h"

using namespace VoiceEngine;
using enginetest::ToneAmplitude;

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 320;
constexpr int kHeader = 12;

struct Sent {
    void* owner;
    int32_t handle;
    std::vector<uint8_t> payload;
};

class ConferenceFixture {
public:
    ConferenceFixture() : conf(timer, false) {
        EXPECT_TRUE(conf.Init(&lock, this, &ConferenceFixture::OnSend, 3000, kRate, kFrame, kHeader));
    }
    static void OnSend(void* pipeline, void* owner, int32_t handle, uint8_t* buffer, uint32_t length) {
        auto* self = static_cast<ConferenceFixture*>(pipeline);
        ASSERT_GE(length, uint32_t(kHeader));
        self->sent.push_back({owner, handle, std::vector<uint8_t>(buffer + kHeader, buffer + length)});
    }
    jittertest::FakeTimer timer;
    enginetest::AppLock lock;
    CConferencer conf;
    std::vector<Sent> sent;
};

// Each party speaks its own tone; 16 whole periods or more per 20 ms frame.
constexpr double kMic = 300, kA = 500, kB = 700, kC = 1100;
constexpr double kAmplitude = 4000;

std::vector<int16_t> Decode(int32_t codec, const std::vector<uint8_t>& payload) {
    CCodecManager decoder;
    const uint32_t rate = CCodecManager::GetSampleRate(codec);
    EXPECT_TRUE(decoder.Init(codec, rate * 40 / 1000));
    std::vector<int16_t> out(rate / 50);
    uint32_t bytes = 0;
    decoder.Decode(payload.data(), uint32_t(payload.size()), out.data(), uint32_t(out.size() * 2), bytes);
    out.resize(bytes / 2);
    return out;
}

class ThreePartyMix : public ::testing::TestWithParam<int32_t> {};

// The local user, the first call A and the participants B and C: everyone
// hears the other three parties and never itself.
TEST_P(ThreePartyMix, EachPartyHearsTheOthersAndNotItself) {
    const int32_t codec = GetParam();
    ConferenceFixture f;
    int owners[3];
    int32_t hA = 0, hB = 0, hC = 0;
    CSpeaker_conference* playout = nullptr;
    CSpeaker_conference* playoutB = nullptr;
    CSpeaker_conference* playoutC = nullptr;
    bool first = false;
    ASSERT_TRUE(f.conf.Add(codec, &owners[0], hA, playout, first));
    EXPECT_TRUE(first);
    EXPECT_EQ(playout, nullptr);
    ASSERT_TRUE(f.conf.Add(codec, &owners[1], hB, playoutB, first));
    EXPECT_FALSE(first);
    ASSERT_TRUE(f.conf.Add(codec, &owners[2], hC, playoutC, first));
    ASSERT_NE(playoutB, nullptr);
    ASSERT_NE(playoutC, nullptr);
    f.conf.Activate(hB);
    f.conf.Activate(hC);

    constexpr int kFrames = 60, kSkip = 15;
    std::vector<int16_t> speakerOut, echoReference, toA;
    for (int k = 0; k < kFrames; ++k) {
        const size_t start = size_t(k) * kFrame;
        // What B and C said reaches their playout buffers (as their jitter
        // buffers would write it).
        playoutB->WriteFrame(enginetest::Tone(kRate, kFrame, kB, kAmplitude, start).data(), kFrame * 2);
        playoutC->WriteFrame(enginetest::Tone(kRate, kFrame, kC, kAmplitude, start).data(), kFrame * 2);
        // The device plays A's frame with the participants mixed in.
        std::vector<int16_t> a = enginetest::Tone(kRate, kFrame, kA, kAmplitude, start);
        std::vector<int16_t> played = a;
        f.conf.MixIntoPlayout(played.data(), kFrame * 2, uint64_t(k) * kFrame * 2);
        // The capture side: the echo reference, then the participants' mixes.
        std::vector<int16_t> reference = a;
        f.conf.MixSpeaker(uint32_t(k) * kFrame * 2, reference.data());
        std::vector<int16_t> mic = enginetest::Tone(kRate, kFrame, kMic, kAmplitude, start);
        f.conf.MixParticipants(mic.data(), a.data());
        if (k >= kSkip) {
            speakerOut.insert(speakerOut.end(), played.begin(), played.end());
            echoReference.insert(echoReference.end(), reference.begin(), reference.end());
            toA.insert(toA.end(), mic.begin(), mic.end());
        }
    }
    const double heard = 0.7 * kAmplitude, silent = 0.05 * kAmplitude;
    for (const auto* signal : {&speakerOut, &echoReference}) {
        EXPECT_GT(ToneAmplitude(*signal, kRate, kA), heard);
        EXPECT_GT(ToneAmplitude(*signal, kRate, kB), heard);
        EXPECT_GT(ToneAmplitude(*signal, kRate, kC), heard);
        EXPECT_LT(ToneAmplitude(*signal, kRate, kMic), silent);
    }
    // A hears the local user, B and C, not itself.
    EXPECT_GT(ToneAmplitude(toA, kRate, kMic), heard);
    EXPECT_GT(ToneAmplitude(toA, kRate, kB), heard);
    EXPECT_GT(ToneAmplitude(toA, kRate, kC), heard);
    EXPECT_LT(ToneAmplitude(toA, kRate, kA), silent);

    // B and C get a frame each per mix, for their own handle and owner.
    std::map<int32_t, std::vector<int16_t>> heardBy;
    int perHandle[2] = {0, 0};
    for (size_t i = 0; i < f.sent.size(); ++i) {
        const Sent& s = f.sent[i];
        ASSERT_TRUE(s.handle == hB || s.handle == hC);
        EXPECT_EQ(s.owner, s.handle == hB ? static_cast<void*>(&owners[1]) : static_cast<void*>(&owners[2]));
        if (ExpectedPayloadBytes(codec) != 0) {
            EXPECT_EQ(s.payload.size(), ExpectedPayloadBytes(codec));
        }
        const int index = perHandle[s.handle == hB ? 0 : 1]++;
        if (index < kSkip) continue;
        const auto pcm = Decode(codec, s.payload);
        heardBy[s.handle].insert(heardBy[s.handle].end(), pcm.begin(), pcm.end());
    }
    EXPECT_EQ(perHandle[0], kFrames);
    EXPECT_EQ(perHandle[1], kFrames);
    const int codecRate = int(CCodecManager::GetSampleRate(codec));
    const auto& atB = heardBy[hB];
    const auto& atC = heardBy[hC];
    EXPECT_GT(ToneAmplitude(atB, codecRate, kMic), heard);
    EXPECT_GT(ToneAmplitude(atB, codecRate, kA), heard);
    EXPECT_GT(ToneAmplitude(atB, codecRate, kC), heard);
    EXPECT_LT(ToneAmplitude(atB, codecRate, kB), silent);
    EXPECT_GT(ToneAmplitude(atC, codecRate, kMic), heard);
    EXPECT_GT(ToneAmplitude(atC, codecRate, kA), heard);
    EXPECT_GT(ToneAmplitude(atC, codecRate, kB), heard);
    EXPECT_LT(ToneAmplitude(atC, codecRate, kC), silent);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ThreePartyMix,
                         ::testing::Values(kCodecPcm16000, kCodecG711ALaw, kCodecG711ULaw, kCodecPcm8000));

TEST(Conferencer, FirstParticipantHasNoStreamsAndIsReplacedAfterRemoval) {
    ConferenceFixture f;
    int ownerA = 0, ownerB = 0, ownerC = 0;
    int32_t hA = 0, hB = 0, hC = 0;
    CSpeaker_conference* playout = nullptr;
    bool first = false;
    ASSERT_TRUE(f.conf.Add(kCodecG711ALaw, &ownerA, hA, playout, first));
    EXPECT_EQ(hA, 1);
    EXPECT_TRUE(first);
    ASSERT_TRUE(f.conf.Add(kCodecG711ALaw, &ownerB, hB, playout, first));
    EXPECT_EQ(hB, 2);
    CConferenceParticipantStatistics stats{};
    EXPECT_FALSE(f.conf.GetStatistics(hA, stats, first));
    EXPECT_TRUE(first);
    EXPECT_TRUE(f.conf.GetStatistics(hB, stats, first));
    EXPECT_FALSE(first);

    void* owner = nullptr;
    f.conf.Remove(hA, &owner);
    EXPECT_EQ(owner, &ownerA);
    ASSERT_TRUE(f.conf.Add(kCodecG711ULaw, &ownerC, hC, playout, first));
    EXPECT_EQ(hC, 3);
    EXPECT_TRUE(first);
    EXPECT_EQ(playout, nullptr);
    int32_t codec = 0;
    ASSERT_TRUE(f.conf.GetParticipant(hC, owner, codec, first));
    EXPECT_EQ(owner, &ownerC);
    EXPECT_EQ(codec, kCodecG711ULaw);
    EXPECT_TRUE(first);

    // Unknown handles change nothing.
    EXPECT_FALSE(f.conf.GetParticipant(99, owner, codec, first));
    EXPECT_FALSE(f.conf.ChangeCodec(99, kCodecG711ULaw));
    owner = nullptr;
    f.conf.Remove(99, &owner);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(f.conf.GetParticipantCount(), 2u);
}

TEST(Conferencer, InactiveParticipantIsHeardButGetsNothing) {
    ConferenceFixture f;
    int owners[2];
    int32_t hA = 0, hB = 0;
    CSpeaker_conference* playout = nullptr;
    bool first = false;
    ASSERT_TRUE(f.conf.Add(kCodecPcm16000, &owners[0], hA, playout, first));
    ASSERT_TRUE(f.conf.Add(kCodecPcm16000, &owners[1], hB, playout, first));
    int32_t active = 0;
    EXPECT_FALSE(f.conf.FindActive(active));
    std::vector<int16_t> toA;
    for (int k = 0; k < 40; ++k) {
        playout->WriteFrame(enginetest::Tone(kRate, kFrame, kB, kAmplitude, size_t(k) * kFrame).data(), kFrame * 2);
        std::vector<int16_t> frame(kFrame, 0);
        f.conf.MixIntoPlayout(frame.data(), kFrame * 2, uint64_t(k) * kFrame * 2);
        f.conf.MixSpeaker(uint32_t(k) * kFrame * 2, frame.data());
        std::vector<int16_t> mic(kFrame, 0);
        f.conf.MixParticipants(mic.data(), frame.data());
        if (k >= 15) toA.insert(toA.end(), mic.begin(), mic.end());
    }
    EXPECT_TRUE(f.sent.empty());
    EXPECT_GT(ToneAmplitude(toA, kRate, kB), 0.7 * kAmplitude);
    f.conf.Activate(hB);
    ASSERT_TRUE(f.conf.FindActive(active));
    EXPECT_EQ(active, hB);
    std::vector<int16_t> mic(kFrame, 0), a(kFrame, 0);
    f.conf.MixParticipants(mic.data(), a.data());
    EXPECT_EQ(f.sent.size(), 1u);
    // Made the first participant, it loses its streams.
    f.conf.MakeFirst(hB);
    f.sent.clear();
    f.conf.MixParticipants(mic.data(), a.data());
    EXPECT_TRUE(f.sent.empty());
    EXPECT_FALSE(f.conf.FindActive(active));
}

TEST(Conferencer, PayloadSizesAreCheckedPerCodec) {
    struct Case {
        int32_t codec;
        uint32_t size;
        bool accepted;
        const char* text;
    };
    const Case cases[] = {
        {kCodecPcm8000, 320, true, nullptr},
        {kCodecPcm8000, 319, false, "Invalid datasize [319] received ignored, 320 bytes expected"},
        {kCodecG711ALaw, 159, false, "Invalid datasize [159] received ignored, 160 bytes expected"},
        {kCodecG711ULaw, 160, true, nullptr},
        {kCodecPcm16000, 640, true, nullptr},
        {kCodecG726_32, 81, false, "80 bytes expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        enginetest::TraceLines trace;
        ConferenceFixture f;
        int owner = 0;
        int32_t hA = 0, hB = 0;
        CSpeaker_conference* playout = nullptr;
        bool first = false;
        ASSERT_TRUE(f.conf.Add(c.codec, &owner, hA, playout, first));
        ASSERT_TRUE(f.conf.Add(c.codec, &owner, hB, playout, first));
        std::vector<uint8_t> payload(c.size, 0x55);
        f.conf.WriteFrame(hB, payload.data(), c.size, 7);
        uint32_t queued = 0;
        f.conf.WithJitterBuffer(hB, [&](CJitterBuffer& jb) { queued = jb.GetQueue().GetCount(); });
        EXPECT_EQ(queued, c.accepted ? 1u : 0u);
        if (c.text != nullptr) {
            EXPECT_TRUE(trace.Contains(c.text));
        }
    }
}

TEST(Conferencer, ChangeCodecKeepsTheRateAndReencodes) {
    ConferenceFixture f;
    int owner = 0;
    int32_t hA = 0, hB = 0;
    CSpeaker_conference* playout = nullptr;
    bool first = false;
    ASSERT_TRUE(f.conf.Add(kCodecG711ALaw, &owner, hA, playout, first));
    ASSERT_TRUE(f.conf.Add(kCodecG711ALaw, &owner, hB, playout, first));
    f.conf.Activate(hB);
    EXPECT_FALSE(f.conf.ChangeCodec(hA, kCodecG711ULaw));  // the first has no streams
    ASSERT_TRUE(f.conf.ChangeCodec(hB, kCodecPcm8000));
    std::vector<int16_t> mic = enginetest::Tone(kRate, kFrame, kMic, kAmplitude), a(kFrame, 0);
    f.conf.MixParticipants(mic.data(), a.data());
    ASSERT_EQ(f.sent.size(), 1u);
    EXPECT_EQ(f.sent[0].payload.size(), 320u);
    void* owner2 = nullptr;
    int32_t codec = 0;
    ASSERT_TRUE(f.conf.GetParticipant(hB, owner2, codec, first));
    EXPECT_EQ(codec, kCodecPcm8000);
}

// Participants come and go from a control thread and frames arrive from a
// receiving thread while the audio thread mixes: under the sanitizers no
// record may be used after it was freed.
TEST(Conferencer, TableChangesWhileMixingAreSafe) {
    ConferenceFixture f;
    int owner = 0;
    int32_t hA = 0;
    CSpeaker_conference* playout = nullptr;
    bool first = false;
    ASSERT_TRUE(f.conf.Add(kCodecPcm16000, &owner, hA, playout, first));
    std::atomic<bool> done{false};
    std::atomic<int32_t> latest{-1};
    std::atomic<int> mixes{0};
    std::thread mixer([&] {
        std::vector<int16_t> mic(kFrame, 100), a(kFrame, 200), frame(kFrame, 0);
        uint64_t k = 0;
        while (!done || mixes < 200) {
            f.conf.MixIntoPlayout(frame.data(), kFrame * 2, k * kFrame * 2);
            f.conf.MixSpeaker(uint32_t(k * kFrame * 2), frame.data());
            f.conf.MixParticipants(mic.data(), a.data());
            ++k;
            ++mixes;
        }
    });
    std::thread receiver([&] {
        const std::vector<uint8_t> payload(640, 1);
        uint16_t sequence = 0;
        while (!done) {
            const int32_t h = latest;
            if (h > 0) f.conf.WriteFrame(h, payload.data(), uint32_t(payload.size()), sequence++);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 150; ++round) {
        int32_t h = 0;
        CSpeaker_conference* p = nullptr;
        ASSERT_TRUE(f.conf.Add(kCodecPcm16000, &owner, h, p, first));
        f.conf.Activate(h);
        latest = h;
        std::this_thread::yield();
        f.conf.ChangeCodec(h, round % 2 ? kCodecPcm16000 : kCodecSpeexWide);
        void* gone = nullptr;
        f.conf.Remove(h, &gone);
        EXPECT_EQ(gone, &owner);
    }
    done = true;
    mixer.join();
    receiver.join();
    EXPECT_EQ(f.conf.GetParticipantCount(), 1u);
    f.conf.Release();
    EXPECT_EQ(f.conf.GetParticipantCount(), 0u);
}

// ---- the event thread ----

struct EventLog {
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> events;
    platform::Event arrived{platform::Event::Reset::Auto};
    static void OnEvent(void* context, int32_t code, int32_t value) {
        auto* self = static_cast<EventLog*>(context);
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->events.emplace_back(code, value);
        }
        self->arrived.Set();
    }
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
};

TEST(CallbackEvents, EventsWaitForTheLockAndKeepTheirOrder) {
    enginetest::AppLock lock;
    EventLog log;
    CCallbackEvents events;
    ASSERT_TRUE(events.Init(&lock, &log, &EventLog::OnEvent));
    EXPECT_TRUE(events.IsStarted());
    {
        // A long operation holds the pipeline's lock: nothing is delivered.
        platform::RecursiveLock held(lock.mutex);
        for (int i = 0; i < 25; ++i) events.Post(veDtmfDetected, '0' + i % 10);
        EXPECT_EQ(log.Count(), 0u);
    }
    while (log.Count() < 25) ASSERT_TRUE(log.arrived.Wait(30000));
    std::lock_guard<std::mutex> guard(log.mutex);
    ASSERT_EQ(log.events.size(), 25u);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(log.events[size_t(i)].first, veDtmfDetected);
        EXPECT_EQ(log.events[size_t(i)].second, '0' + i % 10);
    }
}

TEST(CallbackEvents, StopDropsWhatIsQueuedAndARestartDeliversAgain) {
    enginetest::AppLock lock;
    EventLog log;
    CCallbackEvents events;
    ASSERT_TRUE(events.Init(&lock, &log, &EventLog::OnEvent));
    {
        platform::RecursiveLock held(lock.mutex);
        events.Post(vePlayStarted, 1);
        events.Stop();  // the thread gives up waiting for the lock
    }
    EXPECT_FALSE(events.IsStarted());
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_TRUE(events.Init(&lock, &log, &EventLog::OnEvent));
    events.Post(vePlayComplete, 2);
    ASSERT_TRUE(log.arrived.Wait(30000));
    std::lock_guard<std::mutex> guard(log.mutex);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0], std::make_pair(int32_t(vePlayComplete), 2));
}

TEST(CallbackEvents, AThreadThatCannotStartIsReported) {
    enginetest::TraceLines trace;
    enginetest::AppLock lock;
    EventLog log;
    CCallbackEvents events;
    platform::ScopedThreadStartFailure failure;
    EXPECT_FALSE(events.Init(&lock, &log, &EventLog::OnEvent));
    EXPECT_FALSE(events.IsStarted());
    EXPECT_TRUE(trace.Contains("CCallbackEvents::StartThread - Could not start thread ["));
}

}  // namespace
