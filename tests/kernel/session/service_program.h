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

#include "tests/support/Process.h"
#include "tests/tools/testservice/ServiceClient.h"

namespace servicetest {

// Generous bound of the real waits: only a broken client or service waits it out.
constexpr auto kRealWait = std::chrono::seconds(20);

inline std::string ReadText(const fs::path& path) { return testsupport::ReadFileText(path); }

// talmo-testservice as a child process that prints its ports first.
class ServiceProgram {
public:
    // `extra`: further arguments of the service.
    bool Start(const fs::path& output, const std::vector<std::string>& extra = {}) {
        m_output = output;
        std::vector<std::string> arguments{TALMO_TESTSERVICE, "--cert", Certificates::Get().Cert(), "--key",
                                           Certificates::Get().Key()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        if (!m_program.Start(arguments, output)) return false;
        // The first line once its sockets are bound.
        const std::string line = testsupport::FirstLineOf(output, kRealWait);
        std::smatch ports;
        if (!std::regex_search(line, ports, std::regex(R"("udp":(\d+),"tls":(\d+),"stun":(\d+))"))) return false;
        m_udp = static_cast<uint16_t>(std::stoi(ports[1]));
        m_tls = static_cast<uint16_t>(std::stoi(ports[2]));
        m_stun = static_cast<uint16_t>(std::stoi(ports[3]));
        std::smatch zup;
        if (std::regex_search(line, zup, std::regex(R"("zup":(\d+))")))
            m_zup = static_cast<uint16_t>(std::stoi(zup[1]));
        std::smatch web;
        if (std::regex_search(line, web, std::regex(R"("web":(\d+))")))
            m_web = static_cast<uint16_t>(std::stoi(web[1]));
        return true;
    }
    std::string Log() const { return ReadText(m_output); }
    // One scenario command (a line on its standard input).
    bool Command(const std::string& line) { return m_program.Write(line + "\n"); }

    uint16_t m_udp = 0;
    uint16_t m_tls = 0;
    uint16_t m_stun = 0;
    uint16_t m_zup = 0;  // the Zup proxy's TLS port
    uint16_t m_web = 0;  // the web pages' HTTPS port

private:
    testsupport::SpawnedProgram m_program;
    fs::path m_output;
};

}  // namespace servicetest
