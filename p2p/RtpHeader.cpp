/*
 * Looks up the RTP numbers of a codec in one table, and converts between CRtpHeader's fields and
 * datagram bytes. Encode checks the room, lets EncodeHeader write the fixed part and appends the
 * payload. Decode walks the variable parts to find where the payload starts and ends, and copies
 * none of it, so the datagram must outlive the use of m_payload.
 */
#include "p2p/RtpHeader.h"

#include <cstring>

namespace {

struct TCodecRtp {
    int codec;
    int payloadType;
    uint32_t clock;
};

// Codecs 5 and 18 share payload type 96, so a payload type alone does not identify the codec.
constexpr TCodecRtp kCodecs[] = {
    {1, 8, 8000},  {4, 0, 8000},  {16, 18, 8000},  {5, 96, 8000},  {18, 96, 8000},   {2, 97, 8000},
    {3, 98, 8000}, {6, 99, 8000}, {7, 100, 16000}, {9, 101, 8000}, {11, 102, 16000}, {10, 103, 8000},
};

const TCodecRtp* Find(int codec) {
    for (const TCodecRtp& entry : kCodecs)
        if (entry.codec == codec) return &entry;
    return nullptr;
}

void Put16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void Put32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

uint32_t Get32(const uint8_t* in) {
    return (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
           (static_cast<uint32_t>(in[2]) << 8) | in[3];
}

}  // namespace

int GetRtpPayloadType(int codec) {
    const TCodecRtp* entry = Find(codec);
    return entry != nullptr ? entry->payloadType : -1;
}

uint32_t GetRtpClockRate(int codec) {
    const TCodecRtp* entry = Find(codec);
    return entry != nullptr ? entry->clock : 0;
}

uint32_t GetRtpTimestampStep(int codec) { return GetRtpClockRate(codec) / 50; }

void CRtpHeader::EncodeHeader(uint8_t* out) const {
    out[0] = static_cast<uint8_t>((m_version << 6) | (m_padding ? 0x20 : 0) | (m_extension ? 0x10 : 0) |
                                  (m_csrcCount & 0x0F));
    out[1] = static_cast<uint8_t>((m_marker ? 0x80 : 0) | (m_payloadType & 0x7F));
    Put16(out + 2, m_sequence);
    Put32(out + 4, m_timestamp);
    Put32(out + 8, m_ssrc);
}

bool CRtpHeader::Encode(uint8_t* buffer, size_t capacity, size_t& length) const {
    // The order matters: the subtraction cannot wrap once capacity is known to be at least kSize.
    if (buffer == nullptr || capacity < kSize || capacity - kSize < m_payloadLength) return false;
    EncodeHeader(buffer);
    // The ranges may overlap, as when Decode left m_payload pointing into this same buffer.
    if (m_payloadLength != 0) std::memmove(buffer + kSize, m_payload, m_payloadLength);
    length = kSize + m_payloadLength;
    return true;
}

bool CRtpHeader::Decode(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length < kSize) return false;
    const uint8_t version = bytes[0] >> 6;
    if (version != 2) return false;
    const uint8_t csrc = bytes[0] & 0x0F;
    size_t start = kSize + 4u * csrc;
    if (start > length) return false;
    const bool extension = (bytes[0] & 0x10) != 0;
    if (extension) {
        if (start + 4 > length) return false;
        const size_t words = (static_cast<size_t>(bytes[start + 2]) << 8) | bytes[start + 3];
        // The word count leaves out the extension's own 4 bytes. With two CSRC entries and one
        // extension word, start goes from 20 to 28.
        start += 4 + 4 * words;
        if (start > length) return false;
    }
    size_t end = length;
    const bool padding = (bytes[0] & 0x20) != 0;
    if (padding) {
        const uint8_t pad = bytes[length - 1];
        // The last byte counts itself among the padding, so 0 is invalid; a count equal to the
        // remaining bytes gives an empty payload.
        if (pad == 0 || pad > end - start) return false;
        end -= pad;
    }
    // Fields change only after every check has passed, so a failed Decode leaves the object as it
    // was.
    m_version = version;
    m_padding = padding;
    m_extension = extension;
    m_csrcCount = csrc;
    m_marker = (bytes[1] & 0x80) != 0;
    m_payloadType = bytes[1] & 0x7F;
    m_sequence = static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);
    m_timestamp = Get32(bytes + 4);
    m_ssrc = Get32(bytes + 8);
    m_payload = bytes + start;
    m_payloadLength = end - start;
    return true;
}
