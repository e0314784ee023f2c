#include "framework/core/logtrace/MemTrace.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/storage/Files.h"
#include "framework/core/storage/WallClock.h"
#include "framework/core/sync/Synchronization.h"
#include "framework/core/threads/ThreadPool.h"
#include "platform/thread/Thread.h"

namespace Tav::Ng::LogTrace::MemTrace {

namespace _Private {

// --------------------------------------------------------------------- CConfig

CConfig& CConfig::GetInstance() {
    static CConfig instance;
    instance.RegisterOnce();
    instance.LogPendingMessages();
    return instance;
}

CConfig::CConfig() {
    Storage::CConfigurationAccess& configuration = Storage::CConfigurationAccess::GetInstance();
    Storage::CConfigValue value;
    if (configuration.GetValue(kKey, kLevel, value)) {
        if (std::string message = SetLevel(value); !message.empty()) m_pending.push_back(std::move(message));
    }
    value = Storage::CConfigValue();
    if (configuration.GetValue(kKey, kDynamicOnly, value)) {
        if (std::string message = SetDynamicOnly(value); !message.empty()) m_pending.push_back(std::move(message));
    }
    // Nothing to tell: no log line will ever be needed.
    if (m_pending.empty()) m_messagesLogged.store(true);
}

void CConfig::RegisterOnce() {
    if (m_registered.exchange(true)) return;
    Storage::CConfigurationAccess& configuration = Storage::CConfigurationAccess::GetInstance();
    configuration.Register(kKey, kLevel, this);
    configuration.Register(kKey, kDynamicOnly, this);
}

CConfig::~CConfig() { Storage::CConfigurationAccess::GetInstance().Unregister(this); }

void CConfig::LogPendingMessages() {
    if (m_messagesLogged.load(std::memory_order_acquire)) return;
    // The log line passes through the memory trace, which asks for this very
    // object: the flag is set first, so that call returns at once.
    if (m_messagesLogged.exchange(true)) return;
    for (const std::string& message : m_pending) CLogTraceFacade::GetInstance().LogFormat("%s", message.c_str());
}

std::string CConfig::SetLevel(const Storage::CConfigValue& value) {
    if (value.GetType() != Storage::CConfigValue::eInteger)
        return "Configuration key 'Storage\\Trace\\MemTraceLevel' is not of type DWORD and therefore ignored";
    const int32_t level = value.GetInteger();
    if (level < 0 || level > 5) {
        m_level.store(0);
        return "Value of configuration key 'Storage\\Trace\\MemTraceLevel' is not valid";
    }
    m_level.store(level);
    return {};
}

std::string CConfig::SetDynamicOnly(const Storage::CConfigValue& value) {
    if (value.GetType() != Storage::CConfigValue::eInteger)
        return "Configuration key 'Storage\\Trace\\MemTraceUseDynamicBufferOnly' is not of type DWORD and therefore "
               "ignored";
    m_useDynamicBufferOnly.store(value.GetInteger() != 0);
    return {};
}

void CConfig::OnValueChanged(const std::string&, const std::string& valueName, const Storage::CConfigValue& value,
                             bool deleted) {
    std::string message;
    if (Storage::EqualsNoCase(valueName, kLevel)) {
        if (deleted)
            m_level.store(0);
        else
            message = SetLevel(value);
    } else if (Storage::EqualsNoCase(valueName, kDynamicOnly)) {
        if (deleted)
            m_useDynamicBufferOnly.store(false);
        else
            message = SetDynamicOnly(value);
    } else {
        CLogTraceFacade::GetInstance().LogFormat("Invalid configuration change received (%s)", valueName.c_str());
        return;
    }
    if (!message.empty()) CLogTraceFacade::GetInstance().LogFormat("%s", message.c_str());
}

// ----------------------------------------------------------------- CTraceEntry

void CTraceEntry::NewHeapBlock(uint32_t size) {
    delete[] m_heapText;
    m_heapText = new char[size];
    m_heapSize = size;
}

void CTraceEntry::Set(const char* text, uint32_t length, int64_t time, bool useDynamicBufferOnly) {
    m_time = time;
    m_length = length;
    const uint32_t needed = length + 1;
    char* target;
    if (useDynamicBufferOnly) {
        if (needed > m_heapSize)
            NewHeapBlock(std::max(needed, kInlineSize));
        else if (needed < kInlineSize && m_heapSize > kInlineSize)
            NewHeapBlock(kInlineSize);
        target = m_heapText;
    } else if (needed < kInlineSize) {
        delete[] m_heapText;
        m_heapText = nullptr;
        m_heapSize = 0;
        target = m_text;
    } else {
        if (m_heapText == nullptr || needed > m_heapSize) NewHeapBlock(needed);
        target = m_heapText;
    }
    std::memcpy(target, text, length);
    target[length] = '\0';
}

// ----------------------------------------------------------------- CTraceArray

CTraceArray::CTraceArray(uint32_t capacity)
    : m_capacity(std::max<uint32_t>(capacity, 1)), m_entries(new CTraceEntry[m_capacity]) {}

void CTraceArray::Add(const char* text, uint32_t length, int64_t time, bool useDynamicBufferOnly) {
    if (m_stored < m_capacity)
        ++m_stored;
    else
        m_contiguous = false;
    m_entries[m_next].Set(text, length, time, useDynamicBufferOnly);
    if (++m_next == m_capacity) m_next = 0;
}

const CTraceEntry& CTraceArray::GetEntry(uint32_t i) const {
    return m_contiguous ? m_entries[i] : m_entries[(i + m_next) % m_capacity];
}

// ---------------------------------------------------------------- CMemoryTrace

CMemoryTrace::CMemoryTrace() : m_current(std::make_unique<CTraceArray>(m_capacity)) {}

CMemoryTrace::~CMemoryTrace() { WaitForDumps(30000); }

void CMemoryTrace::Add(const char* text, uint32_t length, bool useDynamicBufferOnly) {
    const int64_t now = Storage::GetWallClockSeconds();
    platform::MutexLock guard(m_lock);
    m_current->Add(text, length, now, useDynamicBufferOnly);
}

void CMemoryTrace::Dump() {
    uint32_t capacity;
    {
        platform::MutexLock guard(m_lock);
        capacity = m_capacity;
    }
    // The next array is made outside the lock: tracing threads go on meanwhile.
    auto fresh = std::make_unique<CTraceArray>(capacity);
    std::unique_ptr<CTraceArray> dropped;
    bool start = false;
    {
        platform::MutexLock guard(m_lock);
        if (m_queue.size() >= kMaxQueued)
            dropped = std::move(m_current);
        else
            m_queue.push_back(std::move(m_current));
        m_current = std::move(fresh);
        if (!m_dumpThreadRunning) {
            m_dumpThreadRunning = true;
            m_dumpIdle.Reset();
            start = true;
        }
    }
    if (dropped) {
        dropped.reset();
        CLogTraceFacade::GetInstance().LogFormat("MemTraceArray thrown away because 5 arrays are already on the queue");
    }
    if (start &&
        !Tav::Ng::CThreadPool::GetInstance().StartThread(&CMemoryTrace::DumpThread, this, "Trace dumpthread")) {
        // The arrays stay queued; the next Dump tries again.
        platform::MutexLock guard(m_lock);
        m_dumpThreadRunning = false;
        m_dumpIdle.Set();
    }
}

bool CMemoryTrace::WaitForDumps(uint32_t timeoutMs) { return m_dumpIdle.Wait(timeoutMs); }

uint32_t CMemoryTrace::GetCurrentStored() {
    platform::MutexLock guard(m_lock);
    return m_current->GetStored();
}

size_t CMemoryTrace::GetQueuedArrays() {
    platform::MutexLock guard(m_lock);
    return m_queue.size();
}

void CMemoryTrace::SetCapacityForTests(uint32_t capacity) {
    platform::MutexLock guard(m_lock);
    m_capacity = capacity;
}

void CMemoryTrace::DumpThread(void* context) { static_cast<CMemoryTrace*>(context)->RunDumps(); }

namespace {

// Writes one array; false when the file did not open or a write failed.
bool WriteArray(const std::string& path, const CTraceArray& array) {
    if (array.GetStored() == 0) return true;
    const int fd = Storage::OpenForAppend(path);
    if (fd < 0) return false;
    std::string out;
    if (!array.IsContiguous()) {
        const std::string stars(41, '*');
        const std::string blank = "*" + std::string(39, ' ') + "*";
        out += stars + "\r\n" + blank + "\r\n" + "*         file is not contiguous        *\r\n" + blank + "\r\n" +
               stars + "\r\n";
    }
    bool ok = true;
    int64_t stampSeconds = 0;
    std::string stamp;
    for (uint32_t i = 0; i < array.GetStored() && ok; ++i) {
        const CTraceEntry& entry = array.GetEntry(i);
        if (stamp.empty() || entry.GetTime() != stampSeconds) {
            stampSeconds = entry.GetTime();
            stamp = Storage::FormatLocalTime("%Y-%m-%d %H:%M:%S ", stampSeconds);
        }
        out += stamp;
        out.append(entry.Data(), entry.GetLength());
        out += "\r\n";
        if (out.size() >= 64 * 1024) {
            ok = Storage::WriteAll(fd, out.data(), out.size());
            out.clear();
        }
    }
    if (ok && !out.empty()) ok = Storage::WriteAll(fd, out.data(), out.size());
    ::close(fd);
    return ok;
}

}  // namespace

void CMemoryTrace::RunDumps() {
    std::string path;
    {
        Synchronization::CFrameworkLock lock;
        path = CTrace::GetInstance().GetFilePath();
    }
    for (size_t at = path.find(".trc"); at != std::string::npos; at = path.find(".trc", at + 8))
        path.replace(at, 4, "_dmp.trc");

    for (;;) {
        std::unique_ptr<CTraceArray> array;
        {
            platform::MutexLock guard(m_lock);
            if (m_queue.empty()) {
                m_dumpThreadRunning = false;
                m_dumpIdle.Set();
                return;
            }
            array = std::move(m_queue.front());
            m_queue.pop_front();
        }
        platform::SetCurrentThreadPriority(platform::ThreadPriority::Idle);
        const bool ok = WriteArray(path, *array);
        array.reset();
        platform::SetCurrentThreadPriority(platform::ThreadPriority::Normal);
        if (!ok) {
            Synchronization::CFrameworkLock lock;
            CLogTraceFacade::GetInstance().LogFormat("Something went wrong while writing a trace dump");
        }
    }
}

}  // namespace _Private

_Private::CMemoryTrace& GetInstance() {
    static _Private::CMemoryTrace instance;
    return instance;
}

void Add(const char* format, va_list args) {
    if (format == nullptr) return;
    _Private::CConfig& config = _Private::CConfig::GetInstance();
    if (!config.IsEnabled()) return;
    // Each thread formats into a buffer of its own.
    thread_local std::vector<char> buffer(2000);
    const size_t length = FormatInto(buffer, format, args, 2000);
    if (!config.KeepsLines()) return;
    GetInstance().Add(buffer.data(), static_cast<uint32_t>(length), config.UseDynamicBufferOnly());
}

void Dump() { GetInstance().Dump(); }

bool WaitForDumps(uint32_t timeoutMs) { return GetInstance().WaitForDumps(timeoutMs); }

}  // namespace Tav::Ng::LogTrace::MemTrace
