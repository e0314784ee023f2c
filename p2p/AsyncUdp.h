#pragma once
#include <netinet/in.h>

#include <cstdint>
#include <string>

class CAsyncUdp {
public:
    static constexpr int32_t kResolveFailed = 12;

    // Resolves `host` synchronously (getaddrinfo for the decimal port) and
    // fills `address` with the first IPv4 result (AF_INET, port in network
    // order). On failure: false and, where given, the error kind 12 and
    // getaddrinfo's code.
    static bool ResolveAddress(const std::string& host, uint16_t port, sockaddr_in& address, int32_t* errorKind,
                               int32_t* systemError);
};
