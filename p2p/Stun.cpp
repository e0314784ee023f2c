/*
 * Builds a Binding request and extracts the IPv4 mapped address from its answer. The caller passes
 * the same transaction id to both calls, since an answer with another id is refused. The attribute
 * walk prefers the XOR form and keeps the plain one as a fallback.
 */
#include "p2p/Stun.h"

#include <cstring>

namespace Stun {

namespace {

constexpr uint8_t kCookie[4] = {0x21, 0x12, 0xA4, 0x42};
constexpr uint16_t kMappedAddress = 0x0001;
constexpr uint16_t kXorMappedAddress = 0x0020;

uint16_t Get16(const uint8_t* in) { return static_cast<uint16_t>((in[0] << 8) | in[1]); }

}  // namespace

std::array<uint8_t, kHeaderSize> EncodeBindingRequest(const TTransactionId& id) {
    // Zero-filled, so the length field at bytes 2 and 3 already says that no attributes follow.
    std::array<uint8_t, kHeaderSize> out{};
    out[0] = kBindingRequest >> 8;
    out[1] = kBindingRequest & 0xFF;
    std::memcpy(out.data() + 4, kCookie, 4);
    std::memcpy(out.data() + 8, id.data(), id.size());
    return out;
}

bool DecodeBindingSuccess(const uint8_t* data, size_t length, const TTransactionId& id, uint32_t& address,
                          uint16_t& port) {
    if (data == nullptr || length < kHeaderSize || Get16(data) != kBindingSuccess) return false;
    const size_t body = Get16(data + 2);
    if (body % 4 != 0 || kHeaderSize + body != length) return false;
    if (std::memcmp(data + 4, kCookie, 4) != 0 || std::memcmp(data + 8, id.data(), id.size()) != 0) return false;
    bool found = false;
    size_t at = kHeaderSize;
    while (at + 4 <= length) {
        const uint16_t type = Get16(data + at);
        const size_t size = Get16(data + at + 2);
        // Values are padded to 4 bytes but size excludes the padding: a size of 5 advances by 4 +
        // 8.
        const size_t next = at + 4 + ((size + 3) & ~size_t{3});
        if (next > length) return false;
        const uint8_t* value = data + at + 4;
        // A plain address counts only until something is found; an XOR one still replaces it.
        if ((type == kXorMappedAddress || (type == kMappedAddress && !found)) && size == 8 && value[1] == 0x01) {
            uint16_t p = Get16(value + 2);
            uint8_t a[4];
            std::memcpy(a, value + 4, 4);
            if (type == kXorMappedAddress) {
                // The port is masked with the first two cookie bytes: 0x3326 on the wire becomes
                // 0x1234.
                p ^= 0x2112;
                for (int i = 0; i < 4; ++i) a[i] ^= kCookie[i];
            }
            port = p;
            std::memcpy(&address, a, 4);
            found = true;
            if (type == kXorMappedAddress) return true;
        }
        at = next;
    }
    return found;
}

}  // namespace Stun
