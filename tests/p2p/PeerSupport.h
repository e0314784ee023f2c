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

#include "protocol/crypto/SignalingEncryption.h"
#include "tests/zup/Peers.h"

extern char** environ;

namespace p2ptest {

namespace fs = std::filesystem;

using peertest::Child;
using peertest::FreePort;
using peertest::HaveCommand;
using peertest::ReadAll;
using peertest::Shell;
using peertest::WaitForListener;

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
