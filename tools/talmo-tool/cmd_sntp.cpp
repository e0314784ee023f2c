// talmo-tool sntp: one SNTP request through the transport's client; prints
// the offset of this machine's clock from the server's.
#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "zup/Sntp.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: talmo-tool sntp [HOST[:PORT]]   (no host: one of the NTP server list, port 123)\n");
    return 2;
}

int Run(const std::vector<std::string>& args) {
    if (args.size() > 1) return Usage();
    std::string host;
    uint16_t port = Zup::Sntp::kPort;
    if (args.empty()) {
        host = Zup::Sntp::ChooseServer();
    } else {
        host = args[0];
        const size_t colon = host.rfind(':');
        if (colon != std::string::npos) {
            const std::string digits = host.substr(colon + 1);
            host.resize(colon);
            if (host.empty() || digits.empty() || digits.size() > 5 ||
                digits.find_first_not_of("0123456789") != std::string::npos || std::stoul(digits) == 0 ||
                std::stoul(digits) > 65535)
                return Usage();
            port = static_cast<uint16_t>(std::stoul(digits));
        }
    }
    Zup::Sntp::TResult result;
    std::string error;
    if (!Zup::Sntp::Query(host, port, 3000, result, error)) {
        std::fprintf(stderr, "talmo-tool sntp: %s\n", talmo_tool::Shown(error).c_str());
        return 1;
    }
    std::printf("offset %+.3f ms  delay %.3f ms  stratum %u  server %s:%u\n", result.m_offsetMs, result.m_delayMs,
                result.m_stratum, result.m_server.c_str(), port);
    return 0;
}

talmo_tool::Registrar registrar{"sntp", "ask an SNTP server for the clock offset", &Run};

}  // namespace
