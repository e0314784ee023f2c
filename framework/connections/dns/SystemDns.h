#pragma once
// The operating system's DNS API as the resolver service and the query
// worker use it: one query for a name and a type, to the system's DNS servers
// or to a list of servers, giving a status and the records of the reply.
// Here it is glibc's resolver (res_nquery), whose raw reply goes through the
// framework's own record parse.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/connections/dns/DnsMessage.h"

namespace Tav::Ng::Dns::_Private {

// Query options.
inline constexpr uint32_t kDnsQueryStandard = 0x0;
inline constexpr uint32_t kDnsQueryUseTcpOnly = 0x2;
inline constexpr uint32_t kDnsQueryBypassCache = 0x8;
inline constexpr uint32_t kDnsQueryNoLocalName = 0x20;
inline constexpr uint32_t kDnsQueryReturnMessage = 0x200;

// Query statuses.
inline constexpr int32_t kDnsStatusSuccess = 0;
inline constexpr int32_t kDnsErrorTimeout = 1460;
inline constexpr int32_t kDnsErrorSocketTimeout = 10060;
inline constexpr int32_t kDnsErrorFormat = 9001;
inline constexpr int32_t kDnsErrorServerFailure = 9002;
inline constexpr int32_t kDnsErrorNameError = 9003;
inline constexpr int32_t kDnsErrorNotImplemented = 9004;
inline constexpr int32_t kDnsErrorRefused = 9005;
inline constexpr int32_t kDnsErrorNoServers = 9852;
inline constexpr int32_t kDnsInfoNoRecords = 9501;
inline constexpr int32_t kDnsErrorBadPacket = 9502;

class IDnsApi {
public:
    virtual ~IDnsApi() = default;
    // Asks `name` for `type` with `options`, of `servers` (null: the system's
    // servers). On success the records of the reply's answer, authority and
    // additional sections, in order.
    virtual int32_t Query(const std::string& name, uint16_t type, uint32_t options,
                          const std::vector<sockaddr_in>* servers, std::vector<CDnsRecord>& records) = 0;
    // The system's text for a status; empty when it has none.
    virtual std::string GetStatusText(int32_t status) = 0;
};

// The DNS API of the process: the system resolver, or what a test put in
// its place; null when it is not available.
using DnsApiLoader = IDnsApi* (*)();
IDnsApi* LoadDnsApi();
// Puts another loader in place (null: the system resolver's) and returns
// the previous one.
DnsApiLoader SetDnsApiLoader(DnsApiLoader loader);

// The system resolver itself.
IDnsApi& GetSystemDnsApi();

}  // namespace Tav::Ng::Dns::_Private
