#include "ui/shell/TraceSink.h"

#include <string>

#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/logtrace/TraceIndent.h"
#include "framework/core/sync/Synchronization.h"

namespace ui::shell {

namespace {
namespace lt = Tav::Ng::LogTrace;
constexpr uint32_t kIndentLevels = 2;
}  // namespace

CTraceInterfaceImplementer& CTraceInterfaceImplementer::GetInstance() {
    static CTraceInterfaceImplementer sink;
    return sink;
}

void CTraceInterfaceImplementer::ZupTrace(std::string_view text) {
    lt::CLogTraceFacade::GetInstance().Trace(std::string(text));
}
void CTraceInterfaceImplementer::ZupIndent() { lt::CTraceIndent::GetInstance().Push(kIndentLevels); }
void CTraceInterfaceImplementer::ZupOutdent() { lt::CTraceIndent::GetInstance().Pop(); }

void CTraceInterfaceImplementer::ZupResumeTrace() { lt::CTrace::GetInstance().SetEnabled(true, true); }

void CTraceInterfaceImplementer::ZupSuspendTrace(bool& wasEnabled) {
    lt::CTrace& trace = lt::CTrace::GetInstance();
    wasEnabled = trace.IsEnabled();
    if (wasEnabled) trace.SetEnabled(false, false);
}

void CTraceInterfaceImplementer::WebIndent() { lt::CTraceIndent::GetInstance().Push(kIndentLevels); }
void CTraceInterfaceImplementer::WebOutdent() { lt::CTraceIndent::GetInstance().Pop(); }

void CTraceInterfaceImplementer::AudioIndent() {
    const Tav::Ng::Synchronization::CFrameworkLock lock;
    lt::CTraceIndent::GetInstance().Push(kIndentLevels);
}

void CTraceInterfaceImplementer::AudioOutdent() {
    const Tav::Ng::Synchronization::CFrameworkLock lock;
    lt::CTraceIndent::GetInstance().Pop();
}

}  // namespace ui::shell
