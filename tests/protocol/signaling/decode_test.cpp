// Decoding: the element loop, its errors, repeatable elements and the
// newer versions filled from older ones.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

// Decodes from a heap copy of exactly the input's size, so that a read past
// the end is caught by the address sanitizer.
bool DecodeExact(Msg& m, const Bytes& input, bool strict = true, Msg::EProcess process = Msg::procConnectionServer) {
    auto exact = std::make_unique<uint8_t[]>(input.size() + 1);
    std::copy(input.begin(), input.end(), exact.get());
    return m.Decode(process, input.empty() ? nullptr : exact.get(), input.size(), strict);
}

struct FailureCase {
    const char* name;
    Bytes input;
    bool strict;
    uint32_t error;
};

class DecodeFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeFailureTest, FailsWithTheRightCode) {
    Msg m;
    EXPECT_FALSE(DecodeExact(m, GetParam().input, GetParam().strict));
    EXPECT_EQ(m.ErrorCode, GetParam().error);
}

const Bytes kHeader = Record(37, HeaderV2Value(2));

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeFailureTest,
    testing::Values(
        FailureCase{"FlagsByteOnly", Hex("00"), true, Msg::ErrMandatoryMissing},
        FailureCase{"Nothing", Bytes{}, true, Msg::ErrMandatoryMissing},
        FailureCase{"NoHeader", Concat({Hex("00"), Record(54, Hex("00 00 00 01")), Record(46, {})}), true,
                    Msg::ErrMandatoryMissing},
        FailureCase{"OneByteOfATag", Concat({Hex("00"), kHeader, Hex("00")}), true, Msg::ErrReadUnderflow},
        FailureCase{"TagWithoutLength", Concat({Hex("00"), kHeader, Hex("00 36 00")}), true, Msg::ErrReadUnderflow},
        FailureCase{"DeclaredLengthPastTheEnd", Concat({Hex("00"), kHeader, Hex("00 36 00 05 00 00 00 01")}), true,
                    Msg::ErrReadUnderflow},
        FailureCase{"ValueShorterThanItsReaderNeeds", Concat({Hex("00"), kHeader, Record(54, Hex("00 00"))}), true,
                    Msg::ErrReadUnderflow},
        FailureCase{"StrictLengthMismatch", Concat({Hex("00"), kHeader, Record(4, Hex("00 03 00")), Record(46, {})}),
                    true, Msg::ErrLengthMismatch},
        FailureCase{"StrictEndOfMessageWithALength", Concat({Hex("00"), kHeader, Record(46, Hex("00"))}), true,
                    Msg::ErrLengthMismatch},
        FailureCase{"BadText", Concat({Hex("00"), kHeader, Record(2, Hex("00 00 00"))}), true, Msg::ErrBadString},
        FailureCase{"BinaryTooLong", Concat({Hex("00"), kHeader, Record(90, Hex("C8 01"))}), true,
                    Msg::ErrBinaryTooLong},
        FailureCase{"CryptoKeyTooLong", Concat({Hex("00"), kHeader, Record(25, Hex("65"))}), true,
                    Msg::ErrBadKeyLength}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(Decode, NonStrictReadsTheNextElementWhereTheReaderStopped) {
    // UserstatusV1 declared with 3 bytes: its third byte starts the next tag.
    const Bytes input =
        Concat({Hex("00"), kHeader, Hex("00 04 00 03 00 05 00"), Hex("36 00 04 00 00 00 09"), Record(46, {})});
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input, false)) << m.ErrorCode;
    EXPECT_EQ(m.UserstatusV1, 5);
    EXPECT_TRUE(m.QueryIdV1Present);
    EXPECT_EQ(m.QueryIdV1, 9u);
}

TEST(Decode, EndOfMessageWithALengthEndsTheLoopWithoutStrict) {
    const Bytes input = Concat({Hex("00"), kHeader, Record(46, Hex("01 02")), Hex("FF FF FF")});
    Msg m;
    EXPECT_TRUE(DecodeExact(m, input, false));
}

TEST(Decode, BytesAfterEndOfMessageAreIgnored) {
    const Bytes input = Concat({MessageBytes(2, {}), Hex("00 02 FF FF 01")});
    Msg m;
    EXPECT_TRUE(DecodeExact(m, input));
}

TEST(Decode, InputOver65535BytesIsRefused) {
    Bytes input = MessageBytes(2, {});
    input.resize(65536, 0);
    Msg m;
    EXPECT_FALSE(DecodeExact(m, input));
    EXPECT_EQ(m.ErrorCode, Msg::ErrTooLong);
    input.resize(65535);
    EXPECT_TRUE(DecodeExact(m, input));
}

