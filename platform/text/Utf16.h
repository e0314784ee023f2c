#pragma once
// UTF-16 (little-endian code units, as resource data holds them) to UTF-8.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::text {

// Surrogate pairs become one character; a surrogate without its partner
// becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units);

}  // namespace platform::text
