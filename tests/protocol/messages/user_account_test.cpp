// The user-account message and its records: wire form with every member,
// dump names, the purchase-list copies and the result normalisation, which
// act alike on every way the message is encoded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EveryIEVectors.h"
#include "MessageBytes.h"
#include "protocol/messages/QuennixAndConnectionServerMessage.h"
#include "protocol/messages/UserAccountMessage.h"

// This file's names, apart from those of the files compiled in its batch.
namespace user_account_test {

namespace {

using namespace msgtest;
using Message = CUserAccountMessage;

const char* const kEveryIEDump = R"(MessageType:
  eMessageType= RequestAutoLoginCode (43)
PasswordNonce:
  uc64TimerTick (secret)= *****
  cNonceValue (secret)= *****
AutoLoginInfo:
  i64UserHash= 1
  i64Nonce= -2
  i64LoginHash= 3
AutoLoginProperties:
  MaxLoginCount:
    uiCount= 5
  ExpirationTime:
    uiSeconds= 3600
UserInfo:
  cUserName= "alice"
  cPassword (secret)= *****
UserResponse:
  eResponse= InvalidClientVersion (17)
ClientStatus:
  eClientStatus=  (20)
  sCustomClientStatus= "lunch"
VersionInformation:
  sApplicationId= "app"
  uiMajor       = 4
  uiMinor       = 2
  uiBuild       = 1234
  ePlatform     = Error (-1)
  eApplicationType     = applicationTypeQuillora (1)
ZelProductInformation:
  uiZelProductNr= 77
UsedLabelName:
  sLabelName= "label"
BalanceInformation:
  i64Balance= -500
  sCurrency= "EUR"
SubscriptionInformation (array[1]):
  Element[0]:
    sSubscriptionDescription= "100 minutes"
Country:
  iCountryCode= 528
Result:
  Success    = false
  ErrorCode  = Unknown error 99 (99)
  ErrorString= "nope"
Error:
  Enum= 3
  String= "err"
AuthenticationToken:
  AuthenticationToken (secret)= *****
Url:
  Url= "https://example.org/"
UserName:
  sUserName= "alice"
VerificationType:
  Type= Narrator (2)
VerificationCode:
  sVerificationCode= "1234"
DeviceIdentifier:
  sDeviceIdentifier= "dev-1"
PushToken:
  sPushToken (secret)= *****
ConnectionType:
  ConnectionType= 3G (2)
  Description   = "cell"
Contact (array[2]):
  Element[0]:
    sPhoneNumber= "+311"
    sName       = "Ann"
  Element[1]:
    sPhoneNumber= "+312"
    sName       = "Ben"
RegisteredContact (array[1]):
  Element[0]:
    sPhoneNumberOriginal= "+31 6 1"
    sPhoneNumberClean   = "+3161"
InvitationInformation:
  sDestination   = "+313"
  sSender        = "alice"
  eInvitationType= 3
DeviceModelInformation:
  sModel= "model"
DevicePlatformInformation:
  sVersion= "12.1"
AliveResponseRequest:
ReconnectRequest:
QuennixContact (array[1]):
  Element[0]:
    sFirstName= "Ann"
    sMiddleName= "B"
    sLastName= "Cee"
    sCompanyName= "ACME"
    aePhoneNumberType (array[2]):
      [0]:Mobile (3)
      [1]:Unknown (9)
    asPhoneNumber (array[2]):
      [0]:"+3161"
      [1]:"+3120"
    sEmailAddress= "ann@example.org"
    sAddressStreet= "Main 1"
    sAddressZIP= "1000"
    sAddressCity= "Amsterdam"
    sAddressState= "NH"
    uiIsoCountryCode= 528
LabelInfo (array[1]):
  Element[0]:
    uiProduct= 1
    uiBrand= 2
    uiZelProduct= 3
    sDescription= "label"
VoipInNr:
  sVoipInPhoneNr= "+3185"
QueryId:
  uiId= 9
PhoneNrInfo (array[2]):
  Element[0]:
    ePhoneNrType= Fax (5)
    sPhoneNumber= "+3162"
    bVerified= true
  Element[1]:
    ePhoneNrType= Unknown (9)
    sPhoneNumber= "+3163"
    bVerified= false
PhoneNumber (array[1]):
  Element[0]:
    ePhoneNrType= Home (1)
    sPhoneNumber= "+3120"
Options:
  bVoipCall= true
  bLocalAccess= false
  bPhone2Phone= true
  bSMS= false
  bCallerID= true
  bFeature1= false
IPhoneInAppPurchaseProduct (array[1]):
  Element[0]:
    sProductName= "credit.5"
InAppPurchaseProduct (array[1]):
  Element[0]:
    sProductName= "credit.5"
    uiCreditCents= 500
ClientReference:
  uiRequestNr= 11
PaymentId:
  sProductIdentifier= "pid"
  sTransactionIdentifier= "tid"
  sLocalizedPrice= "5,00 EUR"
  sPrice= "5.00"
  sCurrencySymbol= "EUR"
  sCurrencyCode= "978"
PaymentData:
  pTransactionReceiptData, length  4
EmailAddress:
  sEmailAddress= "a@example.org"
PurchaseStateData:
  Inapp_Signed_Data= "data"
  Inapp_Signature= "sig"
NotificationConfirmation:
  NotificationIdList (array[2]):
    [0]:"n1"
    [1]:"n2"
CallIsActive:
  uiUniqueCallReference= 18446744073709551615
DontSendContacts:
Feedback:
  ApplicationType= applicationType2Test (100)
  UserName       = "alice"
  IssueType      = Connectivity (1)
  UserFeedBack   = "drops"
  IssueTypeDescription= "network"
ProviderInfo (array[1]):
  Element[0]:
    eProviderType= Unknown (0)
    sName= "own"
    sRegistrar= "reg.example.org"
    uiRegistrarPort= 5060
    sProxy= "proxy"
    uiProxyPort= 5061
SIPProviderName:
  Name= "sip"
SIPProviderNameArrayElement (array[2]):
  Element[0]:
    Name= "a"
  Element[1]:
    Name= "b"
SIPProviderDetails:
  ProxyHost= "proxy"
  ProxyPort= 5060
  RegistrarHost= "registrar"
  RegistrarPort= 5061
ThirdPartySIPProviderProcedureResult:
  Result= resultInvalidProxyAddress (2)
OwnIp (array[1]):
  Element[0]:
    IpFrom= 3221225984
    IpTo= 3221226239
ProductInfo:
  uiProduct= 1
  uiBrand= 2)";

TEST(UserAccountMessage, EveryIERoundTrip) { ExpectRoundTrip<Message>(AccountEveryIE(), kEveryIEDump); }

}  // namespace