TEST(Decode, FailureCodeIsNeverLeftFromAnEarlierDecode) {
    Msg m;
    const Bytes noHeader = Hex("00");
    EXPECT_FALSE(DecodeExact(m, noHeader));
    EXPECT_EQ(m.ErrorCode, Msg::ErrMandatoryMissing);
    const Bytes good = MessageBytes(2, {});
    EXPECT_TRUE(DecodeExact(m, good));
    EXPECT_EQ(m.ErrorCode, 0u);
}

TEST(Decode, UnknownTagsAreKeptWithTheirBytesAndWrittenAgain) {
    const Bytes input =
        MessageBytes(2, Concat({Record(0, Hex("AA")), Record(325, Hex("01 02 03")), Record(100, Hex("")),
                                Record(54, Hex("00 00 00 01")), Record(0xFFFF, Hex("09"))}));
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    ASSERT_EQ(m.UnknownElements.size(), 4u);
    EXPECT_EQ(m.UnknownElements[0].Tag, 0);
    EXPECT_EQ(m.UnknownElements[1].Tag, 325);
    EXPECT_EQ(m.UnknownElements[1].Data, Bytes({1, 2, 3}));
    EXPECT_EQ(m.UnknownElements[2].Tag, 100);
    EXPECT_EQ(m.UnknownElements[3].Tag, 0xFFFF);

    ASSERT_TRUE(m.Encode());
    const auto tags = Tags(EncodedRecords(m));
    EXPECT_EQ(std::vector<uint16_t>(tags.end() - 5, tags.end()), (std::vector<uint16_t>{0, 325, 100, 0xFFFF, 46}));
}

TEST(Decode, ResetsTheMessageFirst) {
    Msg m;
    const Bytes first = MessageBytes(2, Concat({Record(54, Hex("00 00 00 01")), Record(999, Hex("01"))}));
    ASSERT_TRUE(DecodeExact(m, first));
    const Bytes second = MessageBytes(3, {});
    ASSERT_TRUE(DecodeExact(m, second));
    EXPECT_FALSE(m.QueryIdV1Present);
    EXPECT_TRUE(m.UnknownElements.empty());
    EXPECT_EQ(m.HeaderV2.MessageType, 3);
}

// ---- Header ----------------------------------------------------------------------

TEST(Decode, HeaderV2WinsOverALaterHeaderV1) {
    Bytes v1 = HeaderV2Value(99, "other", 1, 1);
    v1.pop_back();
    const Bytes input =
        Concat({Hex("00"), Record(37, HeaderV2Value(7, "bob", 5, 6, true)), Record(1, v1), Record(46, {})});
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    EXPECT_EQ(m.HeaderV2.MessageType, 7);
    EXPECT_EQ(m.HeaderV2.SenderName, "bob");
    EXPECT_TRUE(m.HeaderV2.PeerFlag);
}

TEST(Decode, HeaderV1AloneFillsTheHeaderWithoutPeerFlag) {
    Bytes v1 = HeaderV2Value(12, "old", 3, 4);
    v1.pop_back();
    const Bytes input = Concat({Hex("00"), Record(1, v1), Record(46, {})});
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    EXPECT_TRUE(m.HeaderV2Present);
    EXPECT_EQ(m.HeaderV2.MessageType, 12);
    EXPECT_EQ(m.HeaderV2.SessionId, 3u);
    EXPECT_EQ(m.HeaderV2.SequenceNumber, 4u);
    EXPECT_EQ(m.HeaderV2.SenderName, "old");
    EXPECT_FALSE(m.HeaderV2.PeerFlag);
}

// ---- Repeatable elements ---------------------------------------------------------

TEST(Decode, OneOccurrenceFillsTheSingleValue) {
    const Bytes input = MessageBytes(2, Record(2, TextBytes("solo")));
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    EXPECT_TRUE(m.UsernameV1Present);
    EXPECT_FALSE(m.UsernameV1ListPresent);
    EXPECT_EQ(m.UsernameV1.Username, "solo");
}

