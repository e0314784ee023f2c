#include "ui/shell/Shortcut.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/paths/Paths.h"
#include "ui/shell/DesktopIntegration.h"

namespace ui::shell {

namespace {

bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

// A string value as desktop files write it.
std::string EscapeValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeValue(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Arguments of a command-line text: split at blanks outside double quotes,
// the quotes removed.
std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) arguments.push_back(current);
    return arguments;
}

// The first argument of an Exec line (after the value's own unescaping).
std::string FirstExecArgument(std::string_view exec) {
    std::string out;
    size_t i = 0;
    while (i < exec.size() && exec[i] == ' ') ++i;
    if (i < exec.size() && exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if ((exec[i] == '\\' || (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')) &&
                i + 1 < exec.size())
                ++i;
            out += exec[i];
        }
        return out;
    }
    for (; i < exec.size() && exec[i] != ' '; ++i) out += exec[i];
    return out;
}

// Without a known home folder, /tmp stands in for it.
std::string DesktopFolder() {
    const std::string folder = platform::paths::DesktopFolder();
    return folder.empty() ? std::string("/tmp/Desktop") : folder;
}

}  // namespace

bool CShortcut::GetSpecialFolder(int folder, std::string& path) {
    switch (folder) {
        case kCsidlDesktop:
        case kCsidlDesktopDirectory:
            path = DesktopFolder() + "/";
            return true;
        case kCsidlPrograms:
        case kCsidlStartMenu:
            path = XdgDataHome() + "/applications/";
            return true;
        case kCsidlStartup:
            path = XdgConfigHome() + "/autostart/";
            return true;
        default:
            return false;
    }
}

bool CShortcut::GetShortcutPath(const std::string& name, int folder, std::string& path) {
    std::string base;
    if (!IsPlainName(name) || !GetSpecialFolder(folder, base)) return false;
    path = base + name + ".desktop";
    return true;
}

bool CShortcut::CreateShortcut(const std::string& target, const std::string& name, const std::string& arguments,
                               int folder, const std::string& description, const std::string& iconFile,
                               int /*iconIndex*/) {
    std::string path;
    if (!GetShortcutPath(name, folder, path)) return false;
    const std::string program = target == "_this" ? DesktopProgramPath() : target;
    if (program.empty()) return false;
    for (const std::string* text : {&program, &name, &arguments, &description, &iconFile})
        if (HasLineBreak(*text)) return false;
    std::string exec = QuoteExecArgument(program);
    for (const std::string& argument : SplitArguments(arguments)) exec += " " + QuoteExecArgument(argument);
    std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(name) + "\n";
    if (!description.empty()) text += "Comment=" + EscapeValue(description) + "\n";
    text += "Exec=" + exec + "\n";  // quoted and escaped already
    if (!iconFile.empty()) text += "Icon=" + EscapeValue(iconFile) + "\n";
    return WriteDesktopFile(path, text);
}

bool CShortcut::RemoveShortcut(const std::string& name, int folder) {
    std::string path;
    return GetShortcutPath(name, folder, path) && ::unlink(path.c_str()) == 0;
}

bool CShortcut::ShortcutExists(const std::string& name, int folder) {
    std::string path;
    struct stat st {};
    return GetShortcutPath(name, folder, path) && ::stat(path.c_str(), &st) == 0;
}

int32_t CShortcut::ResolveShortcut(const std::string& name, int folder, void* /*owner*/, std::string& target,
                                   std::string& description) {
    std::string path;
    if (!GetShortcutPath(name, folder, path)) return kShortcutUnknownFolder;
    std::string text;
    if (!ReadDesktopFile(path, text)) return kShortcutFailed;
    const std::string program = FirstExecArgument(UnescapeValue(GetDesktopEntryValue(text, "Exec")));
    if (program.empty()) return kShortcutFailed;
    target = program;
    description = UnescapeValue(GetDesktopEntryValue(text, "Comment"));
    std::string longPath;
    if (GetLongPath(target, longPath) > target.size()) target = longPath;
    return kShortcutOk;
}

size_t CShortcut::GetLongPath(const std::string& path, std::string& longPath) {
    if (path.empty()) return 0;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return 0;
    longPath = resolved;
    return longPath.size();
}

}  // namespace ui::shell
