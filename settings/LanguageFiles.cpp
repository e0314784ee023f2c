#include "settings/LanguageFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string_view>

#include "platform/files/AtomicFile.h"
#include "platform/text/Utf8.h"
#include "platform/text/Windows1252.h"

namespace settings {

namespace {

std::mutex g_folderMutex;
std::string g_folder;  // guarded by g_folderMutex; empty: the program's folder

std::string ProgramFolder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) return "./";
    const std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<unsigned long long>(st.st_size) <= kMaxLanguageFileSize;
    std::string data;
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        data.append(buffer, static_cast<size_t>(n));
        ok = data.size() <= kMaxLanguageFileSize;  // the file may have grown
    }
    ::close(fd);
    if (ok) bytes = std::move(data);
    return ok;
}

std::string AsUtf8(std::string_view bytes) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
    if (platform::text::IsValidUtf8(bytes)) return std::string(bytes);
    return platform::text::Windows1252ToUtf8(bytes);
}

void SplitLines(std::string_view text, std::vector<std::string>& lines) {
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

}  // namespace

void SetLanguageFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    const std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folder = std::move(folder);
}

std::string GetLanguageFolder() {
    {
        const std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_folder.empty()) return g_folder;
    }
    return ProgramFolder();
}

bool ResolveLanguagePath(const std::string& path, std::string& resolved) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    if (path.find('/') == std::string::npos) {
        if (path == "." || path == "..") return false;
        resolved = GetLanguageFolder() + path;
        return true;
    }
    if (path[0] != '/') return false;
    resolved = path;
    return true;
}

bool ReadLanguageFileLines(const std::string& path, std::vector<std::string>& lines) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    SplitLines(AsUtf8(bytes), lines);
    return true;
}

bool WriteLanguageFileLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return platform::files::ReplaceFile(path, text) == 0;
}

}  // namespace settings
