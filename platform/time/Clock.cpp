#include "platform/time/Clock.h"

#include <time.h>
#include <mutex>

namespace platform {

namespace {

SystemTickSource& SystemSource() {
    static SystemTickSource source;
    return source;
}

std::atomic<TickSource*>& CurrentSource() {
    static std::atomic<TickSource*> current{&SystemSource()};
    return current;
}

std::mutex& TimeConversionLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

uint64_t MonotonicMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t MonotonicMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

TickSource& GetTickSource() { return *CurrentSource().load(); }

uint32_t GetTickCount() { return GetTickSource().GetTickCount(); }

ScopedTickSource::ScopedTickSource(TickSource& source) : m_previous(CurrentSource().exchange(&source)) {}

ScopedTickSource::~ScopedTickSource() { CurrentSource().store(m_previous); }

int64_t WallClockSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec);
}

int64_t WallClockMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool LocalTime(int64_t seconds, std::tm& out) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm result{};
    std::lock_guard<std::mutex> guard(TimeConversionLock());
    if (localtime_r(&t, &result) == nullptr) return false;
    out = result;
    return true;
}

bool GmTime(int64_t seconds, std::tm& out) {
    const time_t t = static_cast<time_t>(seconds);
    std::tm result{};
    std::lock_guard<std::mutex> guard(TimeConversionLock());
    if (gmtime_r(&t, &result) == nullptr) return false;
    out = result;
    return true;
}

void ReloadTimeZone() {
    std::lock_guard<std::mutex> guard(TimeConversionLock());
    tzset();
}

std::string FormatTime(const char* format, const std::tm& tm) {
    char buffer[256];
    const size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, n);
}

}  // namespace platform
