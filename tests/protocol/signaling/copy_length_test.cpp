// Copy, assignment and the encoded length.
#include <gtest/gtest.h>

#include <string>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

Msg Decoded(const Bytes& input) {
    Msg m;
    EXPECT_TRUE(m.DecodeFromBuffer(input.data(), input.size())) << m.ErrorCode;
    return m;
}

TEST(Copy, DecodedMessageAndItsCopyEncodeAlike) {
    const Bytes input =
        MessageBytes(301, Concat({Record(2, TextBytes("a")), Record(2, TextBytes("b")), Record(777, Hex("01 02")),
                                  Record(54, Hex("00 00 00 09")), Record(0, Hex("")), Record(90, Hex("00 02 05 06"))}));
    Msg source = Decoded(input);
    Msg copy;
    copy = source;
    ASSERT_TRUE(source.Encode(Msg::procConnectionServer, 18, true));
    ASSERT_TRUE(copy.Encode(Msg::procConnectionServer, 18, true));
    EXPECT_EQ(EncodedBytes(copy), EncodedBytes(source));

    const Msg constructed(source);
    EXPECT_EQ(constructed.GetBufferSize(), 0u);
    EXPECT_FALSE(constructed.Buffer);
    EXPECT_EQ(constructed.UnknownElements, source.UnknownElements);
}

TEST(Copy, ListWithoutItsFlagIsNotCopied) {
    Msg source;
    source.UserInfoV2List.resize(2);
    Msg copy;
    copy = source;
    EXPECT_TRUE(copy.UserInfoV2List.empty());
    EXPECT_FALSE(copy.UserInfoV2ListPresent);
}

TEST(Copy, EmptyPresentBlobReplacesALargerOne) {
    Msg source;
    source.BinaryDataV1Present = true;
    Msg copy;
    copy.BinaryDataV1.Set(Bytes(500, 7).data(), 500);
    copy.BinaryDataV1Present = true;
    copy = source;
    EXPECT_TRUE(copy.BinaryDataV1Present);
    EXPECT_EQ(copy.BinaryDataV1.GetLength(), 0);
}

TEST(Copy, KeepsTheDestinationsOwnStateAndTaggedValueTags) {
    Msg source;
    FillEveryElement(source, 5);
    Msg copy(256);
    copy.ErrorCode = Msg::ErrBadString;
    copy.EncodedLength = 12;
    const uint8_t* buffer = copy.Buffer.get();
    copy = source;
    EXPECT_EQ(copy.ErrorCode, uint32_t{Msg::ErrBadString});
    EXPECT_EQ(copy.EncodedLength, 12u);
    EXPECT_EQ(copy.Buffer.get(), buffer);
    EXPECT_EQ(copy.GetBufferSize(), 256u);
    EXPECT_EQ(copy.FirstNameV1.Tag, 127);
    EXPECT_EQ(copy.FirstNameV1.Value, source.FirstNameV1.Value);
    EXPECT_EQ(copy.CountFlags(), source.CountFlags());
    EXPECT_EQ(copy.UserInfoV2List, source.UserInfoV2List);
    EXPECT_EQ(copy.Tag153, source.Tag153);
}

TEST(Copy, AbsentValuesAreNotCopied) {
    Msg source;
    source.QueryIdV1 = 5;  // flag clear
    Msg copy;
    copy.QueryIdV1 = 9;
    copy = source;
    EXPECT_EQ(copy.QueryIdV1, 9u);
    EXPECT_FALSE(copy.QueryIdV1Present);
}

TEST(Copy, SelfAssignmentChangesNothing) {
    Msg m;
    FillEveryElement(m, 2);
    const int flags = m.CountFlags();
    Msg& same = m;
    m = same;
    EXPECT_EQ(m.CountFlags(), flags);
    EXPECT_EQ(m.UnknownElements.size(), 2u);
}

// ---- Encoded length ----------------------------------------------------------------

struct LengthCase {
    const char* name;
    std::function<void(Msg&)> set;
    uint32_t length;
};

class EncodedLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(EncodedLengthTest, CountsWhatEncodeWrites) {
    Msg m;
    m.HeaderV2.SenderName = "alice";
    GetParam().set(m);
    const uint32_t length = m.GetEncodedLength();
    EXPECT_EQ(length, GetParam().length);
    ASSERT_TRUE(m.Encode(Msg::procConnectionServer, 7, false));
    EXPECT_EQ(m.EncodedLength, length + 7);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EncodedLengthTest,
    testing::Values(LengthCase{"HeaderOnly", [](Msg&) {}, 54},
                    LengthCase{"UserstatusV2BringsUserstatusV1", [](Msg& m) { m.UserstatusV2Present = true; },
                               54 + 7 + 6},
                    LengthCase{"SourceV3BringsV2AndV1", [](Msg& m) { m.SourceV3Present = true; }, 54 + 13 + 12 + 10},
                    LengthCase{"MediaInfoV1AloneIsNotWritten", [](Msg& m) { m.MediaInfoV1Present = true; }, 54},
                    LengthCase{"BonusV2Only", [](Msg& m) { m.BonusV2Present = true; }, 54 + 7},
                    LengthCase{"ChargeInfoBoth",
                               [](Msg& m) {
                                   m.ChargeInfoV1Present = true;
                                   m.ChargeInfoV2Present = true;
                               },
                               54 + 24 + 28 + 24},
                    LengthCase{"UnknownElements",
                               [](Msg& m) {
                                   m.UnknownElements.push_back({900, Bytes(10, 1)});
                                   m.UnknownElements.push_back({901, {}});
                               },
                               54 + 14 + 4},
                    LengthCase{"EmailAddressV2CutForV1",
                               [](Msg& m) {
                                   m.EmailAddressV2 = std::string(60, 'e');
                                   m.EmailAddressV2Present = true;
                               },
                               54 + 4 + 63 + 4 + 42},
                    LengthCase{"QueuedMessageV2WithoutLeadingText",
                               [](Msg& m) {
                                   m.QueuedMessageV2.Sender = "somebody";
                                   m.QueuedMessageV2Present = true;
                               },
                               54 + 4 + 32 + 4 + 21},
                    LengthCase{"ListEntries",
                               [](Msg& m) {
                                   m.AddContactGroupV1({1, 1, "x"});
                                   m.AddContactGroupV1({2, 2, "y"});
                               },
                               54 + 2 * (4 + 8)}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST(EncodedLength, SetsNoFlag) {
    Msg m;
    m.BalanceV4Present = true;
    m.SourceV3Present = true;
    const int flags = m.CountFlags();
    m.GetEncodedLength();
    EXPECT_EQ(m.CountFlags(), flags);
}

}  // namespace
