// Every element measures, writes and reads its value as the catalogue lays
// it out.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

// Presence index of each element tag (the single value of repeatable ones).
const std::map<uint16_t, int>& FlagIndexByTag() {
    static const std::map<uint16_t, int> indices = [] {
        std::map<uint16_t, int> m;
#define SIGTEST_INDEX(kind, index, tag, Name, Type) \
    if (std::string(#kind) != "L") m.emplace(tag, index);
        TALMO_SIGNALING_ELEMENTS(SIGTEST_INDEX)
#undef SIGTEST_INDEX
        return m;
    }();
    return indices;
}

struct LayoutCase {
    uint16_t tag;
    size_t length;  // of a value with every number 0 and every text empty
};

// The value lengths by the catalogue: fixed sizes, plus 3 bytes per empty text.
const LayoutCase kLayouts[] = {
    {2, 3},
    {3, 3},
    {4, 2},
    {5, 4},
    {9, 6},
    {10, 9},
    {11, 3},
    {12, 5},
    {13, 2},
    {14, 6},
    {15, 5},
    {17, 8},
    {18, 5},
    {19, 70},
    {20, 6},
    {22, 9},
    {23, 2},
    {24, 0},
    {25, 1},
    {26, 6},
    {27, 0},
    {28, 3},
    {29, 8},
    {30, 12},
    {31, 3},
    {32, 18},
    {33, 2},
    {34, 4},
    {35, 20},
    {36, 8},
    {38, 2},
    {43, 14},
    {44, 8},
    {45, 4},
    {47, 3},
    {48, 18},
    {49, 100},
    {50, 48},
    {51, 16},
    {52, 15},
    {53, 14},
    {54, 4},
    {55, 0},
    {56, 4},
    {57, 0},
    {58, 81},
    {59, 3},
    {60, 7},
    {61, 3},
    {62, 2},
    {63, 4},
    {64, 0},
    {65, 0},
    {66, 3},
    {67, 11},
    {68, 10},
    {69, 12},
    {70, 0},
    {72, 3},
    {73, 23},
    {74, 21},
    {75, 0},
    {76, 0},
    {77, 28},
    {78, 4},
    {79, 4},
    {81, 7},
    {82, 3},
    {84, 3},
    {85, 18},
    {87, 16},
    {88, 21},
    {89, 40},
    {90, 2},
    {91, 24},
    {92, 2},
    {93, 0},
    {94, 3},
    {95, 8},
    {96, 25},
    {97, 2},
    {98, 8},
    {99, 2},
    {101, 35},
    {103, 2},
    {104, 5},
    {105, 10},
    {106, 8},
    {107, 2},
    {108, 4},
    {109, 3},
    {110, 0},
    {111, 8},
    {112, 9},
    {114, 12},
    {115, 3},
    {116, 4},
    {117, 20},
    {118, 4},
    {119, 32},
    {120, 5},
    {121, 5},
    {122, 6},
    {123, 21},
    {124, 1},
    {125, 24},
    {126, 3},
    {127, 3},
    {128, 3},
    {129, 3},
    {130, 3},
    {131, 3},
    {132, 3},
    {133, 4},
    {134, 20},
    {135, 40},
    {136, 8},
    {137, 2},
    {138, 5},
    {139, 0},
    {140, 8},
    {141, 4},
    {142, 3},
    {144, 4},
    {145, 5},
    {146, 8},
    {147, 4},
    {148, 3},
    {149, 12},
    {150, 36},
    {151, 4},
    {152, 0},
    {153, 53},
    {154, 3},
    {155, 2},
    {157, 2},
    {158, 6},
    {159, 12},
    {256, 24},
    {257, 4},
    {258, 8},
    {259, 8},
    {261, 0},
    {262, 3},
    {263, 11},
    {264, 3},
    {265, 0},
    {266, 0},
    {267, 0},
    {268, 3},
    {270, 0},
    {271, 1},
    {272, 0},
    {273, 6},
    {274, 3},
    {275, 3},
    {276, 3},
    {277, 2},
    {278, 8},
    {279, 3},
    {280, 3},
    {281, 10},
    {282, 7},
    {283, 3},
    {284, 4},
    {285, 4},
    {286, 11},
    {287, 3},
    {288, 3},
    {289, 2},
    {290, 37},
    {291, 2},
    {292, 8},
    {293, 8},
    {294, 0},
    {295, 1},
    {296, 1},
    {297, 2},
    {298, 8},
    {299, 2},
    {300, 0},
    {301, 2},
    {302, 12},
    {303, 4},
    {304, 3},
    {305, 4},
    {306, 4},
    {307, 4},
    {308, 11},
    {309, 4},
    {311, 6},
    {312, 4},
    {313, 3},
    {314, 3},
    {315, 5},
    {316, 4},
    {317, 24},
    {318, 4},
    {319, 20},
    {320, 7},
    {321, 19},
    {322, 2},
    {323, 2},
    {324, 4},
    // Written only as the older version of MediaInfoV2 and ClientStatsV2.
    {16, 44},
    {39, 52},
};

class ElementLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(ElementLayoutTest, WrittenWithTheCatalogueLengthAndReadBackWhole) {
    const LayoutCase& c = GetParam();
    Msg m;
    const uint16_t setTag = c.tag == 16 ? 50 : c.tag == 39 ? 49 : c.tag;
    m.Flag(FlagIndexByTag().at(setTag)) = true;
    ASSERT_TRUE(m.Encode()) << m.ErrorCode;
    const auto value = FirstValue(EncodedRecords(m), c.tag);
    ASSERT_TRUE(value.has_value()) << "tag " << c.tag << " not written";
    EXPECT_EQ(value->size(), c.length) << Msg::GetIEName(c.tag);

    // A strict decode: the reader takes exactly the written bytes.
    Msg decoded;
    ASSERT_TRUE(decoded.DecodeFromBuffer(m.Buffer.get(), m.EncodedLength)) << decoded.ErrorCode;
    EXPECT_TRUE(decoded.Flag(FlagIndexByTag().at(c.tag)) || (c.tag == 257 && decoded.SmsCarrierExcludeV1ListPresent))
        << Msg::GetIEName(c.tag);
    EXPECT_TRUE(decoded.UnknownElements.empty());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ElementLayoutTest, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             std::string name = Msg::GetIEName(info.param.tag);
                             return name == "unknown" ? "Tag" + std::to_string(info.param.tag) : name;
                         });

TEST(ElementLayout, EveryElementWithAWriterIsInTheTable) {
    std::map<uint16_t, bool> listed;
    for (const LayoutCase& c : kLayouts) listed[c.tag] = true;
    for (const auto& [tag, index] : FlagIndexByTag()) {
        if (tag == 37 || tag == 269 || tag == 310) continue;  // the header; BonusV1 and Tag310 below
        EXPECT_TRUE(listed.count(tag)) << "tag " << tag;
    }
}

// ---- Values with their bytes -----------------------------------------------------

struct ValueCase {
    const char* name;
    uint16_t tag;
    std::function<void(Msg&)> set;
    const char* bytes;                              // the value as written
    std::function<bool(const Msg&)> readBackEqual;  // the decoded message holds the value
};

class ElementValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ElementValueTest, WritesTheBytesAndReadsTheValue) {
    const ValueCase& c = GetParam();
    Msg m;
    c.set(m);
    ASSERT_TRUE(m.Encode()) << m.ErrorCode;
    const auto value = FirstValue(EncodedRecords(m), c.tag);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(ToHex(*value), ToHex(Hex(c.bytes)));

