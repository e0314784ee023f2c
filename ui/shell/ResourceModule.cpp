#include "ui/shell/ResourceModule.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace ui::shell {

namespace {

// Largest resource read (a module is data of the program, not a disk image).
constexpr off_t kMaxResourceSize = 64 * 1024 * 1024;

bool IsVisibleName(const std::string& name) { return !name.empty() && name[0] != '.'; }

bool IsAllDigitsName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The type as a folder name; a named type must be a plain name.
bool TypeFolderName(const std::string& type, std::string& folder) {
    if (!IsVisibleName(type) || type.find('/') != std::string::npos) return false;
    folder = type;
    return true;
}

bool IsPlainEntry(const std::string& path, bool folder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

std::vector<std::string> SortedEntries(const std::string& folder, bool folders) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (IsVisibleName(name) && IsPlainEntry(folder + "/" + name, folders)) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool CRes::LoadModule() {
    FreeModule();
    if (m_modulePath.empty() || !IsPlainEntry(m_modulePath, true)) return false;
    m_loaded = true;
    return true;
}

void CRes::FreeModule() {
    m_loaded = false;
    m_foundPath.clear();
    m_loadedPath.clear();
    m_data.clear();
}

bool CRes::FindResource(uint16_t id, uint32_t type) { return FindResource(id, std::to_string(type)); }

bool CRes::FindResource(uint16_t id, const std::string& type) {
    if (!m_loaded) return false;
    std::string folder;
    m_foundPath.clear();
    if (!TypeFolderName(type, folder) || !IsPlainEntry(m_modulePath + "/" + folder, true)) return false;
    const std::string path = m_modulePath + "/" + folder + "/" + std::to_string(id);
    if (!IsPlainEntry(path, false)) return false;
    m_foundPath = path;
    return true;
}

bool CRes::LoadResource() {
    if (m_loaded) {
        if (m_foundPath.empty()) return false;
        const int fd = ::open(m_foundPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return false;
        struct stat st {};
        std::vector<char> data;
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxResourceSize;
        if (ok) {
            data.resize(static_cast<size_t>(st.st_size));
            size_t done = 0;
            while (ok && done < data.size()) {
                const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
                ok = n > 0;
                if (ok) done += static_cast<size_t>(n);
            }
        }
        ::close(fd);
        if (!ok) return false;
        m_data = std::move(data);
        m_loadedPath = m_foundPath;
    }
    return !m_loadedPath.empty();
}

const void* CRes::LockResource() {
    if (m_loadedPath.empty()) return nullptr;
    // A resource of no bytes still has an address.
    static const char empty = 0;
    return m_data.empty() ? &empty : m_data.data();
}

bool CRes::EnumResources() {
    if (!m_loaded) return false;
    for (const std::string& type : SortedEntries(m_modulePath, true)) {
        for (const std::string& name : SortedEntries(m_modulePath + "/" + type, false)) {
            __ResInfo info;
            info.namedType = IsAllDigitsName(type) ? 0 : 1;
            info.type = type;
            info.name = name;
            m_list.push_back(std::move(info));
        }
    }
    return true;
}

}  // namespace ui::shell
