#include "p2p/AsyncUdp.h"

#include <netdb.h>

#include <vector>

#include "framework/connections/dns/DnsQuery.h"
#include "platform/net/Net.h"

namespace {

// The UDP layer's own query service, as the socket engine owns one for its
// connections. It runs no worker: every look-up is made on the caller's
// thread. Null when the system's resolver cannot be loaded.
Tav::Ng::Dns::CAsyncSocketDnsQuery* LookUpService() {
    static Tav::Ng::Dns::CAsyncSocketDnsQuery service;
    static const bool started = service.Start(nullptr);
    return started ? &service : nullptr;
}

}  // namespace

bool CAsyncUdp::ResolveAddress(const std::string& host, uint16_t port, sockaddr_in& address, int32_t* errorKind,
                               int32_t* systemError) {
    uint32_t found = 0;
    bool ok = platform::net::ParseDottedAddress(host, found) && platform::net::IsCanonicalDottedAddress(host);
    int32_t code = 0;
    if (!ok) {
        Tav::Ng::Dns::CAsyncSocketDnsQuery* service = LookUpService();
        std::vector<std::string> addresses, aliases, texts;
        if (service != nullptr && service->ResolveNow(host, 0, addresses, aliases, texts)) {
            for (const std::string& text : addresses) {
                if (platform::net::ParseDottedAddress(text, found)) {
                    ok = true;
                    break;
                }
            }
        } else if (service != nullptr) {
            code = static_cast<int32_t>(service->GetLastErrorCode());
        }
    }
    if (!ok) {
        if (errorKind != nullptr) *errorKind = kResolveFailed;
        if (systemError != nullptr) *systemError = code != 0 ? code : EAI_NONAME;
        return false;
    }
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = found;
    address.sin_port = htons(port);
    return true;
}