TEST(Decode, SeveralOccurrencesAllGoToTheListInArrivalOrder) {
    Msg sender;
    Msg::IEUserInfoV2 a, b;
    a.Username = "a";
    b.Username = "b";
    sender.AddUserInfoV2(a);
    sender.AddUserInfoV2(b);
    sender.AddContactGroupV1({1, 2, "x"});
    sender.AddContactGroupV1({3, 4, "y"});
    sender.AddContactGroupV1({5, 6, "z"});
    ASSERT_TRUE(sender.Encode());

    Msg m;
    ASSERT_TRUE(m.DecodeFromBuffer(sender.Buffer.get(), sender.EncodedLength));
    EXPECT_FALSE(m.UserInfoV2Present);
    EXPECT_TRUE(m.UserInfoV2ListPresent);
    ASSERT_EQ(m.UserInfoV2List.size(), 2u);
    EXPECT_EQ(m.UserInfoV2List[0].Username, "a");
    EXPECT_EQ(m.UserInfoV2List[1].Username, "b");
    ASSERT_EQ(m.ContactGroupV1List.size(), 3u);
    EXPECT_EQ(m.ContactGroupV1List[2].Name, "z");
    EXPECT_FALSE(m.ContactGroupV1Present);
}

TEST(Decode, SmsCarrierExcludesAlwaysGoToTheList) {
    const Bytes input = MessageBytes(2, Record(257, Hex("00 00 00 07")));
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    EXPECT_FALSE(m.SmsCarrierExcludeV1Present);
    ASSERT_TRUE(m.SmsCarrierExcludeV1ListPresent);
    ASSERT_EQ(m.SmsCarrierExcludeV1List.size(), 1u);
    EXPECT_EQ(m.SmsCarrierExcludeV1List[0].Carrier, 7u);
}

// ---- Newer versions from older ones -----------------------------------------------

TEST(Decode, SourceV1AloneGivesSourceV3) {
    const Bytes input = MessageBytes(2, Record(14, Concat({Hex("00 02"), TextBytes("bob"), Hex("01")})));
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    EXPECT_TRUE(m.SourceV3Present);
    EXPECT_EQ(m.SourceV3, (Msg::IESourceV3{2, false, "bob", true, 0}));
    EXPECT_FALSE(m.SourceV2Present);
}

TEST(Decode, SourceV2IsPreferredToSourceV1) {
    const Bytes input =
        MessageBytes(2, Concat({Record(14, Concat({Hex("00 02"), TextBytes("one"), Hex("01")})),
                                Record(29, Concat({Hex("00 03"), TextBytes("two"), Hex("00 00 08")}))}));
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    EXPECT_EQ(m.SourceV3, (Msg::IESourceV3{3, false, "two", false, 8}));
}

TEST(Decode, BalanceV2AloneGivesBalanceV3AndV4WithEveryField) {
    const Bytes input =
        MessageBytes(2, Record(32, Concat({Hex("01 FF FF FF FF FF FE 79 60 00 01 00 02 00 03"), TextBytes("USD")})));
    Msg m;
    m.BalanceV4.Currency = "OLD";  // a stale value must not survive
    m.BalanceV3.Currency = "OLD";
    ASSERT_TRUE(DecodeExact(m, input));
    ASSERT_TRUE(m.BalanceV3Present && m.BalanceV4Present);
    EXPECT_EQ(m.BalanceV3.Amount, -100000);
    EXPECT_EQ(m.BalanceV3.Date, Msg::TDateValue{});
    EXPECT_EQ(m.BalanceV3.Value5, -1);
    EXPECT_EQ(m.BalanceV3.Currency, "USD");
    EXPECT_EQ(m.BalanceV4, (Msg::IEBalanceV4{1, -100000, 1, 2, 3, "USD"}));
}

TEST(Decode, ClientStatsV1GivesClientStatsV2WithTheOtherCountersZero) {
    Bytes value = Hex("07 D0 00 01 00 02 00 03 00 04 00 05");
    for (uint8_t i = 1; i <= 10; ++i) value.insert(value.end(), {0, 0, 0, i});
    Msg m;
    m.ClientStatsV2.Counters.fill(77);  // stale
    const Bytes input = MessageBytes(2, Record(39, value));
    ASSERT_TRUE(DecodeExact(m, input));
    ASSERT_TRUE(m.ClientStatsV2Present);
    for (size_t i = 0; i < 22; ++i) EXPECT_EQ(m.ClientStatsV2.Counters[i], i < 10 ? i + 1 : 0) << i;
    EXPECT_EQ(m.ClientStatsV2.Date, (Msg::TDateValue{2000, 1, 2}));
}

