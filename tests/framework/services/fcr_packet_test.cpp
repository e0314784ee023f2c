// Monitoring packets: the bytes of the packets the interface sends, and what
// a decoder takes, skips and rejects.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/services/status/FcrPacket.h"

namespace {

using Tav::Ng::Fcr::CFcrPacket;

std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Be16(uint32_t v) { return {char(v >> 8), char(v)}; }
// A text in a fixed field of `width` bytes.
std::string Fixed(const std::string& text, size_t width) {
    std::string out = text.substr(0, width);
    out.resize(width, '\0');
    return out;
}
std::string Element(uint8_t id, const std::string& body) {
    return std::string(1, char(id)) + Be16(static_cast<uint32_t>(body.size())) + body;
}
std::string Packet(uint8_t type, std::initializer_list<std::string> elements) {
    std::string out(1, char(type));
    for (const std::string& e : elements) out += e;
    return out;
}
bool Decode(CFcrPacket& packet, const std::string& bytes) {
    return packet.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}
std::string Encode(CFcrPacket& packet, uint32_t capacity = 0x8000) {
    std::string out(capacity, '\0');
    uint32_t length = 0;
    if (!packet.Encode(reinterpret_cast<uint8_t*>(out.data()), capacity, length)) return "(failed)";
    out.resize(length);
    return out;
}
std::string MessageBytes(CStatusMessage& message) {
    std::string out(1000, '\0');
    uint32_t length = 0;
    EXPECT_TRUE(message.Encode(reinterpret_cast<uint8_t*>(out.data()), 1000, length));
    out.resize(length);
    return out;
}

// The first 100 bytes of a status element.
std::string StatusFixed(int32_t process, int32_t instance, int32_t repeat, const std::string& origin,
                        const std::string& related, int32_t relatedProcess, int32_t relatedInstance) {
    return Be32(process) + Be32(instance) + Be32(repeat) + Fixed(origin, 40) + Fixed(related, 40) +
           Be32(relatedProcess) + Be32(relatedInstance);
}

}  // namespace

TEST(FcrPacket, LogonBytes) {
    CFcrPacket packet;
    packet.m_type = CFcrPacket::ptLogon;
    packet.m_logon.computerName = "host1";
    packet.m_logon.process = 174;
    packet.m_logon.option1 = static_cast<uint8_t>(-1);
    packet.m_logon.option2 = 2;
    packet.m_logon.instance = 3;
    packet.m_hasLogon = true;
    packet.m_applicationName = "talmo";
    packet.m_hasApplicationName = true;
    const std::string logon =
        Fixed("host1", 40) + Be32(1) + Be32(1) + Be32(2) + Be32(0) + Be32(174) + "\xFF\x02" + Be32(3);
    ASSERT_EQ(logon.size(), 66u);
    EXPECT_EQ(Encode(packet), Packet(1, {Element(5, logon), Element(29, Fixed("talmo", 80))}));

    CFcrPacket back;
    ASSERT_TRUE(Decode(back, Encode(packet)));
    EXPECT_TRUE(back.m_hasLogon);
    EXPECT_EQ(back.m_logon.computerName, "host1");
    EXPECT_EQ(back.m_logon.process, 174);
    EXPECT_EQ(back.m_logon.option1, 0xFF);
    EXPECT_EQ(back.m_logon.instance, 3);
    EXPECT_EQ(back.m_applicationName, "talmo");
}

TEST(FcrPacket, StatusBytesCarryTheMessageBehindTheFixedPart) {
    CStatusMessage message(1234, stError);
    message.AddStringField(3, "disk");
    CFcrPacket packet;
    packet.m_type = CFcrPacket::ptStatusMessage;
    for (CFcrPacket::TStatus* status : {&packet.m_statusV4, &packet.m_statusV5}) {
        status->process = 174;
        status->instance = 2;
        status->repeatCount = 5;
        // Texts longer than their fields keep 39 characters and the NUL.
        status->origin = std::string(45, 'o');
        status->relatedName = "app";
        status->relatedProcess = 9;
        status->relatedInstance = -1;
        status->time = 0x0000000102030405;
        status->message.CopyFrom(message);
    }
    packet.m_hasStatusV4 = packet.m_hasStatusV5 = true;
    const std::string fixed = StatusFixed(174, 2, 5, std::string(39, 'o'), "app", 9, -1);
    const std::string body = MessageBytes(message);
    const std::string v4 = fixed + body;
    const std::string v5 = fixed + Be32(1) + Be32(0x02030405) + body;
    EXPECT_EQ(Encode(packet), Packet(2, {Element(7, v4), Element(21, v5)}));

    CFcrPacket back;
    ASSERT_TRUE(Decode(back, Encode(packet)));
    ASSERT_TRUE(back.m_hasStatusV4 && back.m_hasStatusV5);
    EXPECT_EQ(back.m_statusV5.time, 0x0000000102030405);
    EXPECT_EQ(back.m_statusV4.origin, std::string(39, 'o'));
    EXPECT_EQ(back.m_statusV5.relatedInstance, -1);
    EXPECT_TRUE(back.m_statusV5.message.IsEqual(message));
}

