#include "framework/configuration/Framework.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "framework/configuration/FrameworkTestOverrides.h"
#include "framework/configuration/FrameworkTimers.h"
#include "framework/configuration/KeyPath.h"
#include "framework/core/logtrace/LogTrace.h"
#include "framework/core/startup/ModuleHooks.h"
#include "framework/core/startup/Tav.h"
#include "platform/text/Format.h"

namespace Tav::Ng::Configuration {

namespace {

// The text field of a status report.
constexpr uint32_t kStatusTextField = 1043;

}  // namespace

CFrameworkHooks& FrameworkHooks() {
    static CFrameworkHooks hooks;
    return hooks;
}

CFrameworkTestOverrides& FrameworkTestOverrides() {
    static CFrameworkTestOverrides overrides;
    return overrides;
}

EConfigurationStoreKind FrameworkStoreKind() {
    const CFrameworkTestOverrides& hooks = FrameworkTestOverrides();
    if (hooks.storeKind) return *hooks.storeKind;
    return static_cast<EConfigurationStoreKind>(CTav::GetInstance()->GetConfigurationStoreKind());
}

std::string GetComputerName() {
    const CFrameworkTestOverrides& hooks = FrameworkTestOverrides();
    if (!hooks.computerName.empty()) return hooks.computerName;
    if (CTav::Exists()) {
        const std::string& name = CTav::GetSystem()->GetComputerName();
        if (!name.empty()) return name;
    }
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

std::string GetApplicationName() {
    const CFrameworkTestOverrides& hooks = FrameworkTestOverrides();
    if (hooks.applicationName) return *hooks.applicationName;
    return CTav::GetSystem()->GetApplicationInfo().m_name;
}

std::string GetInstanceText() {
    const CFrameworkTestOverrides& hooks = FrameworkTestOverrides();
    if (hooks.instanceText) return *hooks.instanceText;
    return CTav::GetSystem()->GetInstanceText();
}

ITimerService* Timers() {
    const CFrameworkTestOverrides& hooks = FrameworkTestOverrides();
    if (hooks.timers) return hooks.timers;
    return &CFrameworkTimers::GetInstance();
}

std::string GetParameter(const std::string& name, const std::string& defaultText) {
    const CFrameworkTestOverrides& hooks = FrameworkTestOverrides();
    if (hooks.getParameter) return hooks.getParameter(LowerCase(name), defaultText);
    return CTav::GetInstance()->GetStartupParameter(LowerCase(name), defaultText);
}

void LogFormat(const char* format, ...) {
    const CFrameworkTestOverrides& hooks = FrameworkTestOverrides();
    va_list args;
    va_start(args, format);
    if (!hooks.log) {
        LogTrace::CLogTraceFacade::GetInstance().LogFormatV(format, args);
        va_end(args);
        return;
    }
    const std::string line = platform::text::FormatV(format, args);
    va_end(args);
    hooks.log(line);
}

void PostStatus(uint32_t number, uint32_t type, const std::string& text) {
    const CFrameworkTestOverrides& hooks = FrameworkTestOverrides();
    if (hooks.postStatus) {
        hooks.postStatus(number, type, text);
        return;
    }
    Startup::CModuleHooks::GetInstance().StatusPoster().PostStatusMessage(type, number, kStatusTextField, text);
}

}  // namespace Tav::Ng::Configuration