TEST(Decode, MediaInfoV1ThenV2KeepsTheV2Values) {
    Msg sender;
    sender.MediaInfoV2.Value1 = 42;
    sender.MediaInfoV2.Flags = {false, false, true, true, true};
    sender.MediaInfoV2Present = true;
    ASSERT_TRUE(sender.Encode());
    auto records = EncodedRecords(sender);
    const Bytes v1 = *FirstValue(records, 16);
    Bytes v1Other = v1;
    v1Other[1] = 7;
    const Bytes input = MessageBytes(2, Concat({Record(16, v1Other), Record(50, *FirstValue(records, 50))}));
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    EXPECT_EQ(m.MediaInfoV2.Value1, 42);
    EXPECT_EQ(m.MediaInfoV2.Flags[2], true);
    EXPECT_EQ(m.MediaInfoV1.Value1, 7);
}

TEST(Decode, MediaInfoV1AloneGivesMediaInfoV2) {
    Bytes value(44, 0);
    value[1] = 9;
    value[43] = 1;
    const Bytes input = MessageBytes(2, Record(16, value));
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    ASSERT_TRUE(m.MediaInfoV2Present);
    EXPECT_EQ(m.MediaInfoV2.Value1, 9);
    EXPECT_EQ(m.MediaInfoV2.Flags, (std::array<bool, 5>{true, true, false, false, false}));
}

struct DerivationCase {
    const char* name;
    Bytes records;
    std::function<bool(const Msg&)> check;
};

class DerivationTest : public testing::TestWithParam<DerivationCase> {};

TEST_P(DerivationTest, FillsTheNewerVersion) {
    const Bytes input = MessageBytes(2, GetParam().records);
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input)) << m.ErrorCode;
    EXPECT_TRUE(GetParam().check(m));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DerivationTest,
    testing::Values(
        DerivationCase{"EmailAddress", Record(28, TextBytes("a@b")),
                       [](const Msg& m) { return m.EmailAddressV2Present && m.EmailAddressV2 == "a@b"; }},
        DerivationCase{"EmailAddressV2First", Concat({Record(126, TextBytes("new")), Record(28, TextBytes("old"))}),
                       [](const Msg& m) { return m.EmailAddressV2 == "new" && m.EmailAddressV1 == "old"; }},
        DerivationCase{
            "Userstatus", Record(4, Hex("00 03")),
            [](const Msg& m) { return m.UserstatusV2Present && m.UserstatusV2.Status == 3 && !m.UserstatusV2.Flag; }},
        DerivationCase{"SearchInfo", Record(11, TextBytes("find")),
                       [](const Msg& m) {
                           return m.SearchInfoV2Present &&
                                  m.SearchInfoV2 == Msg::IESearchInfoV2{"find",
                                                                        CVoipCommonTypes::cntNone,
                                                                        "",
                                                                        "",
                                                                        CVoipCommonTypes::lngNone,
                                                                        Msg::genUnspecified,
                                                                        0,
                                                                        -1} &&
                                  !m.SearchInfoV3Present;
                       }},
        DerivationCase{"QueuedMessage",
                       Record(88, Concat({Hex("00 00 00 05"), Bytes(12, 0), Hex("00 01"), TextBytes("hey")})),
                       [](const Msg& m) {
                           return m.QueuedMessageV2Present && m.QueuedMessageV2.Sender.empty() &&
                                  m.QueuedMessageV2.MessageId == 5 && m.QueuedMessageV2.Text == "hey";
                       }},
        DerivationCase{"SmsBilling", Record(117, Bytes(20, 1)),
                       [](const Msg& m) {
                           return m.SmsBillingStatisticsInfoV2Present &&
                                  m.SmsBillingStatisticsInfoV2.Value5 == 0xFFFFFFFFu &&
                                  m.SmsBillingStatisticsInfoV2.Value1 == 0x01010101u;
                       }},
        DerivationCase{
            "ContactAttributes", Record(140, Hex("00 00 00 01 00 00 00 02")),
            [](const Msg& m) { return m.ContactAttributesV2.Values == std::array<uint32_t, 6>{1, 2, 0, 0, 0, 0}; }},
        DerivationCase{"AccountStatus", Record(289, Hex("FF FE")),
                       [](const Msg& m) {
                           return m.AccountStatusV2 == Msg::IEAccountStatusV2{-2, 0};
                       }},
        DerivationCase{"ConnectionType", Record(297, Hex("00 02")),
                       [](const Msg& m) {
                           return m.ConnectionTypeV2 == Msg::IEConnectionTypeV2{connType3G, "3G"};
                       }},
        DerivationCase{
            "ConnectionTypeUnknown", Record(297, Hex("00 07")),
            [](const Msg& m) { return m.ConnectionTypeV2.Type == 7 && m.ConnectionTypeV2.Name == "Unknown"; }},
        DerivationCase{"NoChargeInfoV2FromV1", Record(35, Bytes(20, 0)),
                       [](const Msg& m) { return m.ChargeInfoV1Present && !m.ChargeInfoV2Present; }},
        DerivationCase{"NoSearchInfoV3FromV2",
                       Record(48, Concat({TextBytes("a"), Hex("00 00"), TextBytes(""), TextBytes(""),
                                          Hex("00 00 00 00 00 00 00")})),
                       [](const Msg& m) { return m.SearchInfoV2Present && !m.SearchInfoV3Present; }}),
    [](const testing::TestParamInfo<DerivationCase>& info) { return std::string(info.param.name); });

