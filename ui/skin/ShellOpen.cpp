#include "ui/skin/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace ui::controls {

namespace {

std::mutex g_noticeMutex;
IHandlerFailureNotice* g_notice = nullptr;  // guarded by g_noticeMutex

// Told under the lock, so that a notice being replaced is never told after.
void TellFailure(const std::string& target) {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    if (g_notice != nullptr) g_notice->TargetNotOpened(target);
}

}  // namespace

IHandlerFailureNotice* SetHandlerFailureNotice(IHandlerFailureNotice* notice) {
    std::lock_guard<std::mutex> lock(g_noticeMutex);
    return std::exchange(g_notice, notice);
}

bool OpenWithDesktopHandler(const std::string& target) {
    if (target.empty()) return false;
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        TellFailure(target);
        return false;
    }
    std::thread([pid, target] {  // reaps the handler when it ends
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) TellFailure(target);
    })
        .detach();
    return true;
}

}  // namespace ui::controls
