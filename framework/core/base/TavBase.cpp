#include "framework/core/base/TavBase.h"

#include <mutex>

#include "platform/time/Clock.h"

// ----------------------------------------------------------------- severities

const char* CTavBase::GetSeverityName(int severity, bool shortForm) {
    static const char* const kShort[] = {"UNSPECIFIED", "INFO", "MINOR", "MAJOR", "CRITICAL", "DEAD"};
    static const char* const kLong[] = {"SEVERITY_UNSPECIFIED", "SEVERITY_INFO",     "SEVERITY_MINOR",
                                        "SEVERITY_MAJOR",       "SEVERITY_CRITICAL", "SEVERITY_DEAD"};
    if (severity < -1 || severity > 4) return shortForm ? "UNKNOWN" : "SEVERITY_UNKNOWN";
    return shortForm ? kShort[severity + 1] : kLong[severity + 1];
}

// -------------------------------------------------------------------- threads

CTavBase::ThreadHandle CTavBase::StartThread(ThreadFunction function, void* argument, uint32_t stackSize) {
    if (function == nullptr) return nullptr;
    auto* thread = new platform::Thread;
    if (!thread->Start([function, argument] { function(argument); }, stackSize)) {
        delete thread;
        return nullptr;
    }
    return thread;
}

bool CTavBase::WaitForThread(ThreadHandle* handle, uint32_t timeoutMs) {
    if (handle == nullptr || *handle == nullptr) return false;
    if (!(*handle)->Join(timeoutMs)) return false;
    delete *handle;
    *handle = nullptr;
    return true;
}

bool CTavBase::WaitForThread(ThreadHandle* handle) { return WaitForThread(handle, 0xFFFFFFFFu); }

// ---------------------------------------------------------------------- times

bool CTavBase::LocalTime(int64_t seconds, std::tm& out) { return platform::LocalTime(seconds, out); }

bool CTavBase::GmTime(int64_t seconds, std::tm& out) { return platform::GmTime(seconds, out); }

namespace {

int64_t DefaultCounter() { return static_cast<int64_t>(platform::MonotonicMicroseconds()); }

constexpr CTavBase::CClockSource kDefaultClockSource{&DefaultCounter, 1000000, &platform::WallClockSeconds};

constexpr int64_t kSecondsPerDay = 86400;

struct Calibration {
    std::mutex lock;
    CTavBase::CClockSource source = kDefaultClockSource;
    int64_t frequency = 0;
    // Wall-clock seconds minus counter seconds. Kept in 64 bits, so stamps
    // after 2038 stay right.
    int64_t offset = 0;
    int64_t lastCalibration = 0;
    bool calibrated = false;
};

Calibration& GetCalibration() {
    static Calibration calibration;
    return calibration;
}

int64_t CalibrateLocked(Calibration& c) {
    platform::ReloadTimeZone();
    c.frequency = c.source.frequency > 0 ? c.source.frequency : 1;
    const int64_t wall = c.source.wallClockSeconds();
    const int64_t counter = c.source.counter();
    c.offset = wall - counter / c.frequency;
    c.lastCalibration = wall;
    c.calibrated = true;
    return c.offset;
}

// Calibrates once at program start.
const int64_t g_initialOffset = CTavBase::CalibrateClock();

}  // namespace

int64_t CTavBase::CalibrateClock() {
    Calibration& c = GetCalibration();
    std::lock_guard<std::mutex> guard(c.lock);
    return CalibrateLocked(c);
}

void CTavBase::GetTimestamp(CTimestamp& out) {
    Calibration& c = GetCalibration();
    int64_t seconds;
    int milliseconds;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.calibrated || c.source.wallClockSeconds() - c.lastCalibration > kSecondsPerDay) CalibrateLocked(c);
        const int64_t counter = c.source.counter();
        seconds = counter / c.frequency + c.offset;
        milliseconds = static_cast<int>((counter % c.frequency) * 1000 / c.frequency);
    }
    out.m_seconds = seconds;
    out.m_milliseconds = milliseconds;
    LocalTime(seconds, out.m_tm);
}

void CTavBase::SetClockSourceForTests(const CClockSource* source) {
    Calibration& c = GetCalibration();
    std::lock_guard<std::mutex> guard(c.lock);
    c.source = source != nullptr ? *source : kDefaultClockSource;
    c.calibrated = false;
}

int64_t CTavBase::CurrentSeconds() {
    Calibration& c = GetCalibration();
    int64_t (*wallClockSeconds)();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        wallClockSeconds = c.source.wallClockSeconds;
    }
    return wallClockSeconds();
}
