#pragma once
// talmo-testservice as a child process, for the end-to-end tests of the
// kernel and the program: it prints its ports first, then one JSON line
// per message.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/testservice/ServiceClient.h"

extern char** environ;

namespace servicetest {

// Generous bound of the real waits: only a broken client or service waits it out.
constexpr auto kRealWait = std::chrono::seconds(20);

inline std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// talmo-testservice as a child process that prints its ports first.
class ServiceProgram {
public:
    bool Start(const fs::path& output) {
        m_output = output;
        std::vector<std::string> argv = {TALMO_TESTSERVICE, "--cert", Certificates::Get().Cert(), "--key",
                                         Certificates::Get().Key()};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        int input[2];
        if (pipe(input) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        // Nothing else of this process goes with it: a service holding, say,
        // a death test's status pipe would keep the test waiting for ever
        // once the test process ended without stopping it.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        const int result = posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        m_input = input[1];
        if (result != 0) return false;
        // The first line once its sockets are bound (polled with a deadline:
        // another process).
        const auto deadline = std::chrono::steady_clock::now() + kRealWait;
        std::smatch ports;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = ReadText(output);
            const std::string line = text.substr(0, text.find('\n'));
            if (text.find('\n') != std::string::npos &&
                std::regex_search(line, ports, std::regex(R"("udp":(\d+),"tls":(\d+),"stun":(\d+))"))) {
                m_udp = static_cast<uint16_t>(std::stoi(ports[1]));
                m_tls = static_cast<uint16_t>(std::stoi(ports[2]));
                m_stun = static_cast<uint16_t>(std::stoi(ports[3]));
                std::smatch zup;
                if (std::regex_search(line, zup, std::regex(R"("zup":(\d+))")))
                    m_zup = static_cast<uint16_t>(std::stoi(zup[1]));
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    ~ServiceProgram() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_input >= 0) close(m_input);
    }
    std::string Log() const { return ReadText(m_output); }
    // One scenario command (a line on its standard input).
    bool Command(const std::string& line) {
        const std::string text = line + "\n";
        return write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    uint16_t m_udp = 0;
    uint16_t m_tls = 0;
    uint16_t m_stun = 0;
    uint16_t m_zup = 0;  // the Zup proxy's TLS port

private:
    pid_t m_pid = -1;
    int m_input = -1;
    fs::path m_output;
};


}  // namespace servicetest
