#pragma once
// Runs a voice engine on wave-file devices and fake time: a microphone that
// plays a wave file, a speaker that writes one, the encoded frames looped
// back into the receive path, and the capture passes and playout steps
// driven one by one as the clock moves.
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "audio/codecs/WaveFile.h"
#include "audio/devices/FileAudioSystem.h"
#include "audio/engine/VoiceEngine.h"
#include "audio/engine/VoipTransport.h"
#include "tests/audio/jitter/FakeMultimediaTimer.h"

namespace enginetest {

constexpr uint32_t kHeaderRoom = 12;

struct LoopbackFrame {
    std::vector<uint8_t> payload;
    uint16_t sequence;
};

class PipelineDriver {
public:
    explicit PipelineDriver(VoiceEngine::EAudioDeviceFamily family = VoiceEngine::EAudioDeviceFamily::Endpoints)
        : system(timer), engine(system, timer, false, family) {}

    static void OnFrame(void* context, uint8_t* buffer, uint32_t length) {
        auto* self = static_cast<PipelineDriver*>(context);
        if (length < kHeaderRoom) return;
        self->sentFrames++;
        self->sentBytes += length - kHeaderRoom;
        if (self->loopback)
            self->pending.push_back({std::vector<uint8_t>(buffer + kHeaderRoom, buffer + length), self->sequence++});
    }
    // Conference frames: the context is the participant's own.
    struct ConferenceFrame {
        void* context;
        int32_t handle;
        uint32_t payloadBytes;
    };
    static void OnConferenceFrame(void* context, int32_t handle, uint8_t*, uint32_t length) {
        conferenceFrames().push_back({context, handle, length >= kHeaderRoom ? length - kHeaderRoom : 0});
    }
    static std::vector<ConferenceFrame>& conferenceFrames() {
        static std::vector<ConferenceFrame> frames;
        return frames;
    }
    static void OnEvent(void* context, int32_t code, int32_t value) {
        auto* self = static_cast<PipelineDriver*>(context);
        std::lock_guard<std::mutex> lock(self->eventMutex);
        self->events.emplace_back(code, value);
        self->eventArrived.Set();
    }

    bool Init(int32_t microphone = 0, int32_t speaker = 0, bool mixerControl = false) {
        return engine.Init(&appLock, &VoiceEngine::kCallAudioSessionGuid, nullptr, kHeaderRoom, 0, microphone, speaker,
                           this, &PipelineDriver::OnEvent, &PipelineDriver::OnFrame, mixerControl);
    }

    // Moves the clock on in steps of 5 ms, running the capture passes, the
    // loop back and the playout steps that each step makes due.
    void Run(uint64_t ms) {
        VoiceEngine::CVoipTransport* transport = engine.GetTransport();
        for (uint64_t t = 0; t < ms; t += 5) {
            timer.now += 5;
            if (transport->IsRunning())
                while (transport->RunCapturePass()) {
                }
            while (!pending.empty()) {
                const LoopbackFrame frame = pending.front();
                pending.pop_front();
                engine.WriteFrame(frame.payload.data(), uint32_t(frame.payload.size()), frame.sequence);
            }
            if (transport->IsRunning()) Playout(transport->GetJitterBuffer());
        }
    }

    void Playout(VoiceEngine::CJitterBuffer& jb) {
        VoiceEngine::CJitterPacket record;
        for (int guard = 0; guard < 100; ++guard) {
            if (!m_waiting) {
                const uint32_t wait = jb.BeginWait();
                m_deadline = wait == platform::kInfinite ? UINT64_MAX : timer.now + wait;
                m_waiting = true;
            }
            int result = jb.GetQueue().Get(record, 0);
            if (result != 0) {
                if (m_deadline > timer.now) return;
                result = 1;
            }
            m_waiting = false;
            platform::RecursiveLock lock(appLock);
            jb.HandleResult(result, record);
        }
    }

    jittertest::FakeTimer timer;
    VoiceEngine::CFileAudioSystem system;
    VoiceEngine::CVoiceEngine engine;
    platform::RecursiveMutex appLock;  // as a call hands it to its engine
    bool loopback = true;
    std::deque<LoopbackFrame> pending;
    uint16_t sequence = 0;
    uint32_t sentFrames = 0;
    uint64_t sentBytes = 0;
    std::mutex eventMutex;
    std::vector<std::pair<int32_t, int32_t>> events;
    platform::Event eventArrived{platform::Event::Reset::Auto};

private:
    bool m_waiting = false;
    uint64_t m_deadline = 0;
};

}  // namespace enginetest
