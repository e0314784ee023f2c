// The text dump: one line per set flag and per unknown element, secrets hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "SignalingTestUtil.h"

namespace {

using namespace sigtest;

size_t Lines(const std::string& text) { return text.empty() ? 0 : std::count(text.begin(), text.end(), '\n') + 1; }

TEST(Dump, EmptyMessageDumpsToNothing) {
    Msg m;
    EXPECT_EQ(m.Dump(), "");
}

TEST(Dump, OneLinePerSetFlagAndUnknownElementWithoutTrailingLineFeed) {
    Msg m;
    m.HeaderV2Present = true;
    EXPECT_EQ(Lines(m.Dump()), 1u);
    m.UsernameV1Present = true;
    m.PasswordV1Present = true;
    EXPECT_EQ(Lines(m.Dump()), 3u);
    m.UnknownElements.push_back({500, {1}});
    m.UnknownElements.push_back({501, {}});
    const std::string text = m.Dump();
    EXPECT_EQ(Lines(text), 5u);
    EXPECT_NE(text.back(), '\n');
}

TEST(Dump, SingleValueAndListEachGiveALine) {
    Msg m;
    m.UsernameV1 = {"solo"};
    m.UsernameV1Present = true;
    m.AddUsernameV1({"a"});
    m.AddUsernameV1({"b"});
    EXPECT_EQ(m.Dump(), "UsernameV1: \"solo\"\nUsernameV1List: {\"a\"} {\"b\"}");
}

TEST(Dump, ShowsNamesAndValues) {
    Msg m;
    m.HeaderV2Present = true;
    m.HeaderV2.MessageType = 301;
    m.HeaderV2.SenderName = "bob";
    m.QueryIdV1 = 77;
    m.QueryIdV1Present = true;
    m.DemoV1Present = true;
    m.ResultV1 = {1, 0, "fine"};
    m.ResultV1Present = true;
    m.HeartbeatIntervalV1 = {timeUnitSeconds, 30};
    m.HeartbeatIntervalV1Present = true;
    m.CountryV1 = static_cast<CVoipCommonTypes::ECountry>(276);
    m.CountryV1Present = true;
    m.PrivateAddressV1 = {{10, 0, 0, 1}, 5060};
    m.PrivateAddressV1Present = true;
    m.UnknownElements.push_back({999, {1, 2, 3}});
    EXPECT_EQ(m.Dump(),
              "HeaderV2: HeaderVersion=1 SessionId=0 SequenceNumber=0 MessageType=301 SenderName=\"bob\" PeerFlag=0\n"
              "CountryV1: Germany (276)\n"
              "HeartbeatIntervalV1: 30 Seconds (3)\n"
              "ResultV1: ResultCode=1 ReasonCode=0 ResultText=\"fine\"\n"
              "PrivateAddressV1: 10.0.0.1:5060\n"
              "QueryIdV1: 77\n"
              "DemoV1\n"
              "Unknown element: tag 999, 3 bytes");
}

TEST(Dump, NamesEachValueOnItsOwn) {
    Msg m;
    m.PhoneNrInfoV1.Types = {Msg::pntMobile, Msg::pntHome, static_cast<Msg::EPhoneNrType>(6), Msg::pntFax,
                             Msg::pntVoip};
    m.PhoneNrInfoV1Present = true;
    const std::string text = m.Dump();
    EXPECT_NE(text.find("Type[0]=Mobile (3)"), std::string::npos) << text;
    EXPECT_NE(text.find("Type[1]=Home (1)"), std::string::npos);
    EXPECT_NE(text.find("Type[2]=Unknown (6)"), std::string::npos);
}

TEST(Dump, UserStatusShowsTheBareNumber) {
    Msg m;
    m.UserstatusV1 = static_cast<Msg::EUserStatus>(102);
    m.UserstatusV1Present = true;
    EXPECT_EQ(m.Dump(), "UserstatusV1: 102");
}

TEST(Dump, HidesPasswordsVerificationCodesAndKeys) {
    Msg m;
    m.PasswordV1 = "hunter2secret";
    m.PasswordV1Present = true;
    m.OldPasswordV1 = "oldsecret";
    m.OldPasswordV1Present = true;
    m.VerificationCodeV1 = "834121";
    m.VerificationCodeV1Present = true;
    m.CryptoKeyV1.Length = 4;
    m.CryptoKeyV1.Key = {0xDE, 0xAD, 0xBE, 0xEF};
    m.CryptoKeyV1Present = true;
    const uint8_t blob[] = {'8', '3', '4', '1', '2', '1'};
    m.BinaryDataV1.Set(blob, sizeof blob);
    m.BinaryDataV1Present = true;
    m.UnknownElements.push_back({600, {'s', 'e', 'c', 'r', 'e', 't'}});
    const std::string text = m.Dump();
    for (const char* secret : {"hunter2", "oldsecret", "834121", "de:ad", "dead", "secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
    EXPECT_NE(text.find("PasswordV1: (hidden)"), std::string::npos);
    EXPECT_NE(text.find("VerificationCodeV1: (hidden)"), std::string::npos);
    EXPECT_NE(text.find("CryptoKeyV1: 4 bytes (hidden)"), std::string::npos);
    EXPECT_NE(text.find("BinaryDataV1: 6 bytes"), std::string::npos);
}

TEST(Dump, TextsCannotBreakTheLines) {
    Msg m;
    m.ChatTextV1 = "line1\nline2\r\"quoted\"\\";
    m.ChatTextV1Present = true;
    EXPECT_EQ(m.Dump(), "ChatTextV1: \"line1\\x0aline2\\x0d\\\"quoted\\\"\\\\\"");
}

TEST(Dump, WorksOnAPartlyDecodedMessage) {
    const Bytes input = MessageBytes(2, Concat({Record(54, Hex("00 00 00 01")), Record(2, Hex("00 00 00"))}));
    Msg m;
    ASSERT_FALSE(m.DecodeFromBuffer(input.data(), input.size()));
    EXPECT_EQ(Lines(m.Dump()), 2u);
}

TEST(Dump, EveryElementDumpsOnOneLine) {
    Msg m;
    FillEveryElement(m, 11);
    m.Tag310Present = true;
    const std::string text = m.Dump();
    EXPECT_EQ(Lines(text), static_cast<size_t>(m.CountFlags()) + m.UnknownElements.size());
}

}  // namespace
