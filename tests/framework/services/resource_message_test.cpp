// The resource controller's message: byte tables of what it encodes, what
// it accepts, skips and refuses when decoding, and its validation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/services/resources/ResourceControllerMessage.h"
#include "tests/framework/messaging/messaging_test_support.h"

namespace {

using Msg = Tav::Ng::ResourceController::CResourceControllerMessage;
using messaging_test::Hex;
using Bytes = std::vector<uint8_t>;

// Hex digits (blanks ignored) and 'quoted' text, concatenated.
Bytes Wire(const std::string& layout) {
    Bytes out;
    std::string hex;
    for (size_t i = 0; i < layout.size(); ++i) {
        if (layout[i] != '\'') {
            hex += layout[i];
            continue;
        }
        const Bytes digits = Hex(hex);
        out.insert(out.end(), digits.begin(), digits.end());
        hex.clear();
        const size_t end = layout.find('\'', i + 1);
        out.insert(out.end(), layout.begin() + i + 1, layout.begin() + end);
        i = end;
    }
    const Bytes digits = Hex(hex);
    out.insert(out.end(), digits.begin(), digits.end());
    return out;
}

Bytes Encoded(const Msg& m) { return Bytes(m.GetBuffer(), m.GetBuffer() + m.GetEncodedLength()); }

struct EncodeCase {
    const char* name;
    std::function<void(Msg&)> build;
    const char* wire;
};

TEST(ResourceControllerMessage, EncodesTheseBytes) {
    const uint8_t data[] = {'a', 'b'};
    const EncodeCase cases[] = {
        {"a bye is its type alone, whatever else is set",
         [](Msg& m) {
             m.m_type.Set(Msg::mtBye);
             m.m_kind.Set(3);
             m.m_resourceName.Set("lines");
         },
         "00 0001 01"},
        {"type 16: the request identifier and nothing optional",
         [](Msg& m) {
             m.m_type.Set(16);
             m.m_requestId.Set(0x01020304);
             m.m_total.Set(9);
         },
         "00 0001 10  0B 0004 01020304"},
        {"a hello carries the identity, then hello code, instance and sender",
         [](Msg& m) {
             m.m_type.Set(Msg::mtHello);
             m.m_hello.Set(1);
             m.m_instance.Set("0");
             m.m_sender.Set({"TALMO", "0", "PC"});
         },
         "00 0001 00  01 0014 'ResourceController' 00 01  02 0001 01  0E 0002 '0' 00"
         "  15 000E 0005 'TALMO' 0001 '0' 0002 'PC'"},
        {"an offer carries the distribution flag even when it is not set",
         [](Msg& m) {
             m.m_type.Set(Msg::mtResourceOffer);
             m.m_distribution.value = 0;
             m.m_kind.Set(7);
             m.m_resourceName.Set("lines");
             m.m_quota.Set(3);
             m.m_handle.Set(0xFFFFFFFF80000000ull);
             m.m_attribute.Set(2);
             m.m_perPeer.Set(5);
             m.m_total.Set(10);
         },
         "00 0001 04  04 0001 00  03 0001 07  05 0006 'lines' 00  06 0004 00000003"
         "  13 0008 FFFFFFFF80000000  14 0001 02  17 0004 00000005  18 0004 0000000A"},
        {"items go out long, all of them, then short",
         [](Msg& m) {
             m.m_type.Set(Msg::mtResourceReport);
             m.m_unitsInUse.Set(2);
             m.m_items.push_back({"x", 1, 2, 3});
             m.m_items.push_back({"yz", 4, 5, 6});
             m.m_timeStamp.Set(0x5F000000);
         },
         "00 0001 13  0C 0004 00000002"
         "  19 000E 00000001 00000002 00000003 'x' 00  19 000F 00000004 00000005 00000006 'yz' 00"
         "  0F 000A 00000001 00000002 'x' 00  0F 000B 00000004 00000005 'yz' 00"
         "  20 0004 5F000000"},
        {"a request: its reference first, the data block long then short",
         [&](Msg& m) {
             m.m_type.Set(Msg::mtRequest);
             m.m_requestReference.Set({0x11223344, 1});
             m.m_requestId.Set(7);
             m.m_data = {true, 2, 2, data};
             m.m_bMarker = true;
         },
         "00 0001 0A  09 0005 11223344 01  0B 0004 00000007  0D 0007 02 00000002 6162  08 0002 6162"
         "  16 0000"},
        {"a response carries reference and result even when not flagged",
         [](Msg& m) {
             m.m_type.Set(Msg::mtResponse);
             m.m_requestReference.value = {9, 0};
             m.m_result.value = 1;
         },
         "00 0001 0B  09 0005 00000009 00  0A 0001 01"},
        {"a cancel with element 11 flagged carries it twice",
         [](Msg& m) {
             m.m_type.Set(Msg::mtCancel);
             m.m_requestId.Set(0xAABBCCDD);
         },
         "00 0001 11  0B 0004 AABBCCDD  0B 0004 AABBCCDD"},
        {"element 18 and the bytes 16 and 17",
         [](Msg& m) {
             m.m_type.Set(Msg::mtResourceWithdrawn);
             m.m_byte16.Set(1);
             m.m_byte17.Set(2);
             m.m_texts18.Set({3, "ab", "c"});
         },
         "00 0001 06  10 0001 01  11 0001 02  12 0008 03 0002 'ab' 0001 'c'"},
    };
    for (const EncodeCase& c : cases) {
        Msg m;
        c.build(m);
        ASSERT_EQ(m.Encode(), Msg::rcOk) << c.name;
        EXPECT_EQ(Encoded(m), Wire(c.wire)) << c.name;
    }
}

TEST(ResourceControllerMessage, RefusesToEncodeWhatTheFormatCannotCarry) {
    for (int type : {2, 3, 13, 18, 20, 255}) {
        Msg m;
        m.m_type.Set(static_cast<uint8_t>(type));
        EXPECT_EQ(m.Encode(), Msg::rcTypeNotEncodable) << type;
    }
    // A value longer than the 16-bit length field.
    Msg m;
    m.m_type.Set(Msg::mtResourceWithdrawn);
    m.m_resourceName.Set(std::string(65534, 'n'));  // L = 65535: fits
    ASSERT_EQ(m.Encode(), Msg::rcOk);
    EXPECT_EQ(m.GetEncodedLength(), 4u + 3u + 65535u);
    m.m_resourceName.Set(std::string(65535, 'n'));  // L = 65536
    EXPECT_EQ(m.Encode(), Msg::rcBadLength);
    m.m_resourceName.present = false;
    const Bytes big(65531);
    m.m_data = {true, 0, static_cast<uint32_t>(big.size()), big.data()};  // long form L = 65536
    EXPECT_EQ(m.Encode(), Msg::rcBadLength);
    m.m_data.length = 65530;
    EXPECT_EQ(m.Encode(), Msg::rcOk);
    m.m_data.present = false;
    m.m_items.push_back({std::string(65523, 'i'), 0, 0, 0});  // element 25: L = 65536
    EXPECT_EQ(m.Encode(), Msg::rcBadLength);
}

TEST(ResourceControllerMessage, ValidationOnEncodeChecksTheTypesElements) {
    Msg m;
    m.SetValidation(1);
    m.m_type.Set(Msg::mtQuotaIncrease);
    m.m_quota.Set(4);
    EXPECT_EQ(m.Encode(), Msg::rcValidationFailed);  // no element 3
    EXPECT_EQ(m.GetEncodedLength(), 0u);
    m.m_kind.Set(1);
    EXPECT_EQ(m.Encode(), Msg::rcOk);
    // Mode 1 wants element 11 in a type 8, mode 3 does not.
    Msg eight;
    eight.m_type.Set(8);
    eight.m_requestReference.Set({1, 0});
    eight.m_result.Set(0);
    eight.SetValidation(1);
    EXPECT_EQ(eight.Encode(), Msg::rcValidationFailed);
    eight.SetValidation(3);
    EXPECT_EQ(eight.Encode(), Msg::rcOk);
    // A type 17 needs element 11 only in mode 3; other modes check nothing.
    Msg cancel;
    cancel.m_type.Set(Msg::mtCancel);
    cancel.SetValidation(3);
    EXPECT_EQ(cancel.Encode(), Msg::rcValidationFailed);
    cancel.SetValidation(1);
    EXPECT_EQ(cancel.Encode(), Msg::rcOk);
    Msg none;
    none.SetValidation(2);
    EXPECT_EQ(none.Encode(), Msg::rcOk);  // type 0 from the value, nothing checked
}

TEST(ResourceControllerMessage, TheBufferDoublesAndStaysGrown) {
    Msg m;
    EXPECT_EQ(m.GetCapacity(), 2048u);
    const Bytes data(5000, 0x5A);
    m.m_type.Set(Msg::mtRequestData);
    m.m_requestReference.Set({1, 0});
    m.m_data = {true, 1, static_cast<uint32_t>(data.size()), data.data()};
    ASSERT_EQ(m.Encode(), Msg::rcOk);
    EXPECT_EQ(m.GetEncodedLength(), 4u + 8u + (3u + 5005u) + (3u + 5000u));
    EXPECT_EQ(m.GetCapacity(), 16384u);
    // The bytes written before each growth survived it.
    Msg back;
    ASSERT_EQ(back.Decode(m.GetEncodedLength(), m.GetBuffer()), Msg::rcOk);
    ASSERT_TRUE(back.m_data.present);
    EXPECT_EQ(Bytes(back.m_data.data, back.m_data.data + back.m_data.length), data);
    EXPECT_EQ(back.m_data.kind, 1);
    m.Reset();
    m.m_type.Set(Msg::mtBye);
    ASSERT_EQ(m.Encode(), Msg::rcOk);
    EXPECT_EQ(m.GetCapacity(), 16384u);
    EXPECT_EQ(m.GetEncodedLength(), 4u);
}

struct DecodeCase {
    const char* name;
    const char* wire;
    Msg::EResult result;
    std::function<void(const Msg&)> check;
};

TEST(ResourceControllerMessage, DecodesAcceptsSkipsAndRefuses) {
    const DecodeCase cases[] = {
        {"an undefined tag is skipped and decoding goes on",
         "07 0002 FFFF  00 0001 05  1A 0000  21 0001 09  03 0001 02", Msg::rcOk,
         [](const Msg& m) {
             EXPECT_EQ(m.m_type.value, 5);
             EXPECT_EQ(m.m_kind.value, 2);
         }},
        {"one trailing byte is ignored", "00 0001 0C  09 0005 00000001 00  FF", Msg::rcOk,
         [](const Msg& m) { EXPECT_TRUE(m.m_requestReference.present); }},
        {"two trailing bytes are ignored", "00 0001 0C  00 00", Msg::rcOk,
         [](const Msg& m) { EXPECT_EQ(m.m_type.value, 12); }},
        {"a handle of 7 bytes", "00 0001 06  13 0007 01020304050607", Msg::rcBadLength,
         [](const Msg& m) { EXPECT_TRUE(m.m_type.present); }},  // what came before stays
        {"a marker with a value", "16 0001 00", Msg::rcBadLength, nullptr},
        {"a byte element of two bytes", "03 0002 0102", Msg::rcBadLength, nullptr},
        {"a value past the input", "05 0004 'ab' 00", Msg::rcBadLength, nullptr},
        {"a skipped value past the input ends the message", "00 0001 01  30 0009 0102", Msg::rcOk,
         [](const Msg& m) { EXPECT_EQ(m.m_type.value, 1); }},
        {"a name without its zero byte", "05 0003 'abc'", Msg::rcNotTerminated, nullptr},
        {"an empty name", "0E 0000", Msg::rcNotTerminated, nullptr},
        {"a name with a zero inside ends there", "05 0005 'ab' 00 'c' 00", Msg::rcOk,
         [](const Msg& m) { EXPECT_EQ(m.m_resourceName.value, "ab"); }},
        {"another protocol's hello", "00 0001 00  01 0007 'Other' 00 01", Msg::rcWrongIdentity, nullptr},
        {"a hello whose identity is followed by 2", "01 0014 'ResourceController' 00 02", Msg::rcBadIdentityFlag,
         nullptr},
        {"a hello whose identity is not terminated", "01 0014 'ResourceControllerX' 01", Msg::rcNotTerminated, nullptr},
        {"an identity of one byte", "01 0001 01", Msg::rcBadLength, nullptr},
        {"a long data block shorter than its header", "0D 0004 00000000", Msg::rcBadLength, nullptr},
        {"a long data block longer than its element", "0D 0007 01 00000003 6162", Msg::rcBadLength, nullptr},
        {"a long data block, then the short copy is skipped", "0D 0007 04 00000002 6162  08 0003 78797A", Msg::rcOk,
         [](const Msg& m) {
             EXPECT_EQ(m.m_data.kind, 4);
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.m_data.data), m.m_data.length), "ab");
         }},
        {"a short data block alone is of kind 0", "08 0003 78797A", Msg::rcOk,
         [](const Msg& m) {
             EXPECT_EQ(m.m_data.kind, 0);
             EXPECT_EQ(m.m_data.length, 3u);
         }},
        {"a short item too short for its numbers", "0F 0007 00000001 000000", Msg::rcBadLength, nullptr},
        {"a short item with no name byte", "0F 0008 00000001 00000002", Msg::rcNotTerminated, nullptr},
        {"a long item with no name byte", "19 000C 00000001 00000002 00000003", Msg::rcNotTerminated, nullptr},
        {"long and short items: the short ones are skipped",
         "19 000E 00000001 00000002 00000003 'x' 00  19 000E 00000004 00000005 00000006 'y' 00"
         "  0F 000A 00000001 00000002 'x' 00  0F 000A 00000004 00000005 'y' 00",
         Msg::rcOk,
         [](const Msg& m) {
             ASSERT_EQ(m.m_items.size(), 2u);
             EXPECT_EQ(m.m_items[0].name, "x");
             EXPECT_EQ(m.m_items[0].c, 3u);
             EXPECT_EQ(m.m_items[1].name, "y");
             EXPECT_EQ(m.m_items[1].c, 6u);
         }},
        {"short items alone have c = 0", "0F 000A 00000001 00000002 'x' 00  0F 000A 00000004 00000005 'y' 00",
         Msg::rcOk,
         [](const Msg& m) {
             ASSERT_EQ(m.m_items.size(), 2u);
             EXPECT_EQ(m.m_items[1].b, 5u);
             EXPECT_EQ(m.m_items[1].c, 0u);
         }},
        {"element 18 whose second text passes the element", "12 0008 01 0001 'a' 0003 'bc'", Msg::rcBadLength, nullptr},
        {"element 21 whose first length passes the element", "15 0006 0009 'ab' 0000", Msg::rcBadLength, nullptr},
        {"element 21 without its third length", "15 0005 0001 'a' 0000", Msg::rcBadLength, nullptr},
    };
    for (const DecodeCase& c : cases) {
        Msg m;
        const Bytes bytes = Wire(c.wire);
        EXPECT_EQ(m.Decode(static_cast<uint32_t>(bytes.size()), bytes.data()), c.result) << c.name;
        if (c.check) c.check(m);
    }
}

