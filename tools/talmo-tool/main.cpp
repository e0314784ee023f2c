// talmo-tool: diagnostics over the system's own code.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
    out.clear();
    const bool standardInput = path.empty() || path == "-";
    const std::string shown = standardInput ? std::string("standard input") : Shown(path);
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "talmo-tool: cannot open %s: %s\n", shown.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    const char* refusal = nullptr;
    if (::fstat(fd, &st) != 0)
        refusal = std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        refusal = "a folder, not a file";
    if (refusal == nullptr && !standardInput && !S_ISREG(st.st_mode)) {
        // Pipes and devices block or end only when their writer does:
        // read them as standard input is read (O_NONBLOCK was for the open).
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    char buffer[65536];
    while (refusal == nullptr) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refusal = std::strerror(errno);
        if (n <= 0) break;
        if (out.size() + static_cast<size_t>(n) > kMaxInputBytes)
            refusal = "longer than 134217728 bytes";
        else
            out.append(buffer, static_cast<size_t>(n));
    }
    if (!standardInput) ::close(fd);
    if (refusal != nullptr) {
        std::fprintf(stderr, "talmo-tool: cannot read %s: %s\n", shown.c_str(), refusal);
        out.clear();
        return false;
    }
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
