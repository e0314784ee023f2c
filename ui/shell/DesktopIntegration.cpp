#include "ui/shell/DesktopIntegration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/paths/Paths.h"
#include "ui/shell/CommandLine.h"

namespace ui::shell {

namespace {

// Without a known home folder, /tmp stands in for it.
std::string OrUnderTmp(const std::string& folder, const char* homeSuffix) {
    return folder.empty() ? std::string("/tmp") + homeSuffix : folder;
}

std::mutex g_programPathMutex;
std::string g_programPath;  // guarded by g_programPathMutex

bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Replaces the file as a whole (temporary file, then rename), 0600.
bool WriteText(const std::string& path, const std::string& text) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    if (error) return false;
    return platform::files::ReplaceFile(path, text) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value of `key` in the [Desktop Entry] group; empty when absent.
std::string DesktopEntryValue(const std::string& text, std::string_view key) {
    bool inEntry = false;
    for (const std::string& line : Lines(text)) {
        if (!line.empty() && line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inEntry && line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

std::string MimeAppsPath() { return XdgConfigHome() + "/mimeapps.list"; }

// Sets (or, with an empty handler, removes) the default handler of the
// type in mimeapps.list, leaving every other line as it was.
bool SetDefaultHandler(std::string_view type, std::string_view handler) {
    std::string text;
    ReadText(MimeAppsPath(), text);
    std::vector<std::string> lines = Lines(text), out;
    const std::string prefix = std::string(type) + "=";
    bool inDefaults = false, sawDefaults = false, placed = false;
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            if (inDefaults && !placed && !handler.empty()) {
                out.push_back(prefix + std::string(handler) + ";");
                placed = true;
            }
            inDefaults = line == "[Default Applications]";
            sawDefaults = sawDefaults || inDefaults;
        } else if (inDefaults && line.compare(0, prefix.size(), prefix) == 0) {
            continue;
        }
        out.push_back(line);
    }
    if (!handler.empty() && !placed) {
        if (!sawDefaults) out.push_back("[Default Applications]");
        out.push_back(prefix + std::string(handler) + ";");
    }
    std::string joined;
    for (const std::string& line : out) joined += line + "\n";
    return WriteText(MimeAppsPath(), joined);
}

std::string DefaultHandler(std::string_view type) {
    std::string text;
    if (!ReadText(MimeAppsPath(), text)) return {};
    bool inDefaults = false;
    const std::string prefix = std::string(type) + "=";
    for (const std::string& line : Lines(text)) {
        if (!line.empty() && line[0] == '[') {
            inDefaults = line == "[Default Applications]";
        } else if (inDefaults && line.compare(0, prefix.size(), prefix) == 0) {
            std::string value = line.substr(prefix.size());
            return value.substr(0, value.find(';'));
        }
    }
    return {};
}

std::string CalltoExecLine() { return QuoteExecArgument(DesktopProgramPath()) + " %u"; }

}  // namespace

std::string XdgConfigHome() { return OrUnderTmp(platform::paths::ConfigHome(), "/.config"); }
std::string XdgDataHome() { return OrUnderTmp(platform::paths::DataHome(), "/.local/share"); }
std::string AutostartFilePath() { return XdgConfigHome() + "/autostart/talmo.desktop"; }
std::string CalltoDesktopFilePath() { return XdgDataHome() + "/applications/" + kCalltoDesktopFileName; }

std::string QuoteExecArgument(std::string_view argument) {
    // Inside double quotes '"', '`', '$' and '\' take a backslash; the
    // desktop file's string rules then double every backslash.
    std::string exec = "\"";
    for (char c : argument) {
        if (c == '\n' || c == '\r') continue;
        if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
        if (c == '%') exec += '%';
        exec += c;
    }
    exec += '"';
    std::string quoted;
    for (char c : exec) {
        if (c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted;
}

void SetDesktopProgramPath(std::string_view path) {
    const std::lock_guard<std::mutex> lock(g_programPathMutex);
    g_programPath = path;
}

std::string DesktopProgramPath() {
    {
        const std::lock_guard<std::mutex> lock(g_programPathMutex);
        if (!g_programPath.empty()) return g_programPath;
    }
    return GetModuleFilePath();
}

void SetAutostart(bool enable) {
    const std::string path = AutostartFilePath();
    if (!enable) {
        ::unlink(path.c_str());
        return;
    }
    const std::string program = QuoteExecArgument(DesktopProgramPath());
    std::string existing;
    if (ReadText(path, existing) && DesktopEntryValue(existing, "Exec").compare(0, program.size(), program) == 0) {
        return;
    }
    WriteText(path,
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Talmo\n"
              "Exec=" +
                  program +
                  " -nosplash -minimized\n"
                  "X-GNOME-Autostart-enabled=true\n");
}

bool RegisterCalltoProtocol(bool enable) {
    const std::string path = CalltoDesktopFilePath();
    if (!enable) {
        bool ok = true;
        if (DefaultHandler(kCalltoMimeType) == kCalltoDesktopFileName) ok = SetDefaultHandler(kCalltoMimeType, "");
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
        return ok;
    }
    return WriteText(path,
                     "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Name=Talmo\n"
                     "NoDisplay=true\n"
                     "Exec=" +
                         CalltoExecLine() +
                         "\n"
                         "MimeType=" +
                         kCalltoMimeType + ";\n") &&
           SetDefaultHandler(kCalltoMimeType, kCalltoDesktopFileName);
}

bool IsCalltoProtocolRegistered() {
    std::string text;
    return DefaultHandler(kCalltoMimeType) == kCalltoDesktopFileName && ReadText(CalltoDesktopFilePath(), text) &&
           DesktopEntryValue(text, "Exec") == CalltoExecLine();
}

bool ReadDesktopFile(const std::string& path, std::string& text) { return ReadText(path, text); }
bool WriteDesktopFile(const std::string& path, const std::string& text) { return WriteText(path, text); }
std::string GetDesktopEntryValue(const std::string& text, std::string_view key) { return DesktopEntryValue(text, key); }

}  // namespace ui::shell
