#pragma once
// The local conference: the first call runs through the pipeline as usual;
// every further call is a participant with its own receive chain (decoder,
// resampler to the conference rate, jitter buffer, playout buffer) and send
// chain (resampler to its codec's rate, encoder, hand-over of the frame).
// The conferencer adds all participants to what the loudspeaker plays and to
// the echo control's loudspeaker signal, gives each participant the local
// microphone, the first call and all other participants, and adds all
// participants to what the first call's party hears.
//
// The participant table has a lock of its own: control calls add and remove
// participants while the audio threads walk the table in the mixes and the
// receiving thread writes frames, and a record must never go away under a
// walk. The send callback runs with the table locked: it must not add or
// remove participants.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/AudioPassFilter.h"
#include "audio/codecs/CodecManager.h"
#include "audio/engine/VoiceEngineTypes.h"
#include "audio/jitter/JitterBuffer.h"
#include "audio/jitter/SpeakerBuffers.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"

namespace VoiceEngine {

// Hands one participant's encoded frame on: (pipeline, participant owner,
// handle, frame buffer, byte count including the header reserve).
using ConferenceSendCallback = void (*)(void* pipeline, void* owner, int32_t handle, uint8_t* buffer, uint32_t length);

// A frame of 16-bit samples that frames are added into with saturation.
class CFrameAdder {
public:
    bool Init(int n);
    void Load(const int16_t* samples, int n);
    void Add(const int16_t* samples, int n);
    int16_t* Buffer() { return m_samples.data(); }
    int Length() const { return m_length; }
    void Free();
    // The growable form: sets the length for one use, growing the buffer only
    // when needed.
    bool SetLength(int n);

private:
    std::vector<int16_t> m_samples;
    int m_length = 0;
};

class CConferenceInputStream {
public:
    CConferenceInputStream(IMultimediaTimer& timer, bool runThread) : m_jitterBuffer(timer, runThread) {}
    ~CConferenceInputStream() { Release(); }
    CConferenceInputStream(const CConferenceInputStream&) = delete;
    CConferenceInputStream& operator=(const CConferenceInputStream&) = delete;

    bool Init(CJitterBuffer::ILock* lock, int32_t codec, int conferenceRate, int playoutReserve, int headerReserve);
    void WriteFrame(const uint8_t* payload, uint32_t bytes, uint16_t sequence);
    const int16_t* GetFrameAt(uint32_t playPosition) { return m_speaker.GetFrameAt(playPosition); }
    bool ChangeCodec(int32_t codec);
    void Release();
    void GetStatistics(CConferenceParticipantStatistics& record);
    CSpeaker_conference& GetPlayout() { return m_speaker; }
    CJitterBuffer& GetJitterBuffer() { return m_jitterBuffer; }
    int32_t GetCodec() const { return m_codec; }

private:
    bool InitCodec(int32_t codec);

    bool m_ready = false;
    int32_t m_codec = 0;
    CCodecManager m_decoder;
    uint32_t m_frameBytes = 0;  // 20 ms at the codec's rate
    bool m_resampling = false;
    CIntegerResampler m_resampler;
    int m_conferenceRate = 0;
    std::vector<int16_t> m_decodeBuffer;
    std::vector<int16_t> m_resampleBuffer;
    int m_headerReserve = 0;
    CJitterBuffer m_jitterBuffer;
    CSpeaker_conference m_speaker;
};

class CConferenceOutputStream {
public:
    bool Init(void* pipeline, void* owner, ConferenceSendCallback callback, int32_t codec, int32_t handle,
              int conferenceRate, int headerReserve);
    void EncodeAndSend(int16_t* samples);
    bool ChangeCodec(int32_t codec);
    void Release();
    void* GetOwner() const { return m_owner; }

private:
    bool InitCodec(int32_t codec);

    bool m_ready = false;
    void* m_pipeline = nullptr;
    void* m_owner = nullptr;
    ConferenceSendCallback m_callback = nullptr;
    int32_t m_handle = 0;
    int m_conferenceRate = 0;
    int m_conferenceFrame = 0;
    int m_headerReserve = 0;
    CCodecManager m_encoder;
    std::vector<uint8_t> m_frameBuffer;
    bool m_resampling = false;
    CIntegerResampler m_resampler;
    std::vector<int16_t> m_resampleBuffer;
};

class CConferencer : public IConferencePlayoutMix {
public:
    // The participants' jitter buffers run on `timer`, with their own playout
    // threads unless `runThreads` is false (the owner then drives them).
    explicit CConferencer(IMultimediaTimer& timer = GetSystemMultimediaTimer(), bool runThreads = true)
        : m_timer(timer), m_runThreads(runThreads) {}
    ~CConferencer() override { Release(); }
    CConferencer(const CConferencer&) = delete;
    CConferencer& operator=(const CConferencer&) = delete;

