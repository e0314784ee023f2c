#pragma once
// The base layer's root class.
//
// Every base-layer object can be named, hung under a parent object and
// switched to tracing; CTavBase::GetInstance is the process-wide sender of
// the log and trace lines of the older modules, which Log and Trace hand to
// the framework's log and trace under the framework lock.
//
// The base layer also owns a log file and a trace file of its own, written
// by one idle-priority worker thread each from a queue of finished lines;
// WriteLogLine and WriteTraceLine build those lines (date, time, thread id,
// object name, severity, locations) from process-wide switches. The first
// object starts the two workers and the last one stops them after the lines
// queued for them are written.
//
// Besides, the class holds the base layer's process-wide utilities: names of
// Win32 error codes and of severities for log lines, starting and joining
// threads, thread-safe broken-down times, and the millisecond time stamp of
// log lines, which follows a high-resolution counter calibrated against the
// wall clock once a day.
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "platform/sync/Sync.h"
#include "platform/thread/Thread.h"

class CTavBase {
public:
    // ---------------------------------------------------------------- objects

    // A base-layer object, named (or not: null) and hung under `parent`.
    explicit CTavBase(const char* name = nullptr, CTavBase* parent = nullptr);
    // The two numbers are not used.
    CTavBase(const char* name, int unused1, int unused2);
    virtual ~CTavBase();
    CTavBase(const CTavBase&) = delete;
    CTavBase& operator=(const CTavBase&) = delete;

    // The process-wide object: no name, no parent; built on first use,
    // destroyed at exit.
    static CTavBase& GetInstance();

    void SetName(const char* name);
    // The name, empty when the object has none.
    std::string GetName() const;
    bool HasName() const;
    // Hangs the object under `parent` (null: under none); the object takes
    // over the parent's trace switch without passing it on.
    void SetParent(CTavBase* parent);
    void SetNameAndParent(const char* name, CTavBase* parent);
    virtual CTavBase* GetParent() const;
    size_t GetChildCount() const;

    // Switches the object's trace, and with `toChildren` that of its children
    // `childDepth` levels down, with `toParent` that of its parents
    // `parentDepth` levels up (-1: all the way).
    void SetTraceEnabled(bool enable, bool toChildren, int childDepth, bool toParent, int parentDepth);
    void SetTraceEnabled(bool enable, bool toChildren, bool toParent);
    bool IsTraceEnabled() const;

    // Framework log and trace lines, written under the framework lock. The
    // leading numbers of the longer forms are not used. Log() writes an empty
    // line. Trace writes only while the object's trace is on.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Log(int unused1, int unused2, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void Log(int unused1, int unused2, int unused3, const char* format, ...) __attribute__((format(printf, 5, 6)));
    void Log(int unused1, int unused2, int unused3, int unused4, const char* format, ...)
        __attribute__((format(printf, 6, 7)));
    void Log(int unused1, int unused2, int unused3, const char* format, va_list args);
    void Log();
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Trace(int unused1, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Trace(int unused1, int unused2, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void Trace(int unused1, int unused2, const char* format, va_list args);

    // From now on Log and Trace write nothing (the shell's shut-down).
    static void StopLogging();

    // Which location fields this object's base-layer file lines show, their
    // labels, and whether its log lines show the severity.
    void SetLogLocation1(bool on);
    void SetLogLocation2(bool on);
    void SetTraceLocation1(bool on);
    void SetTraceLocation2(bool on);
    void SetLocation1(bool on);  // log and trace
    void SetLocation2(bool on);
    void SetLocationLabel1(const char* label);
    void SetLocationLabel2(const char* label);
    void SetShowSeverity(bool on);

    // ------------------------------------------------- the base layer's files

    // Process-wide switches of the base-layer file lines; every first object
    // sets them back to their defaults.
    static void SetLogToConsole(bool on);  // default on
    static bool GetLogToConsole();
    static void SetLogToFile(bool on);  // default on
    static bool GetLogToFile();
    static void SetLogDate(bool on);          // default on
    static void SetLogTime(bool on);          // default on
    static void SetLogMilliseconds(bool on);  // default off
    static void SetTraceToConsole(bool on);   // default on
    static bool GetTraceToConsole();
    static void SetTraceToFile(bool on);  // default on
    static bool GetTraceToFile();
    static void SetTraceDate(bool on);          // default on
    static void SetTraceTime(bool on);          // default on
    static void SetTraceMilliseconds(bool on);  // default off
    static void SetTraceThreadId(bool on);      // default off
    // Further lines of a multi-line text: 0 unprefixed, 1 with the whole
    // prefix, other values with blanks as wide as the prefix.
    static void SetContinuationMode(int mode);

    // The base layer's log file: `name`, or the program's name + ".log" when
    // null; a name without a folder goes into $tavlogpath, or into the
    // user's state folder when that is not set. SetTraceFile the same with
    // ".trc" and $TAVTRACEPATH. Both switch writing to the file on.
    static void SetLogFile(const char* name);
    static void SetTraceFile(const char* name);
    static std::string GetLogFile();
    static std::string GetTraceFile();
    // Copies the path into `buffer`; false when none is set or it does not fit.
    static bool GetLogFile(char* buffer, size_t length);
    static bool GetTraceFile(char* buffer, size_t length);

    // Lines of a kind go to its callback instead of its file, without date
    // and time (null: back to the file).
    using OutputCallback = void (*)(const char* line);
    static void SetOutputCallbacks(OutputCallback log, OutputCallback trace);

    // Build one base-layer line from the object's settings (null: a plain
    // object) and queue it for the file. A null text is an empty line.
    static void WriteLogLine(const CTavBase* object, int number1, int number2, int severity, const char* text);
    static void WriteTraceLine(const CTavBase* object, int number1, int number2, const char* text);

    // Lines waiting for the log (false) or trace (true) worker.
    static uint32_t GetQueuedLineCount(bool trace);
    // Waits until every queued line of both kinds has been handed on (false
    // when `timeoutMs` passed first or no object exists).
    static bool WaitForQueuedLines(uint32_t timeoutMs);

    // Indents the framework trace by two levels while it lives.
    class CTraceIndentScope {
    public:
        CTraceIndentScope();
        ~CTraceIndentScope();
        CTraceIndentScope(const CTraceIndentScope&) = delete;
        CTraceIndentScope& operator=(const CTraceIndentScope&) = delete;
    };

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

    // Serialises the construction and destruction of base-layer objects.
    class CConstructorAndDestructorProtector;

private:
    void CommonInit(const char* name, CTavBase* parent);
    void SetParentLocked(CTavBase* parent);
    void LogV(const char* format, va_list args);
    void TraceV(const char* format, va_list args);
    static void WriteLine(bool trace, const CTavBase* object, int number1, int number2, int severity, const char* text);
    static unsigned WorkerThread(void* argument);
    // Wall-clock seconds of the clock behind GetTimestamp.
    static int64_t CurrentSeconds();

    mutable platform::CriticalSection m_lock;
    CTavBase* m_parent = nullptr;
    std::map<CTavBase*, CTavBase*> m_children;
    std::string m_name;
    bool m_hasName = false;
    std::atomic<int32_t> m_traceEnabled{0};
    bool m_logLocation1 = false;
    bool m_logLocation2 = false;
    bool m_traceLocation1 = false;
    bool m_traceLocation2 = false;
    std::string m_label1;
    bool m_hasLabel1 = false;
    std::string m_label2;
    bool m_hasLabel2 = false;
    bool m_showSeverity = true;
};

// Push and pop the framework trace indentation by two levels.
void TavTraceIndentPush();
void TavTraceIndentPop();
