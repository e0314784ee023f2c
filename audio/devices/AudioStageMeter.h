#pragma once
// The delays that call audio meets on its way from the microphone to the
// speaker, stage by stage, for the measuring tool. Off unless switched on:
// the streams and the engine then note one figure per frame or device pass.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"

namespace VoiceEngine {

enum class EAudioStage {
    MicrophoneServer,  // what the sound server still held of the microphone stream when it was read
    CaptureHandover,   // a packet's last sample until the engine had the packet (device passes, staging)
    Encode,            // the engine had the packet until its encoded frame was sent
    JitterOut,         // the newest packet's arrival until a frame went to the speaker (after the look-ahead)
    SpeakerBuffer,     // the speaker's buffer as the jitter buffer counts it after a write: queue and stream
    SpeakerQueue,      // the part of it the player still held itself, not yet given to the stream
    SpeakerServer,     // what the sound server held of the stream after a write, its device's own latency included
    Count
};

class CAudioStageMeter {
public:
    static CAudioStageMeter& Instance();

    void Enable(bool on);
    bool Enabled() const;
    void Clear();
    // One delay in 100-ns units; ignored while off.
    void Note(EAudioStage stage, uint64_t delay100ns);
    // A packet arrived at `now`; a frame went to the speaker at `now`: the
    // time since the newest arrival is a jitter-out figure.
    void NoteArrival(uint64_t now);
    void NoteJitterOut(uint64_t now);

    struct Figures {
        size_t count = 0;
        double lowMs = 0, medianMs = 0, highMs = 0;
    };
    // False when the stage has no figure.
    bool Read(EAudioStage stage, Figures& figures) const;
    static const char* Name(EAudioStage stage);

private:
    static constexpr size_t kMostPerStage = 1 << 16;
    mutable platform::Mutex m_mutex;
    bool m_enabled GUARDED_BY(m_mutex) = false;
    uint64_t m_arrival GUARDED_BY(m_mutex) = 0;
    std::array<std::vector<uint32_t>, size_t(EAudioStage::Count)> m_delays GUARDED_BY(m_mutex);
};

}  // namespace VoiceEngine
