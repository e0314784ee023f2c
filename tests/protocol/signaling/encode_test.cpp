// Encoding: byte form, order, older versions, buffer and limits.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

Msg HeaderOnly(const std::string& sender = "alice") {
    Msg m;
    m.HeaderV2.SenderName = sender;
    return m;
}

TEST(Encode, HeaderOnlyMessageIsFlagsHeaderV2HeaderV1AndEnd) {
    Msg m = HeaderOnly();
    m.HeaderV2.SessionId = 0x11223344;
    m.HeaderV2.SequenceNumber = 5;
    m.HeaderV2.MessageType = 2;
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(m.EncodedLength, 54u);
    EXPECT_EQ(
        ToHex(EncodedBytes(m)),
        ToHex(Concat({Hex("00"), Record(37, Hex("00 01 11 22 33 44 00 00 00 05 00 02 00 06 61 6C 69 63 65 00 00")),
                      Record(1, Hex("00 01 11 22 33 44 00 00 00 05 00 02 00 06 61 6C 69 63 65 00")),
                      Hex("00 2E 00 00")})));
}

TEST(Encode, ReservedBytesAreZeroAndTheFlagsByteFollows) {
    Msg m = HeaderOnly();
    ASSERT_TRUE(m.Encode(Msg::procClient, 18, true));
    EXPECT_EQ(m.EncodedLength, 18u + 54u);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(m.Buffer[i], 0) << i;
    EXPECT_EQ(m.Buffer[18], 0x01);
    EXPECT_TRUE(Msg::IsEncrypted(m.Buffer[18]));
    EXPECT_EQ(Tags(EncodedRecords(m, 18)), (std::vector<uint16_t>{37, 1, 46}));
}

TEST(Encode, IsEncryptedReadsBitZeroOnly) {
    EXPECT_TRUE(Msg::IsEncrypted(0x01));
    EXPECT_FALSE(Msg::IsEncrypted(0x00));
    EXPECT_FALSE(Msg::IsEncrypted(0xFE));
}

TEST(Encode, HeaderIsWrittenEvenWhenItsFlagWasCleared) {
    Msg m = HeaderOnly();
    m.HeaderV2Present = false;
    m.HeaderV2.HeaderVersion = 9;
    ASSERT_TRUE(m.Encode());
    EXPECT_TRUE(m.HeaderV2Present);
    EXPECT_EQ(m.HeaderV2.HeaderVersion, 1);
    EXPECT_EQ(Tags(EncodedRecords(m)), (std::vector<uint16_t>{37, 1, 46}));
}

TEST(Encode, HeaderTextReplacesAndSenderNameIsTrimmed) {
    Msg m = HeaderOnly();
    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, "  bob  ", 0, false));
    EXPECT_EQ(m.HeaderV2.SenderName, "bob");
    const Bytes header = *FirstValue(EncodedRecords(m), 37);
    EXPECT_EQ(header[12], 0x00);
    EXPECT_EQ(header[13], 0x04);  // three letters and the 0 byte

    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, std::string("carol"), 0, false));
    EXPECT_EQ(m.HeaderV2.SenderName, "carol");
}

TEST(Encode, LongSenderNameIsCutThenTrimmed) {
    Msg m = HeaderOnly(std::string(38, 'a') + " " + std::string(10, 'b'));
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(m.HeaderV2.SenderName, std::string(38, 'a'));
}

TEST(Encode, BufferGrowsOnlyWhenNeeded) {
    Msg m = HeaderOnly();
    EXPECT_EQ(m.GetBufferSize(), 0u);
    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, 18, false));
    EXPECT_EQ(m.GetBufferSize(), 18u + 1000u);
    const uint8_t* first = m.Buffer.get();

    ASSERT_TRUE(m.Encode());  // smaller: the buffer stays
    EXPECT_EQ(m.Buffer.get(), first);

    m.ChatTextV1 = std::string(3000, 'c');
    m.ChatTextV1Present = true;
    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, 18, false));
    EXPECT_EQ(m.GetBufferSize(), 18u + m.GetEncodedLength());
    EXPECT_EQ(m.EncodedLength, m.GetBufferSize());
}

