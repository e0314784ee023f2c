#pragma once
// The payload of the portal tests' end points: a message with one text IE,
// and the payload bytes written as hex (what the peer program prints).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/messaging/Messaging.h"

namespace services_test {

class CTextMsg : public Tav::Ng::Messaging::CMessage {
public:
    class CText : public Tav::Ng::Messaging::CIE {
    public:
        TAV_NG_IE(CText, "Text")
        CText() { m_text.SetName("Text"); }
        Tav::Ng::Messaging::CStringField m_text;
    };
    CTextMsg() { BuildIETable(); }
    explicit CTextMsg(const std::string& text) : CTextMsg() {
        m_text.m_text = text;
        m_text.SetPresent(true);
    }
    CText m_text;
};

// The text a payload carries; "?" when it is no text message.
inline std::string TextOf(const Tav::Ng::Messaging::CBinaryField& field) {
    CTextMsg message;
    return message.DecodeBuffer(field) ? message.m_text.m_text.Get() : "?";
}

// Bytes as lower-case hex digits, two a byte, nothing between.
inline std::string HexOf(const uint8_t* bytes, size_t length) {
    std::string hex;
    char digits[3];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

inline std::string HexOf(const std::vector<uint8_t>& bytes) { return HexOf(bytes.data(), bytes.size()); }

inline std::string HexOf(const std::string& text) {
    return HexOf(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace services_test
