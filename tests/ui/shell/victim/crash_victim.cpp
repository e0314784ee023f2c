// A program that crashes on demand with the crash handler installed:
//   talmo_crash_victim FOLDER wait|fault [REPORTER ARGS...]
// "wait" prints "ready" and waits in CrashVictimWaitsForSignal until a
// signal comes; "fault" writes through a null pointer in
// CrashVictimWritesThroughNull.
#include <unistd.h>

#include <cstdio>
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
