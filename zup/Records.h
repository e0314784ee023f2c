#pragma once
// The socket engine's keep-alive framing over a byte stream (the plaintext
// of a TLS link): u32 big-endian length, a control byte, the body. Control 3
// carries one frame; 1 and 2 are ping and pong, with an empty body. A record
// longer than the reader's maximum ends the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Zup {

class CKeepAliveRecords {
public:
    enum EControl : uint8_t { ctrlPing = 1, ctrlPong = 2, ctrlData = 3 };
    static constexpr size_t kHeaderSize = 5;

    explicit CKeepAliveRecords(uint32_t maxFrame) : m_maxFrame(maxFrame) {}

    // Feeds bytes of the stream, cut anywhere. Whole data frames are added to
    // `frames`; a ping sets `pinged`; pongs and other controls are skipped.
    // False once a record announces more than the maximum: nothing more is
    // read from the stream.
    bool Feed(const uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>& frames, bool& pinged);
    // Bytes of a record not yet whole.
    size_t Pending() const { return m_buffer.size(); }
    uint32_t MaxFrame() const { return m_maxFrame; }

    // Appends one record to `out`.
    static void Append(std::vector<uint8_t>& out, uint8_t control, const uint8_t* data, size_t length);

private:
    uint32_t m_maxFrame;
    bool m_broken = false;
    std::vector<uint8_t> m_buffer;
};

}  // namespace Zup
