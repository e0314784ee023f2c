#pragma once
// talmo-tool subcommands register themselves with a static Registrar:
//
//   static talmo_tool::Registrar r{"name", "one-line help", &Run};
//
// where Run(args) gets the arguments after the subcommand's name and
// returns the process exit code.
#include <string>
#include <string_view>
#include <vector>

namespace talmo_tool {

using CommandFunction = int (*)(const std::vector<std::string>& args);

struct Command {
    std::string name;
    std::string help;
    CommandFunction run;
};

std::vector<Command>& Commands();

struct Registrar {
    Registrar(std::string name, std::string help, CommandFunction run) {
        Commands().push_back({std::move(name), std::move(help), run});
    }
};

// The most ReadInput reads: more than any message the tool decodes.
inline constexpr size_t kMaxInputBytes = 128 * 1024 * 1024;

// Reads a whole file, or standard input for "-" or an empty path; false
// with one line on stderr when it cannot be read: not there, a folder, an
// error, or longer than kMaxInputBytes (/dev/zero).
bool ReadInput(const std::string& path, std::string& out);

// Text from outside (answers, files, messages) as it may reach the terminal:
// one line escaped by platform::text::EscapeForDisplay ...
std::string Shown(std::string_view text);
// ... or several, each line escaped and the line breaks kept (dumps) ...
std::string ShownLines(std::string_view text);
// ... or a key path: each key name escaped, the backslashes between them kept.
std::string ShownPath(std::string_view path);

}  // namespace talmo_tool
