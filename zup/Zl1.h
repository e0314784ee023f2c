#pragma once
// "ZL1", the link between the client and a Zup proxy. It runs inside TLS, in
// the socket engine's keep-alive framing (see Records.h); each data record
// holds one message: type (u8), channel (u16 big-endian), body.
//
//   HELLO      ch 0  "ZL1", version major, minor, build (u16 each),
//                    product name, service name (u8 length + text each)
//   WELCOME    ch 0  "ZL1"
//   PING, PONG ch 0  a u32 token; PONG echoes it
//   OPEN       ch n  kind (u8) and, by kind:
//                      1 connection-server session: server address text
//                        (u8 length + text, empty: the proxy chooses)
//                      2 RTP: IPv4 address (4 bytes), port (u16), payload
//                        type (u8), time-stamp step (u16), payload size (u16)
//                      3 TCP session: well-known server name (u8 length + text)
//   OPEN_OK    ch n  empty
//   OPEN_FAIL  ch n  code (u32), text (u16 length + text)
//   DATA       ch n  one message of the channel: an envelope on a
//                    connection-server session; sequence (u16), time stamp
//                    (u32) and payload on RTP; bytes on a TCP session
//   CLOSE      ch n  code (u32)
//   STOP_REQ   ch 0  the proxy wants the client to stop; ch n: a stop
//                    request on that channel; a value (u32)
//   WAN        ch 0  the preferred WAN number (u32)
//
// Channel numbers are chosen by the client, from 1 upwards, never reused on
// a link; data for one it has closed meanwhile is dropped. The decoder
// refuses unknown types, a link message on a channel or a channel message on
// channel 0, short bodies and bytes left over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zup/Records.h"

namespace Zup::Zl1 {

enum EType : uint8_t {
    typeHello = 1,
    typeWelcome = 2,
    typePing = 3,
    typePong = 4,
    typeOpen = 5,
    typeOpenOk = 6,
    typeOpenFail = 7,
    typeData = 8,
    typeClose = 9,
    typeStopRequest = 10,
    typeWan = 11,
};

enum EKind : uint8_t { kindConnectionServer = 1, kindRtp = 2, kindTcp = 3 };

// The largest message (type, channel and body) a peer may send.
constexpr uint32_t kMaxMessage = 65536;
constexpr uint16_t kLinkChannel = 0;

struct TMessage {
    uint8_t m_type = 0;
    uint16_t m_channel = 0;
    // HELLO
    uint16_t m_major = 0, m_minor = 0, m_build = 0;
    std::string m_product;
    std::string m_service;
    // OPEN
    uint8_t m_kind = 0;
    std::string m_text;      // OPEN of kinds 1 and 3, OPEN_FAIL
    uint32_t m_address = 0;  // OPEN of RTP: network order
    uint16_t m_port = 0;
    uint8_t m_payloadType = 0;
    uint16_t m_timestampStep = 0;
    uint16_t m_payloadSize = 0;
    // PING, PONG, OPEN_FAIL, CLOSE, STOP_REQ, WAN
    uint32_t m_value = 0;
    // DATA
    std::vector<uint8_t> m_body;

    bool operator==(const TMessage&) const = default;
};

// The message as a record body; false when a text is too long for its
// length field or the whole is above kMaxMessage.
bool Encode(const TMessage& message, std::vector<uint8_t>& out);
// The message as a whole keep-alive data record, appended to `out`.
bool AppendRecord(const TMessage& message, std::vector<uint8_t>& out);
// One record body; false when it is not a well-formed message.
bool Decode(const uint8_t* data, size_t length, TMessage& message);

// The body of DATA on an RTP channel.
void EncodeRtp(uint16_t sequence, uint32_t timestamp, const uint8_t* payload, size_t length,
               std::vector<uint8_t>& body);
bool DecodeRtp(const std::vector<uint8_t>& body, uint16_t& sequence, uint32_t& timestamp, const uint8_t*& payload,
               size_t& length);

// Shorthands for the messages built most.
TMessage Make(uint8_t type, uint16_t channel, uint32_t value = 0);
TMessage MakeData(uint16_t channel, const uint8_t* data, size_t length);

// The stream reader: records, then messages (engine pings and pongs are
// the TLS link's business and are skipped here). Feed hands out every whole
// message; false once the stream is broken (an oversized record or a message
// that does not decode), after which it reads nothing more.
class CFrameReader {
public:
    CFrameReader();
    bool Feed(const uint8_t* data, size_t length, std::vector<TMessage>& messages);
    // Bytes of a record not yet whole.
    size_t Pending() const;

private:
    CKeepAliveRecords m_records;
    bool m_broken = false;
};

}  // namespace Zup::Zl1
