#include "tests/support/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

std::string ReadFileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string FirstLineOf(const std::filesystem::path& output, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string text = ReadFileText(output);
        const size_t end = text.find('\n');
        if (end != std::string::npos) return text.substr(0, end);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // another process: polled with a deadline
    }
    return {};
}

SpawnedProgram::~SpawnedProgram() { Stop(); }

bool SpawnedProgram::Start(const std::vector<std::string>& argv, const std::filesystem::path& output, bool errorsToo) {
    if (argv.empty() || m_pid > 0) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errorsToo) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    // Nothing else of this process goes with it: a program holding, say, a
    // death test's status pipe would keep the test waiting for ever once the
    // test process ended without stopping it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int result = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    if (result != 0) {
        ::close(input[1]);
        return false;
    }
    m_pid = pid;
    m_input = input[1];
    return true;
}

bool SpawnedProgram::Write(const std::string& text) {
    if (m_input < 0) return false;
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(m_input, text.data() + at, text.size() - at);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

bool SpawnedProgram::Ended() {
    if (m_pid <= 0) return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_pid = -1;
    ::close(m_input);
    m_input = -1;
    return true;
}

int SpawnedProgram::Stop() {
    if (m_pid <= 0) return -1;
    ::kill(m_pid, SIGTERM);
    return Wait();
}

int SpawnedProgram::Wait() {
    if (m_pid <= 0) return -1;
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    ::close(m_input);
    m_input = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
