// A program that crashes on demand with the crash handler installed:
//   talmo_crash_victim FOLDER wait|fault [REPORTER ARGS...]
//   talmo_crash_victim -pid:N   (started again after a crash: writes its
//                               argument to $TALMO_HOME/victim-restarted)
// "wait" prints "ready" and waits in CrashVictimWaitsForSignal until a
// signal comes; "fault" writes through a null pointer in
// CrashVictimWritesThroughNull.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/shell/CrashHandler.h"

extern "C" {
__attribute__((noinline)) void CrashVictimWaitsForSignal() {
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

__attribute__((noinline)) void CrashVictimWritesThroughNull(volatile int* target) {
    *target = 42;
    std::printf("still alive\n");
}
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strncmp(argv[1], "-pid:", 5) == 0 && std::getenv("TALMO_HOME") != nullptr) {
        const std::string marker = std::string(std::getenv("TALMO_HOME")) + "/victim-restarted";
        std::FILE* f = std::fopen(marker.c_str(), "w");
        if (f == nullptr) return 4;
        std::fputs(argv[1], f);
        std::fclose(f);
        return 0;
    }
    if (argc < 3) return 2;
    ui::shell::CCrashHandlerSettings settings;
    settings.reportFolder = argv[1];
    settings.productName = "Talmo";
    settings.productVersion = "1.0.0.1";
    for (int i = 3; i < argc; ++i) settings.reporterCommand.emplace_back(argv[i]);
    if (!ui::shell::InstallCrashHandler(settings)) return 3;
    ui::shell::SetCrashUserName("alice");
    if (std::strcmp(argv[2], "wait") == 0) CrashVictimWaitsForSignal();
    if (std::strcmp(argv[2], "fault") == 0) {
        volatile int* nowhere = nullptr;
        CrashVictimWritesThroughNull(nowhere);
    }
    ui::shell::UninstallCrashHandler();
    return 0;
}
