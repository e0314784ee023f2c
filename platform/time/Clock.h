#pragma once
// Millisecond clocks and wall-clock helpers over clock_gettime.
//
// Components that wait or time things take a TickSource so that tests run on
// fake time. The process-wide source defaults to the monotonic clock and can
// be replaced for the duration of a test with ScopedTickSource.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// A 32-bit millisecond tick count that wraps after about 49.7 days, as the
// framework's timers expect of their tick source.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint32_t GetTickCount() = 0;
};

// The monotonic clock in milliseconds (CLOCK_MONOTONIC).
uint64_t MonotonicMilliseconds();
// Monotonic clock in microseconds, for statistics and time stamps.
uint64_t MonotonicMicroseconds();

// Ticks of the real monotonic clock, truncated to 32 bits.
class SystemTickSource final : public TickSource {
public:
    uint32_t GetTickCount() override { return static_cast<uint32_t>(MonotonicMilliseconds()); }
};

// A tick source that moves only when told to.
class FakeTickSource final : public TickSource {
public:
    explicit FakeTickSource(uint32_t start = 0) : m_ticks(start) {}
    uint32_t GetTickCount() override { return m_ticks.load(); }
    void Set(uint32_t ticks) { m_ticks.store(ticks); }
    void Advance(uint32_t ms) { m_ticks.fetch_add(ms); }

private:
    std::atomic<uint32_t> m_ticks;
};

// The process-wide tick source (the system one unless a test replaced it).
TickSource& GetTickSource();
// Shorthand for GetTickSource().GetTickCount().
uint32_t GetTickCount();

// Replaces the process-wide tick source while it lives.
class ScopedTickSource {
public:
    explicit ScopedTickSource(TickSource& source);
    ~ScopedTickSource();
    ScopedTickSource(const ScopedTickSource&) = delete;
    ScopedTickSource& operator=(const ScopedTickSource&) = delete;

private:
    TickSource* m_previous;
};

// Wall clock: seconds since 1970 (64-bit, safe past 2038) and milliseconds.
int64_t WallClockSeconds();
int64_t WallClockMilliseconds();

// Thread-safe broken-down time conversions; false when the conversion fails,
// and then `out` is left untouched.
bool LocalTime(int64_t seconds, std::tm& out);
bool GmTime(int64_t seconds, std::tm& out);
// Re-reads the time-zone settings (TZ) for later local-time conversions.
void ReloadTimeZone();

// strftime over a broken-down time; an empty string when it does not fit.
std::string FormatTime(const char* format, const std::tm& tm);

}  // namespace platform
