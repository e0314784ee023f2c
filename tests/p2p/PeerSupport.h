#pragma once
// Helpers for tests with real peers: a temporary TALMO_HOME, a free port,
// a child process stopped at the end, and a keyed cipher pair.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/crypto/SignalingEncryption.h"

extern char** environ;

namespace p2ptest {

namespace fs = std::filesystem;

inline bool HaveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A port that was free a moment ago (`type` SOCK_DGRAM or SOCK_STREAM).
inline uint16_t FreePort(int type) {
    const int fd = socket(AF_INET, type, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    close(fd);
    return ntohs(local.sin_port);
}

// A temporary folder that is TALMO_HOME while it lives.
class TempHome {
public:
    TempHome() {
        std::string pattern = (fs::temp_directory_path() / "talmo-p2p-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
        if (const char* old = std::getenv("TALMO_HOME")) m_old = old, m_hadOld = true;
        setenv("TALMO_HOME", m_path.c_str(), 1);
    }
    ~TempHome() {
        if (m_hadOld)
            setenv("TALMO_HOME", m_old.c_str(), 1);
        else
            unsetenv("TALMO_HOME");
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
    std::string m_old;
    bool m_hadOld = false;
};

// A child process with its output in a file; killed and reaped at the end.
class Child {
public:
    bool Start(const std::vector<std::string>& argv, const fs::path& output) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Standard input stays open (a pipe) until Stop: some servers end
        // on its end of file.
        int input[2];
        if (pipe(input) != 0) return false;
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        const int result = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        m_input = input[1];
        return result == 0;
    }
    ~Child() { Stop(); }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        close(m_input);
        m_input = -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
};

// Two ciphers with one session key, as a caller and its peer have them.
struct KeyedPair {
    bool Make() {
        CSignalingEncryption service;
        CVoipSignalingTypes::IECryptoKeyV1 publicKey, sessionKey;
        return a.Init(kSignalingKeyContainer, PROV_RSA_FULL) && b.Init(kSignalingKeyContainer, PROV_RSA_FULL) &&
               service.Init("service", PROV_RSA_FULL) && a.GetPublicKeyBlob(publicKey) &&
               service.CreateSessionKey(publicKey, sessionKey) && a.ImportPeerKey(sessionKey) &&
               b.ImportPeerKey(sessionKey);
    }
    CSignalingEncryption a, b;
};

}  // namespace p2ptest
