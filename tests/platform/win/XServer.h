#pragma once
// A private X server for tests: Xvfb on a display number it picks itself,
// started the first time a test asks for it and ended with the process,
// and the X tools (xdotool, xwininfo, import, xclip) run against it.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace xtest {

// Starts Xvfb on a display number it picks itself, with one screen of
// `screen` ("WxHxD"), ended with this process; ":<n>", empty when it could
// not be started.
inline std::string StartXvfb(const char* screen, pid_t* pid) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    *pid = fork();
    if (*pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

class XServer {
public:
    static XServer& Get() {
        static XServer server;
        return server;
    }
    // ":<n>", empty when Xvfb could not be started.
    const std::string& Display() const { return m_display; }
    bool Running() const { return !m_display.empty(); }

    ~XServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

private:
    XServer() { m_display = StartXvfb("640x480x24", &m_pid); }

    pid_t m_pid = -1;
    std::string m_display;
};

// Runs a shell command on the test's display; its output and errors.
inline std::string Command(const std::string& command) {
    const std::string full = "DISPLAY=" + XServer::Get().Display() + " " + command + " 2>&1";
    std::string out;
    if (FILE* p = popen(full.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

}  // namespace xtest
