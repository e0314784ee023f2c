#pragma once
// Peers on loopback that tests share: free ports and dnsmasq.
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Home.h"

namespace testsupport {

// A port on 127.0.0.1 that was free a moment ago (`type` SOCK_STREAM or
// SOCK_DGRAM).
uint16_t FreePort(int type = SOCK_STREAM);
// A port on 127.0.0.1 free for both UDP and TCP at the time of the call
// (0 when none was found).
uint16_t FreeUdpAndTcpPort();

// dnsmasq on 127.0.0.1 and a free port, with the records given as its own
// options (e.g. "--address=/host.test/10.1.2.3"); its files in a temporary
// folder of its own.
class Dnsmasq {
public:
    explicit Dnsmasq(const std::vector<std::string>& records);
    ~Dnsmasq();
    Dnsmasq(const Dnsmasq&) = delete;
    Dnsmasq& operator=(const Dnsmasq&) = delete;

    bool IsRunning() const { return m_pid > 0; }
    uint16_t GetPort() const { return m_port; }
    // "127.0.0.1:port"
    std::string GetServer() const;
    std::string GetLog() const;

private:
    bool WaitUntilAnswering();
    TemporaryFolder m_files{"talmo-dnsmasq"};
    std::string m_folder;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

}  // namespace testsupport
