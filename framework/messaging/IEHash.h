#pragma once
// The identifier of an information element: the first 8 bytes of the MD5
// digest of its name, read as a big-endian number.
#include <cstddef>
#include <cstdint>

namespace Tav::Ng::Messaging {

// 0 when `data` is null.
uint64_t ComputeIEHash(const void* data, size_t length);
// For a NUL-terminated name; 0 when `name` is null.
uint64_t ComputeIEHash(const char* name);

}  // namespace Tav::Ng::Messaging
