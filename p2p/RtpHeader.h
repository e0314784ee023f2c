#pragma once
// The RTP fixed header (RFC 3550) and the RTP facts of the audio codecs.
#include <cstddef>
#include <cstdint>

// Codec ids of the audio engine's codec manager that have an RTP payload
// type, with the clock their time stamps count.
//   1 A-law -> 8, 4 mu-law -> 0, 16 G.729A -> 18 (static types);
//   dynamic 96..103: iLBC (5, 18), G.726-32 (2), G.726-16 (3),
//   Speex narrow (6), Speex wide (7), raw PCM 8 kHz (9), raw PCM 16 kHz (11),
//   IMA ADPCM (10).
// -1 for a codec without one.
int GetRtpPayloadType(int codec);

// The RTP clock of a codec in Hz (0 for a codec without a payload type).
uint32_t GetRtpClockRate(int codec);

// How far the time stamp moves for one 20 ms frame: 160 at 8 kHz, 320 at
// 16 kHz (0 for a codec without a payload type).
uint32_t GetRtpTimestampStep(int codec);

class CRtpHeader {
public:
    static constexpr size_t kSize = 12;

    // Version 2, payload type 8, SSRC 1, every other field 0.
    CRtpHeader() = default;

    // Writes the 12-byte header (big-endian) and then the payload. False,
    // writing nothing, when `capacity` is below 12 + the payload's length.
    bool Encode(uint8_t* buffer, size_t capacity, size_t& length) const;
    // Writes only the 12 header bytes; `out` has room for them.
    void EncodeHeader(uint8_t* out) const;
    // Reads a fixed header (at least 12 bytes, version 2, the CSRC list and
    // any padding inside the datagram); the rest is the payload, which
    // points into `bytes`. False for anything shorter or inconsistent.
    bool Decode(const uint8_t* bytes, size_t length);

    uint8_t m_version = 2;
    bool m_padding = false;
    bool m_extension = false;
    uint8_t m_csrcCount = 0;
    bool m_marker = false;
    uint8_t m_payloadType = 8;
    uint16_t m_sequence = 0;
    uint32_t m_timestamp = 0;
    uint32_t m_ssrc = 1;
    const uint8_t* m_payload = nullptr;
    size_t m_payloadLength = 0;
};
