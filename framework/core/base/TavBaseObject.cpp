// The base-layer object: names, the parent tree, the trace switch, the
// framework log and trace lines, and the base layer's own log and trace files.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "framework/core/base/TavBase.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "framework/core/queue/BlockingQueue.h"
#include "framework/core/storage/Files.h"
#include "framework/core/sync/Synchronization.h"
#include "platform/text/Format.h"

namespace {

constexpr uint32_t kQueueCapacity = 1000;
constexpr uint32_t kMaxQueuedLines = 250000;
constexpr uint32_t kOpenRetryMs = 10;
constexpr uint32_t kRoundPauseMs = 50;

enum Kind { kLog = 0, kTrace = 1 };

// The process-wide switches. Setters write them without a lock; they are
// atomics so that a line being built reads a whole value.
struct CSwitches {
    std::atomic<bool> toConsole[2];
    std::atomic<bool> toFile[2];
    std::atomic<bool> date[2];
    std::atomic<bool> time[2];
    std::atomic<bool> milliseconds[2];
    std::atomic<bool> threadId{false};
    std::atomic<int> continuationMode{0};
    std::atomic<bool> loggingOff{false};

    void Defaults() {
        for (int kind = 0; kind < 2; ++kind) {
            toConsole[kind] = true;
            toFile[kind] = true;
            date[kind] = true;
            time[kind] = true;
            milliseconds[kind] = false;
        }
        threadId = false;
        continuationMode = 0;
        loggingOff = false;
    }
    CSwitches() { Defaults(); }
};

CSwitches g_switches;
std::atomic<CTavBase::OutputCallback> g_callbacks[2] = {nullptr, nullptr};

// The settings lock guards the paths, the callbacks' setting and the
// building of lines; the tree lock orders every operation that takes the
// locks of two objects.
platform::CriticalSection& SettingsLock() {
    static platform::CriticalSection lock;
    return lock;
}
platform::CriticalSection& TreeLock() {
    static platform::CriticalSection lock;
    return lock;
}

std::string g_paths[2];
bool g_hasPath[2] = {false, false};

// What exists from the first object to the last.
struct CWorkers {
    Tav::CBlockingQueue<char*> queues[2];
    platform::Event stop{platform::Event::Reset::Manual};
    CTavBase::ThreadHandle threads[2] = {nullptr, nullptr};
    // Lines queued and not yet handed on, for WaitForQueuedLines.
    std::mutex pendingLock;
    std::condition_variable pendingChanged;
    int64_t pending = 0;

    void Added(int64_t n) {
        std::lock_guard<std::mutex> guard(pendingLock);
        pending += n;
    }
    void Done(int64_t n) {
        std::lock_guard<std::mutex> guard(pendingLock);
        pending -= n;
        if (pending <= 0) pendingChanged.notify_all();
    }
};

struct CWorkerArgument {
    CWorkers* workers;
    int kind;
};

CWorkers* g_workers = nullptr;  // under the settings lock
CWorkerArgument g_arguments[2];
int g_instances = 0;  // under the protector

char* CopyLine(const std::string& text) {
    char* line = static_cast<char*>(std::malloc(text.size() + 1));
    if (line != nullptr) std::memcpy(line, text.c_str(), text.size() + 1);
    return line;
}

using platform::text::AppendFormat;

void SetFile(int kind, const char* name) {
    platform::RecursiveLock guard(SettingsLock());
    g_switches.toFile[kind] = true;
    std::string file =
        name != nullptr ? std::string(name) : Tav::Ng::Storage::GetProgramName() + (kind == kLog ? ".log" : ".trc");
    if (file.find('/') == std::string::npos) {
        const char* variable = std::getenv(kind == kLog ? "tavlogpath" : "TAVTRACEPATH");
        if (variable != nullptr && *variable != '\0') {
            file = Tav::Ng::Storage::JoinPath(variable, file);
        } else {
            // No folder given: the user's state folder, not the current one.
            const std::string folder = Tav::Ng::Storage::GetUserStateDirectory();
            Tav::Ng::Storage::CreateDirectory(folder);
            file = Tav::Ng::Storage::JoinPath(folder, file);
        }
    }
    g_paths[kind] = std::move(file);
    g_hasPath[kind] = true;
}

std::string GetFile(int kind) {
    platform::RecursiveLock guard(SettingsLock());
    return g_hasPath[kind] ? g_paths[kind] : std::string();
}

bool GetFile(int kind, char* buffer, size_t length) {
    platform::RecursiveLock guard(SettingsLock());
    if (!g_hasPath[kind] || buffer == nullptr || g_paths[kind].size() + 1 > length) return false;
    std::memcpy(buffer, g_paths[kind].c_str(), g_paths[kind].size() + 1);
    return true;
}

}  // namespace

