// talmo-tool reg: reads a value or lists a key of the registry.
//   talmo-tool reg get PATH NAME   prints the value (NAME "" is the default value)
//   talmo-tool reg list PATH       prints the sub-keys, then the values
// PATH may begin with HKEY_CURRENT_USER (HKCU) or HKEY_LOCAL_MACHINE (HKLM);
// without one it is below HKEY_CURRENT_USER.
#include <cstdio>
#include <string>
#include <string_view>

#include "Command.h"
#include "platform/registry/Registry.h"
#include "platform/text/Case.h"

namespace {

namespace reg = platform::registry;

// Splits "HKLM\Software\x" into the hive and "Software\x".
reg::Hive SplitHive(std::string_view path, std::string& rest) {
    const size_t slash = path.find('\\');
    const std::string_view first = path.substr(0, slash);
    const std::string_view after = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (platform::text::EqualsNoCase(first, "HKEY_LOCAL_MACHINE") || platform::text::EqualsNoCase(first, "HKLM")) {
        rest = after;
        return reg::Hive::LocalMachine;
    }
    rest = platform::text::EqualsNoCase(first, "HKEY_CURRENT_USER") || platform::text::EqualsNoCase(first, "HKCU")
               ? after
               : path;
    return reg::Hive::CurrentUser;
}

const char* HiveName(reg::Hive hive) {
    return hive == reg::Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

uint64_t Number(const std::string& data, bool bigEndian) {
    uint64_t value = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        const size_t at = bigEndian ? i : data.size() - 1 - i;
        value = (value << 8) | static_cast<unsigned char>(data[at]);
    }
    return value;
}

std::string Hex(const std::string& data) {
    std::string out;
    char byte[4];
    for (unsigned char c : data) {
        std::snprintf(byte, sizeof byte, out.empty() ? "%02x" : " %02x", c);
        out += byte;
    }
    return out;
}

// The value as text, every string escaped; `oneLine` joins the strings of a
// multi-string, otherwise each has a line of its own.
std::string Show(const reg::Value& value, bool oneLine) {
    std::string data = value.data;
    switch (value.type) {
        case reg::ValueType::String:
        case reg::ValueType::ExpandString:
            if (!data.empty() && data.back() == '\0') data.pop_back();
            return talmo_tool::Shown(data);
        case reg::ValueType::MultiString: {
            while (!data.empty() && data.back() == '\0') data.pop_back();
            std::string out;
            size_t start = 0;
            while (start <= data.size() && !data.empty()) {
                const size_t end = std::min(data.find('\0', start), data.size());
                if (!out.empty()) out += oneLine ? " | " : "\n";
                out += talmo_tool::Shown(data.substr(start, end - start));
                start = end + 1;
            }
            return out;
        }
        case reg::ValueType::Dword:
        case reg::ValueType::DwordBigEndian:
        case reg::ValueType::Qword:
            if (data.size() == 4 || data.size() == 8) {
                const uint64_t n = Number(data, value.type == reg::ValueType::DwordBigEndian);
                char text[48];
                std::snprintf(text, sizeof text, "%llu (0x%0*llx)", static_cast<unsigned long long>(n),
                              static_cast<int>(data.size() * 2), static_cast<unsigned long long>(n));
                return text;
            }
            return Hex(data);
        default:
            return Hex(data);
    }
}

int Fail(const std::string& what, reg::Error error) {
    std::fprintf(stderr, "talmo-tool reg: %s: %s\n", talmo_tool::ShownPath(what).c_str(), reg::ErrorName(error));
    return 1;
}

int Get(const std::string& path, const std::string& name) {
    std::string rest;
    const reg::Hive hive = SplitHive(path, rest);
    reg::Key key;
    reg::Error error = reg::Key::Open(hive, rest, key);
    if (error != reg::Error::Ok) return Fail(path, error);
    reg::Value value;
    error = key.QueryValue(name, value);
    if (error != reg::Error::Ok) return Fail(path + " " + (name.empty() ? "(default)" : name), error);
    std::printf("%s\n", Show(value, false).c_str());
    return 0;
}

int List(const std::string& path) {
    std::string rest;
    const reg::Hive hive = SplitHive(path, rest);
    reg::Key key;
    reg::Error error = reg::Key::Open(hive, rest, key);
    if (error != reg::Error::Ok) return Fail(path, error);
    std::printf("%s%s%s\n", HiveName(hive), key.Path().empty() ? "" : "\\", talmo_tool::ShownPath(key.Path()).c_str());
    std::string name;
    for (size_t i = 0; (error = key.EnumSubKey(i, name)) == reg::Error::Ok; ++i)
        std::printf("  %s\\\n", talmo_tool::Shown(name).c_str());
    if (error != reg::Error::NotFound) return Fail(path, error);
    reg::Value value;
    for (size_t i = 0; (error = key.EnumValue(i, name, &value)) == reg::Error::Ok; ++i) {
        std::printf("  %s\t%s\t%s\n", name.empty() ? "(default)" : talmo_tool::Shown(name).c_str(),
                    reg::ValueTypeName(value.type).c_str(), Show(value, true).c_str());
    }
    return error == reg::Error::NotFound ? 0 : Fail(path, error);
}

int Run(const std::vector<std::string>& args) {
    if (args.size() == 3 && args[0] == "get") return Get(args[1], args[2]);
    if (args.size() == 2 && args[0] == "list") return List(args[1]);
    std::fprintf(stderr,
                 "usage: talmo-tool reg get PATH NAME\n"
                 "       talmo-tool reg list PATH\n"
                 "PATH: [HKEY_CURRENT_USER\\|HKCU\\|HKEY_LOCAL_MACHINE\\|HKLM\\]key\\sub-key\n"
                 "hives: %s\n",
                 reg::StoreFolder().c_str());
    return 2;
}

talmo_tool::Registrar registrar{"reg", "read a registry value or list a key (reg get PATH NAME, reg list PATH)", &Run};

}  // namespace
