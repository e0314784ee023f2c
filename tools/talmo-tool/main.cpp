// talmo-tool: diagnostics over the system's own code.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Command.h"
#include "platform/text/Escape.h"

namespace talmo_tool {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

bool ReadInput(const std::string& path, std::string& out) {
    if (path.empty() || path == "-") {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        out = ss.str();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "talmo-tool: cannot open %s\n", path.c_str());
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string Shown(std::string_view text) { return platform::text::EscapeForDisplay(text); }

namespace {

// Each piece between separators escaped, the separators kept.
std::string ShownPieces(std::string_view text, char separator) {
    std::string out;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        out += platform::text::EscapeForDisplay(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return out;
        out += separator;
        start = end + 1;
    }
}

}  // namespace

std::string ShownLines(std::string_view text) { return ShownPieces(text, '\n'); }

std::string ShownPath(std::string_view path) { return ShownPieces(path, '\\'); }

}  // namespace talmo_tool

static void Usage() {
    auto commands = talmo_tool::Commands();
    std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::fprintf(stderr, "usage: talmo-tool <command> [arguments]\n\ncommands:\n");
    for (const auto& c : commands) std::fprintf(stderr, "  %-20s %s\n", c.name.c_str(), c.help.c_str());
}

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help") {
        Usage();
        return argc < 2 ? 2 : 0;
    }
    const std::string name = argv[1];
    for (const auto& c : talmo_tool::Commands()) {
        if (c.name == name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "talmo-tool: unknown command '%s'\n", talmo_tool::Shown(name).c_str());
    Usage();
    return 2;
}