// Serialises the construction and destruction of base-layer objects while
// it exists; objects made before it or destroyed after it run unguarded.
class CTavBase::CConstructorAndDestructorProtector {
public:
    CConstructorAndDestructorProtector() { s_alive.store(true); }
    ~CConstructorAndDestructorProtector() { s_alive.store(false); }
    // Taken only while the protector lives, so clang cannot pair them.
    void Lock() NO_THREAD_SAFETY_ANALYSIS {
        if (s_alive.load()) m_section.Lock();
    }
    void Unlock() NO_THREAD_SAFETY_ANALYSIS {
        if (s_alive.load()) m_section.Unlock();
    }

private:
    static std::atomic<bool> s_alive;
    platform::CriticalSection m_section;
};

std::atomic<bool> CTavBase::CConstructorAndDestructorProtector::s_alive{false};

namespace {
// The protector's one instance, built at static construction.
CTavBase::CConstructorAndDestructorProtector g_protector;
CTavBase::CConstructorAndDestructorProtector* Protector() { return &g_protector; }
}  // namespace

// --------------------------------------------------------------- construction

CTavBase::CTavBase(const char* name, CTavBase* parent) { CommonInit(name, parent); }

CTavBase::CTavBase(const char* name, int, int) { CommonInit(name, nullptr); }

CTavBase& CTavBase::GetInstance() {
    static CTavBase instance(nullptr, nullptr);
    return instance;
}

void CTavBase::CommonInit(const char* name, CTavBase* parent) {
    Protector()->Lock();
    if (++g_instances == 1) {
        auto* workers = new CWorkers;
        bool ok = true;
        for (int kind = 0; kind < 2; ++kind) ok = workers->queues[kind].Init(kQueueCapacity) && ok;
        {
            platform::RecursiveLock guard(SettingsLock());
            g_switches.Defaults();
            g_callbacks[kLog] = nullptr;
            g_callbacks[kTrace] = nullptr;
        }
        SetLogFile(nullptr);
        SetTraceFile(nullptr);
        for (int kind = 0; kind < 2 && ok; ++kind) {
            g_arguments[kind] = {workers, kind};
            workers->threads[kind] = StartThread(&CTavBase::WorkerThread, &g_arguments[kind], 0);
        }
        platform::RecursiveLock guard(SettingsLock());
        g_workers = workers;
    }
    Protector()->Unlock();

    SetName(name);
    m_traceEnabled.store(0);
    platform::RecursiveLock tree(TreeLock());
    SetParentLocked(parent);
}

CTavBase::~CTavBase() {
    {
        // The tree lock keeps the relations still; no two object locks are
        // ever held at once.
        platform::RecursiveLock tree(TreeLock());
        std::map<CTavBase*, CTavBase*> children;
        CTavBase* parent;
        {
            platform::RecursiveLock guard(m_lock);
            children.swap(m_children);
            parent = m_parent;
            m_parent = nullptr;
        }
        for (auto& [child, unused] : children) {
            platform::RecursiveLock childGuard(child->m_lock);
            child->m_parent = nullptr;
        }
        if (parent != nullptr) {
            platform::RecursiveLock parentGuard(parent->m_lock);
            parent->m_children.erase(this);
        }
    }

    Protector()->Lock();
    if (--g_instances == 0) {
        CWorkers* workers;
        {
            platform::RecursiveLock guard(SettingsLock());
            workers = g_workers;
            g_workers = nullptr;
        }
        if (workers != nullptr) {
            // The workers write what is queued, then end.
            workers->queues[kTrace].Abort();
            workers->queues[kLog].Abort();
            workers->stop.Set();
            for (ThreadHandle& thread : workers->threads) WaitForThread(&thread);
            delete workers;
        }
        platform::RecursiveLock guard(SettingsLock());
        g_paths[kLog].clear();
        g_paths[kTrace].clear();
        g_hasPath[kLog] = g_hasPath[kTrace] = false;
    }
    Protector()->Unlock();
}

