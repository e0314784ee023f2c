#pragma once
// Temporary skin folders and packages for the skin tests.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace skintest {

inline std::string TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/talmo-skin-XXXXXX";
    const char* dir = mkdtemp(pattern.data());
    return dir != nullptr ? std::string(dir) : std::string();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos) {
        const std::string folder = path.substr(0, slash);
        std::string partial;
        std::istringstream parts(folder);
        for (std::string part; std::getline(parts, part, '/');) {
            partial += part + "/";
            mkdir(partial.c_str(), 0700);
        }
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Output of a shell command (empty when it fails).
inline std::string Run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
        if (pclose(pipe) != 0) out.clear();
    }
    return out;
}

// Packs everything under `folder` with the zip program into `zipPath`
// (`store`: without compression, so that the bytes stand as they are).
inline bool ZipFolder(const std::string& folder, const std::string& zipPath, bool store = false) {
    return std::system(
               ("cd '" + folder + "' && zip -q -X -r " + (store ? "-0 " : "") + "'" + zipPath + "' . >/dev/null")
                   .c_str()) == 0;
}

inline void RemoveTree(const std::string& folder) {
    if (folder.size() > 5 && std::system(("rm -rf '" + folder + "'").c_str()) != 0) return;
}

}  // namespace skintest
