#pragma once
// Buffers that remember what was written to a playout device and find it
// again by play position (for echo control and the conference mixes), the
// queue of a conference participant, the play-position prediction of a
// waveOut device with its play-rate estimate, and a growable byte queue.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/SignalProcessing.h"
#include "audio/jitter/JitterBufferPlayout.h"
#include "framework/memdbs/MemDbs.h"
#include "framework/memdbs/MemDbsKey.h"

namespace VoiceEngine {

// What the device buffers need of the conference: the participants mixed
// into a frame on its way to the loudspeaker.
class IConferencePlayoutMix {
public:
    virtual ~IConferencePlayoutMix() = default;
    virtual void MixIntoPlayout(int16_t* frame, int32_t bytes, uint64_t totalWritten) = 0;
};

// The byte-count index and memory layout shared by the speaker buffers.
class CSpeakerIndex {
public:
    CSpeakerIndex() : m_index(0) {}
    void Init(int32_t frameBytes, int32_t ringBytes, int32_t memoryBytes, int32_t wrapAfter, int32_t indexLimit);
    void Reset();
    void Trim();
    // Stores `bytes` of each source into its memory (same layout in each);
    // gives the count stored (at most the room left).
    int32_t Record(uint8_t* const* memories, const uint8_t* const* sources, int count, int32_t bytes);
    // The 64-bit byte meant by a 32-bit play position (the one nearest the
    // total written), one frame back.
    uint64_t PositionOf(uint32_t playPosition) const { return PositionOf(m_total, playPosition, m_F); }
    static uint64_t PositionOf(uint64_t total, uint32_t playPosition, int32_t frameBytes);
    enum class Lookup { Found, NotIndexed, Outside };
    // The memory offset of the frame one frame before `playPosition`.
    Lookup FindFrame(uint32_t playPosition, uint64_t& position, int64_t& offset, uint64_t& key);
    uint64_t GetTotal() const { return m_total; }
    int32_t FrameBytes() const { return m_F; }
    int32_t RingBytes() const { return m_R; }
    int32_t MemoryBytes() const { return m_M; }

private:
    CMemDbs<CMemDbsUInt64, int32_t> m_index;
    int32_t m_F = 0, m_R = 0, m_M = 0, m_wrapAfter = 0, m_indexLimit = 0;
    int32_t m_writePos = 0, m_mirrorFill = 0;
    uint64_t m_total = 0;
};

class CSpeakerBufBase {
public:
    // Writes the mixed frame to the device; gives the bytes it accepted and
    // whether it had run dry.
    using WriteCallback = void (*)(void* user, const int16_t* samples, int32_t bytes, int32_t& accepted,
                                   bool& underrun);

    bool Init(IConferencePlayoutMix* conferencer, void* user, WriteCallback callback, int rate, int ringMs, int frameMs,
              int slackMs);
    void WriteFrame(const int16_t* samples, int32_t bytes);
    const int16_t* GetLastSpeakerFrame(uint32_t playPosition, bool& notYetWritten, bool& underrun);
    const int16_t* GetLastSpeakerFrameMix(uint32_t playPosition);
    void Reset();
    void Release();
    bool IsReady() const { return m_ready; }
    uint64_t GetTotalWritten() const { return m_index.GetTotal(); }

private:
    const int16_t* Find(const std::vector<uint8_t>& memory, uint32_t playPosition, bool mixed);

    bool m_ready = false;
    IConferencePlayoutMix* m_conferencer = nullptr;
    void* m_user = nullptr;
    WriteCallback m_callback = nullptr;
    int m_rate = 0;
    CSpeakerIndex m_index;
    std::vector<uint8_t> m_plain, m_mixed, m_zero;
    std::vector<int16_t> m_mixFrame;
    bool m_underrun = false;
};

class CSpeaker_buffer {
public:
    using WriteCallback = void (*)(void* user, int32_t bytes);

