#include "zup/Records.h"

#include "platform/bytes/Bytes.h"

namespace Zup {

bool CKeepAliveRecords::Feed(const uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>& frames,
                             bool& pinged) {
    if (m_broken) return false;
    if (length != 0) m_buffer.insert(m_buffer.end(), data, data + length);
    size_t at = 0;
    while (m_buffer.size() - at >= kHeaderSize) {
        const uint32_t announced = platform::bytes::LoadBe<uint32_t>(m_buffer.data() + at);
        const uint8_t control = m_buffer[at + 4];
        if (announced > m_maxFrame) {
            m_broken = true;
            m_buffer.clear();
            return false;
        }
        if (m_buffer.size() - at - kHeaderSize < announced) break;
        const auto body = m_buffer.begin() + static_cast<std::ptrdiff_t>(at + kHeaderSize);
        if (control == ctrlData)
            frames.emplace_back(body, body + announced);
        else if (control == ctrlPing)
            pinged = true;
        at += kHeaderSize + announced;
    }
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

void CKeepAliveRecords::Append(std::vector<uint8_t>& out, uint8_t control, const uint8_t* data, size_t length) {
    uint8_t header[kHeaderSize];
    platform::bytes::StoreBe<uint32_t>(header, control == ctrlData ? static_cast<uint32_t>(length) : 0);
    header[4] = control;
    out.insert(out.end(), header, header + kHeaderSize);
    if (control == ctrlData && length != 0) out.insert(out.end(), data, data + length);
}

}  // namespace Zup
