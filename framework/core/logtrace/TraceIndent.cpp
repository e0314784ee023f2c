#include "framework/core/logtrace/TraceIndent.h"

#include "framework/core/logtrace/LogTrace.h"

namespace Tav::Ng::LogTrace {

CTraceIndent& CTraceIndent::GetInstance() {
    static CTraceIndent instance;
    return instance;
}

void CTraceIndent::Push(uint32_t levels) {
    platform::MutexLock guard(m_lock);
    if (m_stack.empty()) CTrace::GetInstance().ResetLineCount();
    const uint32_t length = m_length.load(std::memory_order_relaxed);
    m_stack.push_back(length);
    m_length.store(length + levels, std::memory_order_relaxed);
}

void CTraceIndent::Pop() {
    {
        platform::MutexLock guard(m_lock);
        if (m_stack.size() >= 2) {
            m_length.store(m_stack.back(), std::memory_order_relaxed);
            m_stack.pop_back();
            return;
        }
        m_stack.clear();
        m_length.store(0, std::memory_order_relaxed);
    }
    // The separator is traced without the lock: its prefix reads the indent.
    CTrace& trace = CTrace::GetInstance();
    if (trace.GetLineCount() > 0 && trace.IsEnabled()) CLogTraceFacade::GetInstance().TraceFormat(" ");
}

void CTraceIndent::Reset() {
    platform::MutexLock guard(m_lock);
    m_stack.clear();
    m_length.store(0, std::memory_order_relaxed);
}

std::string CTraceIndent::GetIndentText() const { return std::string(GetIndentLength(), ' '); }

CTraceIndentScope::CTraceIndentScope(uint32_t levels) : m_active(true) { CTraceIndent::GetInstance().Push(levels); }

CTraceIndentScope::CTraceIndentScope(int32_t applicationPart, int32_t activity, bool condition, uint32_t levels)
    : m_active(condition && CTrace::GetInstance().IsActivityActive(applicationPart, activity)) {
    if (m_active) CTraceIndent::GetInstance().Push(levels);
}

CTraceIndentScope::~CTraceIndentScope() {
    if (m_active) CTraceIndent::GetInstance().Pop();
}

CTraceSuspendScope::CTraceSuspendScope() : CTraceSuspendScope(true) {}

// The scope suspends the trace rather than switching it off: the enabled
// flag and the storage's targets stay as the configuration set them, so a
// scope never turns on a trace file that the configuration keeps off, and
// scopes nest on one thread or overlap on several.
CTraceSuspendScope::CTraceSuspendScope(bool condition) : m_armed(condition) {
    if (m_armed) CTrace::GetInstance().Suspend();
}

CTraceSuspendScope::~CTraceSuspendScope() {
    if (m_armed) CTrace::GetInstance().Resume();
}

}  // namespace Tav::Ng::LogTrace