// ------------------------------------------------------------ names and tree

void CTavBase::SetName(const char* name) {
    platform::RecursiveLock guard(m_lock);
    m_hasName = name != nullptr;
    m_name = name != nullptr ? name : "";
}

std::string CTavBase::GetName() const {
    platform::RecursiveLock guard(m_lock);
    return m_name;
}

bool CTavBase::HasName() const {
    platform::RecursiveLock guard(m_lock);
    return m_hasName;
}

// With the tree lock held.
void CTavBase::SetParentLocked(CTavBase* parent) {
    CTavBase* old;
    {
        platform::RecursiveLock guard(m_lock);
        old = m_parent;
        if (parent == old || parent == this) return;
        m_parent = parent;
    }
    if (old != nullptr) {
        // Leave the old parent, so that it does not reach this object later.
        platform::RecursiveLock oldGuard(old->m_lock);
        old->m_children.erase(this);
    }
    if (parent != nullptr) {
        int32_t trace;
        {
            platform::RecursiveLock parentGuard(parent->m_lock);
            parent->m_children[this] = this;
            trace = parent->m_traceEnabled.load();
        }
        m_traceEnabled.store(trace);
    }
}

void CTavBase::SetParent(CTavBase* parent) {
    platform::RecursiveLock tree(TreeLock());
    SetParentLocked(parent);
}

void CTavBase::SetNameAndParent(const char* name, CTavBase* parent) {
    SetName(name);
    platform::RecursiveLock tree(TreeLock());
    SetParentLocked(parent);
}

CTavBase* CTavBase::GetParent() const {
    platform::RecursiveLock guard(m_lock);
    return m_parent;
}

size_t CTavBase::GetChildCount() const {
    platform::RecursiveLock guard(m_lock);
    return m_children.size();
}

void CTavBase::SetTraceEnabled(bool enable, bool toChildren, int childDepth, bool toParent, int parentDepth) {
    platform::RecursiveLock tree(TreeLock());
    std::vector<CTavBase*> children;
    CTavBase* parent;
    {
        platform::RecursiveLock guard(m_lock);
        for (auto& [child, unused] : m_children) children.push_back(child);
        parent = m_parent;
    }
    if (toChildren && childDepth != 0)
        for (CTavBase* child : children) child->SetTraceEnabled(enable, toChildren, childDepth - 1, false, 0);
    if (parent != nullptr && toParent && parentDepth != 0)
        parent->SetTraceEnabled(enable, false, 0, toParent, parentDepth - 1);
    m_traceEnabled.exchange(enable ? 1 : 0);
}

void CTavBase::SetTraceEnabled(bool enable, bool toChildren, bool toParent) {
    SetTraceEnabled(enable, toChildren, -1, toParent, -1);
}

bool CTavBase::IsTraceEnabled() const { return m_traceEnabled.load() == 1; }

// ------------------------------------------------------- framework log/trace

void CTavBase::LogV(const char* format, va_list args) {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    if (g_switches.loggingOff.load() || format == nullptr) return;
    thread_local std::vector<char> buffer(1024);
    const size_t length = Tav::Ng::LogTrace::FormatInto(buffer, format, args);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log(std::string(buffer.data(), length));
}

void CTavBase::TraceV(const char* format, va_list args) {
    if (!IsTraceEnabled()) return;
    Tav::Ng::Synchronization::CFrameworkLock lock;
    if (g_switches.loggingOff.load() || format == nullptr) return;
    thread_local std::vector<char> buffer(1024);
    const size_t length = Tav::Ng::LogTrace::FormatInto(buffer, format, args);
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Trace(std::string(buffer.data(), length));
}

void CTavBase::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

