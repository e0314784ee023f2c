#include "audio/codecs/AudioClock.h"

#include "platform/time/Clock.h"

namespace VoiceEngine {
namespace {

class CSystemMultimediaTimer final : public IMultimediaTimer {
public:
    bool GetDevCaps(uint32_t& minPeriod, uint32_t& maxPeriod) override {
        minPeriod = 1;
        maxPeriod = 1000000;
        return true;
    }
    uint32_t BeginPeriod(uint32_t) override { return 0; }
    void EndPeriod(uint32_t) override {}
    uint32_t TimeGetTime() override { return uint32_t(platform::MonotonicMilliseconds()); }
};

}  // namespace

IMultimediaTimer& GetSystemMultimediaTimer() {
    static CSystemMultimediaTimer timer;
    return timer;
}

CHighResolutionClock::CHighResolutionClock(IMultimediaTimer& timer) : m_timer(timer) {
    if (m_timer.GetDevCaps(m_minPeriod, m_maxPeriod)) m_periodResult = m_timer.BeginPeriod(m_minPeriod);
    m_wrapsAndLastReading.store(m_timer.TimeGetTime());
}

CHighResolutionClock::~CHighResolutionClock() {
    if (m_periodResult == 0) m_timer.EndPeriod(m_minPeriod);
}

uint64_t CHighResolutionClock::GetTime() {
    const uint32_t r = m_timer.TimeGetTime();
    uint64_t state = m_wrapsAndLastReading.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t last = uint32_t(state);
        uint64_t wraps = state >> 32;
        if (r < last && last > 0x80000000u && r < 0x80000000u) ++wraps;
        const uint64_t next = (wraps << 32) | r;
        if (m_wrapsAndLastReading.compare_exchange_weak(state, next, std::memory_order_acq_rel,
                                                        std::memory_order_acquire))
            return next;
    }
}

CStopwatch::CStopwatch(IMultimediaTimer& timer) : m_start(0), m_clock(timer) { m_start = m_clock.GetTime(); }

CStopwatch::CStopwatch(const CStopwatch& other) : m_start(other.m_start), m_clock(other.m_clock.GetTimer()) {}

uint64_t CStopwatch::Restart() {
    m_start = m_clock.GetTime();
    return m_start;
}

uint64_t CStopwatch::LapMs64() {
    const uint64_t now = m_clock.GetTime();
    const uint64_t lap = now - m_start;
    m_start = now;
    return lap;
}

uint32_t CStopwatch::LapMs() { return uint32_t(LapMs64()); }
uint32_t CStopwatch::LapUs() { return uint32_t(LapMs64() * 1000); }
uint64_t CStopwatch::LapUs64() { return LapMs64() * 1000; }
uint64_t CStopwatch::ElapsedMs() { return m_clock.GetTime() - m_start; }
uint64_t CStopwatch::ElapsedUs() { return ElapsedMs() * 1000; }
uint32_t CStopwatch::ElapsedSeconds() { return uint32_t(ElapsedMs()) / 1000; }
uint64_t CStopwatch::ElapsedSeconds64() { return ElapsedMs() / 1000; }

}  // namespace VoiceEngine
