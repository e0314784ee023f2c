#include "platform/paths/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform::paths {

namespace {

// The variable's value when it is an absolute path, else empty.
std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// $TALMO_HOME<talmoSuffix>, else $<xdgName>, else <home><homeSuffix>.
std::string BaseFolder(const char* talmoSuffix, const char* xdgName, const char* homeSuffix) {
    if (std::string talmo = TalmoHome(); !talmo.empty()) return talmo + talmoSuffix;
    if (std::string xdg = AbsoluteVariable(xdgName); !xdg.empty()) return xdg;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + homeSuffix;
}

std::string Below(const std::string& folder, const char* name) {
    return folder.empty() ? std::string() : folder + "/" + name;
}

}  // namespace

std::string TalmoHome() {
    const char* home = std::getenv("TALMO_HOME");
    return home != nullptr ? std::string(home) : std::string();
}

std::string HomeFolder() {
    if (std::string home = AbsoluteVariable("HOME"); !home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        return result->pw_dir;
    return {};
}

std::string ConfigHome() { return BaseFolder("/.config", "XDG_CONFIG_HOME", "/.config"); }
std::string DataHome() { return BaseFolder("/.local/share", "XDG_DATA_HOME", "/.local/share"); }
std::string StateHome() { return BaseFolder("/.local/state", "XDG_STATE_HOME", "/.local/state"); }
std::string DesktopFolder() { return BaseFolder("/Desktop", "XDG_DESKTOP_DIR", "/Desktop"); }

std::string ConfigFolder() { return Below(ConfigHome(), "talmo"); }
std::string StateFolder() { return Below(StateHome(), "talmo"); }

std::string RuntimeFolder() {
    if (std::string talmo = TalmoHome(); !talmo.empty()) return talmo + "/.runtime/talmo";
    if (std::string runtime = AbsoluteVariable("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime + "/talmo";
    return "/tmp/talmo-" + std::to_string(static_cast<unsigned long>(::geteuid()));
}

}  // namespace platform::paths
