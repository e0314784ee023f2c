#pragma once
// UTF-16 (little-endian code units, as resource data holds them) to UTF-8
// and back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// Surrogate pairs become one character; a surrogate without its partner
// becomes U+FFFD.
std::string Utf16ToUtf8(const std::vector<uint16_t>& units);

// Characters beyond U+FFFF become surrogate pairs; each byte that is not
// part of a well-formed character becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace platform::text
