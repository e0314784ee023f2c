#pragma once
// The audio engine's millisecond clock on the multimedia timer, and
// stopwatches on it. The timer is an interface so that tests run on fake
// time; the default one reads the monotonic clock.
#include <atomic>
#include <cstdint>

namespace VoiceEngine {

class IMultimediaTimer {
public:
    virtual ~IMultimediaTimer() = default;
    // The timer's smallest and largest periods; false when it cannot say.
    virtual bool GetDevCaps(uint32_t& minPeriod, uint32_t& maxPeriod) = 0;
    // 0 on success.
    virtual uint32_t BeginPeriod(uint32_t period) = 0;
    virtual void EndPeriod(uint32_t period) = 0;
    // Milliseconds in 32 bits; wraps after about 49.7 days.
    virtual uint32_t TimeGetTime() = 0;
};

// The monotonic clock (1 ms resolution, nothing to raise).
IMultimediaTimer& GetSystemMultimediaTimer();

class CHighResolutionClock {
public:
    explicit CHighResolutionClock(IMultimediaTimer& timer = GetSystemMultimediaTimer());
    ~CHighResolutionClock();
    CHighResolutionClock(const CHighResolutionClock&) = delete;
    CHighResolutionClock& operator=(const CHighResolutionClock&) = delete;

    // Milliseconds, growing across the 32-bit wrap. The capture thread and
    // its owner read one clock, so the wrap state changes atomically.
    uint64_t GetTime();
    uint64_t GetTime100ns() { return GetTime() * 10000; }
    uint64_t GetTimeUs() { return GetTime() * 1000; }
    uint64_t GetTimeNs() { return GetTime() * 1000000; }
    IMultimediaTimer& GetTimer() const { return m_timer; }

private:
    IMultimediaTimer& m_timer;
    // The wraps seen so far in the upper half, the last reading below.
    std::atomic<uint64_t> m_wrapsAndLastReading{0};
    uint32_t m_minPeriod = 0;
    uint32_t m_maxPeriod = 0;
    uint32_t m_periodResult = 1;  // 0 when the period was raised
};

class CStopwatch {
public:
    explicit CStopwatch(IMultimediaTimer& timer = GetSystemMultimediaTimer());
    CStopwatch(const CStopwatch& other);
    CStopwatch& operator=(const CStopwatch&) = delete;

    uint64_t Restart();
    uint32_t LapMs();
    uint32_t LapUs();
    uint64_t LapUs64();
    uint64_t LapMs64();
    uint64_t ElapsedUs();
    uint64_t ElapsedMs();
    uint32_t ElapsedSeconds();
    uint64_t ElapsedSeconds64();

private:
    uint64_t m_start;
    CHighResolutionClock m_clock;
};

}  // namespace VoiceEngine