TEST(Encode, GivenBufferIsUsedWhenLargeEnough) {
    Msg m(4096);
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(m.GetBufferSize(), 4096u);
}

TEST(Encode, EncodingTwiceGivesTheSameBytes) {
    Msg m;
    FillEveryElement(m, 3);
    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, 18, true));
    const Bytes first = EncodedBytes(m);
    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, 18, true));
    EXPECT_EQ(EncodedBytes(m), first);
}

TEST(Encode, ElementsFollowTheFixedOrder) {
    Msg m = HeaderOnly();
    m.QueryIdV1Present = true;
    m.ResultV1Present = true;
    m.UsernameV1Present = true;
    m.AudioViaZupPresent = true;
    m.FirstNameV1Present = true;
    m.CallIdV1Present = true;
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(Tags(EncodedRecords(m)), (std::vector<uint16_t>{37, 1, 2, 127, 10, 12, 54, 324, 46}));
}

TEST(Encode, RepeatableElementsGoOutSingleValueFirst) {
    Msg m = HeaderOnly();
    m.UsernameV1.Username = "first";
    m.UsernameV1Present = true;
    for (const char* name : {"a", "b", "c"}) m.AddUsernameV1({name});
    ASSERT_TRUE(m.Encode());
    std::vector<std::string> names;
    for (const auto& r : EncodedRecords(m))
        if (r.tag == 2) names.emplace_back(r.value.begin() + 2, r.value.end() - 1);
    EXPECT_EQ(names, (std::vector<std::string>{"first", "a", "b", "c"}));
}

TEST(Encode, ListIsWrittenOnlyWhenItsFlagIsSet) {
    Msg m = HeaderOnly();
    m.UserInfoV2List.resize(2);
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(Tags(EncodedRecords(m)), (std::vector<uint16_t>{37, 1, 46}));
}

struct OlderVersionCase {
    const char* name;
    std::function<void(Msg&)> set;
    std::vector<uint16_t> tags;  // between HeaderV1 and EndOfMessage
    std::function<bool(const Msg&)> after;
};

class OlderVersionTest : public testing::TestWithParam<OlderVersionCase> {};

TEST_P(OlderVersionTest, NewerVersionBringsItsOlderOnes) {
    Msg m = HeaderOnly();
    GetParam().set(m);
    const uint32_t length = m.GetEncodedLength();
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(length, m.EncodedLength);
    auto tags = Tags(EncodedRecords(m));
    tags.erase(tags.begin(), tags.begin() + 2);
    tags.pop_back();
    EXPECT_EQ(tags, GetParam().tags);
    EXPECT_TRUE(GetParam().after(m));
}