    bool Init(void* user, WriteCallback callback, int rate, int ringMs, int frameMs, int slackMs, int extraMs);
    void WriteFrame(const int16_t* samples, int32_t bytes);
    // Copy mode copies into `copy`; pointer mode sets `pointer` into the buffer.
    bool ReadFrame(const uint8_t*& pointer, int32_t bytes, uint8_t* copy);
    const int16_t* GetLastSpeakerFrame(uint32_t playPosition);
    void Release();
    bool IsReady() const { return m_ready; }
    uint64_t GetTotalWritten() const { return m_index.GetTotal(); }
    uint64_t GetTotalRead() const { return m_totalRead; }
    int32_t GetQueued() const { return m_queued; }
    uint64_t GetUnderrunBytes() const { return m_underrunBytes; }

private:
    void Store(const uint8_t* bytes, int32_t count);

    bool m_ready = false;
    void* m_user = nullptr;
    WriteCallback m_callback = nullptr;
    int m_rate = 0;
    CSpeakerIndex m_index;
    std::vector<uint8_t> m_memory, m_zero, m_scratch, m_silence;
    int32_t m_queued = 0;
    int32_t m_readPos = 0;
    uint64_t m_totalRead = 0;
    uint64_t m_underrunBytes = 0;
};

class CSpeaker_conference : public CJitterBufferPlayout {
public:
    bool Init(int extra, int frameBytes, int rate, int ringMs);
    int32_t GetBufferedBytes() override;
    void WriteFrame(const int16_t* samples, int32_t bytes) override;
    bool ReadForMix(const uint8_t*& pointer, int32_t bytes, uint32_t devicePosition);
    const int16_t* GetFrameAt(uint32_t devicePosition);
    void Release();
    CSpeaker_buffer& GetBuffer() { return m_buffer; }

private:
    bool m_ready = false;
    CSpeaker_buffer m_buffer;
    bool m_written = false;
    int32_t m_frameBytes = 640;
    uint64_t m_totalRead = 0;
    uint32_t m_offset = 0;
    int32_t m_threeFrames = 3 * 640;
};

class CPlayRateEstimator {
public:
    void Setup(int rate);
    void Restart();
    void Add(uint64_t time100ns, uint64_t position);
    uint64_t GetCount() const { return m_count; }
    float GetEstimate() const { return m_estimate; }
    float GetNominal() const { return m_nominal; }

private:
    static constexpr int kRing = 100;
    uint64_t m_times[kRing] = {};
    uint64_t m_positions[kRing] = {};
    int m_write = 0, m_fill = 0;
    uint64_t m_previous = 0;
    int m_repeats = 0;
    float m_nominal = 0;
    CIirFilter m_lowPass[2];
    float m_estimate = 0;
    uint64_t m_count = 0;
};

class CWavePosPrediction {
public:
    // The device's play position in bytes (TIME_BYTES); false when it cannot say.
    class IDevice {
    public:
        virtual ~IDevice() = default;
        virtual bool GetPosition(uint32_t& bytes) = 0;
    };

    explicit CWavePosPrediction(IMultimediaTimer& timer = GetSystemMultimediaTimer());
    void Reset(int rate);
    void TakeAPosition(IDevice* device);
    uint32_t Predict(uint64_t limitBytes, uint64_t time100ns = 0);
    bool GetRateRatio(double& ratio) const;

private:
    CHighResolutionClock m_clock;
    uint64_t m_previousTime = 0;
    bool m_havePrevious = false;
    uint32_t m_lastPosition = 0;
    uint64_t m_wraps = 0;
    uint64_t m_lastDiffering = 0;
    bool m_haveReference = false;
    uint64_t m_referenceTime = 0, m_referencePosition = 0;
    double m_bytesPer100ns = 0;
    int m_rate = 48000;
    CPlayRateEstimator m_estimator;
};

class CByteFifo {
public:
    void Append(const uint8_t* bytes, size_t n);
    size_t Read(const uint8_t*& out, size_t max);
    size_t Count() const { return m_count; }
    void Clear();

private:
    std::vector<uint8_t> m_bytes;
    size_t m_count = 0, m_read = 0, m_write = 0;
};

}  // namespace VoiceEngine
