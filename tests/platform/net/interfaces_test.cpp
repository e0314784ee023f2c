// The computer's own addresses: the interface that routes to the server,
// up and not loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <set>

#include "platform/net/Interfaces.h"

namespace {

using platform::net::ReadLocalIpAddress;
using platform::net::ReadMacAddress;

// The IPv4 addresses of the interfaces that are up and not loopback.
std::set<uint32_t> UsableAddresses() {
    std::set<uint32_t> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    for (const ifaddrs* e = list; e != nullptr; e = e->ifa_next)
        if (e->ifa_addr != nullptr && e->ifa_addr->sa_family == AF_INET && (e->ifa_flags & IFF_UP) != 0 &&
            (e->ifa_flags & IFF_LOOPBACK) == 0)
            found.insert(reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr.s_addr);
    freeifaddrs(list);
    return found;
}

TEST(Interfaces, TheLocalAddressIsAnUpNonLoopbackInterfacesWhateverTheServer) {
    const std::set<uint32_t> usable = UsableAddresses();
    const uint32_t servers[] = {0, htonl(INADDR_LOOPBACK), htonl(0xC0000201) /* 192.0.2.1 */};
    for (uint32_t server : servers) {
        SCOPED_TRACE(server);
        uint32_t address = 0;
        const bool found = ReadLocalIpAddress(address, server);
        EXPECT_EQ(found, !usable.empty());
        if (found) {
            EXPECT_EQ(usable.count(address), 1u);
        }
    }
}

TEST(Interfaces, AServerOnAnInterfacesOwnAddressIsReachedFromThatAddress) {
    // Every usable address routes to itself: the interface that holds it
    // is the one that routes there.
    for (uint32_t own : UsableAddresses()) {
        uint32_t address = 0;
        ASSERT_TRUE(ReadLocalIpAddress(address, own));
        EXPECT_EQ(address, own);
    }
}

TEST(Interfaces, TheHardwareAddressIsNotLoopbacks) {
    std::array<uint8_t, 6> mac{};
    if (!ReadMacAddress(mac)) GTEST_SKIP() << "no network adapter with a hardware address";
    EXPECT_NE(mac, (std::array<uint8_t, 6>{}));
}

}  // namespace
