#include "ui/skin/ShellOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace ui::controls {

bool OpenWithDesktopHandler(const std::string& target) {
    if (target.empty()) return false;
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] {  // reaps the handler when it ends
        int status = 0;
        waitpid(pid, &status, 0);
    })
        .detach();
    return true;
}

}  // namespace ui::controls