TEST(FcrPacket, EncodingRefusesWhatDoesNotFit) {
    CFcrPacket packet;
    packet.m_type = CFcrPacket::ptStatusMessage;
    packet.m_hasStatusV5 = true;
    // A body over 65535 bytes cannot be described by its length field.
    std::vector<uint8_t> big(70000, 1);
    packet.m_statusV5.message.AddField(6, 1, big.data(), static_cast<uint32_t>(big.size()), 0);
    EXPECT_EQ(Encode(packet, 100000), "(failed)");
    packet.m_statusV5.message.Clear();
    EXPECT_NE(Encode(packet, 1 + 3 + 108 + 5), "(failed)");
    EXPECT_EQ(Encode(packet, 1 + 3 + 108 + 4), "(failed)");
    packet.m_hasStatusV5 = false;
    packet.m_hasApplicationName = true;
    packet.m_applicationName = "x";
    // The application name is checked against the buffer it is given.
    EXPECT_EQ(Encode(packet, 1 + 3 + 79), "(failed)");
    EXPECT_EQ(Encode(packet, 1 + 3 + 80).size(), 84u);
}

TEST(FcrPacket, WhatTheDecoderTakesSkipsAndRejects) {
    CStatusMessage message(7, stOk);
    const std::string status = StatusFixed(1, 2, 0, "o", "r", 0, -1) + MessageBytes(message);
    const std::string status5 = StatusFixed(1, 2, 0, "o", "r", 0, -1) + Be32(0) + Be32(9) + MessageBytes(message);
    const std::string logon = Fixed("h", 40) + std::string(26, '\0');
    const std::string record = std::string(1, '\x02') + Be32(1) + Fixed("t", 40) + Be32(2) + Be32(3);
    const std::string text1000 = Be32(1) + Fixed("t", 40) + Be32(2) + Be32(3) + Be32(1000) + std::string(1000, 'x');
    const std::string text1001 = Be32(1) + Fixed("t", 40) + Be32(2) + Be32(3) + Be32(1001) + std::string(1001, 'x');
    const std::string detail =
        std::string(1, '\x01') + Fixed("a", 15) + Be32(3) + "abc" + Fixed("b", 19) + Fixed("c", 19) + Fixed("d", 40);
    struct Row {
        const char* what;
        std::string bytes;
        bool accepted;
        std::function<bool(const CFcrPacket&)> present;  // which elements were taken
    };
    auto none = [](const CFcrPacket& p) {
        return !p.m_hasLogon && !p.m_hasStatusV4 && !p.m_hasStatusV5 && !p.m_hasApplicationName && !p.m_hasAction &&
               !p.m_hasGeneralText && !p.m_hasDetail && !p.m_hasNote && !p.m_hasRecord1 && !p.m_hasMessageType &&
               !p.m_hasNamedValues;
    };
    const std::vector<Row> rows = {
        {"one byte of type 2", Packet(2, {}), true, none},
        {"type 0", Packet(0, {}), false, none},
        {"type 11", Packet(11, {}), false, none},
        {"nothing", "", false, none},
        {"logon of 65 bytes", Packet(1, {Element(5, logon.substr(0, 65))}), true, none},
        {"logon of 66 bytes", Packet(1, {Element(5, logon)}), true, [](const CFcrPacket& p) { return p.m_hasLogon; }},
        {"logon in a status packet", Packet(2, {Element(5, logon)}), true, none},
        {"version 4 in type 10", Packet(10, {Element(7, status)}), true, none},
        {"version 5 in type 10", Packet(10, {Element(21, status5)}), true,
         [](const CFcrPacket& p) { return p.m_hasStatusV5 && p.m_statusV5.time == 9; }},
        {"version 4 in a clear request", Packet(3, {Element(7, status)}), true,
         [](const CFcrPacket& p) { return p.m_hasStatusV4 && p.m_statusV4.origin == "o"; }},
        {"version 5 shorter than its fixed part", Packet(2, {Element(21, status5.substr(0, 107))}), true, none},
        {"a status element whose message does not decode", Packet(2, {Element(7, status.substr(0, 103))}), false, none},
        {"length 10 with 5 bytes behind it", Packet(2, {std::string("\x1D\x00\x0A", 3) + "abcde"}), false, none},
        {"an unknown element", Packet(2, {Element(6, "abc")}), true, none},
        {"two bytes left over", Packet(2, {"\x1D\x00"}), true, none},
        {"application name in any packet", Packet(4, {Element(29, Fixed("app", 80))}), true,
         [](const CFcrPacket& p) { return p.m_hasApplicationName && p.m_applicationName == "app"; }},
        {"application name of 79 bytes", Packet(2, {Element(29, Fixed("app", 79))}), true, none},
        {"action in type 4", Packet(4, {Element(8, "\x02" + Be32(7))}), true,
         [](const CFcrPacket& p) { return p.m_hasAction && p.m_action.action == 2 && p.m_action.value == 7; }},
        {"action of 6 bytes", Packet(4, {Element(8, "\x02" + Be32(7) + "x")}), true, none},
        {"action in type 2", Packet(2, {Element(8, "\x02" + Be32(7))}), true, none},
        {"message type in type 6", Packet(6, {Element(19, record)}), true,
         [](const CFcrPacket& p) { return p.m_hasMessageType && p.m_messageType.byte == 2; }},
        {"message type in type 4", Packet(4, {Element(19, record)}), true, none},
        {"type-5 records", Packet(5, {Element(16, record), Element(17, Be32(1) + Be32(2)), Element(18, Be32(3))}), true,
         [](const CFcrPacket& p) { return p.m_hasRecord1 && p.m_hasRecord2 && p.m_hasRecord3; }},
        {"general text of 1000", Packet(4, {Element(22, text1000)}), true,
         [](const CFcrPacket& p) { return p.m_hasGeneralText && p.m_generalText.longText.size() == 1000; }},
        {"general text of 1001", Packet(4, {Element(22, text1001)}), false, none},
        {"detail", Packet(6, {Element(9, detail)}), true,
         [](const CFcrPacket& p) { return p.m_hasDetail && p.m_detail.longText == "abc" && p.m_detail.text4 == "d"; }},
        {"detail whose text runs past it",
         Packet(6, {Element(9, detail.substr(0, 20) + Be32(600) + detail.substr(27))}), false, none},
        {"note in type 4", Packet(4, {Element(23, Be32(2) + "hi")}), true,
         [](const CFcrPacket& p) { return p.m_hasNote && p.m_note == "hi"; }},
        {"note in type 6", Packet(6, {Element(23, Be32(2) + "hi")}), true, none},
        {"named values",
         Packet(6, {Element(20, Be32(2) + Be32(5) + Be32(1) + "a" + Be32(6) + Be32(45) + std::string(45, 'n'))}), true,
         [](const CFcrPacket& p) {
             return p.m_hasNamedValues && p.m_namedValues.size() == 2 && p.m_namedValues[1].value == 6 &&
                    p.m_namedValues[1].name == std::string(40, 'n');
         }},
        {"named value running past its element", Packet(6, {Element(20, Be32(1) + Be32(5) + Be32(3) + "ab")}), false,
         none},
        {"a count of four thousand million entries", Packet(6, {Element(20, Be32(0xFFFFFFFFu))}), false, none},
    };
    for (const Row& row : rows) {
        CFcrPacket packet;
        EXPECT_EQ(Decode(packet, row.bytes), row.accepted) << row.what;
        if (row.accepted) {
            EXPECT_TRUE(row.present(packet)) << row.what;
        }
    }
}

TEST(FcrPacket, FixedTextsEndAtTheirField) {
    // A computer name that fills its 40 bytes without a NUL.
    const std::string logon = std::string(40, 'h') + std::string(26, '\0');
    CFcrPacket packet;
    ASSERT_TRUE(Decode(packet, Packet(1, {Element(5, logon)})));
    EXPECT_EQ(packet.m_logon.computerName, std::string(40, 'h'));
    // Clear drops the presence flags only.
    packet.Clear();
    EXPECT_FALSE(packet.m_hasLogon);
    EXPECT_EQ(packet.m_type, 1u);
}