void CTavBase::Log(int, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

void CTavBase::Log(int, int, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

void CTavBase::Log(int, int, int, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogV(format, args);
    va_end(args);
}

void CTavBase::Log(int, int, int, const char* format, va_list args) { LogV(format, args); }

void CTavBase::Log() {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    if (g_switches.loggingOff.load()) return;
    Tav::Ng::LogTrace::CLogTraceFacade::GetInstance().Log(std::string());
}

void CTavBase::Trace(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

void CTavBase::Trace(int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

void CTavBase::Trace(int, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

void CTavBase::Trace(int, int, const char* format, va_list args) { TraceV(format, args); }

void CTavBase::StopLogging() {
    Tav::Ng::Synchronization::CFrameworkLock lock;
    g_switches.loggingOff.store(true);
}

// ------------------------------------------------------------ locations

void CTavBase::SetLogLocation1(bool on) {
    platform::RecursiveLock guard(m_lock);
    m_logLocation1 = on;
}
void CTavBase::SetLogLocation2(bool on) {
    platform::RecursiveLock guard(m_lock);
    m_logLocation2 = on;
}
void CTavBase::SetTraceLocation1(bool on) {
    platform::RecursiveLock guard(m_lock);
    m_traceLocation1 = on;
}
void CTavBase::SetTraceLocation2(bool on) {
    platform::RecursiveLock guard(m_lock);
    m_traceLocation2 = on;
}
void CTavBase::SetLocation1(bool on) {
    platform::RecursiveLock guard(m_lock);
    m_logLocation1 = m_traceLocation1 = on;
}
void CTavBase::SetLocation2(bool on) {
    platform::RecursiveLock guard(m_lock);
    m_logLocation2 = m_traceLocation2 = on;
}
void CTavBase::SetLocationLabel1(const char* label) {
    platform::RecursiveLock guard(m_lock);
    m_hasLabel1 = label != nullptr;
    m_label1 = label != nullptr ? label : "";
}
void CTavBase::SetLocationLabel2(const char* label) {
    platform::RecursiveLock guard(m_lock);
    m_hasLabel2 = label != nullptr;
    m_label2 = label != nullptr ? label : "";
}
void CTavBase::SetShowSeverity(bool on) {
    platform::RecursiveLock guard(m_lock);
    m_showSeverity = on;
}

// --------------------------------------------------------------- switches

void CTavBase::SetLogToConsole(bool on) { g_switches.toConsole[kLog] = on; }
bool CTavBase::GetLogToConsole() { return g_switches.toConsole[kLog]; }
void CTavBase::SetLogToFile(bool on) { g_switches.toFile[kLog] = on; }
bool CTavBase::GetLogToFile() { return g_switches.toFile[kLog]; }
void CTavBase::SetLogDate(bool on) { g_switches.date[kLog] = on; }
void CTavBase::SetLogTime(bool on) { g_switches.time[kLog] = on; }
void CTavBase::SetLogMilliseconds(bool on) { g_switches.milliseconds[kLog] = on; }
void CTavBase::SetTraceToConsole(bool on) { g_switches.toConsole[kTrace] = on; }
bool CTavBase::GetTraceToConsole() { return g_switches.toConsole[kTrace]; }
void CTavBase::SetTraceToFile(bool on) { g_switches.toFile[kTrace] = on; }
bool CTavBase::GetTraceToFile() { return g_switches.toFile[kTrace]; }
void CTavBase::SetTraceDate(bool on) { g_switches.date[kTrace] = on; }
void CTavBase::SetTraceTime(bool on) { g_switches.time[kTrace] = on; }
void CTavBase::SetTraceMilliseconds(bool on) { g_switches.milliseconds[kTrace] = on; }
void CTavBase::SetTraceThreadId(bool on) { g_switches.threadId = on; }
void CTavBase::SetContinuationMode(int mode) { g_switches.continuationMode = mode; }

void CTavBase::SetLogFile(const char* name) { SetFile(kLog, name); }
void CTavBase::SetTraceFile(const char* name) { SetFile(kTrace, name); }
std::string CTavBase::GetLogFile() { return GetFile(kLog); }
std::string CTavBase::GetTraceFile() { return GetFile(kTrace); }
bool CTavBase::GetLogFile(char* buffer, size_t length) { return GetFile(kLog, buffer, length); }
bool CTavBase::GetTraceFile(char* buffer, size_t length) { return GetFile(kTrace, buffer, length); }

void CTavBase::SetOutputCallbacks(OutputCallback log, OutputCallback trace) {
    platform::RecursiveLock guard(SettingsLock());
    g_callbacks[kLog] = log;
    g_callbacks[kTrace] = trace;
}

// ------------------------------------------------------------ line building

void CTavBase::WriteLogLine(const CTavBase* object, int number1, int number2, int severity, const char* text) {
    WriteLine(false, object, number1, number2, severity, text);
}

void CTavBase::WriteTraceLine(const CTavBase* object, int number1, int number2, const char* text) {
    WriteLine(true, object, number1, number2, -1, text);
}

void CTavBase::WriteLine(bool trace, const CTavBase* object, int number1, int number2, int severity, const char* text) {
    const int kind = trace ? kTrace : kLog;
    platform::RecursiveLock settings(SettingsLock());
    CWorkers* workers = g_workers;
    const bool toConsole = g_switches.toConsole[kind];
    const bool toFile = g_switches.toFile[kind] && workers != nullptr;
    Tav::CBlockingQueue<char*>* queue = workers != nullptr ? &workers->queues[kind] : nullptr;

    if (text == nullptr) {
        if (toConsole) std::fputs("\n", stdout);
        if (toFile && queue->GetCount() < kMaxQueuedLines) {
            workers->Added(1);
            if (queue->Put(nullptr) != Tav::CBlockingQueue<char*>::kDone) workers->Done(1);
        }
        return;
    }

    // The object's settings, read under its lock.
    std::string name, label1, label2;
    bool hasName = false, hasLabel1 = false, hasLabel2 = false, location1 = false, location2 = false;
    bool showSeverity = true;
    if (object != nullptr) {
        platform::RecursiveLock guard(object->m_lock);
        hasName = object->m_hasName;
        name = object->m_name;
        hasLabel1 = object->m_hasLabel1;
        label1 = object->m_label1;
        hasLabel2 = object->m_hasLabel2;
        label2 = object->m_label2;
        location1 = trace ? object->m_traceLocation1 : object->m_logLocation1;
        location2 = trace ? object->m_traceLocation2 : object->m_logLocation2;
        showSeverity = object->m_showSeverity;
    }

    std::string prefix;
    prefix.reserve(256);
    if (g_callbacks[kind].load() == nullptr) {
        const bool date = g_switches.date[kind];
        const bool time = g_switches.time[kind];
        const bool milliseconds = g_switches.milliseconds[kind];
        CTimestamp stamp;
        if (date || (time && milliseconds)) GetTimestamp(stamp);
        if (date) AppendFormat(prefix, "%.4d-%.2d-%.2d ", stamp.GetYear(), stamp.GetMonth(), stamp.GetDay());
        if (time && milliseconds) {
            AppendFormat(prefix, "%.2d:%.2d:%.2d.%.3d ", stamp.GetHour(), stamp.GetMinute(), stamp.GetSecond(),
                         stamp.GetMilliseconds());
        } else if (time) {
            std::tm now{};
            LocalTime(CurrentSeconds(), now);
            AppendFormat(prefix, "%.2d:%.2d:%.2d ", now.tm_hour, now.tm_min, now.tm_sec);
        }
    }
    if (trace && g_switches.threadId) AppendFormat(prefix, "[%.6u] ", platform::CurrentThreadId());
    if (hasName) AppendFormat(prefix, "%-16s ", name.c_str());
    if (!trace && showSeverity) AppendFormat(prefix, "[%-11s] ", GetSeverityName(severity, true));
    if (location1) {
        if (hasLabel1)
            AppendFormat(prefix, "[%s:%d] ", label1.c_str(), number1);
        else
            AppendFormat(prefix, "[%d] ", number1);
    }
    if (location2) {
        if (hasLabel2)
            AppendFormat(prefix, "[%s:%d] ", label2.c_str(), number2);
        else
            AppendFormat(prefix, "[%d] ", number2);
    }

    std::string line = prefix;
    const int mode = g_switches.continuationMode;
    if (mode == 0) {
        line += text;
        line += '\n';
    } else {
        const std::string continuation = mode == 1 ? prefix : std::string(prefix.size(), ' ');
        const char* piece = text;
        for (;;) {
            const char* end = std::strchr(piece, '\n');
            line.append(piece, end != nullptr ? static_cast<size_t>(end - piece) : std::strlen(piece));
            line += '\n';
            if (end == nullptr) break;
            piece = end + 1;
            line += continuation;
        }
    }

    if (toConsole) std::fputs(line.c_str(), stdout);
    if (!toFile) return;
    if (queue->GetCount() >= kMaxQueuedLines) {
        // The worker cannot keep up: what waits is dropped as a whole and
        // one line tells how much.
        int dropped = 0;
        char* old = nullptr;
        while (queue->Get(old, 0) == Tav::CBlockingQueue<char*>::kDone) {
            std::free(old);
            ++dropped;
        }
        workers->Done(dropped);
        char message[64];
        std::snprintf(message, sizeof message, "%d lines thrown away\n", dropped);
        char* notice = CopyLine(message);
        workers->Added(1);
        if (notice == nullptr || queue->Put(notice) != Tav::CBlockingQueue<char*>::kDone) {
            std::free(notice);
            workers->Done(1);
        }
        return;
    }
    char* copy = CopyLine(line);
    if (copy == nullptr) return;
    workers->Added(1);
    if (queue->Put(copy) != Tav::CBlockingQueue<char*>::kDone) {
        std::free(copy);
        workers->Done(1);
    }
}

uint32_t CTavBase::GetQueuedLineCount(bool trace) {
    platform::RecursiveLock settings(SettingsLock());
    return g_workers != nullptr ? g_workers->queues[trace ? kTrace : kLog].GetCount() : 0;
}

bool CTavBase::WaitForQueuedLines(uint32_t timeoutMs) {
    CWorkers* workers;
    {
        platform::RecursiveLock settings(SettingsLock());
        workers = g_workers;
    }
    if (workers == nullptr) return false;
    std::unique_lock<std::mutex> lock(workers->pendingLock);
    return workers->pendingChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                            [workers] { return workers->pending <= 0; });
}

// --------------------------------------------------------------- the workers

unsigned CTavBase::WorkerThread(void* argument) {
    const CWorkerArgument& self = *static_cast<CWorkerArgument*>(argument);
    CWorkers& workers = *self.workers;
    const int kind = self.kind;
    Tav::CBlockingQueue<char*>& queue = workers.queues[kind];
    using Queue = Tav::CBlockingQueue<char*>;
    platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle);

    char* line = nullptr;
    for (;;) {
        line = nullptr;
        if (queue.Get(line, platform::kInfinite) != Queue::kDone) break;

        if (OutputCallback callback = g_callbacks[kind].load()) {
            // Empty lines stand for nothing a callback could show.
            if (line != nullptr) callback(line);
            std::free(line);
            int64_t handed = 1;
            const uint32_t count = queue.GetCount();
            for (uint32_t i = 0; i < count; ++i) {
                char* next = nullptr;
                if (queue.Get(next, 0) != Queue::kDone) break;
                if (next != nullptr) callback(next);
                std::free(next);
                ++handed;
            }
            line = nullptr;
            workers.Done(handed);
            continue;
        }

        for (;;) {
            std::string path;
            {
                platform::RecursiveLock settings(SettingsLock());
                path = g_paths[kind];
            }
            const int fd = path.empty() ? -1 : Tav::Ng::Storage::OpenForAppend(path);
            if (fd >= 0) {
                std::string out = line != nullptr ? std::string(line) : std::string("\n");
                std::free(line);
                line = nullptr;
                int64_t written = 1;
                const uint32_t count = queue.GetCount();
                for (uint32_t i = 0; i < count && queue.GetCount() > 0; ++i) {
                    char* next = nullptr;
                    if (queue.Get(next, 0) != Queue::kDone) break;
                    out += next != nullptr ? next : "\n";
                    std::free(next);
                    ++written;
                }
                Tav::Ng::Storage::WriteAll(fd, out.data(), out.size());
                ::close(fd);
                workers.Done(written);
                break;
            }
            if (workers.stop.Wait(kOpenRetryMs)) {
                // Stopping while the file does not open: the line is lost.
                std::free(line);
                line = nullptr;
                workers.Done(1);
                break;
            }
        }
        // At most about twenty opens a second.
        workers.stop.Wait(kRoundPauseMs);
    }

    std::free(line);
    int64_t dropped = 0;
    while (queue.Get(line, 0) == Queue::kDone) {
        std::free(line);
        ++dropped;
    }
    workers.Done(dropped);
    return 0;
}

// ------------------------------------------------------------- indentation

CTavBase::CTraceIndentScope::CTraceIndentScope() { TavTraceIndentPush(); }
CTavBase::CTraceIndentScope::~CTraceIndentScope() { TavTraceIndentPop(); }

void TavTraceIndentPush() { Tav::Ng::LogTrace::CTraceIndent::GetInstance().Push(2); }
void TavTraceIndentPop() { Tav::Ng::LogTrace::CTraceIndent::GetInstance().Pop(); }
