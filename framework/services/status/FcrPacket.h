#pragma once
// CFcrPacket: one packet between the status-message interface and the local
// monitoring agent (inside one length-prefixed frame of the TCP engine).
//
//   packet  = type (1) | element...        element = id (1) | length (2) | body
//
// All numbers big-endian. Packet types: 1 logon (element 5, optionally 29),
// 2 status message (7 and 21, optionally 29), 3 clear a status message (21
// or 7), 4 general request with an action (8, with 22, 9, 23), 5 (16, 17,
// 18), 6 general request with a message type (19, with 20), 9 send every
// cached error and unattended report again, 10 such a report sent again (21,
// optionally 29).
//
// Element bodies (texts are fixed-width and NUL-terminated; "len-text" is a
// 4-byte length and that many bytes without a NUL):
//    5 logon (66)         computer name (40), 1 (4), 1 (4), 2 (4), 0 (4),
//                         process (4), option byte 1, option byte 2,
//                         instance (4)
//    7 status v4          process (4), instance (4), repeat count (4),
//                         origin (40), related name (40), related process (4),
//                         related instance (4), status message
//   21 status v5          as 7 up to offset 100, then the time of the report
//                         (8, seconds since 1970, signed), status message
//   29 application name   (80)
//    8 action (5)         action (1), value (4)
//   22 general text (56+) value (4), text (40), value (4), value (4),
//                         len-text of at most 1000
//    9 detail (98+)       byte, text (15), len-text of at most 500, text (19),
//                         text (19), text (40)
//   23 note (4+)          len-text of at most 500
//   16 (53), 19 (53)      byte, value (4), text (40), value (4), value (4)
//   17 (8)                value (4), value (4)
//   18 (4)                value (4)
//   20 named values (4+)  count (4), then per entry value (4), name length
//                         (4), name (no NUL; at most 40 kept)
//
// A decoder takes an element only in the packet types listed for it (see
// Decode) and with a body length its rule allows; any other element is
// skipped by its length. It rejects the packet for a type outside 1..10, an
// element running past the end, a status element whose message does not
// decode, a named-value entry running past its element, or a len-text that
// is longer than its maximum or runs past its element.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/connections/SystemReferences.h"

namespace Tav::Ng::Fcr {

class CFcrPacket {
public:
    enum EPacketType : uint32_t {
        ptLogon = 1,
        ptStatusMessage = 2,
        ptClear = 3,
        ptGeneralAction = 4,
        ptType5 = 5,
        ptGeneralMessageType = 6,
        ptResendCache = 9,
        ptStatusMessageAgain = 10,
    };
    enum EElement : uint8_t {
        eLogon = 5,
        eStatusV4 = 7,
        eAction = 8,
        eDetail = 9,
        eRecord1 = 16,
        eRecord2 = 17,
        eRecord3 = 18,
        eMessageType = 19,
        eNamedValues = 20,
        eStatusV5 = 21,
        eGeneralText = 22,
        eNote = 23,
        eApplicationName = 29,
    };

    // Fixed sizes of the bodies and their texts.
    static constexpr uint32_t kLogonSize = 66;
    static constexpr uint32_t kStatusV4Fixed = 100;
    static constexpr uint32_t kStatusV5Fixed = 108;
    static constexpr uint32_t kApplicationNameSize = 80;
    static constexpr uint32_t kNameWidth = 40;
    static constexpr uint32_t kMaxBodyLength = 0xFFFF;
    static constexpr uint32_t kMaxGeneralText = 1000;
    static constexpr uint32_t kMaxDetailText = 500;

    struct TLogon {
        std::string computerName;
        uint32_t constants[4] = {1, 1, 2, 0};
        int32_t process = 0;
        uint8_t option1 = 0;
        uint8_t option2 = 0;
        int32_t instance = 0;
    };
    struct TStatus {
        int32_t process = 0;
        int32_t instance = 0;
        int32_t repeatCount = 0;
        std::string origin;
        std::string relatedName;
        int32_t relatedProcess = 0;
        int32_t relatedInstance = -1;
        int64_t time = 0;  // version 5 only
        CStatusMessage message;
    };
    struct TAction {
        uint8_t action = 0;
        uint32_t value = 0;
    };
    // Elements 16 and 19 (for 19 the byte is the message type).
    struct TRecord {
        uint8_t byte = 0;
        uint32_t value1 = 0;
        std::string text;
        uint32_t value2 = 0;
        uint32_t value3 = 0;
    };
    struct TGeneralText {
        uint32_t value1 = 0;
        std::string text;
        uint32_t value2 = 0;
        uint32_t value3 = 0;
        std::string longText;
    };
    struct TDetail {
        uint8_t byte = 0;
        std::string text1;
        std::string longText;
        std::string text2;
        std::string text3;
        std::string text4;
    };
    struct TNamedValue {
        uint32_t value = 0;
        std::string name;
    };

    CFcrPacket() { Clear(); }

    // Every presence flag cleared (type and contents stay).
    void Clear();

    // Writes the present elements of a packet of type 1, 2, 3 or 10 (5; 7 and
    // 21; then 29). False when an element does not fit, its body would be
    // longer than 65535 bytes, or a contained message does not encode.
    bool Encode(uint8_t* buffer, uint32_t capacity, uint32_t& length);
    bool Decode(const uint8_t* buffer, uint32_t length);

    uint32_t m_type = 0;

    bool m_hasLogon = false;
    TLogon m_logon;
    bool m_hasStatusV4 = false;
    TStatus m_statusV4;
    bool m_hasStatusV5 = false;
    TStatus m_statusV5;
    bool m_hasApplicationName = false;
    std::string m_applicationName;
    bool m_hasAction = false;
    TAction m_action;
    bool m_hasGeneralText = false;
    TGeneralText m_generalText;
    bool m_hasDetail = false;
    TDetail m_detail;
    bool m_hasNote = false;
    std::string m_note;
    bool m_hasRecord1 = false;
    TRecord m_record1;
    bool m_hasRecord2 = false;
    uint32_t m_record2[2] = {0, 0};
    bool m_hasRecord3 = false;
    uint32_t m_record3 = 0;
    bool m_hasMessageType = false;
    TRecord m_messageType;
    bool m_hasNamedValues = false;
    std::vector<TNamedValue> m_namedValues;
};

}  // namespace Tav::Ng::Fcr