namespace {

// The ways an account message is encoded: on its own with Encode or
// EncodeAt, and nested in the envelope.
enum class EPath { Encode, EncodeAt, Nested };

class UserAccountEncodePaths : public testing::TestWithParam<EPath> {
protected:
    // The message that the path encodes.
    Message& Target() {
        return GetParam() == EPath::Nested ? m_envelope.m_cUserAccountMessage.m_cMessage.GetMessage() : m_own;
    }

    // The bytes of the account message that the path wrote.
    Bytes EncodeTarget() {
        switch (GetParam()) {
            case EPath::Encode:
                return Encoded(m_own);
            case EPath::EncodeAt: {
                constexpr uint32_t kOffset = 7;
                m_own.EncodeAt(kOffset);
                EXPECT_TRUE(NgMessaging::CMessage::GetCodingContext().IsOk());
                const uint8_t* start = NgMessaging::CMessage::GetEncodeBuffer() + kOffset;
                return Bytes(start, start + m_own.GetEncodedSize());
            }
            case EPath::Nested: {
                m_envelope.m_cUserAccountMessage.SetPresent(true);
                const Bytes envelope = Encoded(m_envelope);
                // Hash, length, version byte and the nested message's length.
                constexpr size_t kHeader = 8 + 4 + 1 + 4;
                EXPECT_GE(envelope.size(), kHeader);
                return Bytes(envelope.begin() + kHeader, envelope.end());
            }
        }
        return {};
    }

