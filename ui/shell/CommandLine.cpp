#include "ui/shell/CommandLine.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace ui::shell {

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool IsPrefix(char c) { return c == '-' || c == '/' || c == '+'; }

bool IsLink(std::string_view argument) { return Lower(argument.substr(0, 7)) == "callto:"; }

std::mutex g_mutex;
CCommandLine g_commandLine;  // guarded by g_mutex

}  // namespace

CCommandLine::CCommandLine(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {
    for (const std::string& argument : m_arguments) {
        if (IsLink(argument)) {
            // Started for a link: the link alone counts.
            m_link = true;
            m_switches.assign(1, Switch{"callto", true, argument});
            return;
        }
    }
    for (const std::string& argument : m_arguments) {
        if (argument.size() < 2 || !IsPrefix(argument[0])) continue;
        const size_t separator = argument.find_first_of(":=", 1);
        Switch item;
        item.name = Lower(argument.substr(1, separator == std::string::npos ? std::string::npos : separator - 1));
        if (item.name.empty()) continue;
        if (separator != std::string::npos && separator + 1 < argument.size()) {
            std::string_view value = std::string_view(argument).substr(separator + 1);
            if (value.front() == '"' && value.size() > 1) {
                value.remove_prefix(1);
                value = value.substr(0, value.find('"'));
            }
            item.hasValue = true;
            item.value = std::string(value);
        }
        m_switches.push_back(std::move(item));
    }
}

CCommandLine CCommandLine::FromText(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ' ' || c == '\t')) {
            if (any) arguments.push_back(std::move(current));
            current.clear();
            any = false;
            continue;
        }
        current += c;
        any = true;
    }
    if (any) arguments.push_back(std::move(current));
    return CCommandLine(std::move(arguments));
}

const CCommandLine::Switch* CCommandLine::Find(std::string_view name, bool withValue) const {
    const std::string lower = Lower(name);
    for (const Switch& item : m_switches) {
        if (item.name == lower && (!withValue || item.hasValue)) return &item;
    }
    return nullptr;
}

bool CCommandLine::HasSwitch(std::string_view name) const { return Find(name, false) != nullptr; }

bool CCommandLine::GetSwitchValue(std::string_view name, std::string& value) const {
    const Switch* item = Find(name, true);
    if (!item) return false;
    value = item->value;
    return true;
}

bool CCommandLine::GetSwitchInt(std::string_view name, int32_t& value) const {
    std::string text;
    if (!GetSwitchValue(name, text)) return false;
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t number = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + (text[i] - '0');
        if (number > int64_t{INT32_MAX} + 1) number = int64_t{INT32_MAX} + 1;
    }
    if (negative) number = -number;
    value = static_cast<int32_t>(number > INT32_MAX ? INT32_MAX : number);
    return true;
}

bool CCommandLine::GetSwitchUInt(std::string_view name, uint32_t& value) const {
    std::string text;
    if (!GetSwitchValue(name, text)) return false;
    uint64_t number = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + static_cast<uint64_t>(text[i] - '0');
        if (number > UINT32_MAX) return false;
    }
    if (i == 0) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

void SetCommandLine(CCommandLine commandLine) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    g_commandLine = std::move(commandLine);
}

CCommandLine GetCommandLine() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    return g_commandLine;
}

bool HasCommandLineSwitch(std::string_view name) { return GetCommandLine().HasSwitch(name); }
bool GetCommandLineSwitchValue(std::string_view name, std::string& value) {
    return GetCommandLine().GetSwitchValue(name, value);
}
bool GetCommandLineSwitchInt(std::string_view name, int32_t& value) {
    return GetCommandLine().GetSwitchInt(name, value);
}
bool GetCommandLineSwitchUInt(std::string_view name, uint32_t& value) {
    return GetCommandLine().GetSwitchUInt(name, value);
}

std::vector<std::string> BuildRestartArguments(const CCommandLine& current, bool startVisible,
                                               std::string_view extraSwitch, uint32_t processId, bool noLogon) {
    std::vector<std::string> arguments;
    if (!extraSwitch.empty()) arguments.push_back("-" + std::string(extraSwitch));
    for (const char* flag : {"https", "tcp", "multistart", "nosplash", "editskin", "skinedit", "novoipapi", "skypeapi",
                             "minimized", "wavetrace", "rd", "voipapitrace", "forcechat", "delaystart"}) {
        if (startVisible && std::string_view(flag) == "minimized") continue;
        if (current.HasSwitch(flag)) arguments.push_back("-" + std::string(flag));
    }
    for (const char* name : {"Server", "Server0", "Server1", "port", "gateway", "node", "wan", "rv"}) {
        std::string value;
        if (current.GetSwitchValue(name, value)) arguments.push_back("-" + std::string(name) + ":" + value);
    }
    arguments.push_back("-pid:" + std::to_string(processId));
    if (noLogon) arguments.push_back("-donotlogon");
    return arguments;
}

bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments) {
    // The grandchild reports a failed exec through a pipe that closes on a
    // successful one; the child in between ends at once, so no zombie stays.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(program.c_str(), argv.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got > 0) errno = error;
    return got == 0;
}

std::string GetModuleFilePath() {
    char path[PATH_MAX + 1];
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

bool RestartApplication(bool startVisible, bool elevated, std::string_view extraSwitch, int* shellResult,
                        bool noLogon) {
    int result = 0;
    bool ok = false;
    const std::string program = GetModuleFilePath();
    if (elevated) {
        result = EPERM;
    } else if (program.empty()) {
        result = ENOENT;
    } else {
        const auto arguments = BuildRestartArguments(GetCommandLine(), startVisible, extraSwitch,
                                                     static_cast<uint32_t>(::getpid()), noLogon);
        ok = StartDetachedProcess(program, arguments);
        if (!ok) result = errno ? errno : ECHILD;
    }
    if (shellResult) *shellResult = result;
    return ok;
}

}  // namespace ui::shell
