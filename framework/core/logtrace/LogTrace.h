#pragma once
// The framework's log and trace: every module writes its lines through the
// facade CLogTraceFacade. A line gets a time-stamped prefix on the caller's
// thread and goes to the framework storage, which hands it to the file
// writer (one idle-priority thread per file) and to a remote target.
//
//   log line:   "YYYY-MM-DD hh:mm:ss " + text                 -> <app>[<n>].log
//   trace line: "YYYY-MM-DD hh:mm:ss [tttttt] " + indent + text -> <app>[<n>].trc
//
// Every log line is repeated in the trace. Every trace line also goes to the
// memory trace, unless the trace is suspended (CTraceSuspendScope).
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/storage/ConfigurationAccess.h"
#include "framework/core/storage/Storage.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::LogTrace {

class CTraceIndent;

// The text that replaces a line whose format cannot be converted; the
// unformatted format follows it.
inline constexpr const char* kUnicodeFormatError =
    "- ### UNICODE FORMAT ERROR. CHECK IF ALL %%s ARE OF TYPE TCHAR ### -";

class CLogTraceBase {
public:
    virtual ~CLogTraceBase() = default;
    CLogTraceBase(const CLogTraceBase&) = delete;
    CLogTraceBase& operator=(const CLogTraceBase&) = delete;

    virtual bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    // Sets the enabled flag; with `apply` also switches the storage's local
    // target of this kind on.
    void SetEnabled(bool enable, bool apply);

    // File name = application name + "[" + instance number + "]" + the
    // extension of the kind; lines are written only once it is built.
    void BuildFileName();
    void ClearFileName();
    bool IsFileNameBuilt() const { return m_fileNameBuilt.load(); }
    std::string GetFileName() const;
    // The storage's directory of this kind, a '/' and the file name.
    std::string GetFilePath() const;

    // Formats one line and hands it to the storage (whether or not enabled).
    void Write(const char* format, va_list args);
    // The prefix of a line of this kind at this moment.
    std::string FormatLine() const;

    Storage::IStorageInterface::EStorageType GetKind() const { return m_kind; }

protected:
    explicit CLogTraceBase(Storage::IStorageInterface::EStorageType kind);

    std::atomic<bool> m_enabled{true};
    const Storage::IStorageInterface::EStorageType m_kind;
    Storage::IStorageInterface* const m_storage;
    CTraceIndent* const m_indent;
    std::atomic<bool> m_fileNameBuilt{false};
    CLogTraceBase* const m_owner;

private:
    std::shared_ptr<const std::string> FileName() const;

    mutable platform::SharedMutex m_fileNameLock;
    std::shared_ptr<const std::string> m_fileName GUARDED_BY(m_fileNameLock);
};

class CTrace;

class CLog final : public CLogTraceBase {
public:
    static CLog& GetInstance();

    // When enabled, writes the line to the log and then to the trace.
    void Write(const char* format, va_list args);

private:
    CLog();
    CTrace* const m_trace;
};

class CTrace final : public CLogTraceBase {
public:
    static CTrace& GetInstance();

    // Enabled and not suspended.
    bool IsEnabled() const override;

    // Puts the line into the memory trace (unless suspended), then, when
    // enabled, counts it and writes it to the trace file.
    void Trace(const char* format, va_list args);

