// The call-control message and its three nested messages: wire form with
// every IE, dump names, the secrets of the media bearer, the true default of
// bZUP and the bounds of nested messages and arrays.
#include <gtest/gtest.h>

#include <string>

#include "EveryIEVectors.h"
#include "MessageBytes.h"
#include "protocol/messages/CallControlMessage.h"

namespace {

using namespace msgtest;

TEST(CallControlMessages, SimpleEveryIERoundTrip) {
    ExpectRoundTrip<CSimpleCallControlMessage>(SimpleCallControlEveryIE(), R"(MessageType:
  eMessageType= Ringing (2)
ANumber:
  sNumber= "+3120"
ANumberPresentationNotAllowed:
BNumber:
  sNumber= "+4930"
EndCause:
  eValue= MOVE CAUSE TO "AdditionalTavVoipSignalingMessage" AND USE VALUE "ExternalProtocolCause"!!! (NotFound) (6))");
}

TEST(CallControlMessages, BearerEveryIERoundTripHidesKeysAndPasswords) {
    ExpectRoundTrip<CAdditionalCallControlVoipBearerMessage>(BearerEveryIE(), R"(PayLoadInfo (array[2]):
  Element[0]:
    eCodec= Unknown (8)
    btPayloadType= 8
    eFrameSize= 20
  Element[1]:
    eCodec= Unknown (0)
    btPayloadType= 0
    eFrameSize= 30
MediaAddress:
  cIPAddress= 198.51.100.7
  uiPort= 40000
Rfc2833PayloadType:
  btRfc2833PayloadType= 101
Rfc2833Disabled:
T38:
  uiFaxMaxDatagram= 512
  uiFaxSpeed= 14400
UseHttpsConnection:
HttpsProxyAddress:
  cIPAddress= 203.0.113.9
  uiPort= 443
Encryption:
  eAuthenticationType= HMAC SHA1 80 (2)
  btKey (secret), *****
  btSalt (secret), *****
StunInfo:
  sLocalUFrag= "lufrag"
  sRemoteUFrag= "rufrag"
  sLocalPassword (secret)= *****
  sRemotePassword (secret)= *****
IceCandidate (array[1]):
  Element[0]:
    cIPAddress= 192.0.2.1
    uiPort= 5000
    uiPriority= 2130706431
Dtls:
  Mode= eServer (1)
  HashFunction= SHA256 (3)
  Fingerprint, length  32)");
}

TEST(CallControlMessages, AdditionalEveryIERoundTrip) {
    ExpectRoundTrip<CAdditionalTavVoipSignalingMessage>(AdditionalEveryIE(), R"(MessageType:
  eMessageType= VoiceQualityStatistics (4)
Dtmf:
  sDtmf= "12#"
DtmfGenerationBSideOnly:
TotalChargeForCall:
  i64Charge= -15
  _uiCallDuration= 61
TotalChargeUnknown:
ChargeInfo:
  ui64SetupCharge= 10
  ui64Tariff= 20
  uiTariffInterval= 60
EndCause:
  eValue= SIP_PaymentRequired (5)
Reference:
  UnsignedInt= 77
  Bool= true
UniqueCallReference:
  uiReference= 1234567890123
CurrencyDetails:
  sCurrency= "EUR"
  i64CurrencyConversion= 100000
VoipStatReference:
  sGenerationPoint= "client"
  uiTransactionNumber= 1
  uiUsrISOCountry= 528
  uiASN= 1136
  ipGateway= 10.0.0.1
VoiceQualityStatistics:
  uiReceivedPackets= 1000
  uiTransmittedPackets= 999
  bZUP= false
UDPZUPStatistics:
  uiTotalDurationSeconds= 120
  uiUDPDurationSeconds= 100
  ipZupProxy= 203.0.113.1)");
}

TEST(CallControlMessages, CallControlHoldingAllThreeRoundTrip) {
    const Bytes vector = CallControlEveryIE();
    CCallControlMessage message;
    ASSERT_TRUE(message.Decode(vector.data(), static_cast<uint32_t>(vector.size()))) << message.GetErrorText();
    EXPECT_EQ(ToHex(Encoded(message)), ToHex(vector));
    const std::string dump = message.Dump();
    EXPECT_EQ(
        dump.rfind("SimpleCallControlMessage:\n  cMessage=\n    MessageType:\n      eMessageType= Ringing (2)\n", 0),
        0u)
        << dump;
    EXPECT_NE(dump.find("\nAdditionalCallControlVoipBearerMessage:\n  cMessage=\n    PayLoadInfo (array[2]):\n"),
              std::string::npos);
    EXPECT_NE(dump.find("\n      sLocalPassword (secret)= *****\n"), std::string::npos);
    EXPECT_EQ(dump.find("local-ice-pw"), std::string::npos);
    EXPECT_EQ(dump.find("remote-ice-pw"), std::string::npos);
}

TEST(CallControlMessages, EmptyMessages) {
    CCallControlMessage message;
    EXPECT_TRUE(Encoded(message).empty());
    message.m_cSimpleCallControlMessage.SetPresent(true);
    EXPECT_EQ(ToHex(Encoded(message)), ToHex(RecordOf("SimpleCallControlMessage", Hex("01 00 00 00 00"))));

    message.m_cSimpleCallControlMessage.m_cMessage->m_cMessageType.SetPresent(true);
    message.m_cSimpleCallControlMessage.m_cMessage->m_cMessageType.m_eMessageType =
        CSimpleCallControlMessage::CMessageType::Ringing;
    const Bytes inner = Hex("20 b6 7f f6 d8 64 42 b2 00 00 00 05 01 00 00 00 02");
    EXPECT_EQ(ToHex(Encoded(message.m_cSimpleCallControlMessage.m_cMessage.GetMessage())), ToHex(inner));
    EXPECT_EQ(ToHex(Encoded(message)),
              ToHex(RecordOf("SimpleCallControlMessage", Cat({Hex("01 00 00 00 11"), inner}))));
}

TEST(CallControlMessages, PayLoadInfoContents) {
    CAdditionalCallControlVoipBearerMessage message;
    CAdditionalCallControlVoipBearerMessage::CPayLoadInfo info;
    info.m_eCodec = static_cast<CAdditionalCallControlVoipBearerMessage::CPayLoadInfo::ECodec>(8);
    info.m_btPayloadType = 8;
    info.m_eFrameSize = 20;
    message.m_aPayLoadInfo.Add(info);
    EXPECT_EQ(ToHex(Encoded(message)),
              ToHex(RecordOf("PayLoadInfo", Hex("00 00 00 01 00 00 00 0A 01 00 00 00 08 08 00 00 00 14"))));
}

TEST(CallControlMessages, BoundsOfArraysAndNestedMessages) {
    const Bytes inputs[] = {
        // A count of 5 in 20 bytes: at most (20 - 4) / 4 = 4 elements.
        RecordOf("PayLoadInfo", Cat({U32(5), Bytes(16, 0)})),
        // One element whose length runs past the contents.
        RecordOf("PayLoadInfo", Cat({U32(1), U32(11), Hex("01 00 00 00 08 08 00 00 00 14")})),
    };
    for (const Bytes& input : inputs) {
        CAdditionalCallControlVoipBearerMessage message;
        EXPECT_FALSE(message.Decode(input.data(), static_cast<uint32_t>(input.size()))) << ToHex(input);
    }
    // A nested message longer than its IE.
    const Bytes nested =
        RecordOf("SimpleCallControlMessage", Cat({Hex("01 00 00 00 12"), Ie("MessageType", {I32(2)})}));
    CCallControlMessage message;
    EXPECT_FALSE(message.Decode(nested.data(), static_cast<uint32_t>(nested.size())));

    // A count of 0 leaves the array absent.
    CAdditionalCallControlVoipBearerMessage empty;
    const Bytes none = RecordOf("IceCandidate", U32(0));
    ASSERT_TRUE(empty.Decode(none.data(), static_cast<uint32_t>(none.size())));
    EXPECT_FALSE(empty.m_aIceCandidate.IsPresent());
}

TEST(CallControlMessages, ZupFlagIsTrueByDefault) {
    CAdditionalTavVoipSignalingMessage message;
    EXPECT_TRUE(message.m_cVoiceQualityStatistics.m_bZUP);

    // Contents that stop after uiTransmittedPackets.
    const Bytes shortStats = Ie("VoiceQualityStatistics", {U32(5), U32(6)});
    const Bytes falseStats = Ie("VoiceQualityStatistics", {U32(5), U32(6), Bool(false)});
    ASSERT_TRUE(message.Decode(falseStats.data(), static_cast<uint32_t>(falseStats.size())));
    EXPECT_FALSE(message.m_cVoiceQualityStatistics.m_bZUP);
    ASSERT_TRUE(message.Decode(shortStats.data(), static_cast<uint32_t>(shortStats.size())));
    EXPECT_TRUE(message.m_cVoiceQualityStatistics.m_bZUP);
    EXPECT_EQ(ToHex(Encoded(message)), ToHex(Ie("VoiceQualityStatistics", {U32(5), U32(6), Bool(true)})));

    ASSERT_TRUE(message.Decode(falseStats.data(), static_cast<uint32_t>(falseStats.size())));
    message.Clear();
    EXPECT_TRUE(message.m_cVoiceQualityStatistics.m_bZUP);
}

TEST(CallControlMessages, EndCauseNames) {
    struct SCase {
        int32_t value;
        const char* dump;
    };
    const SCase cases[] = {
        {7,
         "EndCause:\n  eValue= MOVE CAUSE TO \"AdditionalTavVoipSignalingMessage\" AND USE VALUE "
         "\"ExternalProtocolCause\"!!! (BalanceTooLow) (7)"},
        {0, "EndCause:\n  eValue= Unknown (0)"},
        {8, "EndCause:\n  eValue= Unknown (8)"},
        {5, "EndCause:\n  eValue= ExternalProtocolCause (5)"},
    };
    for (const SCase& c : cases) ExpectRoundTrip<CSimpleCallControlMessage>(Ie("EndCause", {I32(c.value)}), c.dump);
}

TEST(CallControlMessages, UnknownIEsStayWithTheirNestedMessage) {
    const Bytes unknown = Ie("FutureIE", {U32(1)});
    const Bytes vector = Ie("SimpleCallControlMessage", {MessageOf({unknown, Ie("BNumber", {Str("+1")})})});
    CCallControlMessage message;
    ASSERT_TRUE(message.Decode(vector.data(), static_cast<uint32_t>(vector.size())));
    EXPECT_TRUE(message.GetUnknownIEs().empty());
    EXPECT_EQ(message.m_cSimpleCallControlMessage.m_cMessage->GetUnknownIEs().size(), 1u);
    EXPECT_EQ(ToHex(Encoded(message)),
              ToHex(Ie("SimpleCallControlMessage", {MessageOf({Ie("BNumber", {Str("+1")}), unknown})})));
}

}  // namespace
