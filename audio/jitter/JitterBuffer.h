#pragma once
// The jitter buffer of a received audio stream: it puts decoded frames back
// into sequence, absorbs the variation of their arrival, conceals what was
// lost and hands the result to a playout target at the pace it plays.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/codecs/AudioClock.h"
#include "audio/codecs/WaveFile.h"
#include "audio/jitter/JitterBufferPlayout.h"
#include "audio/jitter/JitterParts.h"
#include "audio/jitter/PacketWsola.h"
#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

namespace VoiceEngine {

// Byte and millisecond conversions of 16-bit (or other) PCM at the real
// sample rate; 44.1 bytes per millisecond at 22050 Hz stay 44.1.
class CPcmRate {
public:
    void Set(int sampleRate, int bitsPerSample) {
        m_bytesPerSecond = sampleRate > 0 && bitsPerSample > 0 ? int64_t(sampleRate) * bitsPerSample / 8 : 0;
    }
    int32_t BytesFromMs(int64_t ms) const { return int32_t(ms * m_bytesPerSecond / 1000); }
    int32_t MsFromBytes(int64_t bytes) const { return m_bytesPerSecond ? int32_t(bytes * 1000 / m_bytesPerSecond) : 0; }
    int64_t UsFromBytes(int64_t bytes) const { return m_bytesPerSecond ? bytes * 1000000 / m_bytesPerSecond : 0; }
    int64_t BytesPerSecond() const { return m_bytesPerSecond; }

private:
    int64_t m_bytesPerSecond = 0;
};

class CJitterBuffer {
public:
    // The output stage: joins, stretches and conceals, and writes to the target.
    class CConcealment {
    public:
        CConcealment() = default;
        CConcealment(const CConcealment&) = delete;
        CConcealment& operator=(const CConcealment&) = delete;

        bool Init(CJitterBufferPlayout* playout, int reservedOption, int overlap20, int overlap30, int sampleRate);
        void Release();
        void Clear();
        void SetMode(int ms);
        int GetMode() const { return m_mode; }
        bool IsAppendMode() const { return m_appendMode; }
        void SetAppendMode(bool on) { m_appendMode = on; }
        int GetHeldBack() const { return m_fill; }
        bool IsReady() const { return m_wsola[0].IsReady() && m_wsola[1].IsReady(); }

        bool Stretch(const int16_t* frame, int n, const int16_t* previous, int m, int16_t* output, int& outputLength,
                     int lower, int upper);
        void AppendAndPlayout(const int16_t* samples, int n, bool fixed);
        void AppendAndPartlyPlayout(const int16_t* samples, int n, int play, bool fixed);
        bool Expand1dot3(const int16_t* frame, int n, int16_t* output, int& outputLength);
        void InsertSilenceFrame(int n);
        void PrimeWithSilence(int totalBytes, int playedBytes);
        void Playout(const int16_t* samples, int n);
        bool SetRecording(bool on, const std::string& fileName);

    private:
        static constexpr int kMergeSamples = 32768;
        CPacketWsola& Wsola() { return m_wsola[m_mode]; }
        int Overlap() const { return m_overlap[m_mode]; }
        int PacketSize() const { return m_mode == 0 ? m_p20 : m_p30; }
        bool MakeRoom(int n);

        std::vector<int16_t> m_merge = std::vector<int16_t>(kMergeSamples);
        std::vector<int16_t> m_zeros = std::vector<int16_t>(8192);
        int m_fill = 0;
        bool m_appendMode = false;
        int m_mode = 0;
        int m_overlap[2] = {0, 0};
        int m_p20 = 0, m_p30 = 0;
        CPacketWsola m_wsola[2];
        CJitterBufferPlayout* m_playout = nullptr;
        int m_reservedOption = 0;
        int m_sampleRate = 0;

        std::mutex m_recordingMutex;  // switched by the control thread, written by the playout thread
        bool m_recording = false;
        std::string m_recordingName;
        CWaveFileWriter m_writer;
        WAVEFORMATEX m_format;
        std::vector<int16_t> m_marker;
    };

    // The audio lock of the pipeline: a zero-wait try and an unlock.
    class ILock {
    public:
        virtual ~ILock() = default;
        virtual bool TryLock() = 0;
        virtual void Unlock() = 0;
    };

    // Without its own thread (runThread false) the owner drives the playout
    // steps itself through BeginWait, the queue and HandleResult.
    explicit CJitterBuffer(IMultimediaTimer& timer = GetSystemMultimediaTimer(), bool runThread = true);
    ~CJitterBuffer();
    CJitterBuffer(const CJitterBuffer&) = delete;
    CJitterBuffer& operator=(const CJitterBuffer&) = delete;

