/*
 * Keeps the memory trace's two settings in atomics, so that trace calls can test the level without
 * taking a lock. The constructor reads the stored values and then subscribes to both; later
 * changes arrive through OnValueChanged. TraceFormat consults the level before it calls the write
 * hook, while DumpTrace calls its hook whatever the level is.
 */
#include "framework/configuration/trace/MemTraceConfig.h"

#include "framework/core/sync/Synchronization.h"

namespace Tav::Ng::LogTrace::MemTrace {

namespace _Private {

using Configuration::CConfigurationValue;

CConfig& CConfig::GetInstance() {
    static CConfig instance(Configuration::CConfigurationStore::GetInstance(),
                            Configuration::CPushService::GetInstance());
    return instance;
}

CConfig::CConfig(Configuration::CConfigurationStore& store, Configuration::CPushService& pushService)
    : m_pushService(pushService) {
    // Held over both the reads and the registrations, so a change made under this lock cannot fall
    // between them unnoticed. A value that is not in the store leaves the member's default, 0 or
    // false.
    Synchronization::CFrameworkLock lock;
    CConfigurationValue value;
    if (store.GetValue(kKey, kLevel, value)) SetLevel(value);
    if (store.GetValue(kKey, kDynamicBufferOnly, value)) m_dynamicBufferOnly = value.GetInteger() != 0;
    m_pushService.Register(kKey, kLevel, this, this);
    m_pushService.Register(kKey, kDynamicBufferOnly, this, this);
}

CConfig::~CConfig() { m_pushService.UnregisterSet(this, false, std::string()); }

void CConfig::SetLevel(const CConfigurationValue& value) {
    const int32_t level = value.GetInteger();
    if (level < 0 || level > 5) {
        Configuration::LogFormat("MemTrace::CConfig - MemTraceLevel %d is not 0 to 5, taken as 0", level);
        m_level = 0;
        return;
    }
    m_level = level;
}

void CConfig::OnValueChanged(void*, std::string, std::string valueName, CConfigurationValue value, bool deleted) {
    // The constant is lower-cased for the comparison, so the name has to arrive in lower case to
    // match. A deleted value goes back to its default.
    if (valueName == Configuration::LowerCase(kLevel)) {
        if (deleted) {
            m_level = 0;
        } else {
            SetLevel(value);
        }
    } else if (valueName == Configuration::LowerCase(kDynamicBufferOnly)) {
        m_dynamicBufferOnly = !deleted && value.GetInteger() != 0;
    }
}

}  // namespace _Private

void TraceFormat(const char* format, va_list args) {
    if (!_Private::CConfig::GetInstance().IsEnabled()) return;
    // The hook may be unset, in which case the line is dropped.
    const auto& write = Configuration::FrameworkHooks().memTraceWrite;
    if (write) write(format, args);
}

void DumpTrace() {
    const auto& dump = Configuration::FrameworkHooks().memTraceDump;
    if (dump) dump();
}

}  // namespace Tav::Ng::LogTrace::MemTrace
