// The computer's own addresses: the interface that routes to the server,
// up and not loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "platform/net/Interfaces.h"
#include "tests/support/Home.h"

namespace {

using platform::net::ReadLocalIpAddress;
using platform::net::ReadMacAddress;

// The IPv4 addresses of the interfaces that are up and not loopback.
std::set<uint32_t> UsableAddresses() {
    std::set<uint32_t> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return found;
    // An interface without an address is listed with a null ifa_addr, so that test comes before
    // sa_family is read. The set drops an address held twice.
    for (const ifaddrs* e = list; e != nullptr; e = e->ifa_next)
        if (e->ifa_addr != nullptr && e->ifa_addr->sa_family == AF_INET && (e->ifa_flags & IFF_UP) != 0 &&
            (e->ifa_flags & IFF_LOOPBACK) == 0)
            found.insert(reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr.s_addr);
    freeifaddrs(list);
    return found;
}

TEST(Interfaces, TheLocalAddressIsAnUpNonLoopbackInterfacesWhateverTheServer) {
    const std::set<uint32_t> usable = UsableAddresses();
    // Addresses travel in network byte order, so the literals go through htonl: 0xC0000201 is the
    // bytes 192, 0, 2, 1. For all three servers the answer must be a usable address, or failure on
    // a machine that has none.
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

// On a machine with no usable address the loop body does not run and the test passes.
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
    // The inner parentheses keep the comma of the array type from splitting the macro's arguments.
    EXPECT_NE(mac, (std::array<uint8_t, 6>{}));
}

// A fake /sys/class/net: one folder per interface with the files the rule
// reads.
struct FakeInterface {
    const char* name;
    // Decides which adapter counts as first: zzz with index 4 wins over aaa with index 9, though
    // aaa is created earlier and sorts before it.
    int index;
    const char* type;
    const char* address;
    const char* operstate;
};

struct MacCase {
    const char* name;
    std::vector<FakeInterface> interfaces;
    const char* expected;  // nullptr: none qualifies
};

TEST(Interfaces, TheHardwareAddressFollowsTheAdapterRule) {
    // The rules are also tested against each other. The adapter starting with 52 is up but
    // skipped, so the one starting with ac is taken although it is down. "dormant" does not count
    // as up, so that case falls back to the lowest index.
    const MacCase cases[] = {
        {"the first up adapter, though a down one comes first",
         {{"eth0", 2, "1", "00:1a:2b:3c:4d:01", "down"}, {"eth1", 3, "1", "00:1a:2b:3c:4d:02", "up"}},
         "00:1a:2b:3c:4d:02"},
        {"none up: the first adapter",
         {{"eth0", 2, "1", "00:1a:2b:3c:4d:01", "down"}, {"eth1", 3, "1", "00:1a:2b:3c:4d:02", "dormant"}},
         "00:1a:2b:3c:4d:01"},
        {"index order, not name order",
         {{"aaa", 9, "1", "00:1a:2b:3c:4d:09", "up"}, {"zzz", 4, "1", "00:1a:2b:3c:4d:04", "up"}},
         "00:1a:2b:3c:4d:04"},
        {"a first byte adapters are not given is skipped",
         {{"eth0", 2, "1", "52:54:00:12:34:56", "up"}, {"eth1", 3, "1", "ac:de:48:00:11:22", "down"}},
         "ac:de:48:00:11:22"},
        {"loopback and other types are skipped",
         {{"lo", 1, "772", "00:00:00:00:00:00", "unknown"},
          {"ib0", 2, "32", "00:00:00:00:00:01", "up"},
          {"wlan0", 3, "1", "a0:11:22:33:44:55", "up"}},
         "a0:11:22:33:44:55"},
        {"an address not of 6 bytes or unreadable is skipped",
         {{"eth0", 2, "1", "00:1a:2b:3c:4d", "up"}, {"eth1", 3, "1", "zz:1a:2b:3c:4d:5e", "up"}},
         nullptr},
        {"no interfaces", {}, nullptr},
    };
    for (const MacCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TemporaryFolder sysfs("talmo-sysfs");
        ASSERT_TRUE(sysfs.Made());
        for (const FakeInterface& i : c.interfaces) {
            const auto folder = sysfs.Path() / i.name;
            std::filesystem::create_directories(folder);
            // Each stream is a temporary that flushes and closes at the end of its statement, so
            // the files are complete before ReadMacAddress reads them.
            std::ofstream(folder / "ifindex") << i.index << "\n";
            std::ofstream(folder / "type") << i.type << "\n";
            std::ofstream(folder / "address") << i.address << "\n";
            // Counts the bytes in the text, each being two digits and a colon except the last: 17
            // characters give 18 / 3 = 6, and the short address of 14 gives 15 / 3 = 5. The
            // address starting with zz still counts 6, so it has to be refused for its digits.
            std::ofstream(folder / "addr_len") << (std::strlen(i.address) + 1) / 3 << "\n";
            std::ofstream(folder / "operstate") << i.operstate << "\n";
        }
        std::array<uint8_t, 6> mac{};
        const bool found = ReadMacAddress(mac, sysfs.Path().string());
        EXPECT_EQ(found, c.expected != nullptr);
        // Past this point both the address and the expected text exist; a wrong outcome was
        // already reported above.
        if (!found || c.expected == nullptr) continue;
        // Six pairs of digits, five colons and the terminating zero make 18.
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                      mac[5]);
        EXPECT_STREQ(text, c.expected);
    }
}

}  // namespace
