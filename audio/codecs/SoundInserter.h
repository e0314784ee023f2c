#pragma once
// Sends prepared sounds (tones, announcements) to the remote party in place
// of the microphone signal. The control side queues a sound in parts of
// 40 ms; the capture thread replaces each captured frame with the next bytes
// of the current part while a sound plays. A sound plays once or loops until
// Stop; the owner hears when it starts, ends or is discarded.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/codecs/Resamplers.h"
#include "audio/codecs/WaveFile.h"
#include "framework/core/queue/BlockingQueue.h"

namespace VoiceEngine {

// The engine events of sound playing, as the owner's callback receives them.
enum ESoundInsertionEvent : int32_t {
    vePlayFinished = 0,  // a sound that is not looped has been played to its end
    vePlayComplete = 1,  // its last part ended, or it was stopped or cleared while playing
    vePlayStarted = 2,   // its first part begins
    vePlayCanceled = 5,  // a queued last part was discarded by Stop
};

using SoundEventCallback = void (*)(uintptr_t user, int32_t event, uintptr_t sound);

class CSoundInserter {
public:
    static constexpr uint32_t kQueueParts = 20;

    CSoundInserter();
    ~CSoundInserter();
    CSoundInserter(const CSoundInserter&) = delete;
    CSoundInserter& operator=(const CSoundInserter&) = delete;

    void Init(int engineRate, uintptr_t user, SoundEventCallback callback);
    // Queues the sound in parts of 40 ms (whole sample frames). False when
    // nothing was queued: not ready, or a format without a byte rate.
    bool Add(const uint8_t* data, size_t bytes, const WAVEFORMATEX& format, bool loop, uintptr_t sound);
    // Once per captured frame on the capture thread: true when the frame was
    // replaced (from its start) by sound.
    bool SoundInsertion(uint8_t* frame, size_t bytes);
    // Discards the queued parts; the current one ends at the next frame.
    // True when anything was discarded.
    bool Stop();
    // When the microphone stops: frees every part.
    void Clear();

    bool IsPlaying() const { return m_playing; }

private:
    struct SoundPart {
        bool loop = false;
        std::unique_ptr<WAVEFORMATEX> format;  // the first part only
        std::vector<uint8_t> data;
        uintptr_t sound = 0;
        uint32_t index = 0;
        bool converted = false;
        bool last = false;
    };

    void Notify(int32_t event, uintptr_t sound);
    void EndPart(bool sendComplete);

    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_adding{false};
    std::atomic<bool> m_playing{false};
    int m_engineRate = 0;
    CMicResample m_converter;  // used on the capture thread only
    SoundEventCallback m_callback = nullptr;
    uintptr_t m_user = 0;
    std::unique_ptr<SoundPart> m_current;  // the capture thread's part
    size_t m_offset = 0;
    // Owns the parts it holds (plain pointers: the queue copies items).
    Tav::CBlockingQueue<SoundPart*> m_queue;
};

}  // namespace VoiceEngine
