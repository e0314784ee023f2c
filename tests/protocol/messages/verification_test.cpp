// The verification-server message: its wire form with every IE, its dump
// names and the answers the phone-number wizard reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageBytes.h"
#include "protocol/messages/UserServerMessageNG.h"
#include "protocol/messages/VerificationServerV2Message.h"

// This file's names, apart from those of the files compiled in its batch.
namespace verification_test {

namespace {

using namespace msgtest;
using Message = CVerificationServerV2Message;

Bytes EveryIE() {
    return Cat({
        Ie("MessageType", {I32(10)}),
        Ie("VerificationStatus", {I32(4)}),
        Ie("UserName", {Str("alice")}),
        Ie("Password", {Str("hunter2")}),
        Ie("PhoneNumber", {Str("+31612345678")}),
        Ie("EmailAddress", {Str("a@example.org"), Str("b@example.org")}),
        Ie("Guid", {I64(-2)}),
        Ie("ZelInfo", {U32(0), U32(4000000000u)}),
        Ie("ProductInfo", {U32(12), U32(3)}),
        Ie("Label", {I32(-1)}),
        Ie("VerificationTime", {DateTime(2023, 12, 31, 1, 2, 3)}),
        Ie("VerificationCode", {Str("4711")}),
        Ie("Country", {I32(-10)}),
        Ie("Language", {Str("nl")}),
        Ie("Result", {Bool(true), Str("ok"), I32(19), I32(109)}),
        Ie("EndCause", {I32(31)}),
        IeArray("VerificationInfo", {{Str("+31611111111"), I32(1), DateTime(2020, 1, 1, 0, 0, 0), Bool(true)},
                                     {Str("+31622222222"), I32(3), DateTime(2021, 6, 30, 12, 0, 1), Bool(false)}}),
        Ie("AllowedVerificationTypesForPayments", {Bool(true), Bool(false)}),
        Ie("ProcessVersion", {I32(1), U32(4), U32(2), U32(1234)}),
        Ie("Platform", {I32(1)}),
        Ie("ParseInfo", {Str("^\\d+$")}),
        Ie("AlreadyVerified", {Bool(true)}),
    });
}

const char* const kEveryIEDump = R"(MessageType:
  Type= GetVerificationInfo (10)
VerificationStatus:
  Status= SmsStarted (4)
UserName:
  UserName= "alice"
Password:
  Password (secret)= *****
PhoneNumber:
  Number= "+31612345678"
EmailAddress:
  EmailAddress   = "a@example.org"
  NewEmailAddress= "b@example.org"
Guid:
  Guid= -2
ZelInfo:
  ZelCustomerNumber= 0
  ZelProductNumber = 4000000000
ProductInfo:
  Product= 12
  Brand  = 3
Label:
  Label= -1
VerificationTime:
  VerificationTime= 2023-12-31 01:02:03
VerificationCode:
  Code= "4711"
Country:
  Country= Fraud (-10)
Language:
  Language= "nl"
Result:
  Success    = true
  Description= "ok"
  Result     = AlreadyVerified (19)
  ResultCode = AccountCliInvalidByCarrierResult (109)
EndCause:
  EndCause= Answered (31)
VerificationInfo (array[2]):
  Element[0]:
    Phonenumber        = "+31611111111"
    Verificationtype   = Sms (1)
    UtcVerificationTime= 2020-01-01 00:00:00
    ValidForPayment    = true
  Element[1]:
    Phonenumber        = "+31622222222"
    Verificationtype   = Email (3)
    UtcVerificationTime= 2021-06-30 12:00:01
    ValidForPayment    = false
AllowedVerificationTypesForPayments:
  Sms     = true
  Narrator= false
ProcessVersion:
  Process     = ptClient (1)
  MajorVersion= 4
  MinorVersion= 2
  BuildNumber = 1234
Platform:
  Platform= WindowsDesktop (1)
ParseInfo:
  Regex= "^\d+$"
AlreadyVerified:
  Check= true)";

TEST(VerificationServerMessage, EveryIERoundTrip) { ExpectRoundTrip<Message>(EveryIE(), kEveryIEDump); }

// Dump names of values at the edges of their tables.
TEST(VerificationServerMessage, DumpNames) {
    struct SCase {
        int32_t result;
        int32_t resultCode;
        int32_t endCause;
        int32_t process;
        const char* dump;
    };
    const SCase cases[] = {
        {14, 108, 77, 11,
         "Result:\n  Success    = false\n  Description= \"\"\n  Result     = Unknown (14)\n  ResultCode = Unknown "
         "(108)\nEndCause:\n  EndCause= MediaTypeNotSupported (77)\nProcessVersion:\n  Process     = ptWebClient "
         "(11)\n  MajorVersion= 0\n  MinorVersion= 0\n  BuildNumber = 0"},
        {15, 109, 78, 30,
         "Result:\n  Success    = false\n  Description= \"\"\n  Result     = Unknown (15)\n  ResultCode = "
         "AccountCliInvalidByCarrierResult (109)\nEndCause:\n  EndCause= Unknown (78)\nProcessVersion:\n  Process     "
         "= Unknown (30)\n  MajorVersion= 0\n  MinorVersion= 0\n  BuildNumber = 0"},
        {16, 100000, 11, 14,
         "Result:\n  Success    = false\n  Description= \"\"\n  Result     = BonusReceived (16)\n  ResultCode = "
         "ValidateInvalidCode (100000)\nEndCause:\n  EndCause= ZELConditionRed (11)\nProcessVersion:\n  Process     = "
         "ptVerificationServer (14)\n  MajorVersion= 0\n  MinorVersion= 0\n  BuildNumber = 0"},
        {13, 1, 60, 29,
         "Result:\n  Success    = false\n  Description= \"\"\n  Result     = SmsFailed (13)\n  ResultCode = Success "
         "(1)\nEndCause:\n  EndCause= CallSetupTimeout (60)\nProcessVersion:\n  Process     = ptMobileClient (29)\n  "
         "MajorVersion= 0\n  MinorVersion= 0\n  BuildNumber = 0"},
    };
    for (const SCase& c : cases) {
        const Bytes input =
            Cat({Ie("Result", {Bool(false), Str(""), I32(c.result), I32(c.resultCode)}),
                 Ie("EndCause", {I32(c.endCause)}), Ie("ProcessVersion", {I32(c.process), U32(0), U32(0), U32(0)})});
        Message message;
        ASSERT_TRUE(message.Decode(input.data(), static_cast<uint32_t>(input.size())));
        EXPECT_EQ(message.Dump(), c.dump);
    }
}

TEST(VerificationServerMessage, VerifiedNumbersInElementOrder) {
    const Bytes result = Ie("Result", {Bool(true), Str(""), I32(0), I32(1)});
    const Bytes answer =
        Cat({result, IeArray("VerificationInfo", {{Str("+311"), I32(1), DateTime(2020, 1, 1, 0, 0, 0), Bool(true)},
                                                  {Str("+312"), I32(2), DateTime(2020, 1, 1, 0, 0, 0), Bool(true)},
                                                  {Str("+313"), I32(1), DateTime(2020, 1, 1, 0, 0, 0), Bool(false)}})});
    const auto array = answer.begin() + static_cast<ptrdiff_t>(result.size());
    EXPECT_EQ(ToHex(Bytes(array, array + 8)), "76 3a 9a 29 80 0a f7 de");
    EXPECT_EQ(ToHex(Bytes(array + 12, array + 16)), "00 00 00 03");  // after the length: the count
    Message message;
    ASSERT_TRUE(message.Decode(answer.data(), static_cast<uint32_t>(answer.size())));
    ASSERT_TRUE(message.m_ieResult.IsPresent());
    ASSERT_EQ(message.m_aVerificationInfo.GetCount(), 3);
    std::vector<std::string> numbers;
    for (int32_t i = 0; i < message.m_aVerificationInfo.GetCount(); ++i) {
        numbers.push_back(message.m_aVerificationInfo[i].m_phonenumber.Get());
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"+311", "+312", "+313"}));

    // Without elements the array record is absent.
    message.m_aVerificationInfo.Clear();
    EXPECT_FALSE(message.m_aVerificationInfo.IsPresent());
    EXPECT_EQ(ToHex(Encoded(message)), ToHex(result));
}