INSTANTIATE_TEST_SUITE_P(
    Table, OlderVersionTest,
    testing::Values(
        OlderVersionCase{"EmailAddress",
                         [](Msg& m) {
                             m.EmailAddressV2 = std::string(50, 'e');
                             m.EmailAddressV2Present = true;
                         },
                         {126, 28},
                         [](const Msg& m) { return m.EmailAddressV1Present && m.EmailAddressV1.size() == 39; }},
        OlderVersionCase{"Userstatus",
                         [](Msg& m) {
                             m.UserstatusV2 = {Msg::usAway, true};
                             m.UserstatusV2Present = true;
                         },
                         {31, 4},
                         [](const Msg& m) { return m.UserstatusV1Present && m.UserstatusV1 == Msg::usAway; }},
        OlderVersionCase{"SearchInfo",
                         [](Msg& m) {
                             m.SearchInfoV2.SearchText = "x";
                             m.SearchInfoV2Present = true;
                             m.SearchInfoV3Present = true;
                         },
                         {48, 73, 11},
                         [](const Msg& m) { return m.SearchInfoV1Present && m.SearchInfoV1 == "x"; }},
        OlderVersionCase{"SourceV3",
                         [](Msg& m) {
                             m.SourceV3 = {1, true, "me", true, 9};
                             m.SourceV3Present = true;
                         },
                         {112, 29, 14},
                         [](const Msg& m) {
                             return m.SourceV2 == Msg::IESourceV2{1, "me", true, 9} &&
                                    m.SourceV1 == Msg::IESourceV1{1, "me", true} && m.SourceV1Present &&
                                    m.SourceV2Present;
                         }},
        OlderVersionCase{"MediaInfo",
                         [](Msg& m) {
                             m.MediaInfoV2.CodecCount = 2;
                             m.MediaInfoV2.Flags = {true, true, true, true, true};
                             m.MediaInfoV2Present = true;
                         },
                         {50, 16},
                         [](const Msg& m) { return m.MediaInfoV1.Flag && m.MediaInfoV1.CodecCount == 2; }},
        OlderVersionCase{
            "MediaInfoV1Alone", [](Msg& m) { m.MediaInfoV1Present = true; }, {}, [](const Msg&) { return true; }},
        OlderVersionCase{"Bonus",
                         [](Msg& m) {
                             m.BonusV2 = {true, false, true};
                             m.BonusV2Present = true;
                         },
                         {279},
                         [](const Msg& m) { return m.BonusV1Present && m.BonusV1.Flag1 && !m.BonusV1.Flag2; }},
        OlderVersionCase{"BalanceV4",
                         [](Msg& m) {
                             m.BalanceV4 = {1, -5, 2, 3, 4, "EUR"};
                             m.BalanceV4Present = true;
                         },
                         {85, 77, 32},
                         [](const Msg& m) {
                             return m.BalanceV3.Currency == "EUR" && m.BalanceV3.Date == Msg::TDateValue{} &&
                                    m.BalanceV3.Value5 == -1 && m.BalanceV2 == m.BalanceV4;
                         }},
        // The copy of tag 35 made from ChargeInfoV2 leaves the message's own
        // ChargeInfoV1 alone, so a second encode writes the same bytes.
        OlderVersionCase{
            "ChargeInfoV2",
            [](Msg& m) {
                m.ChargeInfoV2 = {10, 20, 30, 40};
                m.ChargeInfoV2Present = true;
            },
            {256, 35},
            [](const Msg& m) { return !m.ChargeInfoV1Present && m.ChargeInfoV1 == Msg::IEChargeInfoV1{}; }},
        // A sender that set both sends its own ChargeInfoV1 at its place and
        // the one made from ChargeInfoV2 after it.
        OlderVersionCase{"ChargeInfoBoth",
                         [](Msg& m) {
                             m.ChargeInfoV1 = {1, 2, 3};
                             m.ChargeInfoV1Present = true;
                             m.ChargeInfoV2 = {10, 20, 30, 40};
                             m.ChargeInfoV2Present = true;
                         },
                         {35, 256, 35},
                         [](const Msg& m) {
                             return m.ChargeInfoV1 == Msg::IEChargeInfoV1{1, 2, 3};
                         }},
        OlderVersionCase{
            "ChargeInfoV1Alone", [](Msg& m) { m.ChargeInfoV1Present = true; }, {35}, [](const Msg&) { return true; }},
        OlderVersionCase{"ClientStats",
                         [](Msg& m) {
                             for (uint32_t i = 0; i < 22; ++i) m.ClientStatsV2.Counters[i] = i + 1;
                             m.ClientStatsV2Present = true;
                         },
                         {49, 39},
                         [](const Msg& m) { return m.ClientStatsV1.Counters[9] == 10; }},
        OlderVersionCase{
            "QueuedMessage",
            [](Msg& m) {
                m.QueuedMessageV2 = {"from", 7, {}, 2, "hi"};
                m.QueuedMessageV2Present = true;
            },
            {91, 88},
            [](const Msg& m) { return m.QueuedMessageV1.MessageId == 7 && m.QueuedMessageV1.Text == "hi"; }},
        OlderVersionCase{"SmsBilling",
                         [](Msg& m) {
                             m.SmsBillingStatisticsInfoV2 = {1, 2, 3, 4, 5};
                             m.SmsBillingStatisticsInfoV2Present = true;
                         },
                         {125, 117},
                         [](const Msg& m) {
                             return m.SmsBillingStatisticsInfoV1 == Msg::IESmsBillingStatisticsInfoV1{1, 2, 3, 4};
                         }},
        OlderVersionCase{"ContactAttributes",
                         [](Msg& m) {
                             m.ContactAttributesV2.Values = {7, 0xFFFFFFFF, 2, 3, 4, 5};
                             m.ContactAttributesV2Present = true;
                         },
                         {317, 140},
                         [](const Msg& m) {
                             return m.ContactAttributesV1.Value1 == 7 && m.ContactAttributesV1.Value2 == 13;  // wraps
                         }},
        OlderVersionCase{"AccountStatus",
                         [](Msg& m) {
                             m.AccountStatusV2 = {-3, 4};
                             m.AccountStatusV2Present = true;
                         },
                         {316, 289},
                         [](const Msg& m) { return m.AccountStatusV1 == -3; }},
        OlderVersionCase{"ConnectionType",
                         [](Msg& m) {
                             m.ConnectionTypeV2 = {connTypeWiFi, "WiFi"};
                             m.ConnectionTypeV2Present = true;
                         },
                         {315, 297},
                         [](const Msg& m) { return m.ConnectionTypeV1 == connTypeWiFi; }}),
    [](const testing::TestParamInfo<OlderVersionCase>& info) { return std::string(info.param.name); });

