#pragma once
// MD5 digests (RFC 1321) as lower-case hexadecimal text, raw bytes or 64-bit
// numbers. Every finishing call re-initialises the object, so one object
// can hash several inputs one after the other.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ui::shell {

class CMD5Checksum {
public:
    CMD5Checksum();
    virtual ~CMD5Checksum();
    CMD5Checksum(const CMD5Checksum&) = delete;
    CMD5Checksum& operator=(const CMD5Checksum&) = delete;

    void Update(const void* data, size_t length);
    // 32 lower-case hexadecimal digits.
    std::string FinalHex();
    void FinalBytes(std::array<uint8_t, 16>& digest);
    // Digest bytes 0 to 7 read as a big-endian number.
    uint64_t FinalHash64();
    // Bytes 0 to 7 and 8 to 15, each read as a big-endian number.
    void FinalHalves(uint64_t& first, uint64_t& second);

private:
    void Restart();
    struct Context;
    std::unique_ptr<Context> m_context;
};

std::string ComputeMD5Hex(const void* data, size_t length);
void ComputeMD5HexOfText(std::string_view text, std::string& hex);
// A file's digest; false when it can't be read.
bool ComputeMD5HexOfFile(const std::string& path, std::string& hex);

}  // namespace ui::shell
