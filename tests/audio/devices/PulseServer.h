#pragma once
// A PulseAudio server of the test's own, in a temporary folder, with a null
// sink; its clients (ours, pactl, parecord) reach it through its socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/devices/AudioEndpoints.h"
#include "tests/audio/codecs/AudioTestSupport.h"
#include "tests/support/Process.h"

extern char** environ;

namespace pulsetest {

// The wave device number of a device name; -1 when the list has none.
inline int32_t FindWaveDevice(VoiceEngine::IAudioEndpointSystem& system, VoiceEngine::EAudioDataFlow flow,
                              const std::string& name) {
    const uint32_t count = VoiceEngine::GetWaveDeviceCount(system, flow);
    for (uint32_t i = 0; i < count; ++i) {
        std::string candidate;
        if (VoiceEngine::GetWaveDeviceName(system, flow, i, candidate) && candidate == name) return int32_t(i);
    }
    return -1;
}

// Starts a program with the given environment added; -1 when it could not
// be started. Its output goes to `log` (or nowhere).
inline pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                   const std::string& log = std::string()) {
    std::vector<std::string> args = arguments, env = environment;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int errors = ::open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // Tied to the test: it ends with the test even when the test crashes.
    const pid_t pid = out >= 0 && errors >= 0 ? testsupport::SpawnTied(args, {{out, 1}, {errors, 2}}, envp.data()) : -1;
    if (out >= 0) ::close(out);
    if (errors >= 0) ::close(errors);
    return pid;
}

// Ends a program started by Spawn with `signal` and waits for it.
inline void Stop(pid_t pid, int signal) {
    if (pid <= 0) return;
    ::kill(pid, signal);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

class PulseServer {
public:
    PulseServer() {
        if (!audiotest::HasCommand("pulseaudio") || !audiotest::HasCommand("pactl")) return;
        for (const char* dir : {"run", "home", "state", "config"}) ::mkdir(m_folder.Path(dir).c_str(), 0700);
        m_socket = m_folder.Path("run/native");
        std::vector<std::string> env = {"HOME=" + m_folder.Path("home"),
                                        "XDG_RUNTIME_DIR=" + m_folder.Path("run"),
                                        "PULSE_RUNTIME_PATH=" + m_folder.Path("run"),
                                        "PULSE_STATE_PATH=" + m_folder.Path("state"),
                                        "PULSE_CONFIG_PATH=" + m_folder.Path("config"),
                                        "PATH=/usr/bin:/bin"};
        // The socket lies in the test's own 0700 folder, so anonymous
        // access reaches only this user.
        std::vector<std::string> args = {"pulseaudio",
                                         "-n",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--system=false",
                                         "--use-pid-file=false",
                                         "--disable-shm=true",
                                         "--log-target=stderr",
                                         "-L",
                                         "module-null-sink",
                                         "-L",
                                         "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1"};
        m_pid = Spawn(args, env, m_folder.Path("server.log"));
        if (m_pid <= 0) return;
        // The server is up once pactl gets an answer (bounded: a loaded
        // machine may take a while).
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (audiotest::Run(Pactl("info"))) {
                m_ready = true;
                return;
            }
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~PulseServer() { Stop(m_pid, SIGTERM); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool Ready() const { return m_ready; }
    // Stops the server where it stands (it answers nothing) and lets it go on.
    void Pause() const { ::kill(m_pid, SIGSTOP); }
    void Resume() const { ::kill(m_pid, SIGCONT); }
    std::string Server() const { return "unix:" + m_socket; }
    std::string Pactl(const std::string& arguments) const { return "PULSE_SERVER=" + Server() + " pactl " + arguments; }
    std::string Log() const {
        const auto bytes = audiotest::ReadBytes(m_folder.Path("server.log"));
        return std::string(bytes.begin(), bytes.end());
    }
    const audiotest::TempFolder& Folder() const { return m_folder; }

private:
    audiotest::TempFolder m_folder;
    std::string m_socket;
    pid_t m_pid = -1;
    bool m_ready = false;
};

}  // namespace pulsetest