// ---- Charge records, byte for byte --------------------------------------------------

struct ChargeBytesCase {
    const char* name;
    std::function<void(Msg&)> set;
    Bytes records;  // everything between HeaderV1 and EndOfMessage
};

class ChargeBytesTest : public testing::TestWithParam<ChargeBytesCase> {};

TEST_P(ChargeBytesTest, WritesTheseRecords) {
    const size_t headerBytes = 54 - 4;  // flags, HeaderV2, HeaderV1 of a header-only message
    Msg m = HeaderOnly();
    GetParam().set(m);
    const uint32_t length = m.GetEncodedLength();
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(length, m.EncodedLength);
    const Bytes all = EncodedBytes(m);
    ASSERT_GE(all.size(), headerBytes + 4);
    EXPECT_EQ(ToHex(Bytes(all.begin() + headerBytes, all.end() - 4)), ToHex(GetParam().records));
    EXPECT_EQ(ToHex(Bytes(all.end() - 4, all.end())), "00 2E 00 00");
    ASSERT_TRUE(m.Encode());
    EXPECT_EQ(ToHex(EncodedBytes(m)), ToHex(all)) << "a second encode";
}

const Bytes kOwnChargeV1 = Record(35, Hex("00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 02  00 00 00 03"));
const Bytes kChargeV2 = Record(256, Hex("00 00 00 00 00 00 00 0A  00 00 00 00 00 00 00 14  00 00 00 1E  00 00 00 28"));
const Bytes kChargeV1FromV2 = Record(35, Hex("00 00 00 00 00 00 00 0A  00 00 00 00 00 00 00 14  00 00 00 1E"));

void SetOwnChargeV1(Msg& m) {
    m.ChargeInfoV1 = {1, 2, 3};
    m.ChargeInfoV1Present = true;
}
void SetChargeV2(Msg& m) {
    m.ChargeInfoV2 = {10, 20, 30, 40};
    m.ChargeInfoV2Present = true;
}

