#pragma once
// The key blobs' byte handling, in one place: little-endian numbers and the
// byte reversal between RSA's big-endian numbers and the blobs' little-endian
// ones. Bounds-checked: a read past the end fails and leaves the reader
// failed.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace protocol_crypto {

class CBlobWriter {
public:
    explicit CBlobWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint8_t value) { m_out.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void Bytes(const uint8_t* data, size_t length) { m_out.insert(m_out.end(), data, data + length); }
    // The bytes in reverse order.
    void ReversedBytes(const uint8_t* data, size_t length);

private:
    std::vector<uint8_t>& m_out;
};

class CBlobReader {
public:
    CBlobReader(const uint8_t* data, size_t length) : m_data(data), m_length(length) {}
    bool U8(uint8_t& value);
    bool U16(uint16_t& value);
    bool U32(uint32_t& value);
    // The next `length` bytes, reversed when asked.
    bool Bytes(size_t length, std::vector<uint8_t>& out, bool reversed = false);
    size_t Remaining() const { return m_ok ? m_length - m_position : 0; }
    bool Ok() const { return m_ok; }

private:
    bool Take(size_t length, const uint8_t*& at);
    const uint8_t* m_data;
    size_t m_length;
    size_t m_position = 0;
    bool m_ok = true;
};

}  // namespace protocol_crypto
