// talmo-testservice: the local test service on loopback.
//   talmo-testservice [--config FILE] [--address A] [--cert PEM --key PEM] [--site FOLDER]
//                     [--gateway-alias HOST] [--own-stun-port]
// Prints the ports as one JSON line, then one JSON line per message. TLS is
// served with the given certificate chain and key, and so are the web pages
// (WebPages.h; their port is "web"); the Zup proxy's web gateway fetches
// the addresses of the alias HOST from them. Scenario commands come on
// standard input. Ends on SIGTERM or SIGINT.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tools/testservice/BandwidthServer.h"
#include "tools/testservice/TestService.h"
#include "tools/testservice/WanProbes.h"
#include "tools/testservice/WebPages.h"

#ifndef TALMO_TESTSERVICE_DEFAULT_CONFIG
#define TALMO_TESTSERVICE_DEFAULT_CONFIG "testservice.ini"
#endif

int main(int argc, char** argv) {
    std::string configPath = TALMO_TESTSERVICE_DEFAULT_CONFIG;
    testservice::TServiceOptions options;
    options.m_commandInput = STDIN_FILENO;
    std::string site;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc)
            configPath = argv[++i];
        else if (arg == "--address" && i + 1 < argc)
            options.m_address = argv[++i];
        else if (arg == "--cert" && i + 1 < argc)
            options.m_certificateFile = argv[++i];
        else if (arg == "--key" && i + 1 < argc)
            options.m_keyFile = argv[++i];
        else if (arg == "--site" && i + 1 < argc)
            site = argv[++i];
        else if (arg == "--gateway-alias" && i + 1 < argc)
            options.m_gatewayAlias = argv[++i];
        else if (arg == "--own-stun-port")
            options.m_ownStunPort = true;
        else {
            std::cerr << "usage: talmo-testservice [--config FILE] [--address A] [--cert PEM --key PEM] [--site FOLDER]"
                         " [--gateway-alias HOST] [--own-stun-port]\n";
            return 2;
        }
    }
    if (options.m_certificateFile.empty() != options.m_keyFile.empty()) {
        std::cerr << "talmo-testservice: --cert and --key go together\n";
        return 2;
    }
    testservice::TServiceConfig config;
    std::string error;
    if (!testservice::LoadServiceConfig(configPath, config, error)) {
        std::cerr << "talmo-testservice: " << error << "\n";
        return 1;
    }
    // A client that goes away while its answer is written is no reason to
    // end: the write fails and the connection is closed.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the service's thread inherits the mask

    // The bandwidth-test server and the WAN probe servers, driven by the
    // service's commands too.
    testservice::TServerPlan bandwidthPlan;
    bandwidthPlan.config = config.m_bandwidthConfig;
    bandwidthPlan.bytesPerSecond = config.m_bandwidthRate;
    bandwidthPlan.perRun = true;
    testservice::CBandwidthServer bandwidth(bandwidthPlan, options.m_address);
    testservice::CWanProbeServers wan;
    if (!config.m_wanServers.empty() && !wan.Start(config.m_wanServers, 0, error)) {
        std::cerr << "talmo-testservice: " << error << "\n";
        return 1;
    }
    testservice::CTestService service(std::move(config), [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    service.AddCommandHook(
        [&bandwidth](const std::string& line, std::string& note) { return bandwidth.RunCommand(line, note); });
    service.AddCommandHook([&wan](const std::string& line, std::string& note) { return wan.RunCommand(line, note); });
    // The web pages over HTTPS, with the service's certificate; the web
    // gateway's alias names them.
    testservice::CWebPages web;
    web.SetSiteFolder(site);
    if (!options.m_certificateFile.empty()) {
        if (!web.Start(options.m_address, options.m_certificateFile, options.m_keyFile, error)) {
            std::cerr << "talmo-testservice: " << error << "\n";
            return 1;
        }
        options.m_gatewayAliasTarget = options.m_address + ":" + std::to_string(web.GetPort());
    }
    if (!service.Start(options, error)) {
        std::cerr << "talmo-testservice: " << error << "\n";
        return 1;
    }
    std::string ports = service.PortsLine();
    ports.insert(ports.size() - 1, ",\"bandwidth\":" + std::to_string(bandwidth.Port()));
    if (wan.GetPort() != 0) ports.insert(ports.size() - 1, ",\"wan\":" + std::to_string(wan.GetPort()));
    if (web.GetPort() != 0) ports.insert(ports.size() - 1, ",\"web\":" + std::to_string(web.GetPort()));
    std::fputs((ports + "\n").c_str(), stdout);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    web.Stop();
    service.Stop();
    wan.Stop();
    return 0;
}