TEST(Decode, MandatoryCheckSeesTheElementsAsTheyCame) {
    // Type 16 carrying only UserstatusV1: accepted, then UserstatusV2 is filled.
    const Bytes input = MessageBytes(16, Record(4, Hex("00 03")));
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input, true, Msg::procCallRouter));
    EXPECT_TRUE(m.UserstatusV2Present);

    // A failed check leaves what was read and fills nothing.
    const Bytes noElements = MessageBytes(16, Record(14, Concat({Hex("00 01"), TextBytes("x"), Hex("00")})));
    EXPECT_FALSE(DecodeExact(m, noElements, true, Msg::procCallRouter));
    EXPECT_EQ(m.ErrorCode, Msg::ErrMandatoryMissing);
    EXPECT_TRUE(m.SourceV1Present);
    EXPECT_FALSE(m.SourceV3Present);
}

TEST(Decode, FailedDecodeKeepsWhatWasReadSoFar) {
    const Bytes input = MessageBytes(2, Concat({Record(54, Hex("00 00 00 01")), Record(2, Hex("00 00"))}));
    Msg m;
    EXPECT_FALSE(DecodeExact(m, input));
    EXPECT_TRUE(m.QueryIdV1Present);
    EXPECT_TRUE(m.HeaderV2Present);
}

TEST(Decode, ResetKeepsTheSenderName) {
    const Bytes input = MessageBytes(7, {});
    Msg m;
    ASSERT_TRUE(DecodeExact(m, input));
    m.Reset();
    EXPECT_EQ(m.HeaderV2.SenderName, "bob");
    EXPECT_EQ(m.HeaderV2.SessionId, 0u);
    EXPECT_EQ(m.HeaderV2.SequenceNumber, 0u);
    EXPECT_EQ(m.HeaderV2.MessageType, 0);
    EXPECT_FALSE(m.HeaderV2.PeerFlag);
    EXPECT_FALSE(m.HeaderV2Present);
}

TEST(Decode, NewMessageIsEmpty) {
    Msg m;
    EXPECT_EQ(m.HeaderV2.HeaderVersion, 1);
    EXPECT_EQ(m.CountFlags(), 0);
    EXPECT_TRUE(m.UsernameV1List.empty() && m.UserInfoV2List.empty() && m.ContactGroupV1List.empty() &&
                m.SmsCarrierExcludeV1List.empty());
    EXPECT_TRUE(m.UnknownElements.empty());
    EXPECT_EQ(m.ErrorCode, 0u);
    EXPECT_EQ(m.GetBufferSize(), 0u);
    EXPECT_EQ(m.FirstNameV1.Tag, 127);
    EXPECT_EQ(m.AudioViaZup.Tag, 324);
    EXPECT_EQ(m.UserInfoV2.Birthday, (Msg::TDateValue{1980, 1, 1}));
    EXPECT_EQ(m.UserInfoV2.SpareNumber, -1);
    EXPECT_TRUE(m.UserInfoV2.Flag);
}

TEST(Decode, ResetEmptiesListsWhoseFlagIsClear) {
    Msg m;
    m.UserInfoV2List.resize(3);
    m.SourceV3.FirstFlag = true;
    m.CallerIdV2.Flag = true;
    m.ResultV1 = {5, 6, "text"};
    m.Reset();
    EXPECT_TRUE(m.UserInfoV2List.empty());
    EXPECT_FALSE(m.SourceV3.FirstFlag);
    EXPECT_FALSE(m.CallerIdV2.Flag);
    EXPECT_EQ(m.ResultV1.ResultCode, 0);
    EXPECT_EQ(m.ResultV1.ResultText, "");
}

}  // namespace
