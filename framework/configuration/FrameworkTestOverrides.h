#pragma once
// Overrides of the core's services for tests: each unset one is the core's.
// The program never sets them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "framework/configuration/Framework.h"

namespace Tav::Ng::Configuration {

struct CFrameworkTestOverrides {
    // The configuration-store kind (the framework object's).
    std::optional<EConfigurationStoreKind> storeKind;
    // The application information: computer name (the framework's, else the
    // host name, unless set), application name and instance-number text.
    std::string computerName;
    std::optional<std::string> applicationName;
    std::optional<std::string> instanceText;
    // The framework parameters: (lower-cased name, default) -> value.
    std::function<std::string(const std::string& name, const std::string& defaultText)> getParameter;
    // Timers (unset: the framework timer service).
    ITimerService* timers = nullptr;
    // One line to the log (unset: the framework log).
    std::function<void(const std::string& line)> log;
    // A status report to the monitoring service: status number, status type
    // (1 Ok, 2 Error, ...) and the text of field 1043 (empty: no text field).
    // Unset: the start-up's status poster.
    std::function<void(uint32_t number, uint32_t type, const std::string& text)> postStatus;
};

// The process's overrides.
CFrameworkTestOverrides& FrameworkTestOverrides();

}  // namespace Tav::Ng::Configuration
