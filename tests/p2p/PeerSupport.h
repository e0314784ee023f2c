#pragma once
// Helpers for tests with real peers: a temporary TALMO_HOME, a free port,
// a child process stopped at the end, and a keyed cipher pair.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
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
#include "tests/support/Home.h"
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
class TempHome : public testsupport::ScopedTalmoHome {
public:
    TempHome() : ScopedTalmoHome("talmo-p2p") {}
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
