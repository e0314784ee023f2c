#pragma once
// The memory trace's configuration ("MemTraceLevel" 0 to 5 and
// "MemTraceUseDynamicBufferOnly" under "Storage\Trace"), read at first use
// and followed through value subscriptions, and the two entries of the
// memory trace that the trace writers and the status reports call.
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

#include "framework/configuration/ConfigurationStore.h"
#include "framework/configuration/PushService.h"

namespace Tav::Ng::LogTrace::MemTrace {

namespace _Private {

class CConfig final : public Configuration::IPushService {
public:
    static constexpr const char* kKey = "Storage\\Trace";
    static constexpr const char* kLevel = "MemTraceLevel";
    static constexpr const char* kDynamicBufferOnly = "MemTraceUseDynamicBufferOnly";

    // The framework's instance, built on first use, destroyed at exit.
    static CConfig& GetInstance();

    CConfig(Configuration::CConfigurationStore& store, Configuration::CPushService& pushService);
    ~CConfig() override;
    CConfig(const CConfig&) = delete;
    CConfig& operator=(const CConfig&) = delete;

    // The level is not 0.
    bool IsEnabled() const { return m_level != 0; }
    int32_t GetLevel() const { return m_level; }
    bool GetUseDynamicBufferOnly() const { return m_dynamicBufferOnly; }

    void OnValueChanged(void* context, std::string key, std::string valueName, Configuration::CConfigurationValue value,
                        bool deleted) override;
    void OnChangesApplied(void*) override {}

private:
    // 0 to 5; another value is reported and taken as 0.
    void SetLevel(const Configuration::CConfigurationValue& value);

    Configuration::CPushService& m_pushService;
    std::atomic<int32_t> m_level{0};
    std::atomic<bool> m_dynamicBufferOnly{false};
};

}  // namespace _Private

// Hands the line to the memory trace when its level is not 0.
void TraceFormat(const char* format, va_list args);
// Has the memory trace queue its current array for the dump thread.
void DumpTrace();

}  // namespace Tav::Ng::LogTrace::MemTrace
