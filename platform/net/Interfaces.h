#pragma once
// The computer's own network addresses, as the interfaces report them.
#include <array>
#include <cstdint>

namespace platform::net {

// The hardware address of the first interface that is not loopback and has
// one of 6 bytes (up or down: it names the computer either way); false when
// there is none.
bool ReadMacAddress(std::array<uint8_t, 6>& address);

// The computer's IPv4 address (network order): the address of the interface
// that routes to `server` (network order; 0 when no server is known: the
// interface of the default route), when that interface is up and not
// loopback; else the first interface's that is. False when there is none.
bool ReadLocalIpAddress(uint32_t& address, uint32_t server = 0);

}  // namespace platform::net
