#pragma once
// The program's start-up switches.
//
// A switch is one whole argument: a prefix ('-', '/' or '+'), its name
// (matched without regard to case) and, for a value, ':' or '=' right after
// the name followed by the value: the rest of the argument, or, when that
// begins with a double quote, the text up to the next double quote. A
// switch is never looked for inside another argument, so text inside a
// value can't set a flag or another switch.
//
// A program started for a link gets the link as its only argument
// ("callto:..."): such a command line holds the switch `callto` with the
// whole link as its value and nothing else, whatever else came with it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::shell {

class CCommandLine {
public:
    CCommandLine() = default;
    // The arguments after the program's path.
    explicit CCommandLine(std::vector<std::string> arguments);
    // The same from one text, split at blanks outside double quotes (the
    // quotes stay in the arguments, where the switch grammar reads them).
    static CCommandLine FromText(std::string_view text);

    const std::vector<std::string>& Arguments() const { return m_arguments; }
    bool IsLinkStart() const { return m_link; }

    // True when the switch is given, with or without a value.
    bool HasSwitch(std::string_view name) const;
    // True and the value when the switch is given with a value; `value` is
    // untouched otherwise.
    bool GetSwitchValue(std::string_view name, std::string& value) const;
    // True when the switch has a value; `value` is its decimal reading
    // (digits after an optional sign, 0 when there are none; saturated).
    bool GetSwitchInt(std::string_view name, int32_t& value) const;
    // True only when the value begins with a decimal number that fits 32
    // bits; `value` is untouched otherwise.
    bool GetSwitchUInt(std::string_view name, uint32_t& value) const;

private:
    struct Switch {
        std::string name;  // lower case
        bool hasValue = false;
        std::string value;
    };
    std::vector<std::string> m_arguments;
    std::vector<Switch> m_switches;
    bool m_link = false;
    const Switch* Find(std::string_view name, bool withValue) const;
};

// The program's own command line, set once at start-up by the composition
// root; the free functions below read it.
void SetCommandLine(CCommandLine commandLine);
CCommandLine GetCommandLine();

bool HasCommandLineSwitch(std::string_view name);
bool GetCommandLineSwitchValue(std::string_view name, std::string& value);
bool GetCommandLineSwitchInt(std::string_view name, int32_t& value);
bool GetCommandLineSwitchUInt(std::string_view name, uint32_t& value);
inline bool GetCommandLineSwitchDword(std::string_view name, uint32_t& value) {
    return GetCommandLineSwitchUInt(name, value);
}

// The arguments a restarted instance gets: the extra switch, the flags and
// values of `current` that carry over (no `minimized` when it is to start
// visible), "-pid:<pid>" and "-donotlogon" when asked.
std::vector<std::string> BuildRestartArguments(const CCommandLine& current, bool startVisible,
                                               std::string_view extraSwitch, uint32_t processId, bool noLogon);

// Starts `program` with `arguments` as a process of its own (not a child
// that has to be waited for). False when it could not be started.
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);

// The running executable's full path; empty when unknown.
std::string GetModuleFilePath();

// Starts this program again with the arguments above. Elevation is not
// offered here and fails. `shellResult`, when given, receives 0 on success,
// else the errno of the failure.
bool RestartApplication(bool startVisible, bool elevated, std::string_view extraSwitch, int* shellResult, bool noLogon);

}  // namespace ui::shell
