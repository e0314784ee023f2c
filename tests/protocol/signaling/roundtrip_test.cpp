// A message holding every element survives encode, decode and encode
// unchanged; the seed corpus of the fuzzer is made from such messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

class EveryElementRoundTrip : public testing::TestWithParam<uint32_t> {};

TEST_P(EveryElementRoundTrip, EncodeDecodeEncodeGivesTheSameBytes) {
    Msg original;
    FillEveryElement(original, GetParam());
    const uint32_t predicted = original.GetEncodedLength();
    ASSERT_TRUE(original.Encode(Msg::procConnectionServer, 18, true)) << original.ErrorCode;
    EXPECT_EQ(original.EncodedLength, predicted + 18);
    const Bytes first = EncodedBytes(original, 18);

    Msg decoded;
    ASSERT_TRUE(decoded.Decode(Msg::procConnectionServer, first.data(), first.size(), true)) << decoded.ErrorCode;
    EXPECT_TRUE(decoded.UserInfoV2ListPresent);
    EXPECT_EQ(decoded.UserInfoV2List.size(), 3u);  // the single value and the two list entries
    EXPECT_EQ(decoded.UnknownElements.size(), 2u);

    const uint32_t again = decoded.GetEncodedLength();
    ASSERT_TRUE(decoded.Encode(Msg::procConnectionServer, 18, true)) << decoded.ErrorCode;
    EXPECT_EQ(decoded.EncodedLength, again + 18);
    const Bytes second = EncodedBytes(decoded, 18);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(second == first);

    // Every value the encoder wrote came back.
    EXPECT_EQ(decoded.HeaderV2, original.HeaderV2);
    EXPECT_EQ(decoded.UserInfoV2List[0], original.UserInfoV2);
    EXPECT_EQ(decoded.CallStatsV3, original.CallStatsV3);
    EXPECT_EQ(decoded.Tag153, original.Tag153);
    EXPECT_EQ(decoded.SubscriptionMutationV1, original.SubscriptionMutationV1);
    EXPECT_EQ(decoded.SmsVcardV1, original.SmsVcardV1);
    EXPECT_EQ(decoded.PublicAddressIPV6V1, original.PublicAddressIPV6V1);
    EXPECT_EQ(decoded.CryptoKeyV1.Length, original.CryptoKeyV1.Length);
    EXPECT_EQ(decoded.NgErrorServerMessage, original.NgErrorServerMessage);
    EXPECT_EQ(decoded.AudioViaZup.Value, original.AudioViaZup.Value);

    // A copy of the decoded message encodes alike.
    Msg copy(decoded);
    ASSERT_TRUE(copy.Encode(Msg::procConnectionServer, 18, true));
    EXPECT_TRUE(EncodedBytes(copy, 18) == first);
}

INSTANTIATE_TEST_SUITE_P(Seeds, EveryElementRoundTrip, testing::Values(1u, 2u, 3u, 42u, 1000u, 65535u));

// With TALMO_SIGNALING_CORPUS set to a folder, writes seed inputs for the
// fuzzer there (fuzz/corpus/signaling holds the committed ones).
TEST(SeedCorpus, WritesSeedsWhenAsked) {
    const char* folder = std::getenv("TALMO_SIGNALING_CORPUS");
    if (folder == nullptr) GTEST_SKIP() << "TALMO_SIGNALING_CORPUS not set";
    auto write = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream out(std::string(folder) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    Msg every;
    FillEveryElement(every, 7);
    ASSERT_TRUE(every.Encode());
    write("every-element", EncodedBytes(every));

    Msg logon;
    logon.HeaderV2.MessageType = 1;
    logon.HeaderV2.SenderName = "alice";
    logon.UsernameV1 = {"alice"};
    logon.UsernameV1Present = true;
    logon.PasswordV1Present = true;
    logon.UserstatusV2 = {Msg::usOnline, false};
    logon.UserstatusV2Present = true;
    logon.ProcessVersionV1 = {Msg::procClient, 4, 1, 462};
    logon.ProcessVersionV1Present = true;
    logon.LogonMediaInfoV1 = {3, {0, 8, 18, 0, 0}, {true, false, true, false}};
    logon.LogonMediaInfoV1Present = true;
    ASSERT_TRUE(logon.Encode(Msg::procClient, 0, false));
    write("logon", EncodedBytes(logon));

    write("header-v1-only",
          Concat({Hex("00"), Record(1, Hex("00 01 00 00 00 01 00 00 00 02 00 65 00 02 61 00")), Record(46, {})}));
    write("unknown-and-lists", MessageBytes(23, Concat({Record(2, TextBytes("a")), Record(2, TextBytes("b")),
                                                        Record(257, Hex("00 00 00 01")), Record(600, Hex("01 02 03")),
                                                        Record(310, Hex("01"))})));
    write("older-versions",
          MessageBytes(
              115, Concat({Record(32, Concat({Hex("01 00 00 00 00 00 01 86 A0 00 00 00 00 00 00"), TextBytes("EUR")})),
                           Record(14, Concat({Hex("00 01"), TextBytes("x"), Hex("01")})), Record(39, Bytes(52, 1)),
                           Record(16, Bytes(44, 0))})));
}

}  // namespace
