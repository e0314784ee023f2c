#pragma once
// Helpers for tests with real peers on loopback: commands, free ports, a
// child process stopped at the end, and polling another process's progress.
// Shared with the tests of the modules above the transport.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Peers.h"
#include "tests/support/Process.h"

extern char** environ;

namespace peertest {

namespace fs = std::filesystem;

inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool HaveCommand(const std::string& name) { return Shell("command -v " + name); }

// A port that was free a moment ago (`type` SOCK_DGRAM or SOCK_STREAM).
inline uint16_t FreePort(int type) { return testsupport::FreePort(type); }

inline std::string ReadAll(const fs::path& path) { return testsupport::ReadFileText(path); }

// Polls another process's progress: true once `done`, false after a
// generous real-time bound (only a broken peer waits it out).
inline bool Eventually(const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 750; ++attempt) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// True once something accepts TCP connections on the loopback port (bounded).
inline bool WaitForListener(uint16_t port) {
    return Eventually([port] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        close(fd);
        return ok;
    });
}

// A child process with its output (and errors) in a file; stopped and
// reaped at the end.
class Child : public testsupport::SpawnedProgram {
public:
    bool Start(const std::vector<std::string>& argv, const fs::path& output) {
        return SpawnedProgram::Start(argv, output, true);
    }
};

}  // namespace peertest