    // A line of an application part and activity: written to the trace file
    // when the trace is enabled and the pair is active, otherwise kept only
    // in the memory trace.
    static void TraceActivity(CTrace* trace, int32_t applicationPart, int32_t activity, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void TraceActivityV(int32_t applicationPart, int32_t activity, const char* format, va_list args);
    bool IsActivityActive(int32_t applicationPart, int32_t activity) const;

    // Reads and follows the activity configuration (once).
    void StartActivities();
    // Ends the activity subscriptions and stops writing to the trace file.
    void Stop();

    // Lines handed to the trace file since the outermost indentation began.
    uint32_t GetLineCount() const { return m_lineCount.load(); }
    void ResetLineCount() { m_lineCount.store(0); }

    // Suspension (CTraceSuspendScope): while suspended the trace writes
    // nothing, neither to its file nor to the memory trace.
    void Suspend() { m_suspended.fetch_add(1); }
    void Resume() { m_suspended.fetch_sub(1); }
    bool IsSuspended() const { return m_suspended.load() > 0; }

    struct CPrivate {
        // The activity filter: application parts 1 to 4 traced whole unless
        // switched off, and single (part, activity) pairs switched on.
        class CActivities {
        public:
            static constexpr const char* kActivityKey = "storage\\trace\\activities\\activity";
            static constexpr const char* kApplicationPartKey = "storage\\trace\\activities\\applicationpart";

            // Follows "storage\trace\activities\activity".
            class CActivity final : public Storage::IConfigurationSetListener {
            public:
                void Read(const Storage::CConfigEntry& entry);
                bool Contains(int32_t applicationPart, int32_t activity) const;
                void OnEntryChanged(const std::string& key, const Storage::CConfigEntry* oldEntry,
                                    const Storage::CConfigEntry& newEntry) override;
                void OnEntryDeleted(const std::string& key, const Storage::CConfigEntry& entry) override;

            private:
                mutable platform::SharedMutex m_lock;
                std::set<std::pair<int32_t, int32_t>> m_active GUARDED_BY(m_lock);
            };

            // Follows "storage\trace\activities\applicationpart".
            class CApplicationPart final : public Storage::IConfigurationSetListener {
            public:
                void Read(const Storage::CConfigEntry& entry);
                // True for parts 1 to 4 that are on.
                bool IsOn(int32_t applicationPart) const;
                void OnEntryChanged(const std::string& key, const Storage::CConfigEntry* oldEntry,
                                    const Storage::CConfigEntry& newEntry) override;
                void OnEntryDeleted(const std::string& key, const Storage::CConfigEntry& entry) override;

            private:
                void Set(int32_t applicationPart, bool on);
                std::atomic<bool> m_parts[4] = {true, true, true, true};
            };

            CActivities() = default;
            ~CActivities();
            CActivities(const CActivities&) = delete;
            CActivities& operator=(const CActivities&) = delete;

            // Reads the entries that exist now and subscribes to both keys.
            void Start();
            void Stop();
            bool IsActive(int32_t applicationPart, int32_t activity) const;

            CActivity m_activity;
            CApplicationPart m_applicationPart;
        };
    };

    CPrivate::CActivities& GetActivities() { return *m_activities; }

private:
    CTrace();

    std::atomic<bool> m_activitiesStarted{false};
    std::atomic<uint32_t> m_lineCount{0};
    std::unique_ptr<CPrivate::CActivities> m_activities;
    std::atomic<int32_t> m_suspended{0};
};

class CLogTraceFacade {
public:
    static CLogTraceFacade& GetInstance();

    // Builds the file names of trace and log and clears the indentation.
    void Start();
    void StartActivities();
    void Stop();

    void Log(const std::string& text);
    void LogFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogFormatV(const char* format, va_list args);
    void Trace(const std::string& text);
    void TraceFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TraceFormatV(const char* format, va_list args);

    CLog* GetLog() const { return m_log; }
    CTrace* GetTrace() const { return m_trace; }
    CTraceIndent* GetIndent() const { return m_indent; }

private:
    CLogTraceFacade();
    CLog* const m_log;
    CTrace* const m_trace;
    CTraceIndent* const m_indent;
};

// The writer of last resort, for failures of the framework start before the
// log exists: appends "<local time> <text>" to <app>[<n>].trc in the user's
// state folder.
class CEmergencyTrace {
public:
    static CEmergencyTrace& GetInstance();

    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string GetFilePath() const;

private:
    CEmergencyTrace() = default;
    platform::Mutex m_lock;
    std::vector<char> m_buffer GUARDED_BY(m_lock) = std::vector<char>(1024);
};

// Formats `format` with `args` (which it leaves untouched, working on a copy)
// into `buffer`, growing the buffer as the text needs: by doubling, or by
// `growBy` bytes when that is not 0. A format that cannot be converted gives
// kUnicodeFormatError followed by the format. Returns the text length.
size_t FormatInto(std::vector<char>& buffer, const char* format, va_list args, size_t growBy = 0);

}  // namespace Tav::Ng::LogTrace
