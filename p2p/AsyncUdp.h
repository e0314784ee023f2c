#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>

class CAsyncUdp {
public:
    static constexpr int32_t kResolveFailed = 12;

    // Resolves `host` synchronously and fills `address` with its first IPv4
    // address (AF_INET, port in network order). A dotted address is taken
    // as it stands; a name goes to the framework's DNS query service (the
    // hosts file, then the system's DNS servers), on the caller's thread.
    // On failure: false and, where given, the error kind 12 and the
    // service's error code (EAI_NONAME when it gives none).
    static bool ResolveAddress(const std::string& host, uint16_t port, sockaddr_in& address, int32_t* errorKind,
                               int32_t* systemError);
};
