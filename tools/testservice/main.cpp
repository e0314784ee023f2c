// talmo-testservice: the local test service on loopback.
//   talmo-testservice [--config FILE] [--address A]
// Prints the ports as one JSON line, then one JSON line per message. Ends on
// SIGTERM, SIGINT or the end of standard input.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "tools/testservice/TestService.h"

#ifndef TALMO_TESTSERVICE_DEFAULT_CONFIG
#define TALMO_TESTSERVICE_DEFAULT_CONFIG "testservice.ini"
#endif

int main(int argc, char** argv) {
    std::string configPath = TALMO_TESTSERVICE_DEFAULT_CONFIG;
    std::string address = "127.0.0.1";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--config" && i + 1 < argc)
            configPath = argv[++i];
        else if (arg == "--address" && i + 1 < argc)
            address = argv[++i];
        else {
            std::cerr << "usage: talmo-testservice [--config FILE] [--address A]\n";
            return 2;
        }
    }
    testservice::TServiceConfig config;
    std::string error;
    if (!testservice::LoadServiceConfig(configPath, config, error)) {
        std::cerr << "talmo-testservice: " << error << "\n";
        return 1;
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);  // the service's thread inherits the mask

    testservice::CTestService service(std::move(config), [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    });
    if (!service.Start(address, error)) {
        std::cerr << "talmo-testservice: " << error << "\n";
        return 1;
    }
    std::fputs((service.PortsLine() + "\n").c_str(), stdout);
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.Stop();
    return 0;
}
