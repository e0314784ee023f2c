#include "protocol/crypto/BlobBytes.h"

#include <algorithm>

namespace protocol_crypto {

void CBlobWriter::U16(uint16_t value) {
    U8(static_cast<uint8_t>(value));
    U8(static_cast<uint8_t>(value >> 8));
}

void CBlobWriter::U32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) U8(static_cast<uint8_t>(value >> shift));
}

void CBlobWriter::ReversedBytes(const uint8_t* data, size_t length) {
    for (size_t n = length; n > 0; --n) m_out.push_back(data[n - 1]);
}

bool CBlobReader::Take(size_t length, const uint8_t*& at) {
    if (!m_ok || length > m_length - m_position) {
        m_ok = false;
        return false;
    }
    at = m_data + m_position;
    m_position += length;
    return true;
}

bool CBlobReader::U8(uint8_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(1, at)) return false;
    value = at[0];
    return true;
}

bool CBlobReader::U16(uint16_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(2, at)) return false;
    value = static_cast<uint16_t>(at[0] | (at[1] << 8));
    return true;
}

bool CBlobReader::U32(uint32_t& value) {
    const uint8_t* at = nullptr;
    if (!Take(4, at)) return false;
    value = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
            (static_cast<uint32_t>(at[3]) << 24);
    return true;
}

bool CBlobReader::Bytes(size_t length, std::vector<uint8_t>& out, bool reversed) {
    const uint8_t* at = nullptr;
    if (!Take(length, at)) return false;
    out.assign(at, at + length);
    if (reversed) std::reverse(out.begin(), out.end());
    return true;
}

}  // namespace protocol_crypto