    bool Init(CJitterBuffer::ILock* lock, void* pipeline, ConferenceSendCallback callback, int playoutReserve, int rate,
              int frameLength, int headerReserve) EXCLUDES(m_tableLock);
    bool IsReady() EXCLUDES(m_tableLock) {
        platform::MutexLock lock(m_tableLock);
        return m_ready;
    }

    bool Add(int32_t codec, void* owner, int32_t& handle, CSpeaker_conference*& playout, bool& first)
        EXCLUDES(m_tableLock);
    bool GetParticipant(int32_t handle, void*& owner, int32_t& codec, bool& first) EXCLUDES(m_tableLock);
    void Activate(int32_t handle) EXCLUDES(m_tableLock);
    void Remove(int32_t handle, void** owner) EXCLUDES(m_tableLock);
    bool FindActive(int32_t& handle) EXCLUDES(m_tableLock);
    void MakeFirst(int32_t handle) EXCLUDES(m_tableLock);
    bool ChangeCodec(int32_t handle, int32_t codec) EXCLUDES(m_tableLock);
    void WriteFrame(int32_t handle, const uint8_t* payload, uint32_t bytes, uint16_t sequence) EXCLUDES(m_tableLock);
    bool GetStatistics(int32_t handle, CConferenceParticipantStatistics& record, bool& first) EXCLUDES(m_tableLock);

    // The loudspeaker signal of the first call at a play position, for the
    // echo control: the participants' frames of that position are added.
    void MixSpeaker(uint32_t playPosition, int16_t* buffer) EXCLUDES(m_tableLock);
    // Sends every active participant its mix, and adds the participants to
    // the microphone frame that goes to the first call.
    void MixParticipants(int16_t* microphone, const int16_t* firstCall) EXCLUDES(m_tableLock);
    void MixIntoPlayout(int16_t* samples, int32_t bytes, uint64_t totalWritten) override EXCLUDES(m_tableLock);

    void Release() EXCLUDES(m_tableLock);

    // Runs `step` on a participant's jitter buffer (for owners that drive
    // the buffers themselves); false for an unknown handle or the first.
    template <class Step>
    bool WithJitterBuffer(int32_t handle, Step step) EXCLUDES(m_tableLock) {
        platform::MutexLock lock(m_tableLock);
        auto it = m_participants.find(handle);
        if (it == m_participants.end() || !it->second->input) return false;
        step(it->second->input->GetJitterBuffer());
        return true;
    }
    size_t GetParticipantCount() EXCLUDES(m_tableLock) {
        platform::MutexLock lock(m_tableLock);
        return m_participants.size();
    }

private:
    struct CConferenceParticipant {
        std::unique_ptr<CConferenceInputStream> input;
        std::unique_ptr<CConferenceOutputStream> output;
        std::vector<int16_t> currentFrame;
        bool hasCurrentFrame = false;
        CFrameAdder adder;
        bool active = false;
        bool first = false;
        void* owner = nullptr;
        int32_t codec = 0;
    };
    using ParticipantTable = std::map<int32_t, std::unique_ptr<CConferenceParticipant>>;

    IMultimediaTimer& m_timer;
    const bool m_runThreads;
    CJitterBuffer::ILock* m_lock = nullptr;
    void* m_pipeline = nullptr;
    ConferenceSendCallback m_callback = nullptr;
    int m_rate = 16000;
    int m_frameLength = 320;
    int m_playoutReserve = 3000;
    int m_headerReserve = 0;

    platform::Mutex m_tableLock;
    bool m_ready GUARDED_BY(m_tableLock) = false;
    int32_t m_handleCounter GUARDED_BY(m_tableLock) = 0;
    int32_t m_firstHandle GUARDED_BY(m_tableLock) = -1;
    CFrameAdder m_mixAdder GUARDED_BY(m_tableLock);
    CFrameAdder m_playoutAdder GUARDED_BY(m_tableLock);
    // Walked in ascending handle order.
    ParticipantTable m_participants GUARDED_BY(m_tableLock);
};

}  // namespace VoiceEngine
