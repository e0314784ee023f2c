#include "platform/net/Interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

// The first line of a file of an interface's folder; empty when unreadable.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// "00:1a:2b:3c:4d:5e" as 6 bytes.
bool ParseHardwareAddress(const std::string& text, std::array<uint8_t, 6>& address) {
    unsigned bytes[6] = {};
    char end = 0;
    if (text.size() != 17 || std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &bytes[0], &bytes[1], &bytes[2],
                                         &bytes[3], &bytes[4], &bytes[5], &end) != 6)
        return false;
    std::copy(std::begin(bytes), std::end(bytes), address.begin());
    return true;
}

bool IsAdapterFirstByte(uint8_t first) {
    static constexpr uint8_t kFirst[] = {0x00, 0x02, 0x04, 0x08, 0x10, 0x11, 0xA0, 0xAA, 0xAC};
    return std::find(std::begin(kFirst), std::end(kFirst), first) != std::end(kFirst);
}

struct Interface {
    long index = 0;
    std::string folder;
};

// The interfaces' folders in the order of their index.
std::vector<Interface> InterfaceFolders(const std::string& sysfs) {
    std::vector<Interface> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sysfs, error)) {
        Interface item;
        item.folder = entry.path().string();
        const std::string index = ReadLine(item.folder + "/ifindex");
        item.index = std::strtol(index.c_str(), nullptr, 10);
        found.push_back(std::move(item));
    }
    std::stable_sort(found.begin(), found.end(), [](const Interface& a, const Interface& b) {
        return a.index != b.index ? a.index < b.index : a.folder < b.folder;
    });
    return found;
}

}  // namespace

bool ReadMacAddress(std::array<uint8_t, 6>& address, const std::string& sysfs) {
    bool taken = false;
    for (const Interface& item : InterfaceFolders(sysfs)) {
        std::array<uint8_t, 6> candidate{};
        if (ReadLine(item.folder + "/type") != "1" || ReadLine(item.folder + "/addr_len") != "6" ||
            !ParseHardwareAddress(ReadLine(item.folder + "/address"), candidate) || !IsAdapterFirstByte(candidate[0]))
            continue;
        const bool up = ReadLine(item.folder + "/operstate") == "up";
        if (!up && taken) continue;
        address = candidate;
        taken = true;
        if (up) break;
    }
    return taken;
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
