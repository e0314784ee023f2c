#include "platform/text/Ipv4.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>

namespace platform::text {

bool ParseIpv4(std::string_view text, uint32_t& hostOrder) {
    // inet_aton reads up to a NUL: a text with one inside ends there too.
    const std::string terminated(text.substr(0, text.find('\0')));
    in_addr address{};
    if (::inet_aton(terminated.c_str(), &address) == 0) return false;
    hostOrder = ntohl(address.s_addr);
    return true;
}

std::string FormatIpv4Network(uint32_t networkOrder) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", networkOrder & 0xFFu, (networkOrder >> 8) & 0xFFu,
                  (networkOrder >> 16) & 0xFFu, networkOrder >> 24);
    return text;
}

}  // namespace platform::text
