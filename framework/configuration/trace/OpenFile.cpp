/*
 * Brings a file to the user's attention: a visible window whose title contains the file's text is
 * minimized and restored, and if there is none the file is opened with xdg-open. Before a program
 * is started, ResolveInsideFolder must have confirmed that the path is a regular file below the
 * log folder. The started process is then waited for on a pool thread.
 */
#include "framework/configuration/trace/OpenFile.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "framework/configuration/Framework.h"
#include "framework/configuration/KeyPath.h"
#include "framework/core/threads/ThreadPool.h"

extern char** environ;

namespace Tav::Ng::LogTrace {

namespace {

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::string();
    return resolved;
}

// Collects the exit status of the child, which would otherwise stay behind as a zombie. A wait
// interrupted by a signal is repeated; the pid travels inside the pointer argument.
void Reap(void* pid) {
    int status = 0;
    while (::waitpid(static_cast<pid_t>(reinterpret_cast<intptr_t>(pid)), &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

CWindowTitleSearch::CWindowTitleSearch(const std::string& text) : m_searched(Configuration::LowerCase(text)) {}

bool CWindowTitleSearch::Matches(const std::string& title) const {
    return !title.empty() && Configuration::LowerCase(title).find(m_searched) != std::string::npos;
}

std::string ResolveInsideFolder(const std::string& file, const std::string& folder) {
    if (file.empty() || folder.empty()) return std::string();
    // Both paths are resolved first, so ".." and symbolic links are gone before the comparison; a
    // path that does not exist resolves to empty and is refused.
    const std::string realFolder = RealPath(folder);
    const std::string realFile = RealPath(file);
    if (realFolder.empty() || realFile.empty()) return std::string();
    // The trailing slash keeps siblings out: for /var/log the prefix is /var/log/, which
    // /var/logs/a does not start with. The root already ends in a slash, and a second one would
    // match no resolved path.
    const std::string inside = realFolder == "/" ? realFolder : realFolder + "/";
    if (!realFile.starts_with(inside) || realFile.size() == inside.size()) return std::string();
    struct stat st {};
    if (::stat(realFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::string();
    return realFile;
}

bool OpenFileOrActivateWindow(const std::string& file) {
    CWindowTitleSearch search(file);
    Configuration::CFrameworkHooks& hooks = Configuration::FrameworkHooks();
    if (hooks.windows) {
        for (const Configuration::CDesktopWindow& window : hooks.windows->ListVisibleWindows()) {
            if (search.Matches(window.title)) {
                search.m_found = window.handle;
                break;
            }
        }
        if (search.m_found != 0) {
            hooks.windows->MinimizeAndRestore(search.m_found);
            return true;
        }
    }

    const std::string path = ResolveInsideFolder(file, hooks.logFolder);
    if (path.empty()) {
        Configuration::LogFormat("OpenFileOrActivateWindow - not a file of the log folder: %s", file.c_str());
        return false;
    }
    std::string program = "xdg-open";
    std::string argument = path;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The path is passed as an argument of its own with no shell between, so spaces and quotes in
    // it need no escaping. posix_spawnp returns an error number, not -1.
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    if (!CThreadPool::GetInstance().StartThread(&Reap, reinterpret_cast<void*>(static_cast<intptr_t>(pid)),
                                                "OpenFileOrActivateWindow(%d)", static_cast<int>(pid))) {
        // With no thread to be had, the caller waits here until the child ends.
        Reap(reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
    }
    return true;
}

}  // namespace Tav::Ng::LogTrace
