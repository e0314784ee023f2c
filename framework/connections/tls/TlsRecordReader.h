#pragma once
// TTlsRecordReader: cuts a TLS byte stream into whole records (a 5-byte
// header, the body length in header bytes 4 and 5, big-endian, then the
// body). Bodies longer than kMaxBody are refused. Each connection has its
// own reader.
#include <cstdint>
#include <cstring>

namespace Tav::Ng::Connections {

class TTlsRecordReader {
public:
    static constexpr uint32_t kHeaderSize = 5;
    static constexpr uint32_t kMaxBody = 16384 + 32;

    enum class EResult {
        eNeedMore,  // every byte was taken; the record is not complete yet
        eRecord,    // a whole record is held (Record, RecordLength)
        eTooLong,   // the header announced more than kMaxBody bytes
    };

    // Takes bytes from [data, end) until a record is complete or the bytes
    // end; `data` moves past what was taken.
    EResult Add(const uint8_t*& data, const uint8_t* end) {
        while (m_headerComplete == 0) {
            if (data == end) return EResult::eNeedMore;
            m_buffer[m_headerHeld++] = *data++;
            if (m_headerHeld == kHeaderSize) {
                m_headerComplete = 1;
                m_bodyLength = static_cast<uint16_t>((m_buffer[3] << 8) | m_buffer[4]);
                if (m_bodyLength > kMaxBody) return EResult::eTooLong;
            }
        }
        const uint32_t wanted = m_bodyLength - m_bodyHeld;
        const uint32_t available = static_cast<uint32_t>(end - data);
        const uint32_t take = wanted < available ? wanted : available;
        std::memcpy(m_buffer + kHeaderSize + m_bodyHeld, data, take);
        data += take;
        m_bodyHeld = static_cast<uint16_t>(m_bodyHeld + take);
        // An empty body completes with its header.
        return m_bodyHeld == m_bodyLength ? EResult::eRecord : EResult::eNeedMore;
    }

    const uint8_t* Record() const { return m_buffer; }
    uint32_t RecordLength() const { return kHeaderSize + m_bodyLength; }
    // The body length the latest header announced.
    uint32_t AnnouncedLength() const { return m_bodyLength; }

    void Reset() {
        m_headerHeld = 0;
        m_headerComplete = 0;
        m_bodyLength = 0;
        m_bodyHeld = 0;
    }

private:
    uint8_t m_buffer[kHeaderSize + kMaxBody];
    uint16_t m_headerHeld = 0;
    uint8_t m_headerComplete = 0;
    uint16_t m_bodyLength = 0;
    uint16_t m_bodyHeld = 0;
};

}  // namespace Tav::Ng::Connections