    bool Init(ILock* lock, CJitterBufferPlayout* playout, int reservedOption, int sampleRate, int bitsPerSample,
              int maxFrameBytes, int delayBase, int overheadBase);
    bool Start();
    void Stop();
    void Reset();
    // Called on the writer's thread. False when the frame was refused (no
    // samples, an odd or negative count, more than a record holds) or dropped.
    bool WriteFrame(const int16_t* samples, int byteCount, uint16_t sequenceNumber, int payloadBytes);
    // The silence that starts the playout: the minimum delay and this much
    // more, all but one frame of it played before the first packet.
    static constexpr int kPrimingExtraMs = 40;
    static constexpr int kPrimingHeldMs = 20;
    // The playout thread finds the pipeline's lock taken after most
    // arrivals (their writer holds it while it queues the packet) and tries
    // again this much later.
    static constexpr uint32_t kLockRetryMs = 5;
    // A frame due plays unchanged while the stretch target stays between
    // these fractions of a frame: while the queued audio lies in the target
    // range (the minimum delay up to a frame above it, or the delay estimate
    // when that is higher) or less than a fifth of a frame outside it.
    static constexpr double kKeepBelow = 0.9;
    static constexpr double kKeepAbove = 1.1;
    void SetMinimumDelay(int ms) { m_minDelayMs = std::max(ms, 25); }
    int GetMinimumDelay() const { return m_minDelayMs; }
    bool SetPlayoutRecording(bool on, const std::string& fileName) { return m_concealment.SetRecording(on, fileName); }

    void GetStatistics(uint32_t& jitterMs, uint32_t& jitterPositiveMs, uint32_t& latePackets, uint32_t& expansions,
                       uint32_t& compressions, uint32_t& stretchDecisions, uint32_t& packetsHandled,
                       uint64_t& bytesReceived, uint32_t& framesLost, uint32_t& bitRate, uint32_t& silenceInsertions,
                       int32_t& qualityLevel);

    // The playout thread's steps, also driven one by one on fake time:
    // BeginWait gives the wait for the next Get; HandleResult takes what the
    // Get gave (0 a record, 1 a time-out) with the lock of the pipeline held.
    uint32_t BeginWait();
    void HandleResult(int result, const CJitterPacket& record);
    CPacketQueue& GetQueue() { return m_queue; }
    bool IsSynchronised() const { return m_wait != platform::kInfinite; }
    uint16_t GetExpected() const { return m_expected; }
    int GetFrameMode() const { return m_frameMode; }
    int GetFrameBytes() const { return m_F; }
    uint32_t GetDelayEstimateMs() const { return m_delay.GetMs(); }
    const CPcmRate& GetRate() const { return m_rate; }

private:
    void PlayoutThread();
    uint32_t HandlePacket(uint16_t s, bool isNew);
    void GetTargetRange(int32_t& low, int32_t& high);
    int32_t ClampTarget(int32_t t) const;
    void DecideStretch(int t, int& lower, int& upper);
    uint32_t NextWait();
    void PlayResult(const int16_t* samples, int n);
    void BothMissing(int32_t B, int32_t high);
    void ResetStatistics();
    int Thr(int which) const { return m_thresholds[m_frameMode][which]; }

    IMultimediaTimer& m_timer;
    const bool m_runThread;
    CHighResolutionClock m_clock;
    ILock* m_lock = nullptr;
    CJitterBufferPlayout* m_playout = nullptr;
    platform::Event m_stopEvent{platform::Event::Reset::Auto};
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<platform::Thread> m_thread;

    CPcmRate m_rate;
    int m_sampleRate = 0;
    int m_minDelayMs = 75;
    int m_overhead = 34;
    int m_maxFrameSamples = 0;
    int m_F = 0, m_N = 0;
    int m_frameMode = 0;
    int m_lastModeCount = -1;
    int m_thresholds[2][6] = {};  // 0.9 B, 1.1 B, 0.7 B, 2 B, 0.3 B, 3 B
    bool m_delayReady = false;

    std::atomic<bool> m_firstPacket{true};
    std::atomic<bool> m_firstArrival{true};
    bool m_frameSizeLearnt = false;
    bool m_silenceInserted = false;
    int m_consecutiveMissing = 0;
    int m_holdOff = 0;

    std::atomic<uint32_t> m_late{0}, m_expansions{0}, m_compressions{0}, m_stretchDecisions{0};
    std::atomic<uint32_t> m_silenceInsertions{0}, m_handled{0}, m_lost{0};
    std::atomic<uint64_t> m_bytesReceived{0};
    std::atomic<uint64_t> m_startMs{0};
    std::atomic<bool> m_started{false};
    // What the statistics read of the playout thread's state.
    std::atomic<int> m_statFrameBytes{0};
    std::atomic<uint32_t> m_statEstimateMs{0};

    CStopwatch m_arrival;
    std::mutex m_arrivalMutex;  // writers may come from more than one thread
    CPacketQueue m_queue;
    CJitterPacketHistory m_history;
    CJitterDelayEstimate m_delay;
    CJitterQualityLevel m_quality;
    CConcealment m_concealment;
    std::vector<int16_t> m_stretchOut;
    std::vector<int16_t> m_silence;

    // Playout thread state.
    uint32_t m_wait = platform::kInfinite;
    uint32_t m_credit = 0;
    uint32_t m_waitStart = 0;
    uint16_t m_expected = 0;
    uint16_t m_prev1 = 0, m_prev2 = 10;
};

}  // namespace VoiceEngine
