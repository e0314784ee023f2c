#include "ui/shell/UserDataRemover.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "ui/shell/Helpers.h"
#include "ui/shell/RegistryHelpers.h"

namespace ui::shell {

namespace fs = std::filesystem;

CUserDataRemover& CUserDataRemover::GetInstance() {
    static CUserDataRemover instance;
    return instance;
}

bool CUserDataRemover::IsSafeUserName(std::string_view userName) {
    return !userName.empty() && userName != "." && userName != ".." &&
           userName.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool CUserDataRemover::DeleteUserData(std::string_view userName) {
    if (!IsSafeUserName(userName)) return false;
    const std::string keyPath = ApplicationRegistryPath() + "\\" + std::string(userName);
    CRegistryKey key;
    if (key.Open(CurrentUserRoot(), keyPath)) {
        key.Close();
        RegistryDeleteKeyTree(CurrentUserRoot(), keyPath);
    }
    std::string folder;
    if (!GetUserDataFolder(userName, folder)) return false;
    return DeleteFolder(folder);
}

bool CUserDataRemover::DeleteFolder(const std::string& path) {
    std::string base;
    if (path.empty() || !GetAppDataFolder(base)) return false;
    std::error_code error;
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const fs::path target = fs::path(trimmed).lexically_normal();
    // The folder's parent, with every link resolved, must be the data
    // folder or below it; the folder's own name must be a plain name.
    const fs::path name = target.filename();
    if (name.empty() || name == "." || name == "..") return false;
    const fs::path parent = fs::weakly_canonical(target.parent_path(), error);
    if (error) return false;
    const fs::path root = fs::weakly_canonical(base, error);
    if (error) return false;
    const auto [rootEnd, parentAt] = std::mismatch(root.begin(), root.end(), parent.begin(), parent.end());
    if (rootEnd != root.end()) return false;
    const fs::path inside = parent / name;
    const fs::file_status status = fs::symlink_status(inside, error);
    if (error) return false;
    if (fs::is_symlink(status)) return fs::remove(inside, error) && !error;  // the link only
    if (!fs::is_directory(status)) return false;
    // remove_all removes links themselves, never what they point to.
    fs::remove_all(inside, error);
    return !error && !fs::exists(fs::symlink_status(inside, error));
}

}  // namespace ui::shell
