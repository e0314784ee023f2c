#pragma once
// The base layer's root class. For now it holds the base layer's process-wide
// utilities: names of Win32 error codes and of severities for log lines,
// starting and joining threads, thread-safe broken-down times, and the
// millisecond time stamp of log lines, which follows a high-resolution
// counter calibrated against the wall clock once a day.
#include <cstdint>
#include <ctime>

#include "platform/thread/Thread.h"

class CTavBase {
public:
    // ------------------------------------------------------------ error names

    // The symbolic name of a Win32 error code ("ERROR_ACCESS_DENIED"), or
    // "Unspecified error" for a code without one. 0xFFFFFFFF names the calling
    // thread's last error (see the definition for how it is found here).
    static const char* GetWin32ErrorName(uint32_t code);

    // ------------------------------------------------------------- severities

    // Severities: -1 unspecified, 0 info, 1 minor, 2 major, 3 critical, 4 dead.
    // The short form gives "UNSPECIFIED" ... "DEAD" ("UNKNOWN" for any other
    // value), the long form the same with the prefix "SEVERITY_".
    static const char* GetSeverityName(int severity, bool shortForm);

    // ---------------------------------------------------------------- threads

    using ThreadFunction = unsigned (*)(void* argument);
    // A started thread; null when none. Joined and freed by WaitForThread.
    using ThreadHandle = platform::Thread*;

    // Starts `function(argument)` on a new thread with the given stack size
    // (0: the default). Null when the thread could not be created.
    static ThreadHandle StartThread(ThreadFunction function, void* argument, uint32_t stackSize);

    // False when `*handle` is null or its thread has not ended within
    // `timeoutMs` (the handle is then kept); otherwise releases the handle,
    // sets it to null and answers true.
    static bool WaitForThread(ThreadHandle* handle, uint32_t timeoutMs);
    static bool WaitForThread(ThreadHandle* handle);

    // ------------------------------------------------------------------ times

    // Broken-down local and universal time of `seconds` since 1970 (64-bit).
    // Concurrent callers never share a conversion buffer. A conversion that
    // fails answers false and leaves `out` untouched.
    static bool LocalTime(int64_t seconds, std::tm& out);
    static bool GmTime(int64_t seconds, std::tm& out);

    // A time stamp for log lines: local time with milliseconds.
    class CTimestamp {
    public:
        int GetYear() const { return m_tm.tm_year + 1900; }
        int GetMonth() const { return m_tm.tm_mon + 1; }
        int GetDay() const { return m_tm.tm_mday; }
        int GetHour() const { return m_tm.tm_hour; }
        int GetMinute() const { return m_tm.tm_min; }
        int GetSecond() const { return m_tm.tm_sec; }
        int GetMilliseconds() const { return m_milliseconds; }
        // Seconds since 1970-01-01, 64-bit throughout.
        int64_t GetSeconds() const { return m_seconds; }
        const std::tm& GetTm() const { return m_tm; }

    private:
        friend class CTavBase;
        // The stamp keeps its own copy of the broken-down time rather than
        // pointing into a buffer that the next conversion overwrites.
        std::tm m_tm{};
        int m_milliseconds = 0;
        int64_t m_seconds = 0;
    };

    // Re-reads the time-zone settings, reads the counter's frequency and sets
    // the offset between wall-clock seconds and counter seconds; returns the
    // offset. Called once at program start; GetTimestamp calls it again once
    // more than a day of wall-clock time has passed since the last one.
    static int64_t CalibrateClock();

    // Fills `out` from the counter: within a day the stamps follow the counter,
    // not later changes of the wall clock.
    static void GetTimestamp(CTimestamp& out);

    // The clocks behind CalibrateClock and GetTimestamp: a high-resolution
    // counter with its frequency (ticks per second) and the wall clock in
    // seconds since 1970. By default the monotonic clock in microseconds and
    // the system's real-time clock.
    struct CClockSource {
        int64_t (*counter)();
        int64_t frequency;
        int64_t (*wallClockSeconds)();
    };
    // Replaces the clocks (null: back to the default). For tests; call
    // CalibrateClock afterwards.
    static void SetClockSourceForTests(const CClockSource* source);
};
