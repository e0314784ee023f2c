#pragma once
// The parts of the jitter buffer: the packet record, the queue between the
// writer and the playout thread, the history of played packets, the delay
// estimate and the quality level.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "platform/sync/Sync.h"
#include "platform/sync/ThreadAnnotations.h"

namespace VoiceEngine {

constexpr int kJitterPacketSamples = 960;

struct CJitterPacket {
    int16_t samples[kJitterPacketSamples];
    int32_t sampleCount;
    int32_t payloadBytes;
    uint32_t arrivalInterval;  // microseconds since the previous packet, at most 1,000,000
    uint16_t sequenceNumber;
    uint16_t reserved;
};
static_assert(sizeof(CJitterPacket) == 1936, "the queued record keeps its size");

class CPacketQueue {
public:
    enum Result { kOk = 0, kTimeout = 1, kAborted = 2, kEmpty = 3, kNotInitialised = 4 };

    explicit CPacketQueue(IMultimediaTimer& timer = GetSystemMultimediaTimer());
    ~CPacketQueue();
    CPacketQueue(const CPacketQueue&) = delete;
    CPacketQueue& operator=(const CPacketQueue&) = delete;

    bool Init(int capacity, bool noLock);
    int Put(const CJitterPacket& record);
    // Waits at most `waitMs` (platform::kInfinite: no limit) for a record.
    int Get(CJitterPacket& record, uint32_t waitMs);
    int GetCount() const;
    void Abort();
    void Clear();
    int GetLargestOverflow() const { return m_largestOverflow; }

private:
    // The queue locks only when it was set up to (clang cannot follow a
    // lock taken on a condition).
    void Lock() const NO_THREAD_SAFETY_ANALYSIS {
        if (!m_noLock) m_lock.Lock();
    }
    void Unlock() const NO_THREAD_SAFETY_ANALYSIS {
        if (!m_noLock) m_lock.Unlock();
    }
    bool TakeLocked(CJitterPacket& record);

    IMultimediaTimer& m_timer;
    uint32_t m_minPeriod = 5;
    bool m_periodBegun = false;
    bool m_noLock = false;
    int m_capacity = 0;
    std::vector<CJitterPacket> m_pool;
    std::vector<int> m_free;  // ring of free slots
    int m_freeHead = 0, m_freeCount = 0;
    std::vector<int> m_used;  // ring of queued slots in arrival order
    int m_usedHead = 0, m_usedCount = 0;
    std::deque<CJitterPacket> m_overflow;
    int m_largestOverflow = 0;
    bool m_aborted = false;
    bool m_readerWaiting = false;
    platform::Event m_event{platform::Event::Reset::Auto};
    mutable platform::CriticalSection m_lock;
};

class CJitterPacketHistory {
public:
    void Insert(const CJitterPacket& record);
    const CJitterPacket* FindMinus1(uint16_t s) { return Find(uint16_t(s - 1)); }
    const CJitterPacket* FindMinus2(uint16_t s) { return Find(uint16_t(s - 2)); }
    const CJitterPacket* Find(uint16_t sequence);
    const CJitterPacket* GetLastFound() const;
    void Clear();

private:
    CJitterPacket m_records[5] = {};
    int m_write = 0;
    int m_count = 0;
    int m_lastFound = -1;
};

class CRunningQuantile {
public:
    bool Init(int window, float quantile);
    void Free();
    void Reset(float value);
    void Add(float value);
    float Value() const;

private:
    std::vector<float> m_window;
    mutable std::vector<float> m_sorted;
    int m_next = 0;
    float m_quantile = 0.05f;
};

class CJitterDelayEstimate {
public:
    bool Init();
    void Reset();
    void Free();
    void Add(uint32_t x);
    uint32_t GetMs() const { return (m_estimate + 500) / 1000; }
    uint32_t GetUs() const { return m_estimate; }
    int GetMode() const { return m_mode; }

private:
    int m_mode = 0;
    uint32_t m_estimate = 20000;
    uint32_t m_saved = 20000;
    CRunningQuantile m_quantile;
};

class CJitterQualityLevel {
public:
    explicit CJitterQualityLevel(IMultimediaTimer& timer) : m_sinceLast(timer), m_window(timer) {}
    void Reset();
    void PacketArrived();
    void Lost(int frames);
    void SetDelay(uint32_t ms);
    int Get();

private:
    std::mutex m_mutex;  // the writer, the playout thread and readers of the statistics meet here
    CStopwatch m_sinceLast;
    CStopwatch m_window;
    int m_level = -1;
    uint32_t m_delayMs = 0;
    int m_last = -1;
    int m_lost = 0;
};

}  // namespace VoiceEngine