TEST(ResourceControllerMessage, LongTextsOfTheSenderAreCutAndTheCursorMovesOn) {
    const std::string longName(60, 'a');
    Msg out;
    out.m_type.Set(Msg::mtHello);
    out.m_sender.Set({longName, "7", std::string(50, 'h')});
    out.m_texts18.Set({1, longName, "b"});
    out.m_perPeer.Set(77);
    ASSERT_EQ(out.Encode(), Msg::rcOk);
    Msg in;
    ASSERT_EQ(in.Decode(out.GetEncodedLength(), out.GetBuffer()), Msg::rcOk);
    EXPECT_TRUE(in.m_bIdentity);
    EXPECT_EQ(in.m_sender.value.application, std::string(49, 'a'));
    EXPECT_EQ(in.m_sender.value.instance, "7");
    EXPECT_EQ(in.m_sender.value.computer, std::string(49, 'h'));
    EXPECT_EQ(in.m_texts18.value.first, std::string(49, 'a'));
    EXPECT_EQ(in.m_texts18.value.second, "b");
    EXPECT_EQ(in.m_perPeer.value, 77u);  // after both
}

TEST(ResourceControllerMessage, ValidationOnDecode) {
    struct Row {
        const char* wire;
        uint32_t mode;
        Msg::EResult result;
    };
    const Row rows[] = {
        {"03 0001 01", 1, Msg::rcValidationFailed},                                      // no type
        {"00 0001 00  0E 0002 '0' 00", 1, Msg::rcValidationFailed},                      // hello without identity
        {"00 0001 00  01 0014 'ResourceController' 00 01", 1, Msg::rcValidationFailed},  // nor 14 or 21
        {"00 0001 00  01 0014 'ResourceController' 00 01  0E 0002 '0' 00", 1, Msg::rcOk},
        {"00 0001 04  04 0001 01  03 0001 02", 1, Msg::rcOk},
        {"00 0001 04  03 0001 02", 1, Msg::rcValidationFailed},
        {"00 0001 12  17 0004 00000001", 3, Msg::rcOk},                   // 18 is known here
        {"00 0001 13", 1, Msg::rcValidationFailed},                       // a report without 12
        {"00 0001 02", 3, Msg::rcOk},                                     // nothing to check
        {"00 0001 0B  09 0005 00000001 00", 1, Msg::rcValidationFailed},  // a response without 10
        {"03 0001 01", 2, Msg::rcValidationFailed},                       // any mode wants the type
    };
    for (const Row& r : rows) {
        Msg m;
        m.SetValidation(r.mode);
        const Bytes bytes = Wire(r.wire);
        EXPECT_EQ(m.Decode(static_cast<uint32_t>(bytes.size()), bytes.data()), r.result) << r.wire;
    }
}

TEST(ResourceControllerMessage, ResetKeepsTheValuesButNotTheirFlags) {
    Msg m;
    const Bytes bytes =
        Wire("00 0001 0B  09 0005 00000009 01  0A 0001 00  05 0002 'r' 00  19 000E 00000001 00000002 00000003 'i' 00");
    m.SetValidation(1);
    ASSERT_EQ(m.Decode(static_cast<uint32_t>(bytes.size()), bytes.data()), Msg::rcOk);
    EXPECT_EQ(m.m_requestReference.value.number, 9u);
    EXPECT_EQ(m.m_requestReference.value.side, 1);
    m.Reset();
    EXPECT_FALSE(m.m_requestReference.present);
    EXPECT_FALSE(m.m_type.present);
    EXPECT_EQ(m.m_requestReference.value.number, 9u);  // the value stays
    EXPECT_TRUE(m.m_resourceName.value.empty());       // the name, items and data do not
    EXPECT_TRUE(m.m_items.empty());
}

}  // namespace
