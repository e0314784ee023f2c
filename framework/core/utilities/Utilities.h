#pragma once
// Small framework utilities: the per-thread pseudo-random numbers, the name
// of an enumeration value that has none, the order of configuration key
// paths and the host byte order of the message encoding.
#include <bit>
#include <cstdint>
#include <string>
#include <utility>

namespace Tav::Ng {

// The largest number GetRandom returns.
inline constexpr int32_t kRandomMax = 0x7FFF;

// The next number, 0 to kRandomMax, of the calling thread's pseudo-random
// generator (the run-time library's linear congruential one). The first call
// on a thread seeds that thread's generator with the tick count. Not for
// secrets.
int32_t GetRandom();

// "Unknown (%d)" with the value: the name of an enumeration value that has
// no name of its own.
std::string FormatUnknown(int32_t value);

// The process number registered for an application name. No names are
// registered: 0 (no number) for every name; callers choose their own.
int32_t ProcessNumberFromName(std::string applicationName);

}  // namespace Tav::Ng

// Dotted IPv4 text (classic inet_aton rules, platform::text::ParseIpv4) to an
// address in host order: 1, and the address in `*result` when `result` is
// not null; 0 when the text is no address (`*result` untouched).
int ParseIpAddress(const char* text, uint32_t* result);

// "a.b.c.d" of an address in network order (first octet in the lowest byte),
// written into a buffer of the calling thread that the next call on that
// thread overwrites: copy it before calling again.
const char* FormatIpAddress(uint32_t networkOrder);

namespace Tav::Ng::Configuration {

// The order of (key path, value name) pairs in the configuration tables and
// the storage's value table. Key paths compare byte by byte as signed
// characters, with the backslash before every other character; a path that
// is the beginning of another comes first; equal paths are ordered by value
// name (plain string order).
struct KeyPathLess {
    bool operator()(const std::pair<std::string, std::string>& a, const std::pair<std::string, std::string>& b) const;
};

}  // namespace Tav::Ng::Configuration

namespace Tav::Ng::Messaging {

// True when the host stores the least significant byte of a number first.
// Fixed when the program is built, so it holds from the very start of the
// program's static construction.
inline constexpr bool g_bHostByteOrder = std::endian::native == std::endian::little;

// The value with its four bytes in reverse order on a host with the least
// significant byte first, else the value unchanged.
uint32_t SwapBytes32(uint32_t value);

// The address of a dotted IPv4 text in network order (first octet in the
// lowest byte); 0xFFFFFFFF when the text is no address (which the broadcast
// address 255.255.255.255 gives as well).
uint32_t ParseNetworkAddress(const std::string& text);

}  // namespace Tav::Ng::Messaging