INSTANTIATE_TEST_SUITE_P(Table, ChargeBytesTest,
                         testing::Values(ChargeBytesCase{"V1Only", SetOwnChargeV1, kOwnChargeV1},
                                         ChargeBytesCase{"V2Only", SetChargeV2, Concat({kChargeV2, kChargeV1FromV2})},
                                         ChargeBytesCase{"Both",
                                                         [](Msg& m) {
                                                             SetOwnChargeV1(m);
                                                             SetChargeV2(m);
                                                         },
                                                         Concat({kOwnChargeV1, kChargeV2, kChargeV1FromV2})},
                                         // The elements between them on the wire stay between the
                                         // two copies of tag 35.
                                         ChargeBytesCase{"BothAroundTickCount",
                                                         [](Msg& m) {
                                                             SetOwnChargeV1(m);
                                                             SetChargeV2(m);
                                                             m.TickCountV1 = 0x01020304;
                                                             m.TickCountV1Present = true;
                                                         },
                                                         Concat({Record(34, Hex("01 02 03 04")), kOwnChargeV1,
                                                                 kChargeV2, kChargeV1FromV2})}),
                         [](const testing::TestParamInfo<ChargeBytesCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Encode, UnknownElementsGoOutInOrderBeforeTheEnd) {
    Msg m = HeaderOnly();
    m.UnknownElements.push_back({500, {1, 2}});
    m.UnknownElements.push_back({0, {}});
    m.QueryIdV1Present = true;
    ASSERT_TRUE(m.Encode());
    const auto records = EncodedRecords(m);
    EXPECT_EQ(Tags(records), (std::vector<uint16_t>{37, 1, 54, 500, 0, 46}));
    EXPECT_EQ(records[3].value, Bytes({1, 2}));
}

TEST(Encode, MissingMandatoryElementWritesNothing) {
    Msg m = HeaderOnly();
    m.HeaderV2.MessageType = 203;  // needs CryptoKeyV1
    EXPECT_FALSE(m.Encode(Msg::procClient, 18, false));
    EXPECT_EQ(m.ErrorCode, Msg::ErrMandatoryMissing);
    EXPECT_EQ(m.GetBufferSize(), 0u);
    EXPECT_EQ(m.EncodedLength, 0u);
}

TEST(Encode, MessageOver65535BytesFailsInsteadOfWrapping) {
    Msg m = HeaderOnly();
    m.NodeGroupV1 = std::string(70000, 'n');  // unbounded text
    m.NodeGroupV1Present = true;
    EXPECT_GT(m.GetEncodedLength(), 65535u);
    EXPECT_FALSE(m.Encode());
    EXPECT_EQ(m.ErrorCode, Msg::ErrWriteOverflow);
    EXPECT_EQ(m.EncodedLength, 0u);

    // Just at the limit, reserved bytes included.
    m.NodeGroupV1 = std::string(100, 'n');
    const uint32_t length = m.GetEncodedLength();
    m.NodeGroupV1.append(65535 - 18 - length, 'n');
    EXPECT_EQ(m.GetEncodedLength(), 65535u - 18);
    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, 18, false));
    EXPECT_EQ(m.EncodedLength, 65535u);
    m.NodeGroupV1 += 'n';
    EXPECT_FALSE(m.Encode(Msg::procConnectionServer, 18, false));
    EXPECT_EQ(m.ErrorCode, Msg::ErrWriteOverflow);
}

TEST(Encode, MessageOverTwoMegabytesFailsAsTooLong) {
    Msg m = HeaderOnly();
    m.NodeGroupV1 = std::string(0x200000, 'n');
    m.NodeGroupV1Present = true;
    EXPECT_FALSE(m.Encode());
    EXPECT_EQ(m.ErrorCode, Msg::ErrTooLong);
}

TEST(Encode, SuccessClearsAnEarlierErrorCode) {
    Msg m = HeaderOnly();
    m.HeaderV2.MessageType = 203;
    EXPECT_FALSE(m.Encode(Msg::procClient, 0, false));
    m.HeaderV2.MessageType = 2;
    EXPECT_TRUE(m.Encode(Msg::procClient, 0, false));
    EXPECT_EQ(m.ErrorCode, 0u);
}

}  // namespace
