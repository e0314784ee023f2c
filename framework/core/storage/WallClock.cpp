/*
 * Reads the time through a replaceable function pointer, where null selects the platform's clock,
 * and formats seconds as local time.
 */
#include "framework/core/storage/WallClock.h"

#include <atomic>
#include <ctime>

#include "platform/time/Clock.h"

namespace Tav::Ng::Storage {

namespace {
std::atomic<int64_t (*)()> g_clock{nullptr};
}  // namespace

int64_t GetWallClockSeconds() {
    // Loaded once, so a concurrent reset to null cannot come between the test and the call.
    int64_t (*clock)() = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : platform::WallClockSeconds();
}

void SetWallClockForTests(int64_t (*clock)()) { g_clock.store(clock, std::memory_order_release); }

std::string FormatLocalTime(const char* format, int64_t seconds) {
    std::tm tm{};
    if (!platform::LocalTime(seconds, tm)) return {};
    return platform::FormatTime(format, tm);
}

}  // namespace Tav::Ng::Storage
