#pragma once
// Trace indentation and suspension.
//
// CTraceIndent is one indentation shared by every tracing thread: scopes push
// it by some levels of one blank and pop it back; when the outermost scope
// ends after lines reached the trace file, a line holding a single blank
// separates its lines from what follows.
//
// CTraceSuspendScope keeps a block's lines out of the trace: neither the
// trace file nor the memory trace gets any line while one is alive.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"

namespace Tav::Ng::LogTrace {

class CTraceIndent {
public:
    static CTraceIndent& GetInstance();

    // Appends `levels` blanks, after saving the current length; the first
    // level of an empty stack also starts the trace's line count at 0.
    void Push(uint32_t levels);
    // Cuts back to the last saved length; at the outermost level empties the
    // indent and writes the separator line when lines were traced.
    void Pop();
    // Empties the indent and the stack.
    void Reset();

    std::string GetIndentText() const;
    uint32_t GetIndentLength() const { return m_length.load(std::memory_order_relaxed); }

private:
    CTraceIndent() = default;

    mutable platform::Mutex m_lock;
    std::atomic<uint32_t> m_length{0};
    std::vector<uint32_t> m_stack GUARDED_BY(m_lock);
};

class CTraceIndentScope {
public:
    explicit CTraceIndentScope(uint32_t levels = 1);
    // Indents only when `condition` holds and the activity is active.
    CTraceIndentScope(int32_t applicationPart, int32_t activity, bool condition, uint32_t levels = 1);
    ~CTraceIndentScope();
    CTraceIndentScope(const CTraceIndentScope&) = delete;
    CTraceIndentScope& operator=(const CTraceIndentScope&) = delete;

private:
    bool m_active;
};

class CTraceSuspendScope {
public:
    CTraceSuspendScope();
    ~CTraceSuspendScope();
    CTraceSuspendScope(const CTraceSuspendScope&) = delete;
    CTraceSuspendScope& operator=(const CTraceSuspendScope&) = delete;

    // Suspends only when `condition` holds.
    class CTraceSuspendScopeIf;

protected:
    explicit CTraceSuspendScope(bool condition);

private:
    bool m_armed;
};

class CTraceSuspendScope::CTraceSuspendScopeIf : public CTraceSuspendScope {
public:
    explicit CTraceSuspendScopeIf(bool condition) : CTraceSuspendScope(condition) {}
};

}  // namespace Tav::Ng::LogTrace
