#pragma once
// IPv4 addresses as dotted text.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

// Parses an address by the classic inet_aton rules: one to four parts, each
// decimal, octal (leading 0) or hexadecimal (leading 0x); a last part fills
// the bytes the earlier ones leave (10.65536 is 10.1.0.0); white space ends
// the text. Every part before the last must fit in one byte. True with the
// address in host order (first octet in the top byte).
bool ParseIpv4(std::string_view text, uint32_t& hostOrder);

// "a.b.c.d" of an address whose first octet is the value's lowest byte (an
// address in network order as a little-endian host holds it).
std::string FormatIpv4Network(uint32_t networkOrder);

}  // namespace platform::text
