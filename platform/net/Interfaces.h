#pragma once
// The computer's own network addresses, as the interfaces report them.
#include <array>
#include <cstdint>
#include <string>

namespace platform::net {

// The hardware address that names the computer, from the interfaces in
// `sysfs` (the folder of /sys/class/net) in the order of their index: the
// first Ethernet or wireless interface (type 1) with an address of 6 bytes
// whose first byte is one that network adapters are given (00, 02, 04, 08,
// 10, 11, A0, AA, AC) and that is up; when none is up, the first such
// interface. False when there is none.
bool ReadMacAddress(std::array<uint8_t, 6>& address, const std::string& sysfs = "/sys/class/net");

// The computer's IPv4 address (network order): the address of the interface
// that routes to `server` (network order; 0 when no server is known: the
// interface of the default route), when that interface is up and not
// loopback; else the first interface's that is. False when there is none.
bool ReadLocalIpAddress(uint32_t& address, uint32_t server = 0);

}  // namespace platform::net
