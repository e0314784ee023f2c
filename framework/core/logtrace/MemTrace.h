#pragma once
// The memory trace: the most recent trace lines of the process, kept in a
// ring of 100000 entries (also the lines that the trace file does not get),
// and written to "<trace file>_dmp.trc" on request by an idle-priority
// thread of the framework pool.
//
// Level (configuration "Storage\Trace\MemTraceLevel", 0 to 5): 0 off; 1 lines
// are formatted but not kept; 2 and 3 lines are kept; 4 and 5 lines are kept
// and every framework status message first asks for a dump.
// "Storage\Trace\MemTraceUseDynamicBufferOnly" (non-zero) keeps every text in
// a heap block instead of the entry's own 300 bytes.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/core/storage/ConfigurationAccess.h"
#include "platform/sync/Sync.h"

namespace Tav::Ng::LogTrace::MemTrace {

namespace _Private {

class CConfig final : public Storage::IConfigurationValueListener {
public:
    static constexpr const char* kKey = "Storage\\Trace";
    static constexpr const char* kLevel = "MemTraceLevel";
    static constexpr const char* kDynamicOnly = "MemTraceUseDynamicBufferOnly";

    // The process's configuration, read on first use.
    static CConfig& GetInstance();

    // Reads both values and follows them. Complaints about invalid values
    // are kept for the log until LogPendingMessages.
    CConfig();
    ~CConfig();
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    int32_t GetLevel() const { return m_level.load(std::memory_order_relaxed); }
    bool IsEnabled() const { return GetLevel() != 0; }
    bool KeepsLines() const { return GetLevel() >= 2; }
    bool DumpsOnStatus() const { return GetLevel() == 4 || GetLevel() == 5; }
    bool UseDynamicBufferOnly() const { return m_useDynamicBufferOnly.load(std::memory_order_relaxed); }

    void OnValueChanged(const std::string& key, const std::string& valueName, const Storage::CConfigValue& value,
                        bool deleted) override;
    void OnChangesApplied() {}

    // Writes the complaints of the construction to the log (once).
    void LogPendingMessages();
    // Subscribes to the two values once, after the instance is built: a
    // thread that is notified of a change (holding the listeners' lock) may
    // trace, and so ask for this instance, while another builds it.
    void RegisterOnce();

private:
    // A complaint, or empty.
    std::string SetLevel(const Storage::CConfigValue& value);
    std::string SetDynamicOnly(const Storage::CConfigValue& value);

    std::atomic<int32_t> m_level{0};
    std::atomic<bool> m_useDynamicBufferOnly{false};
    std::atomic<bool> m_messagesLogged{false};
    std::atomic<bool> m_registered{false};
    std::vector<std::string> m_pending;
};

// One kept line.
class CTraceEntry {
public:
    static constexpr uint32_t kInlineSize = 300;

    CTraceEntry() = default;
    ~CTraceEntry() { delete[] m_heapText; }
    CTraceEntry(const CTraceEntry&) = delete;
    CTraceEntry& operator=(const CTraceEntry&) = delete;

    void Set(const char* text, uint32_t length, int64_t time, bool useDynamicBufferOnly);
    const char* Data() const { return m_heapText != nullptr ? m_heapText : m_text; }
    uint32_t GetLength() const { return m_length; }
    int64_t GetTime() const { return m_time; }
    uint32_t GetHeapSize() const { return m_heapSize; }

private:
    void NewHeapBlock(uint32_t size);

    char m_text[kInlineSize] = {};
    char* m_heapText = nullptr;
    uint32_t m_heapSize = 0;
    int64_t m_time = 0;
    uint32_t m_length = 0;
};

// One captured period: a ring of entries allocated at once.
class CTraceArray {
public:
    static constexpr uint32_t kCapacity = 100000;

    explicit CTraceArray(uint32_t capacity = kCapacity);
    CTraceArray(const CTraceArray&) = delete;
    CTraceArray& operator=(const CTraceArray&) = delete;

    void Add(const char* text, uint32_t length, int64_t time, bool useDynamicBufferOnly);
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetStored() const { return m_stored; }
    bool IsContiguous() const { return m_contiguous; }
    // Entry `i` in age order (0 the oldest).
    const CTraceEntry& GetEntry(uint32_t i) const;

private:
    const uint32_t m_capacity;
    std::unique_ptr<CTraceEntry[]> m_entries;
    uint32_t m_stored = 0;
    uint32_t m_next = 0;
    bool m_contiguous = true;
};

// The memory trace singleton.
class CMemoryTrace {
public:
    static constexpr size_t kMaxQueued = 5;

    CMemoryTrace();
    // Waits for a running dump, then frees what is left.
    ~CMemoryTrace();
    CMemoryTrace(const CMemoryTrace&) = delete;
    CMemoryTrace& operator=(const CMemoryTrace&) = delete;

    void Add(const char* text, uint32_t length, bool useDynamicBufferOnly);
    void Dump();
    // True once no dump thread runs (false when `timeoutMs` passed first).
    bool WaitForDumps(uint32_t timeoutMs);

    // The number of lines kept in the current array (for diagnostics).
    uint32_t GetCurrentStored();
    size_t GetQueuedArrays();

    // For tests: the capacity of the arrays made from now on.
    void SetCapacityForTests(uint32_t capacity);

private:
    static void DumpThread(void* context);
    void RunDumps();

    platform::Mutex m_lock;
    uint32_t m_capacity GUARDED_BY(m_lock) = CTraceArray::kCapacity;
    std::unique_ptr<CTraceArray> m_current GUARDED_BY(m_lock);
    bool m_dumpThreadRunning GUARDED_BY(m_lock) = false;
    std::deque<std::unique_ptr<CTraceArray>> m_queue GUARDED_BY(m_lock);
    platform::Event m_dumpIdle{platform::Event::Reset::Manual, true};
};

}  // namespace _Private

// Formats the line and, when the level keeps lines, stores it in the ring.
// The arguments are left untouched (a copy is formatted).
void Add(const char* format, va_list args);
// Queues the current ring for the dump file (at most five wait; a sixth is
// dropped with a log line) and starts a new one.
void Dump();
// Waits until every queued ring has been written (false on time-out).
bool WaitForDumps(uint32_t timeoutMs);

_Private::CMemoryTrace& GetInstance();

}  // namespace Tav::Ng::LogTrace::MemTrace