    Msg decoded;
    const Bytes input = MessageBytes(0, Record(c.tag, Hex(c.bytes)));
    ASSERT_TRUE(decoded.DecodeFromBuffer(input.data(), input.size())) << decoded.ErrorCode;
    EXPECT_TRUE(c.readBackEqual(decoded));
}

using IE = CVoipSignalingTypes;

INSTANTIATE_TEST_SUITE_P(
    Values, ElementValueTest,
    testing::Values(
        ValueCase{"UsernameV1", 2,
                  [](Msg& m) {
                      m.UsernameV1.Username = "ann";
                      m.UsernameV1Present = true;
                  },
                  "00 04 61 6E 6E 00",
                  [](const Msg& m) { return m.UsernameV1Present && m.UsernameV1.Username == "ann"; }},
        ValueCase{"ResultV1", 10,
                  [](Msg& m) {
                      m.ResultV1 = {31, -2, "ok"};
                      m.ResultV1Present = true;
                  },
                  "00 1F FF FF FF FE 00 03 6F 6B 00",
                  [](const Msg& m) {
                      return m.ResultV1 == IE::IEResultV1{31, -2, "ok"};
                  }},
        ValueCase{"UserstatusV2", 31,
                  [](Msg& m) {
                      m.UserstatusV2 = {IE::usBusy, true};
                      m.UserstatusV2Present = true;
                  },
                  "00 06 01",
                  [](const Msg& m) {
                      return m.UserstatusV2 == IE::IEUserstatusV2{IE::usBusy, true};
                  }},
        ValueCase{"CallIdV1", 12,
                  [](Msg& m) {
                      m.CallIdV1 = {true, 0x01020304};
                      m.CallIdV1Present = true;
                  },
                  "01 01 02 03 04",
                  [](const Msg& m) {
                      return m.CallIdV1 == IE::IECallIdV1{true, 0x01020304};
                  }},
        ValueCase{"TimezoneV1", 13,
                  [](Msg& m) {
                      m.TimezoneV1 = -60;
                      m.TimezoneV1Present = true;
                  },
                  "FF C4", [](const Msg& m) { return m.TimezoneV1 == -60; }},
        ValueCase{"CountryV1Negative", 33,
                  [](Msg& m) {
                      m.CountryV1 = CVoipCommonTypes::cntAbusive;
                      m.CountryV1Present = true;
                  },
                  "FF FA", [](const Msg& m) { return m.CountryV1 == -6; }},
        ValueCase{"LanguageV1", 38,
                  [](Msg& m) {
                      m.LanguageV1 = static_cast<CVoipCommonTypes::ELanguage>(0x6465);
                      m.LanguageV1Present = true;
                  },
                  "64 65", [](const Msg& m) { return m.LanguageV1 == 0x6465; }},
        ValueCase{"HeartbeatIntervalV1", 9,
                  [](Msg& m) {
                      m.HeartbeatIntervalV1 = {timeUnitSeconds, 30};
                      m.HeartbeatIntervalV1Present = true;
                  },
                  "00 03 00 00 00 1E",
                  [](const Msg& m) {
                      return m.HeartbeatIntervalV1 == IE::IEInterval{timeUnitSeconds, 30};
                  }},
        ValueCase{"ProcessVersionV1", 43,
                  [](Msg& m) {
                      m.ProcessVersionV1 = {IE::procClient, 4, 1, 462};
                      m.ProcessVersionV1Present = true;
                  },
                  "00 01 00 00 00 04 00 00 00 01 00 00 01 CE",
                  [](const Msg& m) {
                      return m.ProcessVersionV1 == IE::IEProcessVersionV1{IE::procClient, 4, 1, 462};
                  }},
        ValueCase{"SourceV3", 112,
                  [](Msg& m) {
                      m.SourceV3 = {1, false, "al", true, 7};
                      m.SourceV3Present = true;
                  },
                  "00 01 00 00 03 61 6C 00 01 00 07",
                  [](const Msg& m) {
                      return m.SourceV3 == IE::IESourceV3{1, false, "al", true, 7};
                  }},
        ValueCase{"DestinationV1", 15,
                  [](Msg& m) {
                      m.DestinationV1 = {2, "0031"};
                      m.DestinationV1Present = true;
                  },
                  "00 02 00 05 30 30 33 31 00",
                  [](const Msg& m) {
                      return m.DestinationV1 == IE::IEDestinationV1{2, "0031"};
                  }},
        ValueCase{"BalanceV4", 85,
                  [](Msg& m) {
                      m.BalanceV4 = {1, -150000, 2, -3, 4, "EUR"};
                      m.BalanceV4Present = true;
                  },
                  "01 FF FF FF FF FF FD B6 10 00 02 FF FD 00 04 00 04 45 55 52 00",
                  [](const Msg& m) { return m.BalanceV4 == IE::IEBalanceV4{1, -150000, 2, -3, 4, "EUR"}; }},
        ValueCase{"CryptoKeyV1", 25,
                  [](Msg& m) {
                      m.CryptoKeyV1.Length = 3;
                      m.CryptoKeyV1.Key[0] = 0xAA;
                      m.CryptoKeyV1.Key[1] = 0xBB;
                      m.CryptoKeyV1.Key[2] = 0xCC;
                      m.CryptoKeyV1Present = true;
                  },
                  "03 AA BB CC",
                  [](const Msg& m) {
                      return m.CryptoKeyV1.Length == 3 && m.CryptoKeyV1.Key[0] == 0xAA && m.CryptoKeyV1.Key[2] == 0xCC;
                  }},
        ValueCase{"MacAddressV1", 26,
                  [](Msg& m) {
                      m.MacAddressV1.Address = {0, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
                      m.MacAddressV1Present = true;
                  },
                  "00 1B 21 3C 4D 5E",
                  [](const Msg& m) {
                      return m.MacAddressV1.Address == std::array<uint8_t, 6>{0, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
                  }},
        ValueCase{"ForwardInfoV1", 53,
                  [](Msg& m) {
                      m.ForwardInfoV1.Mode = 2;
                      m.ForwardInfoV1.Entries[1] = {true, "9"};
                      m.ForwardInfoV1Present = true;
                  },
                  "00 02 00 00 01 00 01 00 02 39 00 00 00 01 00",
                  [](const Msg& m) { return m.ForwardInfoV1.Mode == 2 && m.ForwardInfoV1.Entries[1].Number == "9"; }},
        ValueCase{"PhoneNrInfoV1", 96,
                  [](Msg& m) {
                      m.PhoneNrInfoV1.Types[0] = IE::pntMobile;
                      m.PhoneNrInfoV1.Numbers[0] = "12";
                      m.PhoneNrInfoV1Present = true;
                  },
                  "00 03 00 03 31 32 00 00 00 00 01 00 00 00 00 01 00 00 00 00 01 00 00 00 00 01 00",
                  [](const Msg& m) {
                      return m.PhoneNrInfoV1.Types[0] == IE::pntMobile && m.PhoneNrInfoV1.Numbers[0] == "12";
                  }},
        ValueCase{"LogonMediaInfoV1CountCut", 52,
                  [](Msg& m) {
                      m.LogonMediaInfoV1.CodecCount = 7;
                      m.LogonMediaInfoV1.Codecs = {1, 2, 3, 4, 5};
                      m.LogonMediaInfoV1Present = true;
                  },
                  "05 00 01 00 02 00 03 00 04 00 05 00 00 00 00",
                  [](const Msg& m) { return m.LogonMediaInfoV1.CodecCount == 5 && m.LogonMediaInfoV1.Codecs[4] == 5; }},
        ValueCase{"FirstNameV1", 127,
                  [](Msg& m) {
                      m.FirstNameV1.Value = "Ann";
                      m.FirstNameV1Present = true;
                  },
                  "00 04 41 6E 6E 00", [](const Msg& m) { return m.FirstNameV1.Value == "Ann"; }},
        ValueCase{"FileSizeV1", 144,
                  [](Msg& m) {
                      m.FileSizeV1.Value = 8192;
                      m.FileSizeV1Present = true;
                  },
                  "00 00 20 00", [](const Msg& m) { return m.FileSizeV1.Value == 8192; }},
        ValueCase{"ConnectionTypeV2", 315,
                  [](Msg& m) {
                      m.ConnectionTypeV2 = {connType3G, "3G"};
                      m.ConnectionTypeV2Present = true;
                  },
                  "00 02 00 03 33 47 00",
                  [](const Msg& m) {
                      return m.ConnectionTypeV2 == IE::IEConnectionTypeV2{connType3G, "3G"};
                  }},
        ValueCase{"Tag308", 308,
                  [](Msg& m) {
                      m.Tag308 = {2, {1, 2, 0, 0, 0}};
                      m.Tag308Present = true;
                  },
                  "02 00 01 00 02 00 00 00 00 00 00",
                  [](const Msg& m) {
                      return m.Tag308 == IE::IETag308{2, {1, 2, 0, 0, 0}};
                  }},
        ValueCase{"PublicAddressIPV6V1", 319,
                  [](Msg& m) {
                      m.PublicAddressIPV6V1.Address[0] = 0xFE;
                      m.PublicAddressIPV6V1.Address[1] = 0x80;
                      m.PublicAddressIPV6V1.Port = 5004;
                      m.PublicAddressIPV6V1Present = true;
                  },
                  "FE 80 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 13 8C",
                  [](const Msg& m) {
                      return m.PublicAddressIPV6V1.Address[0] == 0xFE && m.PublicAddressIPV6V1.Port == 5004;
                  }},
        ValueCase{"VoipStatReferenceV2", 321,
                  [](Msg& m) {
                      m.VoipStatReferenceV2 = {"r", 1, -1, 2, {9, 8, 7, 6}};
                      m.VoipStatReferenceV2Present = true;
                  },
                  "00 02 72 00 00 00 00 01 FF FF FF FF 00 00 00 02 09 08 07 06",
                  [](const Msg& m) {
                      return m.VoipStatReferenceV2 == IE::IEVoipStatReferenceV2{"r", 1, -1, 2, {9, 8, 7, 6}};
                  }},
        ValueCase{"BinaryDataV1", 90,
                  [](Msg& m) {
                      const uint8_t bytes[] = {1, 2, 3};
                      m.BinaryDataV1.Set(bytes, 3);
                      m.BinaryDataV1Present = true;
                  },
                  "00 03 01 02 03",
                  [](const Msg& m) {
                      return m.BinaryDataV1.Data == Bytes{1, 2, 3};
                  }}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// ---- Bounds, cuts and limits ------------------------------------------------------

TEST(ElementCodecs, UsernameOf45CharactersGoesOutAs39) {
    Msg m;
    m.UsernameV1.Username = std::string(45, 'n');
    m.UsernameV1Present = true;
    ASSERT_TRUE(m.Encode());
    const auto value = FirstValue(EncodedRecords(m), 2);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size(), 42u);
    EXPECT_EQ((*value)[0], 0x00);
    EXPECT_EQ((*value)[1], 40);
    EXPECT_EQ(m.UsernameV1.Username, std::string(39, 'n'));
}

TEST(ElementCodecs, UsernameLengthIsCappedAt42) {
    Msg m;
    CVoipSignalingTypes::IEUsernameV1 name{std::string(39, 'a')};
    EXPECT_EQ(m.GetLengthUsernameV1(name), 42);
    name.Username = std::string(60, 'a');
    EXPECT_EQ(m.GetLengthUsernameV1(name), 42);
    EXPECT_EQ(name.Username.size(), 39u);
}

TEST(ElementCodecs, GuidIsCutTo254AndWrittenAsMeasured) {
    Msg m(400);
    std::string guid(300, 'g');
    EXPECT_EQ(m.GetLengthGuidV1(guid), 257);
    m.Position = 0;
    ASSERT_TRUE(m.WriteGuidV1(guid, 400));
    EXPECT_EQ(m.Position, 257);
    EXPECT_EQ(guid.size(), 254u);
}

struct TextReadCase {
    const char* name;
    uint16_t tag;
    uint16_t lengthField;  // counts the final 0 byte
    bool accepted;
    size_t before = 0;  // bytes of the fields before the text
};

class ReceivedTextBoundTest : public testing::TestWithParam<TextReadCase> {};

TEST_P(ReceivedTextBoundTest, RefusesOverTheBoundUnlessTheReaderIsLenient) {
    const TextReadCase& c = GetParam();
    Bytes value(c.before, 0);
    value.push_back(static_cast<uint8_t>(c.lengthField >> 8));
    value.push_back(static_cast<uint8_t>(c.lengthField));
    value.insert(value.end(), c.lengthField - 1, 'x');
    value.push_back(0);
    const Bytes input = MessageBytes(0, Record(c.tag, value));
    Msg m;
    EXPECT_EQ(m.DecodeFromBuffer(input.data(), input.size()), c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(m.ErrorCode, Msg::ErrBadString);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReceivedTextBoundTest,
    testing::Values(TextReadCase{"Username41", 2, 41, false}, TextReadCase{"Username40", 2, 40, true},
                    TextReadCase{"DisplayName41", 59, 41, true}, TextReadCase{"ResultText257", 10, 257, false, 6},
                    TextReadCase{"ReasonText300", 81, 300, true, 4}, TextReadCase{"ChatText40000", 66, 40000, true},
                    TextReadCase{"GenericText5000", 72, 5000, true}, TextReadCase{"Guid300", 94, 300, true},
                    TextReadCase{"UniqueId513", 47, 513, false}, TextReadCase{"Prefix41", 154, 41, false},
                    TextReadCase{"VerificationCode50", 115, 50, true}),
    [](const testing::TestParamInfo<TextReadCase>& info) { return std::string(info.param.name); });

TEST(ElementCodecs, VerificationCodeIsCutToNineCharacters) {
    Msg m;
    m.VerificationCodeV1 = "1234567890123";
    m.VerificationCodeV1Present = true;
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(ToHex(*FirstValue(EncodedRecords(m), 115)), ToHex(TextBytes("123456789")));
}

TEST(ElementCodecs, ReceivedCountOfNineIsReadAsFive) {
    for (const uint16_t tag : {52, 74, 123, 308}) {
        Bytes value;
        if (tag == 52) value = Hex("09 00 01 00 02 00 03 00 04 00 05 01 01 01 01");
        if (tag == 74 || tag == 123) value = Concat({Hex("09"), Bytes(20, 1)});
        if (tag == 308) value = Hex("09 00 01 00 02 00 03 00 04 00 05");
        const Bytes input = MessageBytes(0, Record(tag, value));
        Msg m;
        ASSERT_TRUE(m.DecodeFromBuffer(input.data(), input.size())) << tag;
        const uint32_t count = tag == 52    ? m.LogonMediaInfoV1.CodecCount
                               : tag == 74  ? m.RtpPayLoadTypeV1.Count
                               : tag == 123 ? m.MediaFrameInfoV1.Count
                                            : m.Tag308.Count;
        EXPECT_EQ(count, 5u) << tag;
    }
}

TEST(ElementCodecs, Tag153TextsAtOrAboveTheCountGoOutEmpty) {
    Msg m;
    m.Tag153.Count = 2;
    for (int i = 0; i < 5; ++i) {
        m.Tag153.Texts1[i] = "a";
        m.Tag153.Texts2[i] = "b";
    }
    m.Tag153Present = true;
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(FirstValue(EncodedRecords(m), 153)->size(), 53u + 4 * 1);
    EXPECT_EQ(m.Tag153.Texts1[1], "a");
    EXPECT_EQ(m.Tag153.Texts1[2], "");
    EXPECT_EQ(m.Tag153.Texts2[4], "");
}

TEST(ElementCodecs, Tag153CountIsCappedAtFive) {
    Msg m;
    m.Tag153.Count = 200;
    m.Tag153Present = true;
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(FirstValue(EncodedRecords(m), 153)->at(4 + 3), 5);

    Bytes value = *FirstValue(EncodedRecords(m), 153);
    value[7] = 200;
    const Bytes input = MessageBytes(0, Record(153, value));
    Msg decoded;
    ASSERT_TRUE(decoded.DecodeFromBuffer(input.data(), input.size()));
    EXPECT_EQ(decoded.Tag153.Count, 5);
}

TEST(ElementCodecs, BinaryBlobAtAndBeyondItsLimit) {
    for (const size_t n : {size_t{51200}, size_t{51201}}) {
        Bytes value{static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
        value.resize(2 + n, 0x5A);
        const Bytes input = MessageBytes(0, Record(90, value));
        Msg m;
        const bool ok = m.DecodeFromBuffer(input.data(), input.size());
        if (n == 51200) {
            ASSERT_TRUE(ok);
            EXPECT_EQ(m.BinaryDataV1.GetLength(), 51200);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(m.ErrorCode, Msg::ErrBinaryTooLong);
        }
    }
}

TEST(ElementCodecs, BinaryBlobCountPastTheInputIsRefused) {
    // The element says 5 bytes and the blob count says 0x1000.
    const Bytes input = MessageBytes(0, Record(90, Hex("10 00 01 02 03")));
    Msg m;
    EXPECT_FALSE(m.Decode(Msg::procConnectionServer, input.data(), input.size(), false));
    EXPECT_EQ(m.ErrorCode, Msg::ErrReadUnderflow);
}

TEST(ElementCodecs, ShorterReceivedBlobKeepsTheArray) {
    Msg m;
    CVoipSignalingTypes::IEBinaryBlob blob;
    blob.Set(Bytes(100, 1).data(), 100);
    const uint8_t* array = blob.Data.data();
    const Bytes input = Hex("00 02 07 08");
    m.SetInput(input.data());
    m.Position = 0;
    ASSERT_TRUE(m.ReadBinaryDataV1(4, blob));
    EXPECT_EQ(blob.Data, Bytes({7, 8}));
    EXPECT_EQ(blob.Data.data(), array);
}

TEST(ElementCodecs, CryptoKeyOverOneHundredBytesFailsWithItsOwnCode) {
    Bytes value{101};
    value.resize(102, 0x11);
    const Bytes input = MessageBytes(0, Record(25, value));
    Msg m;
    EXPECT_FALSE(m.DecodeFromBuffer(input.data(), input.size()));
    EXPECT_EQ(m.ErrorCode, Msg::ErrBadKeyLength);

    Msg sender;
    sender.CryptoKeyV1.Length = 101;
    sender.CryptoKeyV1Present = true;
    EXPECT_FALSE(sender.Encode());
    EXPECT_EQ(sender.ErrorCode, Msg::ErrBadKeyLength);
}

TEST(ElementCodecs, CryptoKeyCountPastTheInputIsRefused) {
    const Bytes input = MessageBytes(0, Record(25, Hex("40 01 02")));
    Msg m;
    EXPECT_FALSE(m.Decode(Msg::procConnectionServer, input.data(), input.size(), false));
    EXPECT_EQ(m.ErrorCode, Msg::ErrReadUnderflow);
}

TEST(ElementCodecs, TaggedStringWritesItsWholeElement) {
    Msg m(32);
    CVoipSignalingTypes::IETaggedString name(127);
    name.Value = "Ann";
    EXPECT_EQ(m.GetLengthTaggedString(name), 6);
    m.Position = 0;
    ASSERT_TRUE(m.WriteTaggedString(name, 32));
    EXPECT_EQ(ToHex(m.Buffer.get(), m.Position), "00 7F 00 06 00 04 41 6E 6E 00");
}

TEST(ElementCodecs, ReceivedTaggedStringIsTrimmed) {
    const Bytes input = MessageBytes(0, Record(127, TextBytes("  Ann \t")));
    Msg m;
    ASSERT_TRUE(m.DecodeFromBuffer(input.data(), input.size()));
    EXPECT_EQ(m.FirstNameV1.Value, "Ann");
    EXPECT_EQ(m.FirstNameV1.Tag, 127);
}

TEST(ElementCodecs, HeaderV2SenderNameIsTrimmedButHeaderV1KeepsBlanks) {
    Msg m;
    const Bytes input2 = Concat({Bytes{0}, Record(37, HeaderV2Value(7, " al ")), Record(46, {})});
    ASSERT_TRUE(m.DecodeFromBuffer(input2.data(), input2.size()));
    EXPECT_EQ(m.HeaderV2.SenderName, "al");

    Bytes v1 = HeaderV2Value(7, " al ");
    v1.pop_back();  // HeaderV1 has no peer flag
    const Bytes input1 = Concat({Bytes{0}, Record(1, v1), Record(46, {})});
    ASSERT_TRUE(m.DecodeFromBuffer(input1.data(), input1.size()));
    EXPECT_EQ(m.HeaderV2.SenderName, " al ");
}

TEST(ElementCodecs, BonusV1IsReadButNeverWritten) {
    const Bytes input = MessageBytes(0, Record(269, Hex("01 00")));
    Msg m;
    ASSERT_TRUE(m.DecodeFromBuffer(input.data(), input.size()));
    EXPECT_TRUE(m.BonusV1Present);
    EXPECT_TRUE(m.BonusV1.Flag1);
    ASSERT_TRUE(m.Encode());
    for (const auto& record : EncodedRecords(m)) EXPECT_NE(record.tag, 269);
}

TEST(ElementCodecs, Tag310IsKeptAsUnknownAndWrittenAgain) {
    Msg sender;
    sender.Tag310 = true;
    sender.Tag310Present = true;
    ASSERT_TRUE(sender.Encode());
    EXPECT_EQ(ToHex(*FirstValue(EncodedRecords(sender), 310)), "01");

    Msg m;
    ASSERT_TRUE(m.DecodeFromBuffer(sender.Buffer.get(), sender.EncodedLength));
    EXPECT_FALSE(m.Tag310Present);
    ASSERT_EQ(m.UnknownElements.size(), 1u);
    EXPECT_EQ(m.UnknownElements[0].Tag, 310);
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(ToHex(*FirstValue(EncodedRecords(m), 310)), "01");
}

TEST(ElementCodecs, AppendsLeaveTheSingleValueAlone) {
    Msg m;
    m.UsernameV1.Username = "one";
    m.UsernameV1Present = true;
    EXPECT_TRUE(m.AddUsernameV1({"two"}));
    EXPECT_TRUE(m.UsernameV1Present);
    EXPECT_EQ(m.UsernameV1.Username, "one");
    EXPECT_TRUE(m.UsernameV1ListPresent);
    ASSERT_EQ(m.UsernameV1List.size(), 1u);
    EXPECT_TRUE(m.AddUserInfoV2({}));
    EXPECT_TRUE(m.AddContactGroupV1({1, 2, "g"}));
    EXPECT_TRUE(m.AddSmsCarrierExcludeV1({9}));
    EXPECT_TRUE(m.UserInfoV2ListPresent && m.ContactGroupV1ListPresent && m.SmsCarrierExcludeV1ListPresent);
    EXPECT_FALSE(m.UserInfoV2Present);
}

}  // namespace

namespace {

TEST(ElementNames, NameTheNamedTagsOnly) {
    EXPECT_STREQ(Msg::GetIEName(37), "HeaderV2");
    EXPECT_STREQ(Msg::GetIEName(1), "HeaderV1");
    EXPECT_STREQ(Msg::GetIEName(324), "AudioViaZup");
    EXPECT_STREQ(Msg::GetIEName(100), "AlternativeChargeInfoV1");
    EXPECT_STREQ(Msg::GetIEName(46), "EndOfMessage");
    EXPECT_STREQ(Msg::GetIEName(148), "Service_ONumberV1");
    EXPECT_STREQ(Msg::GetIEName(149), "unknown");
    EXPECT_STREQ(Msg::GetIEName(310), "unknown");
    EXPECT_STREQ(Msg::GetIEName(0), "unknown");
    EXPECT_STREQ(Msg::GetIEName(325), "unknown");
    int named = 0;
    for (uint32_t tag = 0; tag <= 0xFFFF; ++tag)
        named += std::string(Msg::GetIEName(static_cast<uint16_t>(tag))) != "unknown" ? 1 : 0;
    EXPECT_EQ(named, 195);
}

TEST(ElementCodecs, Tag308CountIsCappedAtFiveWhenWritten) {
    Msg m;
    m.Tag308 = {9, {1, 2, 3, 4, 5}};
    m.Tag308Present = true;
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(ToHex(*FirstValue(EncodedRecords(m), 308)), "05 00 01 00 02 00 03 00 04 00 05");
}

}  // namespace
