#pragma once
// Big-endian reading and writing of the numbers of the message encoding.
#include <cstdint>

#include "platform/bytes/Bytes.h"

namespace Tav::Ng::Messaging::Wire {

inline void Put16(uint8_t* p, uint16_t v) { platform::bytes::PutBe16(p, v); }
inline void Put32(uint8_t* p, uint32_t v) { platform::bytes::PutBe32(p, v); }
inline void Put64(uint8_t* p, uint64_t v) { platform::bytes::PutBe64(p, v); }
inline uint16_t Get16(const uint8_t* p) { return platform::bytes::GetBe16(p); }
inline uint32_t Get32(const uint8_t* p) { return platform::bytes::GetBe32(p); }
inline uint64_t Get64(const uint8_t* p) { return platform::bytes::GetBe64(p); }

}  // namespace Tav::Ng::Messaging::Wire
