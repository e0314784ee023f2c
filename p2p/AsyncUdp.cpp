#include "p2p/AsyncUdp.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

bool CAsyncUdp::ResolveAddress(const std::string& host, uint16_t port, sockaddr_in& address, int32_t* errorKind,
                               int32_t* systemError) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    const std::string service = std::to_string(port);
    const int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &results);
    const addrinfo* found = nullptr;
    for (const addrinfo* at = results; result == 0 && at != nullptr; at = at->ai_next)
        if (at->ai_family == AF_INET && at->ai_addrlen >= sizeof(sockaddr_in)) {
            found = at;
            break;
        }
    if (found == nullptr) {
        if (results != nullptr) freeaddrinfo(results);
        if (errorKind != nullptr) *errorKind = kResolveFailed;
        if (systemError != nullptr) *systemError = result != 0 ? result : EAI_NONAME;
        return false;
    }
    std::memcpy(&address, found->ai_addr, sizeof(sockaddr_in));
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    freeaddrinfo(results);
    return true;
}