    static void AddInApp(Message& message, const char* name, uint32_t cents) {
        Message::CInAppPurchaseProduct product;
        product.m_sProductName = name;
        product.m_uiCreditCents = cents;
        message.m_aInAppPurchaseProduct.Add(product);
    }

    Message m_own;
    CQuennixAndConnectionServerMessage m_envelope;
};

TEST_P(UserAccountEncodePaths, InAppProductsAreCopiedByName) {
    Message& message = Target();
    AddInApp(message, "A", 1000);
    AddInApp(message, "B", 0);
    EXPECT_EQ(ToHex(EncodeTarget()),
              ToHex(Cat({IeArray("IPhoneInAppPurchaseProduct", {{Str("A")}, {Str("B")}}),
                         IeArray("InAppPurchaseProduct", {{Str("A"), U32(1000)}, {Str("B"), U32(0)}})})));
    ASSERT_EQ(message.m_aIPhoneInAppPurchaseProduct.GetCount(), 2);
    EXPECT_EQ(message.m_aIPhoneInAppPurchaseProduct[1].m_sProductName.Get(), "B");
    EXPECT_EQ(message.m_aInAppPurchaseProduct.GetCount(), 2);
}

TEST_P(UserAccountEncodePaths, ListsThatBothHoldProductsStayAsTheyAre) {
    Message& message = Target();
    Message::CIPhoneInAppPurchaseProduct iphone;
    iphone.m_sProductName = "X";
    message.m_aIPhoneInAppPurchaseProduct.Add(iphone);
    AddInApp(message, "A", 1000);
    EXPECT_EQ(ToHex(EncodeTarget()), ToHex(Cat({IeArray("IPhoneInAppPurchaseProduct", {{Str("X")}}),
                                                IeArray("InAppPurchaseProduct", {{Str("A"), U32(1000)}})})));
}

TEST_P(UserAccountEncodePaths, ASuccessCarriesNoError) {
    struct SCase {
        bool success;
        int32_t code;
        const char* text;
    };
    for (const SCase& c : {SCase{true, 0, ""}, SCase{false, 7, "wrong code"}}) {
        Message& message = Target();
        message.Clear();
        message.m_cResult.SetPresent(true);
        message.m_cResult.m_success = c.success;
        message.m_cResult.m_errorCode = Message::CResult::WrongVerificationCode;
        message.m_cResult.m_errorString = "wrong code";
        EXPECT_EQ(ToHex(EncodeTarget()), ToHex(Ie("Result", {Bool(c.success), I32(c.code), Str(c.text)})));
        EXPECT_EQ(message.m_cResult.m_errorCode.GetRaw(), c.code);
        EXPECT_EQ(message.m_cResult.m_errorString.Get(), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, UserAccountEncodePaths, testing::Values(EPath::Encode, EPath::EncodeAt, EPath::Nested),
                         [](const testing::TestParamInfo<EPath>& info) -> std::string {
                             switch (info.param) {
                                 case EPath::Encode:
                                     return "Encode";
                                 case EPath::EncodeAt:
                                     return "EncodeAt";
                                 case EPath::Nested:
                                     return "NestedInTheEnvelope";
                             }
                             return "Unknown";
                         });

TEST(UserAccountMessage, IPhoneProductsAreCopiedAfterEveryDecode) {
    const Bytes input = IeArray("IPhoneInAppPurchaseProduct", {{Str("A")}, {Str("B")}});
    const Bytes expected = Cat({input, IeArray("InAppPurchaseProduct", {{Str("A"), U32(0)}, {Str("B"), U32(0)}})});

    Message decoded;
    ASSERT_TRUE(decoded.Decode(input.data(), static_cast<uint32_t>(input.size())));
    EXPECT_EQ(ToHex(Encoded(decoded)), ToHex(expected));

    Message raw;
    ASSERT_TRUE(raw.DecodeRaw(input.data(), static_cast<uint32_t>(input.size())));
    EXPECT_EQ(ToHex(Encoded(raw)), ToHex(expected));

    {
        // A field needs an IE to attach to.
        struct SCarrierIE : NgMessaging::CIE {
            TAV_NG_IE(SCarrierIE, "Carrier")
            NgMessaging::CBinaryField m_bytes;
        } ie;
        ie.m_bytes.SetData(input.data(), static_cast<uint32_t>(input.size()));
        Message buffered;
        ASSERT_TRUE(buffered.DecodeBuffer(ie.m_bytes));
        EXPECT_EQ(ToHex(Encoded(buffered)), ToHex(expected));
    }

    const Bytes envelope = Ie("UserAccountMessage", {MessageOf({input})});
    CQuennixAndConnectionServerMessage holder;
    ASSERT_TRUE(holder.Decode(envelope.data(), static_cast<uint32_t>(envelope.size())));
    const Message& nested = holder.m_cUserAccountMessage.m_cMessage.GetMessage();
    ASSERT_EQ(nested.m_aInAppPurchaseProduct.GetCount(), 2);
    EXPECT_EQ(nested.m_aInAppPurchaseProduct[0].m_sProductName.Get(), "A");
    EXPECT_EQ(nested.m_aInAppPurchaseProduct[1].m_uiCreditCents.Get(), 0u);
}

TEST(UserAccountMessage, FailedDecodeCopiesNothing) {
    const Bytes input = Cat({IeArray("IPhoneInAppPurchaseProduct", {{Str("A")}}), Ie("UserName", {U32(0)})});
    Message message;
    EXPECT_FALSE(message.Decode(input.data(), static_cast<uint32_t>(input.size())));
    EXPECT_EQ(message.m_aIPhoneInAppPurchaseProduct.GetCount(), 1);
    EXPECT_EQ(message.m_aInAppPurchaseProduct.GetCount(), 0);
}

TEST(UserAccountMessage, DumpNames) {
    const Bytes input = Cat({Ie("MessageType", {I32(6)}), Ie("UserInfo", {Str("bob"), Str("pw")}),
                             Ie("ClientStatus", {I32(5), Str("")}), Ie("Result", {Bool(false), I32(17), Str("")})});
    ExpectRoundTrip<Message>(input, R"(MessageType:
  eMessageType= Unknown (6)
UserInfo:
  cUserName= "bob"
  cPassword (secret)= *****
ClientStatus:
  eClientStatus= Unknown (5)
  sCustomClientStatus= ""
Result:
  Success    = false
  ErrorCode  = Unknown error 17 (17)
  ErrorString= "")");
}

TEST(UserAccountRecords, EmptyListsAreAbsent) {
    Message message;
    EXPECT_TRUE(Encoded(message).empty());
    const Bytes empty = RecordOf("Contact", U32(0));
    ASSERT_TRUE(message.Decode(empty.data(), static_cast<uint32_t>(empty.size())));
    EXPECT_FALSE(message.m_aContact.IsPresent());
    EXPECT_TRUE(Encoded(message).empty());
}

TEST(UserAccountRecords, CountBeyondTheContentsIsRejected) {
    // 11 content bytes hold at most (11 - 4) / 4 = 1 element.
    const Bytes input = RecordOf("Contact", Cat({U32(3), Bytes(7, 0)}));
    Message message;
    EXPECT_FALSE(message.Decode(input.data(), static_cast<uint32_t>(input.size())));
    EXPECT_NE(message.GetErrorText().find("Number of elements too high"), std::string::npos) << message.GetErrorText();
}

TEST(UserAccountRecords, AssignmentTakesTheOthersRecords) {
    Message source;
    Message target;
    Message::CContact contact;
    for (const char* name : {"a", "b"}) {
        contact.m_sName = name;
        source.m_aContact.Add(contact);
    }
    for (const char* name : {"x", "y", "z"}) {
        contact.m_sName = name;
        target.m_aContact.Add(contact);
    }
    target = source;
    ASSERT_EQ(target.m_aContact.GetCount(), 2);
    EXPECT_EQ(target.m_aContact[0].m_sName.Get(), "a");
    EXPECT_EQ(target.m_aContact[1].m_sName.Get(), "b");
    EXPECT_EQ(ToHex(Encoded(target)), ToHex(Encoded(source)));
}

}  // namespace

}  // namespace user_account_test