// Only the IE name and the member order matter on the wire: the
// user-server message's PhoneNumber reads here as Number.
TEST(VerificationServerMessage, SameIENameOfAnotherMessage) {
    CUserServerMessageNG userServer;
    userServer.m_iePhoneNumber.SetPresent(true);
    userServer.m_iePhoneNumber.m_phoneNumber = "+31201234567";
    const Bytes bytes = Encoded(userServer);
    Message message;
    ASSERT_TRUE(message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_EQ(message.m_iePhoneNumber.m_number.Get(), "+31201234567");
    EXPECT_EQ(message.Dump(), "PhoneNumber:\n  Number= \"+31201234567\"");
}

TEST(VerificationServerMessage, PasswordIsSecret) {
    Message message;
    message.m_iePassword.SetPresent(true);
    message.m_iePassword.m_password = "hunter2";
    EXPECT_EQ(message.Dump(), "Password:\n  Password (secret)= *****");
    std::string definition;
    message.m_iePassword.GetMessageMethods().Definition(definition);
    EXPECT_NE(definition.find("Password (secret)"), std::string::npos) << definition;
    EXPECT_EQ(definition.find("hunter2"), std::string::npos);
}

TEST(VerificationServerMessage, MalformedContentsFailTheDecode) {
    const std::vector<Bytes> inputs = {
        Ie("PhoneNumber", {U32(3), Bytes{'+', '3', '1'}}),                        // no final 0
        RecordOf("Result", Cat({Bytes{1}, Bool(true), Str("ok"), Bytes{0, 0}})),  // ends inside a number
        RecordOf("VerificationTime", Cat({Bytes{1}, Bytes{0x07, 0xE7, 12}})),     // date-time cut short
        RecordOf("VerificationInfo", U32(3)),                                     // three elements in no bytes
        Cat({Md5Id("Language"), U32(100), Str("nl")}),                            // contents past the end
        Bytes{0xFF},                                                              // less than one IE header
    };
    for (const Bytes& input : inputs) {
        Message message;
        EXPECT_FALSE(message.Decode(input.data(), static_cast<uint32_t>(input.size()))) << ToHex(input);
        EXPECT_FALSE(message.GetErrorText().empty()) << ToHex(input);
    }
}

TEST(VerificationServerMessage, DamagedInputDecodesOrFailsCleanly) { ExpectDamagedInputHandled<Message>(EveryIE()); }

TEST(VerificationServerMessage, SeedsForTheFuzzer) {
    WriteSeedWhenAsked("verification-every-ie", EveryIE());
    WriteSeedWhenAsked("verification-status", Cat({Ie("MessageType", {I32(10)}), Ie("VerificationStatus", {I32(4)}),
                                                   IeArray("VerificationInfo", {})}));
}

}  // namespace

}  // namespace verification_test
