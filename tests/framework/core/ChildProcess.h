#pragma once
// A test's peer program run as a child process on pipes: lines in on its
// stdin, lines out of its stdout. Ending it sends "quit", closes its stdin,
// waits a bounded time (then kills it) and checks how it ended.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace core_test {

class CChildProcess {
public:
    static constexpr int kBoundMs = 30000;  // against a hang only

    // `arguments` starts with the program's path; `environment` ("NAME=value"
    // each), when given, is the child's whole environment instead of this
    // process's. `exitCode`: what it must end with. `name` names it in failures.
    CChildProcess(std::string name, std::vector<std::string> arguments,
                  std::optional<std::vector<std::string>> environment = std::nullopt, int exitCode = 0)
        : m_name(std::move(name)), m_exitCode(exitCode) {
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        // Everything the child needs is made before the fork: between fork
        // and exec the child of this threaded process must not allocate (a
        // lock held by another thread at the fork would never be released).
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        if (environment) {
            for (std::string& e : *environment) envp.push_back(e.data());
            envp.push_back(nullptr);
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (environment) {
                ::execve(argv[0], argv.data(), envp.data());
            } else {
                ::execv(argv[0], argv.data());
            }
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess() { End(); }

    void End() {
        if (m_pid <= 0) return;
        Command("quit");
        ::close(m_in);
        int status = 0;
        for (int i = 0; i < 3000 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == m_exitCode) << m_name << " ended with " << status;
        ::close(m_out);
        m_pid = 0;
    }
    void Command(const std::string& line) {
        const std::string text = line + "\n";
        (void)!::write(m_in, text.data(), text.size());
    }
    // One line of its output; false at its end or after the bound.
    bool ReadLine(std::string& line) {
        for (;;) {
            const size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return true;
            }
            pollfd fd{m_out, POLLIN, 0};
            if (::poll(&fd, 1, kBoundMs) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // One line, or a text that says none came.
    std::string Line() {
        std::string line;
        return ReadLine(line) ? line : "(nothing from " + m_name + ")";
    }

    pid_t Pid() const { return m_pid; }

    const std::string m_name;

private:
    const int m_exitCode;
    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

}  // namespace core_test
