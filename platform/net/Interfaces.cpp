#include "platform/net/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::net {

namespace {

bool Usable(const ifaddrs& entry) {
    return entry.ifa_addr != nullptr && (entry.ifa_flags & IFF_UP) != 0 && (entry.ifa_flags & IFF_LOOPBACK) == 0;
}

uint32_t Ipv4(const ifaddrs& entry) { return reinterpret_cast<const sockaddr_in*>(entry.ifa_addr)->sin_addr.s_addr; }

// The source address the kernel's routing picks towards `server` (a
// connected UDP socket sends nothing); 0 when there is no route.
uint32_t SourceAddressTowards(uint32_t server) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = server;
    peer.sin_port = htons(9);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    uint32_t found = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        found = local.sin_addr.s_addr;
    ::close(fd);
    return found;
}

// The name of the interface that holds the default route, from the kernel's
// route table; empty when there is none.
std::string DefaultRouteInterface() {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the heading
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination;
        if (fields >> name >> destination && destination == "00000000") return name;
    }
    return {};
}

}  // namespace

bool ReadMacAddress(std::array<uint8_t, 6>& address) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // Down or up: the address names the computer either way.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6) continue;
        std::copy(link->sll_addr, link->sll_addr + 6, address.begin());
        found = true;
    }
    ::freeifaddrs(list);
    return found;
}

bool ReadLocalIpAddress(uint32_t& address, uint32_t server) {
    const uint32_t source = server != 0 ? SourceAddressTowards(server) : 0;
    const std::string routeInterface = server != 0 ? std::string() : DefaultRouteInterface();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    // First the interface that routes there, then any.
    for (int pass = 0; pass < 2 && !found; ++pass) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (!Usable(*entry) || entry->ifa_addr->sa_family != AF_INET || Ipv4(*entry) == 0) continue;
            if (pass == 0 && (server != 0 ? Ipv4(*entry) != source : routeInterface != entry->ifa_name)) continue;
            address = Ipv4(*entry);
            found = true;
            break;
        }
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace platform::net
