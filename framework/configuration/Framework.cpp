#include "framework/configuration/Framework.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "framework/configuration/KeyPath.h"

namespace Tav::Ng::Configuration {

CFrameworkHooks& FrameworkHooks() {
    static CFrameworkHooks hooks;
    return hooks;
}

std::string GetComputerName() {
    const CFrameworkHooks& hooks = FrameworkHooks();
    if (!hooks.computerName.empty()) return hooks.computerName;
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

std::string GetParameter(const std::string& name, const std::string& defaultText) {
    const CFrameworkHooks& hooks = FrameworkHooks();
    if (!hooks.getParameter) return defaultText;
    return hooks.getParameter(LowerCase(name), defaultText);
}

void LogFormat(const char* format, ...) {
    const CFrameworkHooks& hooks = FrameworkHooks();
    if (!hooks.log) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        line.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<size_t>(length));
    }
    va_end(args);
    hooks.log(line);
}

void PostStatus(uint32_t number, uint32_t type, const std::string& text) {
    const CFrameworkHooks& hooks = FrameworkHooks();
    if (hooks.postStatus) hooks.postStatus(number, type, text);
}

}  // namespace Tav::Ng::Configuration
