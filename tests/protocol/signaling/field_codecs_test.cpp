// The field codecs: byte forms, bounds, and what happens at the end of the
// room or of the input.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

// The bytes a writer puts at offset 0 of a fresh buffer.
Bytes Written(const std::function<bool(Msg&)>& write, uint32_t capacity = 64) {
    Msg m(capacity);
    m.Position = 0;
    EXPECT_TRUE(write(m));
    return Bytes(m.Buffer.get(), m.Buffer.get() + m.Position);
}

struct IntegerCase {
    const char* name;
    std::function<bool(Msg&)> write;
    const char* bytes;
    std::function<bool(Msg&, uint16_t)> readBack;  // true when the value read is the one written
};

class IntegerFieldTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerFieldTest, WritesBigEndianAndReadsBack) {
    const IntegerCase& c = GetParam();
    const Bytes expected = Hex(c.bytes);
    EXPECT_EQ(ToHex(Written(c.write)), ToHex(expected));

    Msg m;
    m.SetInput(expected.data());
    m.Position = 0;
    EXPECT_TRUE(c.readBack(m, static_cast<uint16_t>(expected.size())));
    EXPECT_EQ(m.Position, expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntegerFieldTest,
    testing::Values(
        IntegerCase{"U8", [](Msg& m) { return m.WriteU8(64, 0xAB); }, "AB",
                    [](Msg& m, uint16_t n) {
                        uint8_t v;
                        return m.ReadU8(n, v) && v == 0xAB;
                    }},
        IntegerCase{"Bool", [](Msg& m) { return m.WriteBool(64, true); }, "01",
                    [](Msg& m, uint16_t n) {
                        bool v = false;
                        return m.ReadBool(n, v) && v;
                    }},
        IntegerCase{"U16", [](Msg& m) { return m.WriteU16(64, 0x1234); }, "12 34",
                    [](Msg& m, uint16_t n) {
                        uint16_t v;
                        return m.ReadU16(n, v) && v == 0x1234;
                    }},
        IntegerCase{"I16", [](Msg& m) { return m.WriteI16(64, -60); }, "FF C4",
                    [](Msg& m, uint16_t n) {
                        int16_t v;
                        return m.ReadI16(n, v) && v == -60;
                    }},
        IntegerCase{"U32", [](Msg& m) { return m.WriteU32(64, 0x01020304); }, "01 02 03 04",
                    [](Msg& m, uint16_t n) {
                        uint32_t v;
                        return m.ReadU32(n, v) && v == 0x01020304;
                    }},
        IntegerCase{"I32", [](Msg& m) { return m.WriteI32(64, -2); }, "FF FF FF FE",
                    [](Msg& m, uint16_t n) {
                        int32_t v;
                        return m.ReadI32(n, v) && v == -2;
                    }},
        IntegerCase{"U64", [](Msg& m) { return m.WriteU64(64, 0x0102030405060708ull); }, "01 02 03 04 05 06 07 08",
                    [](Msg& m, uint16_t n) {
                        uint64_t v;
                        return m.ReadU64(n, v) && v == 0x0102030405060708ull;
                    }},
        IntegerCase{
            "IPv4",
            [](Msg& m) {
                return m.WriteIPv4Endpoint(64, {{192, 168, 1, 2}, 5060});
            },
            "C0 A8 01 02 00 00 13 C4",
            [](Msg& m, uint16_t n) {
                CVoipSignalingTypes::IEIPv4Endpoint e;
                return m.ReadIPv4Endpoint(n, e) && e == CVoipSignalingTypes::IEIPv4Endpoint{{192, 168, 1, 2}, 5060};
            }},
        IntegerCase{
            "IPv6",
            [](Msg& m) {
                return m.WriteIPv6Endpoint(64, {{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1});
            },
            "20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01",
            [](Msg& m, uint16_t n) {
                CVoipSignalingTypes::IEIPv6Endpoint e;
                return m.ReadIPv6Endpoint(n, e) && e.Address[0] == 0x20 && e.Address[15] == 1 && e.Port == 1;
            }},
        IntegerCase{"Date",
                    [](Msg& m) {
                        return m.WriteDate(64, {2024, 2, 29});
                    },
                    "07 E8 00 02 00 1D",
                    [](Msg& m, uint16_t n) {
                        CVoipSignalingTypes::TDateValue d;
                        return m.ReadDate(n, d) && d == CVoipSignalingTypes::TDateValue{2024, 2, 29};
                    }},
        IntegerCase{"Time",
                    [](Msg& m) {
                        return m.WriteTime(64, {23, 59, 58});
                    },
                    "00 17 00 3B 00 3A",
                    [](Msg& m, uint16_t n) {
                        CVoipSignalingTypes::TTimeValue t;
                        return m.ReadTime(n, t) && t == CVoipSignalingTypes::TTimeValue{23, 59, 58};
                    }},
        IntegerCase{"DateTime",
                    [](Msg& m) {
                        return m.WriteDateTime(64, {2001, 12, 31, 1, 2, 3});
                    },
                    "07 D1 00 0C 00 1F 00 01 00 02 00 03",
                    [](Msg& m, uint16_t n) {
                        CVoipSignalingTypes::TDateTimeValue t;
                        return m.ReadDateTime(n, t) && t == CVoipSignalingTypes::TDateTimeValue{2001, 12, 31, 1, 2, 3};
                    }},
        IntegerCase{"Interval",
                    [](Msg& m) {
                        return m.WriteInterval(64, {timeUnitSeconds, 30});
                    },
                    "00 03 00 00 00 1E",
                    [](Msg& m, uint16_t n) {
                        CVoipSignalingTypes::IEInterval i;
                        return m.ReadInterval(n, i) && i.Unit == timeUnitSeconds && i.Interval == 30;
                    }}),
    [](const testing::TestParamInfo<IntegerCase>& info) { return std::string(info.param.name); });

TEST(FieldCodecs, AnyNonZeroByteReadsAsTrue) {
    const Bytes input = Hex("02");
    Msg m;
    m.SetInput(input.data());
    m.Position = 0;
    bool value = false;
    ASSERT_TRUE(m.ReadBool(1, value));
    EXPECT_TRUE(value);
}

TEST(FieldCodecs, WriterWithoutRoomFailsAndWritesNothing) {
    Msg m(8);
    m.Position = 6;
    EXPECT_FALSE(m.WriteU32(8, 0xFFFFFFFF));
    EXPECT_EQ(m.ErrorCode, Msg::ErrWriteOverflow);
    EXPECT_EQ(m.Position, 6);
    EXPECT_EQ(m.Buffer[6], 0);
    EXPECT_EQ(m.Buffer[7], 0);
}

TEST(FieldCodecs, WriterNeverPassesTheBufferWhateverTheLimitSays) {
    Msg m(4);
    m.Position = 2;
    EXPECT_FALSE(m.WriteU32(1000, 1));
    EXPECT_EQ(m.ErrorCode, Msg::ErrWriteOverflow);
}

TEST(FieldCodecs, ReaderWithoutInputFailsAndLeavesTheTarget) {
    const Bytes input = Hex("12");
    Msg m;
    m.SetInput(input.data());
    m.Position = 0;
    uint16_t value = 7;
    EXPECT_FALSE(m.ReadU16(1, value));
    EXPECT_EQ(m.ErrorCode, Msg::ErrReadUnderflow);
    EXPECT_EQ(value, 7);
}

// ---- Texts ----------------------------------------------------------------------

TEST(TextCodecs, EmptyTextIsLengthOneAndAZeroByte) {
    std::string empty;
    EXPECT_EQ(ToHex(Written([&](Msg& m) { return m.WriteBoundedString(64, empty, 40); })), "00 01 00");
    EXPECT_EQ(ToHex(Written([&](Msg& m) { return m.WriteString(64, empty); })), "00 01 00");

    const Bytes input = Hex("00 01 00");
    Msg m;
    m.SetInput(input.data());
    m.Position = 0;
    std::string text = "old";
    ASSERT_TRUE(m.ReadString(3, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(m.Position, 3);
}

TEST(TextCodecs, BoundedWriterCutsTheMemberToBoundMinusOne) {
    std::string text(45, 'a');
    const Bytes bytes = Written([&](Msg& m) { return m.WriteBoundedString(64, text, 40); });
    ASSERT_EQ(bytes.size(), 42u);
    EXPECT_EQ(bytes[0], 0x00);
    EXPECT_EQ(bytes[1], 0x28);
    EXPECT_EQ(bytes[41], 0x00);
    EXPECT_EQ(text, std::string(39, 'a'));
}

TEST(TextCodecs, BoundedWriterCutsTheMemberAlsoWhenThereIsNoRoom) {
    std::string text(45, 'a');
    Msg m(16);
    m.Position = 0;
    EXPECT_FALSE(m.WriteBoundedString(16, text, 40));
    EXPECT_EQ(m.ErrorCode, Msg::ErrWriteOverflow);
    EXPECT_EQ(text.size(), 39u);
}

struct ReadTextCase {
    const char* name;
    const char* bytes;
    uint16_t bound;  // 0: ReadString
    bool ok;
    uint32_t error;
    const char* text;
    uint16_t advance;
};

class ReadTextTest : public testing::TestWithParam<ReadTextCase> {};

TEST_P(ReadTextTest, ChecksLengthBoundAndFinalZero) {
    const ReadTextCase& c = GetParam();
    const Bytes input = Hex(c.bytes);
    // Copied to a buffer of exactly the input's size, so that a read past
    // it is caught by the address sanitizer.
    auto exact = std::make_unique<uint8_t[]>(input.size());
    std::copy(input.begin(), input.end(), exact.get());
    Msg m;
    m.SetInput(exact.get());
    m.Position = 0;
    std::string text = "unchanged";
    const bool ok = c.bound != 0 ? m.ReadBoundedString(static_cast<uint16_t>(input.size()), text, c.bound)
                                 : m.ReadString(static_cast<uint16_t>(input.size()), text);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(m.Position, c.advance);
    } else {
        EXPECT_EQ(m.ErrorCode, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadTextTest,
    testing::Values(ReadTextCase{"LengthZero", "00 00 00", 40, false, Msg::ErrBadString, "", 0},
                    ReadTextCase{"LengthZeroUnbounded", "00 00 00", 0, false, Msg::ErrBadString, "", 0},
                    ReadTextCase{"OverTheBound", "00 29 41 41 41", 40, false, Msg::ErrBadString, "", 0},
                    ReadTextCase{"NoFinalZero", "00 03 41 42 43", 40, false, Msg::ErrBadString, "", 0},
                    ReadTextCase{"EarlyZeroShortensTheTextNotTheStep", "00 04 41 00 42 00", 40, true, 0, "A", 6},
                    ReadTextCase{"TwoBytesLeft", "00 01", 40, false, Msg::ErrReadUnderflow, "", 0},
                    ReadTextCase{"TwoBytesLeftUnbounded", "00 01", 0, false, Msg::ErrReadUnderflow, "", 0},
                    // The count runs past the input: refused without reading beyond it.
                    ReadTextCase{"CountPastTheInput", "00 10 41 42 00", 40, false, Msg::ErrReadUnderflow, "", 0},
                    ReadTextCase{"CountPastTheInputUnbounded", "FF FF 41 42 00", 0, false, Msg::ErrReadUnderflow, "",
                                 0},
                    ReadTextCase{"UnboundedTakesLongTexts", "00 05 61 62 63 64 00", 0, true, 0, "abcd", 7},
                    ReadTextCase{"AtTheBound", "00 04 61 62 63 00", 4, true, 0, "abc", 6}),
    [](const testing::TestParamInfo<ReadTextCase>& info) { return std::string(info.param.name); });

TEST(TextCodecs, BoundedReaderAcceptsLengthFortyWithFinalZero) {
    Bytes input{0x00, 0x28};
    input.insert(input.end(), 39, 'u');
    input.push_back(0);
    Msg m;
    m.SetInput(input.data());
    m.Position = 0;
    std::string text;
    ASSERT_TRUE(m.ReadBoundedString(static_cast<uint16_t>(input.size()), text, 40));
    EXPECT_EQ(text, std::string(39, 'u'));
}

}  // namespace
