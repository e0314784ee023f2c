#pragma once
// Usage counts (starts, stops, crashes, sign-ons, calls), kept in the
// application profile's section "Stats" so that they outlast the program,
// and reported to the service about once a week.
#include <cstdint>
#include <functional>

namespace ui::shell {

enum EStatCounter : int32_t {
    kStatStarts = 0,
    kStatManStops = 1,
    kStatCrashes = 2,
    kStatAutoStops = 3,
    kStatLogonOk = 4,
    kStatLogonFail = 5,
    kStatStartPSTN = 6,
    kStatStartP2P = 7,
    kStatConnPSTN = 8,
    kStatConnP2P = 9,
    kStatNone = 10,  // not a counter: counting it does nothing
    kStatStartClick2Call = 11,
    kStatConnClick2Call = 12,
};
inline constexpr int32_t kStatCounterCount = 13;
inline constexpr const char* kStatsSection = "Stats";
inline constexpr const char* kStatStartTimeName = "StatStartTime";

class CStatistics {
public:
    // `now` gives seconds since 1970 (UTC); the system clock when empty.
    explicit CStatistics(std::function<int64_t()> now = {});

    // Reads the period's start (now when none is stored, without writing
    // it) and every count, and removes values of older versions.
    void Load();
    // Stores the period's start when none is stored yet, then counts one
    // and writes the count. kStatNone and unknown codes count nothing.
    void Increment(int32_t counter);
    // A new period from now: start written, every count 0.
    void Reset();
    static const char* GetCounterName(int32_t counter);

    int32_t GetCount(int32_t counter) const;
    int64_t GetStartTime() const { return m_start; }
    // Whole days since the period began; the counts are due for sending
    // when more than six have passed.
    int64_t GetElapsedDays() const;
    bool IsReportDue() const { return GetElapsedDays() > 6; }

private:
    int64_t Now() const;
    std::function<int64_t()> m_now;
    int64_t m_start = 0;
    int32_t m_counters[kStatCounterCount] = {};
};

}  // namespace ui::shell
