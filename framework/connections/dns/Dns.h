#pragma once
// The framework's own asynchronous DNS client. A module asks for the
// addresses, mail exchangers, host name or texts of a name and is called back
// once, with the answers or an error text, on a framework thread with the
// framework lock held. It speaks DNS itself to the system's DNS servers or to
// one given server, over UDP or TCP.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/connections/Entries.h"

namespace Tav::Ng::Dns {

enum EQueryType : uint32_t {
    qtAddress = 0,       // A: dotted IPv4 addresses
    qtMailExchange = 1,  // MX: mail exchanger host names (preference dropped)
    qtReverse = 2,       // PTR of the in-addr.arpa name of a dotted address: host names
    qtText = 3,          // TXT, always over TCP: the character strings
};

class IDns {
public:
    // `answers` has at least one entry.
    virtual void OnDnsResult(uint32_t request, void* context, const std::vector<std::string>& answers) = 0;
    // `code` is always -1.
    virtual void OnDnsError(uint32_t request, void* context, const std::string& text, int code) = 0;

protected:
    ~IDns() = default;
};

// Starts a query to the system's DNS servers and writes its id (never 0) to
// `request` before it returns; the callback comes later, exactly once,
// unless the request is released first. The request ends itself right after
// its callback: the user forgets the id there and must not release it from
// inside that callback.
void Query(bool useTcp, EQueryType type, const std::string& name, IDns* callback, void* context, uint32_t& request);

// The same with `server` ("a.b.c.d", or "a.b.c.d:port" for a port other than
// the settings' DNS port) as the only server.
void QueryServer(bool useTcp, EQueryType type, const std::string& name, const std::string& server, IDns* callback,
                 void* context, uint32_t& request);

// Release (Entries.h), the framework's entry: destroys the request
// if it still exists (no callback follows) and sets the id to 0; an id that
// is gone only has its variable cleared.

// The number of requests that exist now.
size_t GetRequestCount();

}  // namespace Tav::Ng::Dns
